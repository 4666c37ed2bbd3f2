#pragma once
// Test support: a fresh empty folder of a test's own under the temporary
// folder, removed with everything in it when the object goes. Where asked it
// is the working folder while the object lives, and the working folder
// before it is entered again on the way out, before the removal.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tunedeck::testing {

// Whether a scratch folder is the working folder while it lives.
enum class ScratchUse {
  Apart,    // the test names it in paths
  Entered,  // relative names (song files, a child's working folder) land in it
};

class ScratchFolder {
 public:
  // The folder is named "tunedeck-<label>-" and six random characters.
  explicit ScratchFolder(std::string_view label, ScratchUse use = ScratchUse::Apart) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("tunedeck-" + std::string(label) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder " + pattern);
    path_ = pattern;
    if (use == ScratchUse::Entered) {
      previous_ = std::filesystem::current_path();
      std::error_code error;
      std::filesystem::current_path(path_, error);
      if (error) {
        std::filesystem::remove_all(path_, error);
        throw std::runtime_error("cannot enter the temporary folder " + pattern);
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;  // empty unless entered
};

}  // namespace tunedeck::testing
