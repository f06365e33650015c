// What the runtime makes of a file name before it opens anything: the names that stand for
// devices, and how much of a command-line word it takes. Header-only, so that the tools
// that hand names to the program follow the same rules.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace recordio {

// A command-line word longer than this is cut, and would name another file.
constexpr std::size_t LONGEST_ARGUMENT_NAME = 79;

enum class Device { CONSOLE_OUTPUT, PRINTER, AUXILIARY, NUL, ERROR_OUTPUT };

struct DeviceName {
  std::string_view name;
  Device device;
};

inline constexpr std::array<DeviceName, 9> DEVICE_NAMES = {{
    {"CON", Device::CONSOLE_OUTPUT},
    {"USER", Device::CONSOLE_OUTPUT},
    {"PRN", Device::PRINTER},
    {"COM1", Device::AUXILIARY},
    {"LPT1", Device::PRINTER},
    {"NUL", Device::NUL},
    {"AUX", Device::AUXILIARY},
    {"ERR", Device::ERROR_OUTPUT},
    {"LINE", Device::AUXILIARY},
}};

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The device that the part of the name before its last full stop names, in any letter
// case, or nullptr; baseLength is the length of that part.
constexpr const DeviceName* FindDeviceName(std::string_view name, std::size_t& baseLength) {
  std::size_t stop = name.rfind('.');
  baseLength = stop == std::string_view::npos ? name.size() : stop;
  std::string_view base = name.substr(0, baseLength);
  for (const DeviceName& device : DEVICE_NAMES) {
    if (device.name.size() != base.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < base.size(); ++i)
      same = same && UpperAscii(base[i]) == device.name[i];
    if (same) return &device;
  }
  return nullptr;
}

}  // namespace recordio
