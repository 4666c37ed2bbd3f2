#pragma once
// Working folders that fail as disks fail, for the fault tests of the built
// programs: a small disk that is full, and a read-only one. The disk is a
// tmpfs mounted in a mount namespace of the test process's own, so nothing
// outside the test sees it; the programs the test starts inherit it. Where
// the test may not mount (no CAP_SYS_ADMIN), the caller falls back or skips.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/testing/scratch_folder.h"

namespace tunedeck::faults {

class FaultFolder {
 public:
  // A fresh empty folder under the temporary folder.
  FaultFolder() = default;
  // Unmounts the disk if there is one and gives the folder its write
  // permission back, so that it can be removed with everything in it.
  ~FaultFolder();
  FaultFolder(const FaultFolder&) = delete;
  FaultFolder& operator=(const FaultFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

  // Mounts a tmpfs of about this many bytes over the folder; false (with the
  // reason in `why`) when this process may not mount.
  bool mountSmallDisk(std::size_t bytes, std::string& why);
  // Takes every free byte of the mounted disk with one file of this name, so
  // that the next block any file needs is refused (ENOSPC).
  void fillDisk(std::string_view fillerName);
  // Makes the folder read-only: the mounted disk is remounted read-only, a
  // plain folder loses its write permission (which binds every user but root).
  bool makeReadOnly(std::string& why);

  void writeFile(std::string_view name, std::string_view bytes) const;
  // Every entry of the folder with its bytes ("<folder>" for a folder).
  std::map<std::string, std::string> contents() const;

 private:
  tunedeck::testing::ScratchFolder folder_{"faults"};
  bool mounted_ = false;
  bool writeProtected_ = false;
};

// A file's bytes; nothing when it cannot be read.
std::optional<std::string> fileBytes(const std::filesystem::path& file);

}  // namespace tunedeck::faults
