#pragma once
// The program-wide error hook. Every service operation that fails hands its
// error here; the application shell installs the handler that runs the
// recovery in force. Without a handler a failure ends the program.

#include <functional>
#include <optional>
#include <string_view>

namespace tunedeck {

// The errors the services raise, named as the user sees them.
enum class ErrorKind {
  IllegalFunctionCall,
  OutOfMemory,
  FileNotFound,
  BadFileName,
  BadFileMode,
  InputPastEnd,
  Overflow,
  FileAlreadyExists,
  DiskFull,
  PathFileAccessError,
  DeviceIoError,
};

// The message of an error, e.g. "Illegal function call".
std::string_view errorMessage(ErrorKind kind);

// What a failed operation does after the handler has run.
enum class Resolution {
  Retry,     // carry the operation out again, re-reading the state the recovery changed
  Continue,  // go on with the operation after it
  End,       // give up: the caller takes its ending path
};

// How a trapped operation finished, as its caller sees it. A caller that
// goes on whatever happened says so with alreadyReported().
enum class [[nodiscard]] Outcome{
    Done,     // it succeeded, possibly after a retry
    Skipped,  // it failed and the program goes on after it
    Ended,    // it failed and cannot succeed: the caller ends its activity or song
};

// For an outcome the caller need not act on: a failure has gone to the error
// trap already, which showed it and repaired what it could.
inline void alreadyReported(Outcome) {}

using ErrorHandler = std::function<Resolution(ErrorKind)>;

// Installs the one program-wide handler; an empty handler makes every failure end the program.
void setErrorHandler(ErrorHandler handler);
// The handler in force, so that a passing one can put it back.
ErrorHandler currentErrorHandler();

// Called before the program ends with an error's message: restores the display
// and prints the message. The default prints "<message>" to standard error.
using FatalHook = std::function<void(std::string_view message)>;
void setFatalHook(FatalHook hook);
// The hook in force, so that a passing one can put it back.
FatalHook currentFatalHook();

// Ends the program with the error's message and exit status 1.
[[noreturn]] void endProgramWithError(ErrorKind kind);

// Hands an error to the handler, or ends the program when there is none.
Resolution raiseError(ErrorKind kind);

// Runs an attempt under the error hook. The attempt returns the error it met,
// or nothing on success. A retry that fails again right away ends instead of
// running the recovery again, so a fallback that cannot help never loops.
template <typename Attempt>
Outcome runTrapped(Attempt&& attempt) {
  bool retried = false;
  for (;;) {
    const std::optional<ErrorKind> error = attempt();
    if (!error) return Outcome::Done;
    if (retried) return Outcome::Ended;
    switch (raiseError(*error)) {
      case Resolution::Retry:
        retried = true;
        break;
      case Resolution::Continue:
        return Outcome::Skipped;
      case Resolution::End:
        return Outcome::Ended;
    }
  }
}

}  // namespace tunedeck
