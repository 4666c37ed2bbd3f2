#pragma once
// The file an export writes. Standard output ("-"), a device or a pipe gets
// the bytes as they come. A regular file, new or old, is written as a
// temporary beside it that takes its place only when whole (synced, then
// renamed over it), so that a failure, a full disk or a signal leaves the old
// file as it was and no temporary behind.

#include <string>
#include <string_view>

#include "songfile/file_steps.h"

namespace tunedeck {

class ExportFile {
 public:
  // Opens the output; error() says why it could not be.
  explicit ExportFile(const std::string& path);
  // What was not committed goes: the old file stays.
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  // The errno value of the failure.
  int error() const { return error_; }

  bool write(std::string_view bytes);
  // Puts the whole file in its place; false (with error()) when it cannot be.
  bool commit();

 private:
  bool openReplacement(const std::string& target);
  bool fail(int error);
  void discard();

  std::string target_;  // a regular file replaced, after links
  std::string folder_;
  int fd_ = -1;
  bool replacing_ = false;
  Temporary temporary_;
  int error_ = 0;
};

}  // namespace tunedeck
