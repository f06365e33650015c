// Fixed-length records taken in place from a mapping of their file, a window at a time.
#include <algorithm>

#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_table.h"

namespace recordio {

namespace {

// Every page of a window counts as resident while it is mapped, so a window stays small
// next to the rest of the process; it is released before the next one is mapped.
constexpr std::size_t WINDOW_BYTES = 320 * 1024;

struct WindowVisit {
  RecordGroupVisitor visit;
  void* context;
  const unsigned char* groups;
  std::size_t count;
};

void VisitWindow(void* context) {
  const auto& window = *static_cast<const WindowVisit*>(context);
  window.visit(window.context, window.groups, window.count);
}

// The records taken in place end where reading the file goes on.
std::size_t ReadFromHere(Connection& connection) {
  connection.readFromHere = true;
  if (connection.takenInPlace != 0 &&
      !platform::MoveTo(connection.handle, connection.takenInPlace)) {
    RaiseFatalError(6500);
  }
  return 0;
}

}  // namespace

std::size_t TakeRecordGroupsInPlace(UnitNumber unit, std::size_t recordBytes,
                                    std::size_t groupRecords, std::size_t maxGroups,
                                    RecordGroupVisitor visit, void* context) {
  BeginStatement(StatementKind::READ);
  Connection& connection = *FindConnection(unit, Direction::READING);
  if (connection.kind != ConnectionKind::DIRECT_UNFORMATTED || !connection.regularFile ||
      connection.endOfFile || connection.readFromHere || connection.recordLength != recordBytes ||
      recordBytes == 0 || groupRecords == 0 || maxGroups == 0) {
    return 0;
  }
  if (!connection.lengthKnown) {
    connection.lengthSeen = platform::FileLength(connection.handle);
    connection.lengthKnown = true;
  }
  const std::size_t groupBytes = recordBytes * groupRecords;
  const std::uint64_t offset = connection.takenInPlace;
  const std::uint64_t left = connection.lengthSeen > offset ? connection.lengthSeen - offset : 0;
  const std::size_t groups = static_cast<std::size_t>(std::min<std::uint64_t>(
      {maxGroups, std::max<std::size_t>(1, WINDOW_BYTES / groupBytes), left / groupBytes}));
  // What is left of the file holds no whole group: its records and its end are read.
  if (groups == 0) return ReadFromHere(connection);
  const platform::MappedBytes mapping =
      platform::MapForReading(connection.handle, offset, groups * groupBytes);
  if (mapping.bytes == nullptr) return ReadFromHere(connection);
  WindowVisit window{visit, context, mapping.bytes, groups};
  const bool completed = platform::RunGuarded(VisitWindow, &window);
  // Subtle: a file cut short while mapped shows zeros up to the end of its last page and
  // faults beyond; either way the window is thrown away unless the file still holds it.
  connection.lengthSeen = completed ? platform::FileLength(connection.handle) : 0;
  platform::Unmap(mapping);
  if (connection.lengthSeen < offset + groups * groupBytes) return ReadFromHere(connection);
  connection.takenInPlace += groups * groupBytes;
  return groups;
}

}  // namespace recordio
