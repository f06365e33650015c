// The unit table, the console connections and disconnection of units.
#include "recordio/unit_table.h"

#include <new>
#include <utility>

#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_buffer.h"

namespace recordio {

namespace {

// Maps unit numbers to connections through one table shared by the whole process, and owns those
// connections. Slot 0 follows whichever console connection was chosen last, while the slots from 1
// upwards hold explicitly connected units. ConnectConsole has to run before the console can be
// used, because both console pointers are null until then. Statements reach a connection through
// FindConnection, and disconnecting first finishes pending output, then clears the slots and frees
// the connection. The console connections outlive their units and are freed in ResetUnits alone.
UnitTable unitTable;

// The null test matters before ConnectConsole, when both console pointers are null and an empty
// slot would otherwise count as the console.
bool IsConsoleConnection(const Connection* connection) {
  return connection != nullptr &&
         (connection == unitTable.consoleInput || connection == unitTable.consoleOutput);
}

Connection* ConsoleFor(Direction direction) {
  Connection* chosen;
  // With one shared connection the handle is switched on each call, so a pointer obtained for
  // reading writes to standard output after a later call for writing. With two connections the
  // handles stay as ConnectConsole set them.
  if (unitTable.consoleInput == unitTable.consoleOutput) {
    chosen = unitTable.consoleInput;
    if (chosen != nullptr) {
      chosen->handle =
          direction == Direction::WRITING ? platform::STANDARD_OUTPUT : platform::STANDARD_INPUT;
    }
  } else {
    chosen = direction == Direction::WRITING ? unitTable.consoleOutput : unitTable.consoleInput;
  }
  unitTable.slots[0].connection = chosen;
  return chosen;
}

// The connection that a reading statement would use, or nullptr when not connected.
Connection* LookUp(UnitNumber unit, Direction direction) {
  // A unit connected to a console device falls through to the last line and follows the direction,
  // even if it is 5 or 6. Without an explicit connection, 5 gives the input side even when asked
  // for writing, 6 gives the output side, 0 follows the direction, and a unit such as 7 gives
  // nullptr.
  if (unit != DEFAULT_UNIT) {
    Connection* explicitConnection = ConnectedUnit(unit);
    if (explicitConnection != nullptr && !explicitConnection->consoleDevice) {
      return explicitConnection;
    }
    if (explicitConnection == nullptr) {
      if (unit == CONSOLE_READING_UNIT) return ConsoleFor(Direction::READING);
      if (unit == CONSOLE_WRITING_UNIT) return ConsoleFor(Direction::WRITING);
      if (unit != CONSOLE_STATEMENT_UNIT) return nullptr;
    }
  }
  return ConsoleFor(direction);
}

// Completes a terminal line or the pending output of a file.
void FinishWriting(Connection& connection) {
  if (!connection.writing) return;
  // Buffered output has to go out first, since the line end is written to the handle and would
  // otherwise land in front of it.
  EndWriting(connection);
  if (connection.kind == ConnectionKind::TERMINAL) WriteLineEnd(connection);
}

}  // namespace

UnitTable& Units() { return unitTable; }

Connection* MakeConnection(std::string name, ConnectionKind kind, std::uint16_t bufferSize) {
  void* record = platform::Allocate(sizeof(Connection));
  if (record == nullptr) return nullptr;
  // Both blocks are obtained before the object is constructed, so a failure here leaves only raw
  // memory to give back and no destructor to run.
  void* buffer = platform::Allocate(bufferSize);
  if (buffer == nullptr) {
    platform::Release(record);
    return nullptr;
  }
  // The object lives in memory from platform::Allocate, so it must be ended through
  // ReleaseConnection and not with delete.
  auto* connection = new (record) Connection{};
  connection->name = std::move(name);
  connection->kind = kind;
  connection->buffer = static_cast<unsigned char*>(buffer);
  connection->bufferSize = bufferSize;
  connection->standardInputIsTerminal = unitTable.standardInputIsTerminal;
  return connection;
}

// Accepts nullptr, which ResetUnits relies on when the console was never connected. The read-ahead
// block is released while the object is still alive; the destructor and the release of the
// record's own memory come last.
void ReleaseConnection(Connection* connection) {
  if (connection == nullptr) return;
  platform::Release(connection->buffer);
  ReleaseReadAhead(*connection);
  connection->~Connection();
  platform::Release(connection);
}

int FirstFreeSlot() {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    if (unitTable.slots[slot].connection == nullptr) return slot;
  }
  return 0;
}

Connection* ConnectedUnit(UnitNumber unit) {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    // An empty slot still carries DEFAULT_UNIT as its number, so the number alone doesn't prove a
    // connection. If several slots hold the unit, the lowest one wins.
    if (unitTable.slots[slot].unit == unit && unitTable.slots[slot].connection != nullptr) {
      return unitTable.slots[slot].connection;
    }
  }
  return nullptr;
}

