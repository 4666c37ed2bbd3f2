/*
 * Derives the folders that ship with the program from the link to the running executable, and
 * builds a command's PATH on them.
 */
#include "base/program_paths.h"

#include <system_error>

#include "base/install_dirs.h"

namespace tunedeck {

std::filesystem::path executableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the working folder stands in; a second failure gives an empty
  // path instead of an exception.
  if (error) return std::filesystem::current_path(error);
  return self.parent_path();
}

std::filesystem::path helperCommandDirectory() {
  return (executableDirectory() / install_dirs::kHelperCommandsFromBin).lexically_normal();
}

std::filesystem::path shippedSongsDirectory() {
  return (executableDirectory() / install_dirs::kShippedSongsFromBin).lexically_normal();
}

std::string commandSearchPath(const char* inheritedPath) {
  const std::string inherited = inheritedPath && *inheritedPath ? inheritedPath : "/usr/local/bin:/usr/bin:/bin";
  return helperCommandDirectory().string() + ":" + inherited;
}

}  // namespace tunedeck
