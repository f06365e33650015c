// The table of units, the console unit, finding a unit's connection and disconnecting.
#pragma once

#include "recordio/connection.h"
#include "recordio/recordio.h"

namespace recordio {

// Units that mean the console while not connected explicitly: one always for reading,
// one always for writing, and one in the direction of the statement.
constexpr UnitNumber CONSOLE_READING_UNIT = 5;
constexpr UnitNumber CONSOLE_WRITING_UNIT = 6;
constexpr UnitNumber CONSOLE_STATEMENT_UNIT = 0;

constexpr int UNIT_SLOT_COUNT = 21;  // slot 0: the console unit; 1 to 20: explicit units

struct UnitSlot {
  UnitNumber unit = DEFAULT_UNIT;
  Connection* connection = nullptr;
};

struct UnitTable {
  UnitSlot slots[UNIT_SLOT_COUNT];
  // The same connection when standard input and output are both terminals.
  Connection* consoleInput = nullptr;
  Connection* consoleOutput = nullptr;
  bool standardInputIsTerminal = false;
};

UnitTable& Units();

enum class Direction : unsigned char { READING, WRITING };

// Makes the console connections and empties the explicit slots.
void ConnectConsole();
// The connection a statement works on; it becomes the statement's current connection.
// A unit that is not connected (and not a console alias) fails with 6314.
Connection* FindConnection(UnitNumber unit, Direction direction);
void CloseAllUnits();
// Lets go of every explicit unit's connection and closes its file without writing more:
// the end of a run whose closing of the units failed.
void ReleaseAllUnits();

// The console connection used for writing (its handle set to standard output).
Connection* ConsoleOutputConnection();
// The console connection used for reading (its handle set to standard input).
Connection* ConsoleInputConnection();

// Connection records and their buffers; nullptr when memory is exhausted.
Connection* MakeConnection(std::string name, ConnectionKind kind, std::uint16_t bufferSize);
void ReleaseConnection(Connection* connection);
// Index of the first free slot from 1 upwards, or 0 when all are taken.
int FirstFreeSlot();
// The connection explicitly connected to the unit (slots 1 to 20), or nullptr.
Connection* ConnectedUnit(UnitNumber unit);
// Disconnects a connected unit without touching the statement context.
void DisconnectUnit(UnitNumber unit);

// Releases every connection and empties the table (for tests and fuzzing).
void ResetUnits();

}  // namespace recordio