void ConnectConsole() {
  // Each question is a system call: standard input is asked once, standard output only
  // where the answer matters, and a terminal is no regular file.
  const bool inputIsTerminal = platform::IsTerminal(platform::STANDARD_INPUT);
  const bool interactive = inputIsTerminal && platform::IsTerminal(platform::STANDARD_OUTPUT);
  // Must be set before the MakeConnection calls below, which copy it into each new connection.
  unitTable.standardInputIsTerminal = inputIsTerminal;
  const bool inputIsRegular = !inputIsTerminal && platform::IsRegularFile(platform::STANDARD_INPUT);
  Connection* input = MakeConnection("CON", ConnectionKind::TERMINAL, TERMINAL_BUFFER_SIZE);
  Connection* output = input;
  // A redirected input or output gets a separate output connection, so the two sides keep their
  // own buffer and handle. When both are terminals they share one.
  if (input != nullptr && !interactive) {
    output = MakeConnection("CON", ConnectionKind::TERMINAL, TERMINAL_BUFFER_SIZE);
  }
  if (input == nullptr || output == nullptr) {
    WriteDirectly(platform::STANDARD_ERROR,
                  "\r\nrun-time error R6009\r\n- not enough space for environment\r\n");
    platform::EndProcess(255);
  }
  input->handle = platform::STANDARD_INPUT;
  input->regularFile = inputIsRegular;
  if (output != input) output->handle = platform::STANDARD_OUTPUT;
  unitTable.consoleInput = input;
  unitTable.consoleOutput = output;
  unitTable.slots[0] = {DEFAULT_UNIT, input};
  // The slots are overwritten without releasing what they held, so no unit may be connected when
  // this runs.
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) unitTable.slots[slot] = UnitSlot{};
}

Connection* FindConnection(UnitNumber unit, Direction direction) {
  Connection* connection = LookUp(unit, direction);
  if (connection == nullptr) RaiseFatalError(6314);
  CurrentStatement().current = connection;
  return connection;
}

Connection* ConsoleOutputConnection() { return ConsoleFor(Direction::WRITING); }
Connection* ConsoleInputConnection() { return ConsoleFor(Direction::READING); }

namespace {

// Frees the unit's slots and lets go of its connection, writing nothing.
void ReleaseUnit(UnitNumber unit) {
  // Every slot of the unit is cleared before anything is freed, so the table doesn't keep a
  // pointer to a released connection. A console connection loses its slots here but stays alive.
  Connection* record = nullptr;
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    if (unitTable.slots[slot].unit == unit && unitTable.slots[slot].connection != nullptr) {
      if (record == nullptr) record = unitTable.slots[slot].connection;
      unitTable.slots[slot] = UnitSlot{};
    }
  }
  if (record == nullptr || IsConsoleConnection(record)) return;
  // Files are closed; the standard streams and devices stay open for the run.
  if (record->handle >= platform::FIRST_FILE_HANDLE) platform::Close(record->handle);
  // The statement context may still point at this connection, and would dangle after the release
  // below.
  if (CurrentStatement().current == record) CurrentStatement().current = nullptr;
  ReleaseConnection(record);
}

}  // namespace

void DisconnectUnit(UnitNumber unit) {
  // An unconnected unit is ignored here, where FindConnection would raise 6314. An unconnected 0,
  // 5 or 6 resolves to the console: its pending line is finished, and ReleaseUnit then finds no
  // slot to clear.
  Connection* connection = LookUp(unit, Direction::READING);
  if (connection == nullptr) return;
  CurrentStatement().current = connection;
  FinishWriting(*connection);
  ReleaseUnit(unit);
}

void CloseUnit(UnitNumber unit) {
  // DisconnectUnit sets the current connection but starts no statement itself, so the CLOSE is
  // begun here.
  BeginStatement(StatementKind::CLOSE);
  DisconnectUnit(unit);
}

void CloseAllUnits() {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    // The slot is tested afresh on each pass because disconnecting a unit also clears any later
    // slot with the same number.
    if (unitTable.slots[slot].connection != nullptr) DisconnectUnit(unitTable.slots[slot].unit);
  }
  BeginStatement(StatementKind::WRITE);
  // The console comes after the explicit units, and asking for it again points a shared connection
  // back at standard output before its last line is completed.
  Connection* output = ConsoleOutputConnection();
  if (output == nullptr) return;
  CurrentStatement().current = output;
  FinishWriting(*output);
}

void ReleaseAllUnits() {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    if (unitTable.slots[slot].connection != nullptr) ReleaseUnit(unitTable.slots[slot].unit);
  }
}

void ResetUnits() {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    Connection* connection = unitTable.slots[slot].connection;
    // Console connections are skipped here because they are released once, below, through the
    // table's own pointers.
    if (connection != nullptr && !IsConsoleConnection(connection)) {
      if (connection->handle >= platform::FIRST_FILE_HANDLE) platform::Close(connection->handle);
      ReleaseConnection(connection);
    }
    unitTable.slots[slot] = UnitSlot{};
  }
  // A shared console connection must be released only once, so the output side is freed separately
  // only when it differs from the input side.
  if (unitTable.consoleOutput != unitTable.consoleInput) ReleaseConnection(unitTable.consoleOutput);
  ReleaseConnection(unitTable.consoleInput);
  unitTable = UnitTable{};
}

}  // namespace recordio
