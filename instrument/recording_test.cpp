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

// Keys at tick times: a press, or a held key's auto-repeat.
struct ScriptedKey {
  double ticks;
  std::string key;
  bool repeat = false;
};

// A held key's auto-repeat queues no note, where the keyboard tells repeats
// apart; Q and Esc are taken as they arrive, dropping the keys that wait,
// even behind a queue that is full. What is recorded, and when the activity
// ended (in ticks; the loop looks at the keys again once a note has ended,
// while its gap sounds).
TEST(Recording, HeldKeysAndQuittingKeysAheadOfTheNotesWaiting) {
  const auto held = [](const char* key, double from, double to) {
    std::vector<ScriptedKey> keys{{from, key}};
    // About 30 repeats a second, as a desktop's auto-repeat sends them.
    for (double t = from + 9; t < to; t += 0.6) keys.push_back({t, key, true});
    return keys;
  };
  const auto quickly = [](const std::string& keys, double from) {
    std::vector<ScriptedKey> typed;
    for (std::size_t i = 0; i < keys.size(); ++i)
      typed.push_back({from + 0.1 * static_cast<double>(i), std::string(1, keys[i])});
    return typed;
  };
  const auto then = [](std::vector<ScriptedKey> keys, const std::vector<ScriptedKey>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const struct {
    const char* name;
    std::vector<ScriptedKey> keys;
    std::string song;
    double endedAt;
  } cases[] = {
      {"a held F plays once", then(held("F", 0.1, 60), {{80, "Q"}}), songLines({"32.7,8,9"}), 80},
      {"held F, then held G", then(then(held("F", 0.1, 30), held("G", 30, 60)), {{80, "Q"}}),
       songLines({"32.7,8,9", "36.7,8,9"}), 80},
      {"a held rest rests once", then(held(" ", 0.1, 60), {{80, "Q"}}), songLines({"0,0,9"}), 80},
      {"held repeats of Q and Esc quit as one", then(held("F", 0.1, 5), {{6, "Q", true}, {7, "\x1B", true}, {80, "Q"}}),
       songLines({"32.7,8,9"}), 80},
      {"Q among the notes waiting", quickly("FGHJKQ", 0.1), songLines({"32.7,8,9"}), 0.1 + 9},
      {"Esc among the notes waiting", quickly("FGHJK\x1B", 0.1), songLines({"32.7,8,9"}), 0.1 + 9},
      // A terminal that sends repeats as presses fills the 15 keys the queue holds.
      {"Q behind a full queue", quickly("FFFFFFFFFFFFFFFFFFFFQ", 0.1), songLines({"32.7,8,9"}), 0.1 + 9},
      {"keys after Q wait for the menu", quickly("FGQH", 0.1), songLines({"32.7,8,9"}), 0.1 + 9},
      // Typed together (one delivery, as a paste): F was not waiting when Q came.
      {"F and Q at once", {{0.1, "F"}, {0.1, "Q"}}, songLines({"32.7,8,9"}), 0.1 + 9},
      {"F, G and Q at once while F sounds",
       {{0.1, "F"}, {2, "G"}, {2, "Q"}},
       songLines({"32.7,8,9", "36.7,8,9"}),
       0.1 + 11.25 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentSession session;
    for (const ScriptedKey& key : c.keys) {
      if (key.repeat)
        session.repeatAt(key.ticks, key.key);
      else
        session.pressAt(key.ticks, key.key);
    }
    session.record();
    EXPECT_EQ(session.songText(), c.song);
    // The tones start on the generator's 1/22-tick grid.
    EXPECT_NEAR(std::chrono::duration<double>(session.console.now()).count() * 18.2, c.endedAt, 1.0 / 22);
  }
}

// In sustain mode a held W switches tremolo once (its repeats would switch
// it back and forth), and Q ends the activity ahead of the keys waiting.
TEST(Recording, InSustainModeHeldKeysActOnceAndQGoesFirst) {
  InstrumentSession held;
  held.pressAt(0.1, "S");
  held.pressAt(2, "F");
  held.pressAt(10, "W");
  for (int i = 0; i < 5; ++i) held.repeatAt(20 + i, "W");
  held.pressAt(40, "Q");
  held.record();
  const std::string song = held.songText();
  EXPECT_TRUE(song.ends_with(songLines({"0,8,1", "32.7,8,1", "0,8,1", "32.7,8,1"}))) << song;

  InstrumentSession waiting;
  waiting.pressAt(0.1, "S");
  waiting.pressAt(2, "F");
  // Five keys in a tenth of a tick: the step loop takes one a tick.
  double at = 10.1;
  for (const char* key : {"G", "H", "J", "K", "Q"}) waiting.pressAt(at += 0.02, key);
  waiting.record();
  EXPECT_EQ(waiting.songText().find("41.2,"), std::string::npos) << "H was played: " << waiting.songText();
  EXPECT_EQ(waiting.songText().find("43.65,"), std::string::npos);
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
