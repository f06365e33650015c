// The console unit at start-up and the normal stop: they sit above the unit table and the
// run end, so that neither of those needs the other.
#include "platform/platform.h"
#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_table.h"

namespace recordio {

void SetUpConsoleUnit() {
  ConnectConsole();
  SetExitAction(CloseAllUnits, ReleaseAllUnits);
}

void StopRun() {
  const Connection* output = ConsoleOutputConnection();
  if (output != nullptr && output->writing) WriteDirectly(platform::STANDARD_OUTPUT, "\r\n");
  WriteDirectly(platform::STANDARD_OUTPUT, "Stop - Program terminated.\r\n");
  EndRun(0);
}

}  // namespace recordio
