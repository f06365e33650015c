// Text from DOS-era files: code page 437 bytes turned into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace runfiles {

// Bytes 128 to 255 become their code page 437 characters in UTF-8; bytes below 128 are
// ASCII and are kept exactly as they are, control characters included, so that each
// writer can decide what a control character becomes in its own format.
std::string DecodeCodePage437(std::string_view bytes);

}  // namespace runfiles
