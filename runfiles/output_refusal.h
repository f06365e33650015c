// Keeping a tool's output off the files it reads: a picture, table or page written over a
// run's own file would destroy the only copy of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runfiles {

// Why output may not be written when the tool reads the files inputs, or nothing when it may.
// A name ending in a run file's extension (.DT1, .DT2, .TAV in any letter case) is always
// refused; so is any name that is one of the inputs, whether by being the same file
// (through a link too) or by having the same name ignoring letter case.
std::optional<std::string> OutputRefusal(const std::string& output,
                                         const std::vector<std::string>& inputs);

}  // namespace runfiles
