// Connecting a unit to a named file or device, and asking for a name left blank.
#include "recordio/open_unit.h"

#include <algorithm>
#include <array>
#include <string>

#include "recordio/file_name_rules.h"
#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/unit_buffer.h"
#include "recordio/unit_table.h"

namespace recordio {

namespace {

constexpr std::size_t NAME_BUFFER_SIZE = 80;
constexpr std::int32_t LONGEST_RECORD = 65530;

std::size_t argumentsTaken = 0;

// -1: opened through the system like a file.
platform::Handle DeviceHandle(Device device) {
  switch (device) {
    case Device::CONSOLE_OUTPUT:
      return platform::STANDARD_OUTPUT;
    case Device::PRINTER:
      return platform::PRINTER;
    case Device::AUXILIARY:
      return platform::AUXILIARY_DEVICE;
    case Device::ERROR_OUTPUT:
      return platform::STANDARD_ERROR;
    default:
      return -1;
  }
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

int OpenFailureNumber(platform::Failure failure) {
  switch (failure) {
    case platform::Failure::NO_SUCH_FILE:
      return 6416;
    case platform::Failure::FILE_EXISTS:
      return 6415;
    case platform::Failure::NO_FREE_HANDLE:
      return 6417;
    case platform::Failure::INVALID_REQUEST:
      return 6412;
    default:
      return 6414;
  }
}

// The next line of standard input through the console input buffer, without its line end.
std::string ReadAnswerLine() {
  Connection& console = *ConsoleInputConnection();
  PrepareForInput(console);
  std::string line;
  for (;;) {
    unsigned char byte = NextInputByte(console);
    if (byte == '\n') break;
    if (line.size() < NAME_BUFFER_SIZE * 4) line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void AskForFileName(UnitNumber unit, std::string& name) {
  const std::vector<std::string>& words = platform::CommandLineWords();
  if (argumentsTaken < words.size()) {
    name = TrimBlanks(std::string_view(words[argumentsTaken++]).substr(0, LONGEST_ARGUMENT_NAME));
    if (!name.empty()) return;
  } else {
    const Connection* output = ConsoleOutputConnection();
    if (output != nullptr && output->writing) WriteDirectly(platform::STANDARD_OUTPUT, "\r\n");
  }
  while (name.empty()) {
    std::string prompt = "File name missing or blank - please enter file name\r\nUNIT ";
    prompt += std::to_string(unit);
    prompt += "? ";
    WriteDirectly(platform::STANDARD_OUTPUT, prompt);
    name = TrimBlanks(std::string_view(ReadAnswerLine()).substr(0, LONGEST_ARGUMENT_NAME));
  }
}

ConnectionKind KindFor(Access access, Form form) {
  if (access == Access::SEQUENTIAL && form == Form::FORMATTED) {
    return ConnectionKind::SEQUENTIAL_FORMATTED;
  }
  if (access == Access::DIRECT && form == Form::UNFORMATTED) {
    return ConnectionKind::DIRECT_UNFORMATTED;
  }
  RaiseFatalError(6200);
}

// Three tries: read and write, then read only, then write only. An existing file is tried
// for reading first: the program only reads those, and a file opened for writing counts as
// modified to watchers and backup tools. The null device keeps the usual order, since the
// averages may be written to it.
platform::OpenResult OpenThroughSystem(const std::string& name, Status status, bool device) {
  using platform::OpenMode;
  constexpr std::array<OpenMode, 3> USUAL_TRIES = {OpenMode::READ_WRITE, OpenMode::READ,
                                                   OpenMode::WRITE};
  constexpr std::array<OpenMode, 3> READING_FIRST = {OpenMode::READ, OpenMode::READ_WRITE,
                                                     OpenMode::WRITE};
  const bool readingFirst = status == Status::OLD && !device;
  platform::OpenResult result;
  for (const OpenMode mode : readingFirst ? READING_FIRST : USUAL_TRIES) {
    result = status == Status::NEW ? platform::CreateNew(name, mode)
                                   : platform::OpenExisting(name, mode);
    if (result.failure == platform::Failure::NONE) return result;
  }
  return result;
}

// A device with a standard handle of its own; the auxiliary device and the printer must be
// opened first.
void ConnectDevice(Connection& connection, platform::Handle handle) {
  if (handle == platform::AUXILIARY_DEVICE || handle == platform::PRINTER) {
    platform::Failure failure = platform::OpenDevice(handle);
    if (failure != platform::Failure::NONE) {
      ReleaseConnection(&connection);
      RaiseFatalError(OpenFailureNumber(failure));
    }
  }
  connection.handle = handle;
  connection.consoleDevice = handle == platform::STANDARD_OUTPUT;
}

// A file, or the null device, opened through the system.
void ConnectFile(Connection& connection, const std::string& systemName, Status status,
                 bool device) {
  platform::OpenResult opened = OpenThroughSystem(systemName, status, device);
  if (opened.failure != platform::Failure::NONE) {
    ReleaseConnection(&connection);
    RaiseFatalError(OpenFailureNumber(opened.failure));
  }
  connection.handle = opened.handle;
  connection.regularFile = platform::IsRegularFile(opened.handle);
  if (status == Status::NEW) connection.writing = true;
}

}  // namespace

void OpenUnit(UnitNumber unit, std::string_view nameField, const OpenSettings& settings) {
  BeginStatement(StatementKind::OPEN);
  StatementContext& context = CurrentStatement();
  std::string& name = context.nameBeingOpened;
  name = TrimBlanks(nameField.substr(0, NAME_BUFFER_SIZE));
  if (name.empty()) AskForFileName(unit, name);

  const std::int32_t recordLength = settings.recordLength.value_or(0);
  if (settings.recordLength && (recordLength < 1 || recordLength > LONGEST_RECORD)) {
    RaiseFatalError(6315);
  }
  const Form form = settings.form.value_or(
      settings.access == Access::SEQUENTIAL ? Form::FORMATTED : Form::UNFORMATTED);
  ConnectionKind kind = KindFor(settings.access, form);
  if (unit == DEFAULT_UNIT) RaiseFatalError(6314);

  Status status = settings.status;
  std::size_t baseLength = 0;
  const DeviceName* device = FindDeviceName(name, baseLength);
  const platform::Handle deviceHandle = device != nullptr ? DeviceHandle(device->device) : -1;
  if (device != nullptr) {
    name.resize(baseLength);
    if (kind == ConnectionKind::DIRECT_UNFORMATTED) RaiseFatalError(6202);
    kind = ConnectionKind::TERMINAL;
    status = Status::OLD;
  }

  // The program never does either, but a unit opened again replaces its connection,
  // and one file is never held by two units.
  if (ConnectedUnit(unit) != nullptr) DisconnectUnit(unit);
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    const Connection* other = Units().slots[slot].connection;
    if (other != nullptr && other->handle >= platform::FIRST_FILE_HANDLE && other->name == name) {
      RaiseFatalError(6413);
    }
  }
  const int slot = FirstFreeSlot();
  if (slot == 0) RaiseFatalError(6418);

  Connection* connection =
      MakeConnection(name, kind, device != nullptr ? TERMINAL_BUFFER_SIZE : UNIT_BUFFER_SIZE);
  if (connection == nullptr) RaiseFatalError(6700);

  if (device != nullptr && deviceHandle >= 0) {
    ConnectDevice(*connection, deviceHandle);
  } else {
    ConnectFile(*connection, device != nullptr ? platform::NullDeviceName() : name, status,
                device != nullptr);
  }
  connection->recordLength = static_cast<std::uint16_t>(recordLength);
  Units().slots[slot] = {unit, connection};
}

void ResetOpenUnit() { argumentsTaken = 0; }

}  // namespace recordio
