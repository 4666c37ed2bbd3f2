#pragma once
// The program's environment as the backends read it.

#include <cstdlib>
#include <string_view>

namespace tunedeck {

// A variable's value; empty when it is unset.
inline std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace tunedeck
