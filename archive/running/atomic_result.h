// An averages file that appears under its name only when it is whole: the program writes a
// temporary file beside it, which is then linked to the final name without replacing.
#pragma once

#include <cstddef>
#include <string>

namespace archive {

// A name that no file in directory has, for the result of run index; short, so that it
// always fits the program's words, and never a device name.
std::string TemporaryName(const std::string& directory, std::size_t index);

enum class Publication { STORED, APPEARED_MEANWHILE, NOT_WRITTEN, FAILED };

// Gives the finished temporary file its final name, unless a file of that name exists,
// and removes the temporary name in every case. With sync the file's data is put on the
// disk first; the directory's new names are the caller's to sync, once
// after its last one.
Publication PublishResult(const std::string& directory, const std::string& temporary,
                          const std::string& finalName, bool sync, std::string& reason);

void RemoveTemporary(const std::string& directory, const std::string& temporary);

}  // namespace archive
