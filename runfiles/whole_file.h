// Reading a file of a run whole, never more than the most that such a file can hold.
#pragma once

#include <cstddef>
#include <string>

namespace runfiles {

// Far above the largest file any run can have: a run description of 999 positions or an
// averages file of 999 rows is under 100 kB.
constexpr std::size_t LARGEST_RUN_FILE = 1 << 20;

// The file's bytes, when it is a regular file of at most largest bytes; false with the
// reason otherwise. A larger file is refused from its size before it is read, and a file
// that grows while it is read is cut off one byte past largest and refused.
bool ReadWholeFile(const std::string& path, std::size_t largest, std::string& content,
                   std::string& reason);

}  // namespace runfiles
