// The built programs as Unix tools, without a terminal: --help and --version
// of all three, usage errors, tunerun playing from a script with no screen,
// its failures as one line, SIGTERM ending it, and its export to WAV and
// MIDI, the MIDI file read back by a real MIDI library (Debian's python3-mido).

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/child_process.h"

namespace tunedeck::e2e {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ChildStart;
using testing::readBytes;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// How a run ended: its status and what it wrote.
struct Ended {
  pty::ExitStatus status;
  std::string out;
  std::string err;
};

class CommandLineTools : public ProgramTest {
 protected:
  // Starts a built program in the test's folder with standard input from
  // `input` (a file of the folder, or /dev/null) and its output in files.
  ChildProcess start(std::string_view name, const std::vector<std::string>& arguments,
                     const std::string& input = "/dev/null") {
    return startPath(pty::builtProgram(name).string(), arguments, input);
  }

  // A command line of the shell in the test's folder, the built programs first on its PATH.
  Ended shell(const std::string& line, std::chrono::milliseconds patience = kPatience) {
    ChildProcess child = startPath("/bin/sh", {"-c", line});
    return finish(child, patience);
  }

  ChildProcess startPath(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "/dev/null", const std::string& output = "") {
    ChildStart start;
    start.argv = {program};
    start.argv.insert(start.argv.end(), arguments.begin(), arguments.end());
    const std::string bin = pty::builtProgram("tunerun").parent_path().string();
    start.environment = {{"SDL_AUDIODRIVER", "dummy"}, {"PATH", bin + ":/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    start.environmentOnly = true;
    start.folder = folder_;
    start.input.path = input.front() == '/' ? input : (folder_ / input).string();
    start.output.path = output.empty() ? (folder_ / ".stdout").string() : output;
    start.errors.path = (folder_ / ".stderr").string();
    return ChildProcess(start);
  }

  // Waits for the program, killing it after the patience so no test hangs.
  Ended finish(ChildProcess& child, std::chrono::milliseconds patience = kPatience) {
    std::optional<pty::ExitStatus> status = child.wait(patience);
    if (!status) {
      ADD_FAILURE() << "the program did not end; killed";
      child.signal(SIGKILL);
      status = child.wait(kPatience);
    }
    Ended run;
    if (status) run.status = *status;
    run.out = readBytes(folder_ / ".stdout");
    run.err = readBytes(folder_ / ".stderr");
    return run;
  }

  Ended run(std::string_view name, const std::vector<std::string>& arguments, const std::string& input = "/dev/null") {
    ChildProcess child = start(name, arguments, input);
    return finish(child);
  }

  // A run with standard output into `output` (such as /dev/full) instead of a file of the folder.
  Ended runInto(std::string_view name, const std::vector<std::string>& arguments, const std::string& output) {
    ChildProcess child = startPath(pty::builtProgram(name).string(), arguments, "/dev/null", output);
    Ended ended = finish(child);
    ended.out.clear();
    return ended;
  }
};

TEST_F(CommandLineTools, HelpAndVersionOfEveryProgram) {
  for (const char* program : {"tunerun", "tunedeck", "crtmode"}) {
    SCOPED_TRACE(program);
    const Ended help = run(program, {"--help"});
    EXPECT_EQ(help.status, pty::exitedWith(0));
    EXPECT_EQ(help.out.rfind("Usage: " + std::string(program) + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run(program, {"-h"}).out, help.out);

    const std::string bugs = "\nReport bugs to: tunedeck@example.org\n";
    EXPECT_TRUE(help.out.ends_with(bugs)) << help.out;

    const Ended version = run(program, {"--version"});
    EXPECT_EQ(version.status, pty::exitedWith(0));
    EXPECT_EQ(version.out, std::string(program) + " " TUNEDECK_VERSION
                                                  "\n"
                                                  "Copyright (C) 2026 The TUNEDECK authors\n"
                                                  "License MIT (Expat): you are free to change and redistribute it; "
                                                  "there is NO WARRANTY.\n");
    EXPECT_EQ(version.err, "");

    // An answer that cannot be written is a failure, said in one line.
    for (const char* asked : {"--help", "--version"}) {
      const Ended full = runInto(program, {asked}, "/dev/full");
      EXPECT_EQ(full.status, pty::exitedWith(1)) << asked;
      EXPECT_EQ(full.err, std::string(program) + ": write error: No space left on device\n") << asked;
    }

    // crtmode ignores every other argument, as scripts call it with the PC's ("crtmode 80").
    if (std::string_view(program) == "crtmode") continue;
    const Ended wrong = run(program, {"--nosuch"});
    EXPECT_EQ(wrong.status, pty::exitedWith(2));
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, std::string(program) + ": unknown option '--nosuch'\nTry '" + program +
                             " --help' for more information.\n");
  }
  // Operands are ignored: tunedeck goes on to look for its terminal, crtmode resets.
  const Ended tunedeck = run("tunedeck", {"extra"});
  EXPECT_EQ(tunedeck.status, pty::exitedWith(1));
  EXPECT_EQ(tunedeck.err.find("unexpected"), std::string::npos) << tunedeck.err;
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"extra"}, {"--nosuch"}}) {
    const Ended crtmode = run("crtmode", arguments);
    EXPECT_EQ(crtmode.status, pty::exitedWith(0)) << arguments.front();
    EXPECT_EQ(crtmode.err, "") << arguments.front();
  }
}

