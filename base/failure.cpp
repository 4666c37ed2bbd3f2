#include "base/failure.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace tunedeck {
namespace {

// Process-wide by design: the services at the bottom (the Console, the tone
// generator, the song files) report a failure here without knowing who runs
// them, and the one program that does installs its handler at its start.
ErrorHandler& handlerSlot() {
  static ErrorHandler handler;
  return handler;
}

// Process-wide for the same reason: whatever ends the program must first give
// the display back, and only the program's entry knows which display it opened.
FatalHook& fatalSlot() {
  static FatalHook hook;
  return hook;
}

}  // namespace

std::string_view errorMessage(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::IllegalFunctionCall:
      return "Illegal function call";
    case ErrorKind::OutOfMemory:
      return "Out of memory";
    case ErrorKind::FileNotFound:
      return "File not found";
    case ErrorKind::BadFileName:
      return "Bad file name";
    case ErrorKind::BadFileMode:
      return "Bad file mode";
    case ErrorKind::InputPastEnd:
      return "Input past end";
    case ErrorKind::Overflow:
      return "Overflow";
    case ErrorKind::FileAlreadyExists:
      return "File already exists";
    case ErrorKind::DiskFull:
      return "Disk full";
    case ErrorKind::PathFileAccessError:
      return "Path/File access error";
    case ErrorKind::DeviceIoError:
      return "Device I/O error";
  }
  return "Unknown error";
}

void setErrorHandler(ErrorHandler handler) { handlerSlot() = std::move(handler); }

ErrorHandler currentErrorHandler() { return handlerSlot(); }

void setFatalHook(FatalHook hook) { fatalSlot() = std::move(hook); }

FatalHook currentFatalHook() { return fatalSlot(); }

void endProgramWithError(ErrorKind kind) {
  const std::string_view message = errorMessage(kind);
  if (fatalSlot()) {
    fatalSlot()(message);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
  std::exit(1);
}

Resolution raiseError(ErrorKind kind) {
  if (!handlerSlot()) endProgramWithError(kind);
  return handlerSlot()(kind);
}

}  // namespace tunedeck
