// Reading a file of a run whole, never more than the most that such a file can hold.
#pragma once

#include <cstddef>
#include <string>

namespace runfiles {

// Far above any run description the program is given: 999 positions take 143 short lines.
// The program would read on past long lines; the tools do not read such a file.
constexpr std::size_t MOST_DESCRIPTION_BYTES = 1 << 20;

// The file's bytes, when it is a regular file of at most largest bytes; false with the
// reason otherwise. A larger file is refused from its size before it is read, and a file
// that grows while it is read is cut off one byte past largest and refused.
bool ReadWholeFile(const std::string& path, std::size_t largest, std::string& content,
                   std::string& reason);

}  // namespace runfiles
