// The entry of traverse-average.
#include "averaging/driver.h"
#include "platform/platform.h"
#include "recordio/recordio.h"

int main(int argc, char** argv) {
  platform::StartProcess(argc, argv);
  recordio::SetUpConsoleUnit();
  averaging::RunAveraging();
}