TEST_F(CommandLineTools, TunerunPlaysWithoutATerminal) {
  writeFile("Song.sng", "55,8,2\r\n0,8,2\r\n");
  const Ended played = run("tunerun", {"song.sng"});
  EXPECT_EQ(played.status, pty::exitedWith(0)) << played.err;
  EXPECT_EQ(played.out, "") << "no screen drawn into a file";
  EXPECT_EQ(played.err, "");

  const Ended piped = run("tunerun", {"-"}, "Song.sng");
  EXPECT_EQ(piped.status, pty::exitedWith(0)) << piped.err;

  writeFile("bad.sng", "55,8,2\r\n55,8\r\n");
  const Ended bad = run("tunerun", {"bad.sng"});
  EXPECT_EQ(bad.status, pty::exitedWith(1));
  EXPECT_EQ(bad.err, "tunerun: bad.sng:2: Input past end\n");
  EXPECT_EQ(bad.out, "");

  const Ended missing = run("tunerun", {"nosuch.sng"});
  EXPECT_EQ(missing.status, pty::exitedWith(1));
  EXPECT_EQ(missing.err, "tunerun: nosuch.sng: File not found\n");

  const Ended unnamed = run("tunerun", {});
  EXPECT_EQ(unnamed.status, pty::exitedWith(2));
  EXPECT_EQ(unnamed.err, "tunerun: no song file named\nTry 'tunerun --help' for more information.\n");
}

// A song named as --play names it: a shipped one without ".sng", an exact
// name over its case variant; an export ends with its file whatever
// TUNEDECK_BLINK says, and blank lines after the last record are no record.
TEST_F(CommandLineTools, TunerunFindsTheSongAsPlayDoesAndExportsWhatPlays) {
  writeFile("song.sng", "55,8,9\r\n");
  writeFile("SONG.SNG", "110,8,9\r\n0,8,9\r\n");
  writeFile("blank.sng", "55,8,9\r\n\r\n\r\n");
  const struct {
    std::vector<std::string> arguments;
    const char* blink;   // TUNEDECK_BLINK, nullptr unset
    const char* sameAs;  // a song whose export the file must equal, nullptr: none
  } cases[] = {
      {{"-o", "out.wav", "odejoy"}, nullptr, nullptr},      {{"-o", "out.wav", "song.sng"}, nullptr, "song.sng"},
      {{"-o", "out.wav", "SONG.SNG"}, nullptr, "SONG.SNG"}, {{"-o", "out.wav", "blank"}, nullptr, "song.sng"},
      {{"-o", "out.wav", "song.sng"}, "maybe", "song.sng"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back() + (c.blink ? " TUNEDECK_BLINK=maybe" : ""));
    std::string line = "tunerun";
    for (const std::string& argument : c.arguments) line += " " + argument;
    if (c.blink != nullptr) line = std::string("TUNEDECK_BLINK=") + c.blink + " " + line;
    std::filesystem::remove(folder_ / "out.wav");
    const Ended exported = shell(line + " < /dev/null");
    ASSERT_EQ(exported.status, pty::exitedWith(0)) << exported.err;
    EXPECT_EQ(exported.err, "");
    const std::string bytes = readBytes(folder_ / "out.wav");
    EXPECT_GT(bytes.size(), 20u);
    if (c.sameAs == nullptr) continue;
    const Ended reference = run("tunerun", {"--format", "wav", "-o", "-", "-"}, c.sameAs);
    EXPECT_TRUE(reference.out == bytes) << "not the export of " << c.sameAs;
  }
}

