#include "instrument/recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "instrument/testing/instrument_checks.h"
#include "songfile/file_calls.h"

namespace tunedeck {
namespace {

TEST(Recording, QuitAtOnceLeavesAnEmptyFile) {
  InstrumentSession session;
  session.backend.typeText("Q");
  session.record();
  ASSERT_TRUE(std::filesystem::exists(session.folder() / "current.sng"));
  EXPECT_EQ(session.songText(), "");
}

TEST(Recording, ReplacesThePreviousRecording) {
  InstrumentSession session;
  std::ofstream(session.folder() / "current.sng") << "55,8,9\r\n55,8,9\r\n";
  session.backend.typeText("FQ");
  session.record();
  EXPECT_EQ(session.songText(), songLines({"32.7,8,9"}));
}

TEST(Recording, WhatWasPlayedIsOnDiskBeforeTheFileIsClosed) {
  InstrumentSession session;
  session.backend.typeText("F ");
  // Cut off while the loop waits for a key, as by a crash: the file is
  // still open, and every record written so far is on disk.
  EXPECT_THROW(session.record(), ScriptEnded);
  EXPECT_EQ(session.songText(), songLines({"32.7,8,9", "0,0,9"}));
}

TEST(Recording, TheFirstNotePaintsOverRecordingButNotCurrentSng) {
  InstrumentSession before;
  EXPECT_THROW(before.record(), ScriptEnded);
  EXPECT_EQ(before.console.screen().rowCodes(11, 35, 48), " RECORDING... ");
  EXPECT_EQ(before.console.screen().rowCodes(11, 56, 68), " CURRENT.SNG ");
  const Cell label = before.console.screen().at(11, 40);
  EXPECT_EQ(label.foreground, 4);
  EXPECT_EQ(label.background, 3);
  EXPECT_TRUE(label.blink);

  InstrumentSession after;
  after.backend.typeText("F");
  EXPECT_THROW(after.record(), ScriptEnded);
  EXPECT_EQ(glyphRow(after.console, 11, 30, 53), "████████████████████████");
  EXPECT_EQ(foregroundRow(after.console, 11, 30, 53), "444333333333333333333333");
  EXPECT_FALSE(after.console.screen().at(11, 40).blink);
  EXPECT_EQ(after.console.screen().rowCodes(11, 56, 68), " CURRENT.SNG ");
  EXPECT_TRUE(after.console.screen().at(11, 60).blink);
}

TEST(Recording, AFileThatCannotBeCreatedEndsTheActivityAfterTheRecovery) {
  InstrumentSession session;
  // A folder of that name cannot be opened as a file, on a retry neither.
  std::filesystem::create_directory(session.folder() / "current.sng");
  // The one key the recovery waits for; nothing else may be read.
  session.backend.typeText("F");
  session.record();
  EXPECT_TRUE(session.backend.scriptDone());
  // Back to the menu over the furniture, without the keyboard screen.
  EXPECT_EQ(session.console.screen().at(1, 27).code, 0xF9);
  EXPECT_EQ(session.console.screen().at(8, 9).code, 0xDB);
  EXPECT_NE(session.console.screen().at(17, 15).code, 0xC9);
  EXPECT_TRUE(std::filesystem::is_directory(session.folder() / "current.sng"));
}

// The disk of current.sng is full: every write into that file fails, as
// into /dev/full (which as a device is no song file).
class DiskFullForCurrentSng {
 public:
  DiskFullForCurrentSng() {
    songFileCalls().write = [](int fd, const void* data, std::size_t size) -> ssize_t {
      std::array<char, 4096> path{};
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t length = ::readlink(self.c_str(), path.data(), path.size() - 1);
      if (length > 0 && std::string_view(path.data(), static_cast<std::size_t>(length)).ends_with("/current.sng")) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, data, size);
    };
  }
  ~DiskFullForCurrentSng() { songFileCalls() = realSongFileCalls(); }
  DiskFullForCurrentSng(const DiskFullForCurrentSng&) = delete;
  DiskFullForCurrentSng& operator=(const DiskFullForCurrentSng&) = delete;
};

// A disk that fills up: every write fails, also when the recovery retries
// it, so each play loop ends the activity instead of playing on unrecorded.
TEST(Recording, AWriteThatFailsAgainEndsTheActivityFromEitherLoop) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"audition", {"F"}},
      {"sustain mode", {"S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentSession session;
    const DiskFullForCurrentSng diskFull;
    session.backend.typeKeys(c.keys);
    // The key the recovery waits for; the Q only ends a session that failed to stop.
    session.backend.typeKeys({"x"}, ticksToNanos(40));
    session.backend.typeKeys({"Q"}, ticksToNanos(1000));
    session.record();
    const std::vector<int> played = frequencies(session.audio.tones());
    EXPECT_NE(std::find(played.begin(), played.end(), 140), played.end()) << "the recovery's buzz";
    EXPECT_FALSE(session.backend.scriptDone());
    EXPECT_EQ(session.console.screen().at(1, 27).code, 0xF9);
    EXPECT_NE(session.console.screen().at(17, 15).code, 0xC9);
  }
}

}  // namespace
}  // namespace tunedeck
