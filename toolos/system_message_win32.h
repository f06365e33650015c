// The system's words for a Win32 error, for the tools' messages.
#pragma once

#include <windows.h>

#include <string>

namespace toolos {

// The system's message for error, as UTF-8 and without the line end ("Access is denied.",
// or in the system's language); "error N" when it has none.
std::string SystemMessage(DWORD error);

}  // namespace toolos