TEST_F(CommandLineTools, SigtermStopsTunerunAtOnce) {
  std::string song;
  for (int i = 0; i < 100; ++i) song += "55,8,36\r\n";  // four minutes
  writeFile("long.sng", song);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ChildProcess tunerun = start("tunerun", {"long.sng"});
    std::this_thread::sleep_for(300ms);
    tunerun.signal(signal);
    const Ended stopped = finish(tunerun, 5s);
    EXPECT_TRUE(endedBy(stopped.status, signal)) << stopped.status;
    EXPECT_EQ(stopped.err, "");
  }
}

TEST_F(CommandLineTools, ExportToStandardOutputIsTheSameFile) {
  writeFile("song.sng", "55,8,9\r\n0,8,4\r\n46.25,2,2\r\n51.925,16,1\r\n");
  for (const char* format : {"wav", "mid"}) {
    SCOPED_TRACE(format);
    const std::string file = std::string("out.") + format;
    const Ended toFile = run("tunerun", {"-o", file, "song.sng"});
    ASSERT_EQ(toFile.status, pty::exitedWith(0)) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    const Ended toOutput = run("tunerun", {"--format", format, "-o", "-", "song.sng"});
    ASSERT_EQ(toOutput.status, pty::exitedWith(0)) << toOutput.err;
    const std::string bytes = readBytes(folder_ / file);
    EXPECT_GT(bytes.size(), 40u);
    EXPECT_TRUE(toOutput.out == bytes) << toOutput.out.size() << " bytes on standard output, " << bytes.size()
                                       << " in the file";
    EXPECT_TRUE(run("tunerun", {"-o", "-", "--format", format, "-"}, "song.sng").out == bytes) << "the song piped in";
  }
  const Ended bad = run("tunerun", {"-o", "x.wav", "nosuch.sng"});
  EXPECT_EQ(bad.status, pty::exitedWith(1));
  EXPECT_EQ(bad.err, "tunerun: nosuch.sng: File not found\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x.wav"));
}

TEST_F(CommandLineTools, NoSoundFileIsWrittenToATerminal) {
  writeFile("song.sng", "55,8,9\r\n");
  LaunchOptions options = program("tunerun");
  options.arguments = {"--format", "wav", "-o", "-", "song.sng"};
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(2));
  EXPECT_NE(session.output().find("tunerun: a sound file is not written to a terminal"), std::string::npos)
      << visibleTail(session.output());
  EXPECT_EQ(session.output().find("RIFF"), std::string::npos);
}

// Exports that stream: a long song through a file or a pipe under a memory
// limit of 100 MB (the program itself needs some 30), which the whole
// timeline of two million records would exceed many times over.
TEST_F(CommandLineTools, ALongSongExportsWithinAMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer needs more address space than any limit allows";
  writeFile("long.sng", repeated("55,8,9\r\n", 2'000'000));
  for (const char* from : {"long.sng", "- < long.sng"}) {
    SCOPED_TRACE(from);
    const Ended exported = shell(std::string("ulimit -v 100000; tunerun --format mid -o long.mid ") + from);
    EXPECT_EQ(exported.status, pty::exitedWith(0)) << exported.err;
    // The headers (22 bytes) and the setup (50, with the track's name "long"), 9 bytes a note, 4 for the end.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "long.mid"), 22u + 50u + 9u * 2'000'000 + 4u);
  }
}

// From the least memory in which the program loads up to where the export
// succeeds: wherever memory runs out, it is one line and status 1, never an
// abort, and no file is left half written.
TEST_F(CommandLineTools, AnExportOutOfMemoryIsOneLineAtAnyLimit) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer needs more address space than any limit allows";
  writeFile("song.sng", "55,8,9\r\n");
  int outOfMemory = 0;
  for (int kilobytes = 16 * 1024;; kilobytes += 128) {
    SCOPED_TRACE(kilobytes);
    ASSERT_LT(kilobytes, 128 * 1024) << "the export never succeeded";
    const Ended ended = shell("ulimit -v " + std::to_string(kilobytes) + "; exec tunerun -o out.wav song.sng");
    if (ended.status == pty::exitedWith(0)) break;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.wav"));
    if (ended.status == pty::exitedWith(127)) continue;  // the libraries did not load: nothing of tunerun ran
    EXPECT_EQ(ended.status, pty::exitedWith(1));
    EXPECT_EQ(ended.err, "tunerun: Out of memory\n");
    ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit met the export short of memory";
}

