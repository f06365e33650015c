// Reading a run's files whole, within a size that no file of a run comes near.
#pragma once

#include <string>

#include "archive/run_discovery.h"

namespace archive {

// The file's bytes; false with the reason when it cannot be read or is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& reason);

// The path of a file of the run, for the tool itself to open.
std::string RunFilePath(const Run& run, const std::string& name);

}  // namespace archive
