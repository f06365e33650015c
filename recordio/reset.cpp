// Returns the record I/O services to their state before start-up.
#include "recordio/open_unit.h"
#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_table.h"

namespace recordio {

void ResetRecordIo() {
  ResetUnits();
  ResetRunEnd();
  ResetOpenUnit();
}

}  // namespace recordio
