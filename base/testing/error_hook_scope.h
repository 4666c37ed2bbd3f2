#pragma once
// Test support: the error handler and the fatal hook a test puts in force,
// for one scope. At its end the ones in force before it are put back, so a
// test that a failed ASSERT cuts short leaves nothing of its own behind for
// the next test.

#include <utility>

#include "base/failure.h"

namespace tunedeck::testing {

class ErrorHookScope {
 public:
  // Keeps what is in force now and puts it back at the end: for code under
  // test that installs its own handler (the shell's error trap).
  ErrorHookScope() : handlerBefore_(currentErrorHandler()), hookBefore_(currentFatalHook()) {}
  // Puts this handler in force; an empty one means no recovery, so a failure ends the program.
  explicit ErrorHookScope(ErrorHandler handler) : ErrorHookScope() { setErrorHandler(std::move(handler)); }
  ~ErrorHookScope() {
    setErrorHandler(std::move(handlerBefore_));
    setFatalHook(std::move(hookBefore_));
  }
  ErrorHookScope(const ErrorHookScope&) = delete;
  ErrorHookScope& operator=(const ErrorHookScope&) = delete;

 private:
  ErrorHandler handlerBefore_;
  FatalHook hookBefore_;
};

}  // namespace tunedeck::testing