TEST_F(CommandLineTools, StandardInputThatIsNoSongEndsWithItsError) {
  // Blanks before a record are no fault however many, up to 64 KiB.
  writeFile("blanks.sng", std::string(60 * 1024, ' ') + "55,8,1\r\n");
  struct Case {
    std::vector<std::string> arguments;
    const char* input;
    pty::ExitStatus status;
    const char* error;  // a line of standard error
  };
  const Case cases[] = {
      {{"-"}, "/dev/zero", pty::exitedWith(1), "tunerun: (standard input):1: Bad file mode\n"},
      {{"-o", "out.mid", "-"}, "/dev/zero", pty::exitedWith(1), "tunerun: (standard input):1: Bad file mode\n"},
      {{"-o", "out.mid", "-"}, "blanks.sng", pty::exitedWith(0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size() == 1 ? std::string("play ") + c.input : std::string("export ") + c.input);
    const Ended ended = run("tunerun", c.arguments, c.input);
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_NE(ended.err.find(c.error), std::string::npos) << ended.err;
    EXPECT_EQ(std::filesystem::exists(folder_ / "out.mid"), c.status == pty::exitedWith(0));
  }
}

TEST_F(CommandLineTools, AnExportNeverReplacesOrHidesItsSong) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      // Names match without regard to case: a file S3.SNG would be found before s3.sng.
      {"tunerun --format wav -o S3.SNG S3.SNG", "tunerun: S3.SNG: is the song itself; it is left as it was\n"},
      {"tunerun --format mid -o - s3.sng >> s3.sng",
       "tunerun: standard output: is the song itself; it is left as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    writeFile("s3.sng", "55,8,9\r\n");
    const Ended refused = shell(c.line);
    EXPECT_EQ(refused.status, pty::exitedWith(1));
    EXPECT_EQ(refused.err, c.error);
    auto contents = folderContents();
    contents.erase(".stdout");
    contents.erase(".stderr");
    EXPECT_EQ(contents, (std::map<std::string, std::string>{{"s3.sng", "55,8,9\r\n"}}));
  }
}

// Whether the program holds a file of the folder that has no name yet: the
// export's temporary, which becomes the output only when it is whole.
bool holdsUnnamedFileIn(pid_t pid, const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind(folder.string() + "/", 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
  }
  return false;
}

TEST_F(CommandLineTools, AnInterruptedExportLeavesTheOldFileWhole) {
  // An hour and a quarter of sound: about half a second to render in the PC's voice at 8000 Hz.
  writeFile("song.sng", "55,8,65000\r\n");
  const std::string old = "the old bytes";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    writeFile("out.wav", old);
    ChildProcess tunerun = start("tunerun", {"--rate", "8000", "--speaker", "pc", "-o", "out.wav", "song.sng"});
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!holdsUnnamedFileIn(tunerun.pid(), folder_) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(fileBytes("out.wav"), old) << "the old file is left alone while the new one is written";
    tunerun.signal(signal);
    const Ended ended = finish(tunerun);
    EXPECT_TRUE(endedBy(ended.status, signal)) << ended.status;
    auto contents = folderContents();
    contents.erase(".stdout");
    contents.erase(".stderr");
    EXPECT_EQ(contents, (std::map<std::string, std::string>{{"out.wav", old}, {"song.sng", "55,8,65000\r\n"}}));
  }
}

// Prints the file as mido reads it: the header, then one line per message
// with its time in MIDI ticks from the start, and the length in seconds.
constexpr const char* kMidoDump = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print("type", f.type, "tracks", len(f.tracks), "division", f.ticks_per_beat)
t = 0
for m in f.tracks[0]:
    t += m.time
    if m.type == "set_tempo": print(t, "tempo", m.tempo)
    elif m.type == "program_change": print(t, "program", m.channel, m.program)
    elif m.type == "control_change": print(t, "control", m.control, m.value)
    elif m.type == "pitchwheel": print(t, "bend", m.pitch + 8192)
    elif m.type == "note_on": print(t, "on", m.note, m.velocity)
    elif m.type == "note_off": print(t, "off", m.note)
    elif m.type == "end_of_track": print(t, "end")
    else: print(t, m.type)
print("seconds %.6f" % f.length)
)";

