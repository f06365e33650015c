// The unit buffer rules: refills, trailing Ctrl-Z/NUL runs, synthetic line ends, console
// checks, and output handed to the system in buffer-sized pieces.
#include "recordio/unit_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "recordio/run_end.h"

namespace recordio {

namespace {

constexpr unsigned char LINE_FEED = 0x0A;
constexpr unsigned char CARRIAGE_RETURN = 0x0D;
constexpr unsigned char CONTROL_Z = 0x1A;

int WriteFailureNumber(platform::Failure failure) {
  return failure == platform::Failure::NO_SPACE ? 6422 : 6421;
}

// A line typed as Ctrl-Z (or text and Ctrl-Z) and then Enter: the byte before the line end.
bool IsControlZLine(const Connection& connection) {
  int end = connection.last;
  if (end < 0 || connection.buffer[end] != LINE_FEED) return false;
  --end;
  if (end >= 0 && connection.buffer[end] == CARRIAGE_RETURN) --end;
  return end >= 0 && connection.buffer[end] == CONTROL_Z;
}

void ReportWriteShortfall(const SystemWriteResult& result, std::size_t count) {
  if (result.accepted != count) RaiseRunTimeError(WriteFailureNumber(result.failure));
}

// Large enough that reading costs little more than the copy from the page cache, small
// enough to stay in the processor's cache and to cost few fresh pages at the start of a
// process. The extra piece keeps every read of the file at least 64 KiB long while a
// record's bytes wait at the front (records need not divide the block).
constexpr std::uint32_t READ_AHEAD_BYTES = 64 * 1024 + UNIT_BUFFER_SIZE;

// The one block for reading ahead, static so that no run allocates it: the program reads one
// record file at a time, and a second one connected meanwhile reads as a pipe does. The
// system copies into a block at a page boundary several times faster than into one that is
// not even aligned to a cache line.
alignas(4096) unsigned char readAheadBlock[READ_AHEAD_BYTES];
const Connection* readAheadOwner = nullptr;

// A regular file holds still while it is read: the bytes of a record file are taken from
// the system a block at a time and handed out as the refills ask for them. What a refill
// obtains, its end of file and its failures are those of reading the file piece by piece.
bool ServeFromReadAhead(Connection& connection, unsigned char* destination, std::size_t count,
                        SystemReadResult& result) {
  if (connection.readAhead == nullptr) {
    if (readAheadOwner != nullptr) return false;
    readAheadOwner = &connection;
    connection.readAhead = readAheadBlock;
  }
  std::size_t available = connection.readAheadEnd - connection.readAheadNext;
  while (available < count) {
    // Subtle: a refill of a file may obtain less than it asks for only at the file's end,
    // so the block is topped up, keeping the bytes not yet handed out at its front.
    std::memmove(connection.readAhead, connection.readAhead + connection.readAheadNext, available);
    connection.readAheadNext = 0;
    connection.readAheadEnd = static_cast<std::uint32_t>(available);
    const platform::TransferResult transfer = platform::Read(
        connection.handle, connection.readAhead + available, READ_AHEAD_BYTES - available);
    if (transfer.failure != platform::Failure::NONE) {
      result.failed = true;
      return true;
    }
    if (transfer.count == 0) break;
    available += transfer.count;
    connection.readAheadEnd = static_cast<std::uint32_t>(available);
  }
  const std::size_t taken = std::min(count, available);
  std::memcpy(destination, connection.readAhead + connection.readAheadNext, taken);
  connection.readAheadNext += static_cast<std::uint32_t>(taken);
  result.count = taken;
  return true;
}

}  // namespace

SystemReadResult SystemRead(Connection& connection, unsigned char* destination, std::size_t count) {
  SystemReadResult result;
  if (count == 0) return result;
  if (connection.kind == ConnectionKind::DIRECT_UNFORMATTED && connection.regularFile &&
      ServeFromReadAhead(connection, destination, count, result)) {
    return result;
  }
  platform::TransferResult transfer = platform::Read(connection.handle, destination, count);
  if (transfer.failure != platform::Failure::NONE) {
    result.failed = true;
    return result;
  }
  result.count = transfer.count;
  if (!IsTextKind(connection.kind)) {
    // A pipe may deliver a record in several pieces; a short read of a file is its end.
    while (!connection.regularFile && transfer.count > 0 && result.count < count) {
      transfer =
          platform::Read(connection.handle, destination + result.count, count - result.count);
      if (transfer.failure != platform::Failure::NONE) {
        result.failed = true;
        return result;
      }
      result.count += transfer.count;
    }
    return result;
  }
  std::size_t kept = result.count;
  while (kept > 0 && (destination[kept - 1] == CONTROL_Z || destination[kept - 1] == 0)) --kept;
  if (kept != result.count) {
    // Subtle: the step back only works on a handle that can seek; elsewhere the run is
    // simply not delivered.
    platform::MoveBack(connection.handle, result.count - kept);
    result.count = kept;
    result.droppedTrailingRun = true;
  }
  return result;
}

SystemWriteResult SystemWrite(Connection& connection, const void* source, std::size_t count) {
  SystemWriteResult result;
  if (count == 0) return result;
  platform::TransferResult transfer = platform::Write(connection.handle, source, count);
  result.accepted = transfer.count;
  result.failure = transfer.failure;
  if (result.accepted == 0 && result.failure == platform::Failure::NONE) {
    result.failure = platform::Failure::NO_SPACE;
  }
  return result;
}

std::size_t RecordPieceSize(const Connection& connection) {
  return std::min<std::size_t>(connection.bufferSize, connection.recordBytesToFetch);
}

std::size_t FetchRecordPiece(Connection& connection, unsigned char* destination) {
  const std::size_t asked = RecordPieceSize(connection);
  connection.recordBytesToFetch = static_cast<std::uint16_t>(connection.recordBytesToFetch - asked);
  const SystemReadResult result = SystemRead(connection, destination, asked);
  if (result.failed) RaiseFatalError(6500);
  if (result.count == 0) {
    connection.endOfFile = true;
    RaiseFatalError(6501);
  }
  return result.count;
}

void ReleaseReadAhead(Connection& connection) {
  if (readAheadOwner == &connection) readAheadOwner = nullptr;
  connection.readAhead = nullptr;
}

void FillBuffer(Connection& connection) {
  connection.bufferHoldsOutput = false;
  connection.next = 0;
  connection.last = -1;
  if (connection.kind == ConnectionKind::DIRECT_UNFORMATTED) {
    const std::size_t count = FetchRecordPiece(connection, connection.buffer);
    connection.last = static_cast<std::int16_t>(count - 1);
    return;
  }
  const std::size_t asked = connection.bufferSize;
  SystemReadResult result = SystemRead(connection, connection.buffer, asked);
  if (result.failed) RaiseFatalError(6500);
  connection.last = static_cast<std::int16_t>(static_cast<int>(result.count) - 1);

  if (result.count == 0) {
    if (!connection.lastRefillEndedInLineFeed) {
      // A final line without line end is still a complete record.
      connection.buffer[0] = LINE_FEED;
      connection.last = 0;
      connection.lastRefillEndedInLineFeed = true;
      return;
    }
    connection.endOfFile = true;
    RaiseFatalError(6501);
  }
  if (result.count < asked && connection.buffer[connection.last] != LINE_FEED &&
      connection.regularFile && !result.droppedTrailingRun) {
    connection.buffer[++connection.last] = LINE_FEED;
  }
  if (connection.kind == ConnectionKind::TERMINAL && connection.standardInputIsTerminal) {
    if (result.count == asked && connection.buffer[connection.last] != LINE_FEED) {
      RaiseFatalError(6407);
    }
    if (IsControlZLine(connection)) {
      connection.endOfFile = true;
      RaiseFatalError(6501);
    }
  }
  connection.lastRefillEndedInLineFeed = connection.buffer[connection.last] == LINE_FEED;
}

unsigned char RefillBuffer(Connection& connection) {
  FillBuffer(connection);
  return connection.buffer[connection.next++];
}

void PrepareForOutput(Connection& connection) {
  if (connection.bufferHoldsOutput) return;
  connection.next = 0;
  connection.last = static_cast<std::int16_t>(connection.bufferSize - 1);
  connection.bufferHoldsOutput = true;
}

void PrepareForInput(Connection& connection) {
  if (!connection.bufferHoldsOutput) return;
  connection.next = 0;
  connection.last = -1;
  connection.bufferHoldsOutput = false;
}

void PutBytes(Connection& connection, const void* bytes, std::size_t count) {
  const auto* source = static_cast<const unsigned char*>(bytes);
  PrepareForOutput(connection);
  while (count > 0) {
    if (connection.next > connection.last) {
      FlushBuffer(connection, static_cast<std::size_t>(connection.next));
    }
    std::size_t room = static_cast<std::size_t>(connection.last - connection.next + 1);
    std::size_t taken = std::min(room, count);
    std::memcpy(connection.buffer + connection.next, source, taken);
    connection.next = static_cast<std::int16_t>(connection.next + static_cast<int>(taken));
    source += taken;
    count -= taken;
    connection.dirty = true;
  }
}

void FlushBuffer(Connection& connection, std::size_t count) {
  SystemWriteResult result;
  std::size_t expected = count;
  if (connection.kind == ConnectionKind::TERMINAL && count > 0 && !connection.continueLine) {
    // The record's first character is carriage control, never shown.
    unsigned char piece[6 + TERMINAL_BUFFER_SIZE];
    std::size_t length = 0;
    switch (connection.buffer[0]) {
      case '0':
        if (connection.writing) {
          std::memcpy(piece, "\r\n\r\n", 4);
          length = 4;
        } else {
          std::memcpy(piece, "\r\n", 2);
          length = 2;
        }
        break;
      case '+':
        piece[0] = '\r';
        length = 1;
        break;
      case '1':
        std::memcpy(piece, "\r\n\f\b \r", 6);
        length = 6;
        break;
      default:
        if (connection.writing) {
          std::memcpy(piece, "\r\n", 2);
          length = 2;
        }
        break;
    }
    std::size_t shown = std::min<std::size_t>(count - 1, TERMINAL_BUFFER_SIZE);
    std::memcpy(piece + length, connection.buffer + 1, shown);
    expected = length + shown;
    result = SystemWrite(connection, piece, expected);
    connection.continueLine = true;
  } else {
    result = SystemWrite(connection, connection.buffer, count);
  }
  connection.next = 0;
  connection.dirty = false;
  ReportWriteShortfall(result, expected);
}

void EndWriting(Connection& connection) {
  if (connection.dirty) FlushBuffer(connection, static_cast<std::size_t>(connection.next));
  connection.writing = false;
}

void WriteLineEnd(Connection& connection) {
  SystemWriteResult result = SystemWrite(connection, "\r\n", 2);
  ReportWriteShortfall(result, 2);
}

}  // namespace recordio
