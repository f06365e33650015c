// A unit's buffer: refilling it from the system, putting output into it, and handing
// output to the system.
#pragma once

#include <cstddef>

#include "recordio/connection.h"

namespace recordio {

struct SystemReadResult {
  std::size_t count = 0;
  bool failed = false;
  bool droppedTrailingRun = false;  // a trailing run of Ctrl-Z/NUL bytes was not delivered
};

struct SystemWriteResult {
  std::size_t accepted = 0;
  platform::Failure failure = platform::Failure::NONE;
};

// The only two places that read or write a unit's handle.
SystemReadResult SystemRead(Connection& connection, unsigned char* destination, std::size_t count);
SystemWriteResult SystemWrite(Connection& connection, const void* source, std::size_t count);

// Fills the buffer from the system; returns the first new byte, next points past it.
unsigned char RefillBuffer(Connection& connection);
// Fills the buffer from the system without handing out a byte (next = 0).
void FillBuffer(Connection& connection);
// What the next refill of a record connection asks for: at most a buffer's worth, never
// beyond the current record.
std::size_t RecordPieceSize(const Connection& connection);
// That refill, straight into `destination`; returns the bytes obtained, never 0 (the end
// of the file and a refused read end the run).
std::size_t FetchRecordPiece(Connection& connection, unsigned char* destination);

// Gives back the block that a record file was read ahead into; at disconnection.
void ReleaseReadAhead(Connection& connection);

void PutBytes(Connection& connection, const void* bytes, std::size_t count);
void FlushBuffer(Connection& connection, std::size_t count);
void EndWriting(Connection& connection);
// CR LF on the connection's handle, as at the end of a terminal line.
void WriteLineEnd(Connection& connection);

// Makes the buffer ready for output or for input when it last held the other.
void PrepareForOutput(Connection& connection);
void PrepareForInput(Connection& connection);

// The next input byte of a text connection, refilling as needed, and giving one back.
inline unsigned char NextInputByte(Connection& connection) {
  if (connection.next > connection.last) return RefillBuffer(connection);
  return connection.buffer[connection.next++];
}
inline void GiveBackInputByte(Connection& connection) { --connection.next; }

}  // namespace recordio