TEST_F(CommandLineTools, MidiExportReadsBackThroughMido) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) {
    GTEST_SKIP() << "Debian's python3-mido is not installed for /usr/bin/python3";
  }
  // A4 for 9 ticks, a rest, F#1 (92.5 Hz, sounded as 92) for 2, G#4 (831 Hz) twice for 1.
  writeFile("song.sng", "55,8,9\r\n0,8,4\r\n46.25,2,2\r\n51.925,16,1\r\n51.925,16,1\r\n");
  ASSERT_EQ(run("tunerun", {"-o", "song.mid", "song.sng"}).status, pty::exitedWith(0));
  writeFile("dump.py", kMidoDump);
  const std::string command = "cd '" + folder_.string() + "' && /usr/bin/python3 dump.py song.mid > dump.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readBytes(folder_ / "dump.txt");
  // Times in MIDI ticks, 480 to a beat, the step of a quarter record (9
  // clock ticks and its gap of 2.25): 128/3 to a clock tick. 440 Hz for a
  // quarter, off at 4/5 of its step (384); the rest of 4 ticks marked at 480,
  // its step of 5 ticks to 693; 92 Hz for 2 ticks (85) and its gap to 800;
  // 831 Hz twice for one tick, one-tick steps without a gap: one note to
  // 885, where the song ends.
  EXPECT_EQ(readBytes(folder_ / "dump.txt"),
            "type 0 tracks 1 division 480\n"
            "0 track_name\n"
            "0 time_signature\n"
            "0 tempo 618132\n"
            "0 program 0 80\n"
            "0 control 101 0\n"
            "0 control 100 0\n"
            "0 control 6 2\n"
            "0 control 38 0\n"
            "0 control 101 127\n"
            "0 control 100 127\n"
            "0 on 69 100\n"
            "384 off 69\n"
            "480 text\n"
            "693 bend 7809\n"
            "693 on 42 100\n"
            "779 off 42\n"
            "779 bend 8192\n"
            "800 bend 8225\n"
            "800 on 80 100\n"
            "885 off 80\n"
            "885 bend 8192\n"
            "885 end\n"
            "seconds 1.139681\n");
}

// The editor's W and M, in tunedeck in a terminal, write what tunerun
// renders from the song file; tunerun turns the MIDI file back into the song.
TEST_F(CommandLineTools, TheEditorWritesTheSoundFilesTunerunWould) {
  const std::string song = "49,8,9\r\n0,0,4.5\r\n62,16,18\r\n";
  writeFile("tune.sng", song);
  LaunchOptions options = program("tunedeck");
  options.arguments = {"--edit", "tune"};
  PtySession session(options);
  ASSERT_TRUE(session.waitForText(2, 27, "Editing: tune.sng", kStartupPatience)) << session.screenText();
  session.send("w");
  ASSERT_TRUE(session.waitForText(21, 5, " tune.wav written.", kPatience)) << session.screenText();
  session.send("M");
  ASSERT_TRUE(session.waitForText(21, 5, " tune.mid written.", kPatience)) << session.screenText();
  session.send(pty::keys::kEscape);
  ASSERT_TRUE(waitForMenu(session)) << session.screenText();
  session.send(pty::keys::kEscape);
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0));

  for (const char* file : {"tune.wav", "tune.mid"}) {
    SCOPED_TRACE(file);
    const std::string by = std::string("by-tunerun-") + file;
    ASSERT_EQ(run("tunerun", {"-o", by, "tune.sng"}).status, pty::exitedWith(0));
    EXPECT_TRUE(readBytes(folder_ / file) == readBytes(folder_ / by));
  }
  const Ended back = run("tunerun", {"-o", "back.sng", "tune.mid"});
  EXPECT_EQ(back.status, pty::exitedWith(0)) << back.err;
  EXPECT_EQ(readBytes(folder_ / "back.sng"), song);
  EXPECT_EQ(fileBytes("tune.sng"), song);
  // Played, without a terminal: its melody to its end, in about two seconds.
  const Ended played = run("tunerun", {"tune.mid"});
  EXPECT_EQ(played.status, pty::exitedWith(0));
  EXPECT_EQ(played.err, "");
}

// A MIDI file that is none, from the command line: one line, status 1, nothing written.
TEST_F(CommandLineTools, ABadMidiFileIsOneLine) {
  writeFile("bad.mid", "MThd");  // a header cut short
  const Ended imported = run("tunerun", {"-o", "out.sng", "bad.mid"});
  EXPECT_EQ(imported.status, pty::exitedWith(1));
  EXPECT_EQ(imported.err, "tunerun: bad.mid: not a MIDI file\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.sng"));
  const Ended played = run("tunerun", {"bad.mid"});
  EXPECT_EQ(played.status, pty::exitedWith(1));
  EXPECT_EQ(played.err, "tunerun: bad.mid: not a MIDI file\n");
}

}  // namespace
}  // namespace tunedeck::e2e
