// The readers of the system on song files that are not what a song file
// should be: random bytes, NULs, enormous lines and a million records, read
// by tunerun, by playback and by the editor's loading, on the test backend
// and virtual time. Each run is a child process of its own, so a crash or a
// hang shows as such, and its peak memory is its own to measure: a reader
// that streams needs no more for a 50 MB file than for one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/tunerun/tunerun.h"
#include "sound/audio_output.h"
#include "console/console.h"
#include "console/testing/test_backend.h"
#include "music/tone_generator.h"
#include "editor/song_editor.h"
#include "playback/playback.h"
#include "shell/error_trap.h"
#include "shell/testing/shell_rig.h"
#include "songfile/song_file.h"
#include "tests/faults/fault_folder.h"
#include "tests/support/child_process.h"

namespace tunedeck::faults {
namespace {

// A child that has not finished by then is taken to hang (virtual time makes
// even the longest run here take seconds).
constexpr unsigned kHangSeconds = 300;
// What a run may take beyond a run on a one-line song: far below the 50 MB a
// reader would need to hold an enormous line.
constexpr long kMemorySlackKilobytes = 16 * 1024;
#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps freed memory in quarantine (256 MB), so a peak says
// nothing about the readers there; and its unoptimised build plays a tenth of
// the long song in the time the normal build plays all of it.
constexpr bool kPeakMemoryTells = false;
constexpr long kManyRecords = 100'000;
#else
constexpr bool kPeakMemoryTells = true;
constexpr long kManyRecords = 1'000'000;
#endif
constexpr int kA440 = 440;

// Counts tones instead of keeping them: a million records must not grow a log.
class CountingAudioOutput : public AudioOutput {
 public:
  void schedule(const ScheduledTone& tone) override {
    ++tones;
    if (tone.frequency == kA440) ++a440;
  }
  void stopAt(Nanos) override {}
  void useFor(ToneUse) override {}
  long tones = 0;
  long a440 = 0;
};

enum class Reader { Tunerun, Playback, EditorLoading };

// What the child saw, handed to the test through a pipe.
struct Reaction {
  int tunerunStatus = -1;
  bool errorShown = false;  // tunerun's error screen, or the recovery's message in playback
  bool keysRanOut = false;  // the program waited for more keys than the script had
  long tones = 0;
  long a440 = 0;
  int noteCount = -1;
  char currentFile[16] = {};
};

struct ChildRun {
  std::optional<Reaction> reaction;  // nothing when the child died
  int signal = 0;
  long peakKilobytes = 0;
};

void copyName(char (&to)[16], const std::string& name) { std::strncpy(to, name.c_str(), sizeof to - 1); }

constexpr std::string_view kRecoveryMessage = "  BAD FILE MODE OR FILE NOT FOUND!  ";

// Hands the next key over when the program waits for one, at that moment, so
// that no key arrives while a song plays and no wait costs virtual time; and
// notes whether the missing-file recovery's message was ever on the screen.
class KeysOnRequest : public TestBackend {
 public:
  void give(std::initializer_list<std::string> keys) { keys_.insert(keys_.end(), keys); }
  bool recoveryMessageShown() const { return recoveryMessageShown_; }

  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override {
    if (deadline == kForever && scriptDone() && !keys_.empty()) {
      pressKeyAt(now(), keys_.front());
      keys_.pop_front();
    }
    TestBackend::waitForInput(wakeAt, deadline, events);
  }
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override {
    TestBackend::present(screen, palette, phase);
    // Its "B" first: a million frames of a song are looked at.
    if (screen.at(19, 25).code == 'B' && screen.rowCodes(19, 23, 58) == kRecoveryMessage) recoveryMessageShown_ = true;
  }

