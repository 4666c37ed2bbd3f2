#pragma once
// Test support: a scratch folder that is the working folder while the object
// lives, so song files are read and written there. On the way out it closes a
// song file the test left open before the folder is left and removed.

#include "base/failure.h"
#include "base/testing/scratch_folder.h"
#include "songfile/song_file.h"

namespace tunedeck {

class TempWorkingFolder {
 public:
  TempWorkingFolder() = default;
  ~TempWorkingFolder() {
    // A test cut short by its script leaves its song file open.
    alreadyReported(closeSong());
  }
  TempWorkingFolder(const TempWorkingFolder&) = delete;
  TempWorkingFolder& operator=(const TempWorkingFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  testing::ScratchFolder folder_{"test", testing::ScratchUse::Entered};
};

}  // namespace tunedeck
