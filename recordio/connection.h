// The connection record of a connected unit, with its buffer state and flags.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "recordio/text_unit.h"

namespace recordio {

constexpr std::uint16_t TERMINAL_BUFFER_SIZE = 132;

enum class ConnectionKind : std::uint8_t {
  TERMINAL = 1,
  SEQUENTIAL_FORMATTED = 3,
  DIRECT_UNFORMATTED = 6,
};

struct Connection {
  std::string name;
  platform::Handle handle = 0;
  ConnectionKind kind = ConnectionKind::TERMINAL;
  // Flags.
  bool dirty = false;
  bool continueLine = false;
  bool writing = false;
  bool endOfFile = false;
  bool consoleDevice = false;
  // Buffer state.
  unsigned char* buffer = nullptr;
  std::uint16_t bufferSize = 0;
  std::int16_t next = 0;
  std::int16_t last = -1;
  std::uint16_t recordLength = 0;
  // Working state of the buffer layer.
  bool bufferHoldsOutput = false;  // next/last describe output, not input
  bool lastRefillEndedInLineFeed = true;
  bool regularFile = false;  // a short read can only mean the end of the data
  // Standard input is a terminal: the lines of a terminal connection are typed, and checked
  // as typed lines are. Copied from the unit table when the connection is made.
  bool standardInputIsTerminal = false;
  std::uint16_t recordBytesToFetch = 0;
  // A record file that is a regular file is read from the system in large blocks; its
  // refills are served from here (nullptr: not yet needed, or the block serves another).
  unsigned char* readAhead = nullptr;
  std::uint32_t readAheadNext = 0;
  std::uint32_t readAheadEnd = 0;
  // Or its records are taken in place from a mapping of the file, up to this offset, with
  // the file's length as last seen; once anything reads it, it is read to its end.
  std::uint64_t takenInPlace = 0;
  std::uint64_t lengthSeen = 0;
  bool lengthKnown = false;
  bool readFromHere = false;
};

inline bool IsTextKind(ConnectionKind kind) { return kind != ConnectionKind::DIRECT_UNFORMATTED; }

}  // namespace recordio
