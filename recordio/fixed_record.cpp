// Fixed-length unformatted record input: each read takes exactly the next record.
#include <algorithm>
#include <cstring>

#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_buffer.h"
#include "recordio/unit_table.h"

namespace recordio {

namespace {

std::size_t Unread(const Connection& connection) {
  return connection.next > connection.last
             ? 0
             : static_cast<std::size_t>(connection.last - connection.next + 1);
}

}  // namespace

void ReadFixedRecord(UnitNumber unit, std::span<const RecordItem> items) {
  BeginStatement(StatementKind::READ);
  Connection& connection = *FindConnection(unit, Direction::READING);
  if (IsTextKind(connection.kind)) RaiseFatalError(6204);
  if (connection.endOfFile) RaiseFatalError(6405);
  connection.readFromHere = true;

  connection.next = 0;
  connection.last = -1;
  connection.bufferHoldsOutput = false;
  std::size_t toDeliver = connection.recordLength;
  connection.recordBytesToFetch = connection.recordLength;

  for (const RecordItem& item : items) {
    auto* destination = static_cast<unsigned char*>(item.data);
    std::size_t needed = item.bytes;
    while (needed > 0) {
      if (toDeliver == 0) RaiseFatalError(6508);
      if (Unread(connection) == 0 && needed >= RecordPieceSize(connection)) {
        // The item takes the whole piece: it goes there without passing the buffer.
        const std::size_t taken = FetchRecordPiece(connection, destination);
        destination += taken;
        needed -= taken;
        toDeliver -= taken;
        continue;
      }
      if (Unread(connection) == 0) FillBuffer(connection);
      std::size_t taken = std::min({Unread(connection), needed, toDeliver});
      std::memcpy(destination, connection.buffer + connection.next, taken);
      connection.next = static_cast<std::int16_t>(connection.next + static_cast<int>(taken));
      destination += taken;
      needed -= taken;
      toDeliver -= taken;
    }
  }
  // The rest of a longer record is skipped, so the next read starts at the next record.
  while (toDeliver > 0) {
    if (Unread(connection) == 0) FillBuffer(connection);
    std::size_t taken = std::min(Unread(connection), toDeliver);
    connection.next = static_cast<std::int16_t>(connection.next + static_cast<int>(taken));
    toDeliver -= taken;
  }
}

}  // namespace recordio
