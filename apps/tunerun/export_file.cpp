#include "apps/tunerun/export_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/ending_signals.h"
#include "songfile/file_calls.h"

namespace tunedeck {
namespace {

constexpr std::string_view kStandardOutputName = "-";

// A temporary with a name, where the file system cannot make an unnamed one,
// is removed by the handler of any signal that ends the program, which then
// dies by that signal. Prepared in advance, as a handler may only unlink.
char temporaryPath[PATH_MAX + 1] = {};

void removeTemporaryAndDie(int signal) {
  if (temporaryPath[0] != '\0') ::unlink(temporaryPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The ending signals, and SIGPIPE (which a writer of files alone does not
// ignore); one the caller ignores stays ignored.
void removeTemporaryOnSignals(const std::string& path) {
  std::strncpy(temporaryPath, path.c_str(), PATH_MAX);
  struct sigaction removing {};
  removing.sa_handler = removeTemporaryAndDie;
  sigfillset(&removing.sa_mask);
  std::vector<int> signals = endingSignals();
  signals.push_back(SIGPIPE);
  for (const int signal : signals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::sigaction(signal, &removing, nullptr);
  }
}

void forgetTemporaryOnSignals() { temporaryPath[0] = '\0'; }

// Holds every signal while the temporary has a name that is not yet the
// target's, so that no signal can end the program between the two; one that
// came meanwhile acts once the file is in its place.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The file a path stands for once its links are followed, as the editor's
// save follows them: the link stays and its file gets the new content.
std::string followedPath(const std::string& path) {
  char resolved[PATH_MAX + 1];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

ExportFile::ExportFile(const std::string& path) {
  if (path == kStandardOutputName) {
    fd_ = STDOUT_FILENO;
    return;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      fail(errno);
      return;
    }
    openReplacement(path);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    fail(EISDIR);
    return;
  }
  if (S_ISREG(status.st_mode)) {
    openReplacement(followedPath(path));
    return;
  }
  // A device or a pipe takes the bytes as they come; it is never replaced.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) fail(errno);
}

ExportFile::~ExportFile() { discard(); }

bool ExportFile::fail(int error) {
  error_ = error;
  discard();
  return false;
}

void ExportFile::discard() {
  if (!temporary_.name.empty()) ::unlink(temporary_.name.c_str());
  temporary_.name.clear();
  forgetTemporaryOnSignals();
  if (fd_ > STDOUT_FILENO) ::close(fd_);
  fd_ = -1;
}

// The old file's permissions, and its owner and group where this user may
// give them, pass to the new one; a read-only file stays as it is.
bool ExportFile::openReplacement(const std::string& target) {
  target_ = target;
  folder_ = folderOf(target);
  replacing_ = true;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && ::access(target.c_str(), W_OK) != 0) return fail(errno);
  const mode_t mode = exists ? old.st_mode & 07777 : 0666 & ~currentUmask();
  {
    const SignalsHeld held;
    if (const int error = openTemporary(folder_, target_, mode, temporary_); error != 0) return fail(error);
    if (!temporary_.name.empty()) removeTemporaryOnSignals(temporary_.name);
  }
  fd_ = temporary_.fd;
  if (exists) static_cast<void>(keepOwnerAndGroup(fd_, old));  // else the file is this user's, as a new one is
  if (::fchmod(fd_, mode) != 0) return fail(errno);
  return true;
}

bool ExportFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (const int error = writeAllBytes(fd_, bytes.data(), bytes.size()); error != 0) return fail(error);
  return true;
}

bool ExportFile::commit() {
  if (fd_ < 0) return false;
  if (!replacing_) {
    const int fd = fd_;
    fd_ = -1;
    if (fd > STDOUT_FILENO && ::close(fd) != 0) return fail(errno);
    return true;
  }
  if (const int error = syncFile(fd_); error != 0) return fail(error);
  {
    const SignalsHeld held;
    if (temporary_.name.empty()) {
      if (const int error = nameTemporary(folder_, target_, temporary_); error != 0) return fail(error);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno);
    if (songFileCalls().rename(temporary_.name.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.name.clear();
    forgetTemporaryOnSignals();
  }
  if (const int error = syncFolder(folder_); error != 0) return fail(error);
  return true;
}

}  // namespace tunedeck
