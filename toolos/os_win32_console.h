// The console control handler that CatchInterruptions installs on Windows, named here so
// that the Windows checks can call it as the system would.
#pragma once

#include <windows.h>

namespace toolos {

// Notes Ctrl-C (status 130) or Ctrl-Break, a closed console, a logoff or a shutdown (143)
// and wakes WaitForChild. For the last three, after which the system ends the process as
// soon as the handler returns, it never returns: the tool ends by itself once it has
// cleaned up.
BOOL WINAPI OnConsoleControl(DWORD event);

}  // namespace toolos
