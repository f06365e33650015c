// Win32 error messages: asked for in UTF-16, so that a message in any language reaches the
// tools' UTF-8 text whole rather than through the ANSI code page.
#include "toolos/system_message_win32.h"

#include <filesystem>

#include "toolos/file_names.h"

namespace toolos {

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? NameOf(std::filesystem::path(std::wstring(text, length))) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace toolos