 private:
  std::deque<std::string> keys_;
  bool recoveryMessageShown_ = false;
};

Reaction runTunerunOn(const std::string& name) {
  KeysOnRequest backend;
  Console console(backend);
  CountingAudioOutput audio;
  ToneGenerator tones(console, audio);
  backend.give({" "});  // ends the error screen's wait
  Reaction reaction;
  reaction.tunerunStatus = runTunerun(console, tones, name);
  reaction.errorShown = console.screen().rowCodes(11, 23, 56) == " BAD FILE MODE OR FILE NOT FOUND! ";
  reaction.tones = audio.tones;
  reaction.a440 = audio.a440;
  return reaction;
}

// The shell as tunedeck runs it, with the counting output.
struct ShellOnTestBackend : testing::ShellRigOn<KeysOnRequest, CountingAudioOutput> {
  // In the child's own folder; an error that ends the program ends the child, as it would end tunedeck.
  ShellOnTestBackend() : ShellRigOn(testing::RigFolder::Current, testing::ProgramEnd::EndsProcess) {}
};

// The song's name typed in the prompt; after the song, a key for a recovery
// that may wait for one, then Esc to leave.
Reaction runPlaybackOn(const std::string& name) {
  ShellOnTestBackend rig;
  Reaction reaction;
  for (const char c : name.substr(0, name.find('.'))) rig.backend.give({std::string(1, c)});
  rig.backend.give({"\r", " ", "\x1b"});
  try {
    runPlayback(rig.shell);
  } catch (const ScriptEnded&) {
    reaction.keysRanOut = true;
  }
  reaction.errorShown = rig.backend.recoveryMessageShown();
  reaction.tones = rig.audio.tones;
  reaction.a440 = rig.audio.a440;
  copyName(reaction.currentFile, rig.shell.state.currentFile);
  return reaction;
}

// The editor's start as far as its loading: the template recovery in force,
// the chosen file opened and read into the song table.
Reaction runEditorLoadingOn(const std::string& name) {
  ShellOnTestBackend rig;
  SongBuffer song;
  rig.shell.state.currentMode = Mode::Editor;
  rig.shell.state.currentFile = name;
  putRecoveryInForce(rig.shell, Recovery::Template);
  EditorSession session{rig.shell, song};
  Reaction reaction;
  if (openSongForReading(rig.shell.state.currentFile) == Outcome::Done) loadSong(session);
  alreadyReported(closeSong());
  reaction.noteCount = session.noteCount;
  copyName(reaction.currentFile, rig.shell.state.currentFile);
  return reaction;
}

// In the child: the reader's reaction told through the pipe; the child's exit status.
int runChild(Reader reader, const std::filesystem::path& folder, const std::string& name, int result) {
  ::alarm(kHangSeconds);
  if (::chdir(folder.c_str()) != 0) return 2;
  setShippedSongsFolder({});
  Reaction reaction;
  switch (reader) {
    case Reader::Tunerun:
      reaction = runTunerunOn(name);
      break;
    case Reader::Playback:
      reaction = runPlaybackOn(name);
      break;
    case Reader::EditorLoading:
      reaction = runEditorLoadingOn(name);
      break;
  }
  const bool told = ::write(result, &reaction, sizeof reaction) == static_cast<ssize_t>(sizeof reaction);
  return told ? 0 : 3;
}

ChildRun runInChild(Reader reader, const std::filesystem::path& folder, const std::string& name) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  test_support::ChildProcess child = test_support::ChildProcess::forked([&] {
    ::close(ends[0]);
    return runChild(reader, folder, name, ends[1]);
  });
  ::close(ends[1]);
  ChildRun run;
  Reaction reaction;
  const bool told = ::read(ends[0], &reaction, sizeof reaction) == static_cast<ssize_t>(sizeof reaction);
  ::close(ends[0]);
  // The child's alarm ends it by then.
  const std::optional<test_support::ExitStatus> end = child.wait(std::chrono::seconds(kHangSeconds + 10));
  run.peakKilobytes = child.peakKilobytes();
  if (end && end->signal) run.signal = *end->signal;
  if (told && end == test_support::exitedWith(0)) run.reaction = reaction;
  return run;
}

// ---- The files, written in pieces so that the test itself stays small.

void writeRepeated(const std::filesystem::path& file, std::string_view head, std::string_view piece, long times,
                   std::string_view tail) {
  std::ofstream out(file, std::ios::binary);
  out << head;
  std::string block;
  const long perBlock = std::max(1L, static_cast<long>((1 << 20) / piece.size()));
  for (long i = 0; i < perBlock; ++i) block += piece;
  for (long done = 0; done < times; done += perBlock) {
    out.write(block.data(), static_cast<std::streamsize>(piece.size() * std::min(perBlock, times - done)));
  }
  out << tail;
}

void writeRandomBytes(const std::filesystem::path& file, std::size_t size) {
  std::mt19937 random(20240229);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  std::ofstream(file, std::ios::binary) << bytes;
}

constexpr long kFiftyMegabytes = 50L * 1024 * 1024;

struct BadSong {
  const char* name;
  void (*write)(const std::filesystem::path& file);
  // What each reader does with it; nothing where any of the documented reactions will do.
  std::optional<bool> played;    // tunerun: played to its end (else its error screen)
  std::optional<long> a440;      // tones of 440 Hz in tunerun and in playback: records of 55,8,9 played
  std::optional<int> noteCount;  // the editor loads at most 100 notes
};

// clang-format off
const BadSong kBadSongs[] = {
    // Non-numbers read as 0; whatever the bytes make of the records, each reader ends in one of its ways.
    {"random.sng",   [](const auto& f) { writeRandomBytes(f, 1 << 20); },                         {},    {},          {}},
    // One field of NULs, reading as 0, and then no second field: a record cut short.
    {"nuls.sng",     [](const auto& f) { writeRepeated(f, "", std::string(1, '\0'), 1 << 20, ""); }, false, 0,         0},
    {"nulrecs.sng",  [](const auto& f) { writeRepeated(f, "", std::string("\0,\0,\0\r\n", 7), 10000, ""); }, true, 0, 100},
    // A 50 MB field without a separator: the octave factor 8 followed by zeros.
    {"longfld.sng",  [](const auto& f) { writeRepeated(f, "55,8.", "0", kFiftyMegabytes, ",9\r\n"); }, true, 1,   1},
    // A 50 MB line of digits and nothing after it: too large a number, and a record cut short.
    {"longnum.sng",  [](const auto& f) { writeRepeated(f, "", "7", kFiftyMegabytes, ""); },           false, 0,   0},
    {"million.sng",  [](const auto& f) { writeRepeated(f, "", "55,8,9\r\n", kManyRecords, ""); },     true, kManyRecords, 100},
};
// clang-format on

class BadSongFiles : public ::testing::TestWithParam<BadSong> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new FaultFolder();
    folder_->writeFile("oneline.sng", "55,8,9\r\n");
    for (const Reader reader : {Reader::Tunerun, Reader::Playback, Reader::EditorLoading}) {
      const ChildRun baseline = runInChild(reader, folder_->path(), "oneline.sng");
      baselineKilobytes_[static_cast<int>(reader)] = baseline.peakKilobytes;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Runs the reader in a child and checks it ended well within its memory.
  std::optional<Reaction> run(Reader reader, const char* what) {
    const ChildRun child = runInChild(reader, folder_->path(), GetParam().name);
    EXPECT_TRUE(child.reaction) << what << " died by signal " << child.signal
                                << (child.signal == SIGALRM ? " (it hung)" : "");
    if (kPeakMemoryTells) {
      EXPECT_LE(child.peakKilobytes, baselineKilobytes_[static_cast<int>(reader)] + kMemorySlackKilobytes)
          << what << " grew with the file";
    }
    return child.reaction;
  }

  static FaultFolder* folder_;
  static long baselineKilobytes_[3];
};

FaultFolder* BadSongFiles::folder_ = nullptr;
long BadSongFiles::baselineKilobytes_[3] = {};

TEST_P(BadSongFiles, EveryReaderEndsInItsOwnWayWithinBoundedMemory) {
  const BadSong& bad = GetParam();
  GetParam().write(folder_->path() / bad.name);

  if (const auto tunerun = run(Reader::Tunerun, "tunerun")) {
    EXPECT_EQ(tunerun->errorShown, tunerun->tunerunStatus == kTunerunFailed) << "the error screen goes with status 1";
    EXPECT_TRUE(tunerun->tunerunStatus == kTunerunPlayed || tunerun->tunerunStatus == kTunerunFailed);
    if (bad.played) {
      EXPECT_EQ(tunerun->tunerunStatus, *bad.played ? kTunerunPlayed : kTunerunFailed);
    }
    if (bad.a440) {
      EXPECT_EQ(tunerun->a440, *bad.a440);
    }
  }
  if (const auto playback = run(Reader::Playback, "playback")) {
    EXPECT_FALSE(playback->keysRanOut) << "playback waited for a key no reaction asks for";
    if (bad.played) {
      EXPECT_EQ(playback->errorShown, !*bad.played) << "the recovery's message for a song that cannot be read";
    }
    if (bad.a440) {
      EXPECT_EQ(playback->a440, *bad.a440);
    }
  }
  if (const auto editor = run(Reader::EditorLoading, "the editor's loading")) {
    EXPECT_GE(editor->noteCount, 0);
    EXPECT_LE(editor->noteCount, 100);
    if (bad.noteCount) {
      EXPECT_EQ(editor->noteCount, *bad.noteCount);
      // A song that cannot be read is replaced by the template, which [S] then saves.
      EXPECT_STREQ(editor->currentFile, *bad.played ? bad.name : "default.sng");
    }
  }
  std::filesystem::remove(folder_->path() / bad.name);
}

INSTANTIATE_TEST_SUITE_P(Files, BadSongFiles, ::testing::ValuesIn(kBadSongs),
                         [](const ::testing::TestParamInfo<BadSong>& song) {
                           const std::string name = song.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace tunedeck::faults
