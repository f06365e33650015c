// What the fuzz targets share: taking an input apart field by field, and failing loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzing {

// Reads an input front to back. Past its end every field reads as zero or empty, so that
// any byte string, however short, is a valid input.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::uint32_t LittleEndian(int bytes) {
    std::uint32_t value = 0;
    for (int index = 0; index < bytes; ++index) {
      value |= static_cast<std::uint32_t>(Byte()) << (8 * index);
    }
    return value;
  }
  // At most `count` bytes, fewer when the input ends first.
  std::string Chunk(std::size_t count) {
    const std::size_t taken = count < size_ - position_ ? count : size_ - position_;
    std::string bytes(reinterpret_cast<const char*>(data_ + position_), taken);
    position_ += taken;
    return bytes;
  }
  std::string Rest() { return Chunk(size_ - position_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// A broken property: says which one, with the evidence, and aborts, so that libFuzzer keeps
// the input as a crash and a replay fails.
[[noreturn]] inline void Fail(std::string_view property, std::string_view evidence = {}) {
  std::fprintf(stderr, "\nfuzz property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  if (!evidence.empty()) {
    std::string shown;
    for (const char character : evidence) {
      const auto byte = static_cast<unsigned char>(character);
      if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
        shown.push_back(static_cast<char>(byte));
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
      }
    }
    std::fprintf(stderr, "evidence: \"%s\"\n", shown.c_str());
  }
  std::abort();
}

inline void Require(bool holds, std::string_view property, std::string_view evidence = {}) {
  if (!holds) Fail(property, evidence);
}

}  // namespace fuzzing
