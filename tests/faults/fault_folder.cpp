/*
 * Gives a test a scratch folder whose writes can be made to fail, by covering it with a small
 * tmpfs or by taking away its write permission. The first mount attempt sets up a private mount
 * namespace, and later folders reuse that result. mountSmallDisk has to come before fillDisk,
 * whose filler grows on whatever file system holds path(). Two flags tell the destructor what to
 * undo before folder_ is destroyed.
 */
#include "tests/faults/fault_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/testing/file_bytes.h"

namespace tunedeck::faults {
namespace {

// Once per process: a mount namespace of its own whose mounts do not
// propagate back to the system's.
bool enterPrivateMountNamespace(std::string& why) {
  // The static runs its initializer at the first call, so a failure is kept too: later calls give
  // the same reason without trying again.
  static const std::string failure = [] {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    // Mounts copied into a new namespace can still share propagation with the originals, so
    // without this step a tmpfs could show up outside.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("making / private: ") + std::strerror(errno);
    }
    return std::string();
  }();
  why = failure;
  return failure.empty();
}

// Writes chunks of falling size until even one byte is refused.
void writeUntilFull(int fd) {
  std::vector<char> chunk(64 * 1024, 'x');
  // A short write ends the inner loop just as a refused one does; the size then halves from 65536
  // down to 1, where 1 / 2 gives 0 and stops.
  for (std::size_t size = chunk.size(); size > 0; size /= 2) {
    while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
}

}  // namespace

FaultFolder::~FaultFolder() {
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
  if (writeProtected_) ::chmod(path().c_str(), 0700);
}

bool FaultFolder::mountSmallDisk(std::size_t bytes, std::string& why) {
  if (!enterPrivateMountNamespace(why)) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tunedeck-faults", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = std::string("mounting a tmpfs: ") + std::strerror(errno);
    return false;
  }
  mounted_ = true;
  return true;
}

void FaultFolder::fillDisk(std::string_view fillerName) {
  const std::filesystem::path filler = path() / std::string(fillerName);
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create the filler file");
  writeUntilFull(fd);
  ::close(fd);
}

bool FaultFolder::makeReadOnly(std::string& why) {
  if (mounted_) {
    // A remount replaces the mount's flags, so nosuid and nodev are named again to keep them.
    if (::mount(nullptr, path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
      why = std::string("remounting read-only: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (::geteuid() == 0) {
    why = "root writes into a folder without write permission, and no disk is mounted";
    return false;
  }
  if (::chmod(path().c_str(), 0555) != 0) {
    why = std::string("chmod: ") + std::strerror(errno);
    return false;
  }
  writeProtected_ = true;
  return true;
}

void FaultFolder::writeFile(std::string_view name, std::string_view bytes) const {
  if (!tunedeck::testing::writeBytes(path() / std::string(name), bytes))
    throw std::runtime_error("cannot write " + std::string(name));
}

std::map<std::string, std::string> FaultFolder::contents() const {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(path())) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_directory() ? "<folder>" : fileBytes(entry.path()).value_or("<unreadable>");
  }
  return entries;
}

std::optional<std::string> fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // For an empty file this sets failbit on bytes, yet str() still returns an empty string, which
  // keeps it distinct from nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tunedeck::faults
