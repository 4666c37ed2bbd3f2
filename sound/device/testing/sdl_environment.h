#pragma once
// Test support: SDL's audio environment set for one test and put back after it.

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tunedeck {

// Sets SDL's environment for one test and puts it back afterwards.
class SdlEnvironment {
 public:
  SdlEnvironment(const char* driver, const char* diskFile) {
    keep("SDL_AUDIODRIVER");
    keep("SDL_DISKAUDIOFILE");
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    if (diskFile != nullptr) ::setenv("SDL_DISKAUDIOFILE", diskFile, 1);
  }
  ~SdlEnvironment() {
    for (const auto& [name, value] : kept_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  SdlEnvironment(const SdlEnvironment&) = delete;
  SdlEnvironment& operator=(const SdlEnvironment&) = delete;

 private:
  void keep(const char* name) {
    const char* value = std::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

}  // namespace tunedeck
