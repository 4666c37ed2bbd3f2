/*
 * Tests song reading, writing, naming, renaming and deleting against real files in a temporary
 * working folder. The system calls of a save pass through a table of functions, which the fixture
 * points at wrappers that can fail a chosen step or stop there; the wrappers share one Injection
 * state, reset before each test. Errors raised on the way are collected by the fixture's handler,
 * so a test checks the outcome, the reported errors, the bytes on disk and the folder's entries
 * together. Crash tests fork a writer, wait on a pipe or a delay, kill it and look at what it
 * left.
 */
#include "songfile/song_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "songfile/file_calls.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

const NoteRecord kA{55, 8, 9};
const NoteRecord kRest{0, 8, 9};

// The same count and seed always give the same song, so a forked child and its parent can build it
// separately. Pitch, octave and length cycle with periods 97, 6 and 37, so no record comes back
// before 21534 others have passed.
std::vector<NoteRecord> songOf(int count, float seed) {
  std::vector<NoteRecord> song;
  for (int i = 0; i < count; ++i) {
    song.push_back(NoteRecord{seed + static_cast<float>(i % 97) * 0.25f, static_cast<float>(2 << (i % 6)),
                              static_cast<float>(i % 37) * 0.5625f});
  }
  return song;
}

// The expected bytes come from the same formatter that the writer's text is compared with, so
// these tests check the path to the disk; literal texts elsewhere check the format.
std::string textOf(const std::vector<NoteRecord>& song) {
  std::string text;
  for (const NoteRecord& record : song) appendRecordText(text, record);
  return text;
}

// Failures that tests make happen in one step of writing.
struct Injection {
  // The counts below start at 0 and only grow, so -1 never matches and means that no call fails.
  int failWriteAt = -1;  // the write call (counted from 0) that fails
  int writeError = 0;
  int failFsyncAt = -1;
  int fsyncError = 0;
  // An error of 0 lets the call through. Unlike the write and fsync failures, which hit one call,
  // a set rename or fchown error hits every call until it is cleared.
  int renameError = 0;
  int fchownError = 0;
  bool noUnnamedFiles = false;
  int writes = 0;
  int fsyncs = 0;
  // Reached by a forked writer at the fsync: it tells its parent and waits to be killed.
  int pauseAtFsyncPipe = -1;
  int pauseAtWritePipe = -1;
};

// One state for the process; a forked child gets its own copy, so what it sets or counts does not
// reach the parent.
Injection& injection() {
  static Injection state;
  return state;
}

// The byte tells the parent that the writer has reached its step. The loop is needed because pause
// returns after a handled signal, and the writer must stay there until it is killed.
void pauseForKill(int pipe) {
  const char byte = 1;
  if (::write(pipe, &byte, 1) == 1) {
    for (;;) ::pause();
  }
}

int injectedOpen(const char* path, int flags, mode_t mode) {
  // O_TMPFILE is made of several bits, one of them shared with O_DIRECTORY, so the whole mask is
  // compared; a test for any bit would also refuse the opening of a folder.
  if (injection().noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(path, flags, mode);
}

ssize_t injectedWrite(int fd, const void* data, std::size_t size) {
  Injection& in = injection();
  // Stops before the second write takes place, so the first one has already gone through.
  if (in.pauseAtWritePipe >= 0 && in.writes == 1) pauseForKill(in.pauseAtWritePipe);
  // The count goes up on failed calls too, so exactly one call fails: with failWriteAt 2 the third
  // write fails and the fourth goes through.
  if (in.writes++ == in.failWriteAt) {
    errno = in.writeError;
    return -1;
  }
  return ::write(fd, data, size);
}

int injectedFsync(int fd) {
  Injection& in = injection();
  if (in.pauseAtFsyncPipe >= 0) pauseForKill(in.pauseAtFsyncPipe);
  // Fails one fsync only. Syncing again would succeed, which lets a test catch code that takes a
  // second fsync for proof that the bytes are kept.
  if (in.fsyncs++ == in.failFsyncAt) {
    errno = in.fsyncError;
    return -1;
  }
  return ::fsync(fd);
}

int injectedRename(const char* from, const char* to) {
  if (injection().renameError != 0) {
    errno = injection().renameError;
    return -1;
  }
  return ::rename(from, to);
}

int injectedFchown(int fd, uid_t owner, gid_t group) {
  if (injection().fchownError != 0) {
    errno = injection().fchownError;
    return -1;
  }
  return ::fchown(fd, owner, group);
}

// Each test runs in a fresh working folder with no shipped songs, and records
// the errors that reach the error hook.
class SongFolder : public ::testing::Test {
 protected:
  // The injection is reset before the table of calls is replaced, so no count or failure of an
  // earlier test carries over.
  void SetUp() override {
    setShippedSongsFolder({});
    injection() = Injection{};
    songFileCalls() = SongFileCalls{injectedOpen, injectedWrite, injectedFsync, injectedRename, injectedFchown};
    // The handler refers to this fixture, so TearDown has to take it away before the fixture is
    // destroyed.
    setErrorHandler([this](ErrorKind kind) {
      errors_.push_back(kind);
      return resolution_;
    });
  }

  void TearDown() override {
    // Closed first, while the handler and the injected calls are still in place, so a song a test
    // left open ends under the same conditions as it was written.
    alreadyReported(closeSong());
    setErrorHandler({});
    songFileCalls() = realSongFileCalls();
  }

  // Folder order is unspecified, hence the sort. Hidden names are listed as well, so a forgotten
  // temporary shows up in every comparison with this list.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void saveSong(const std::string& name, const std::vector<NoteRecord>& song,
                       WriteMode mode = WriteMode::Replace) {
    // A failed ASSERT leaves only this helper, not the test that called it. Later failures are
    // dropped here because the handler has recorded them in errors_.
    ASSERT_EQ(openSongForWriting(name, mode), Outcome::Done);
    for (const NoteRecord& record : song) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
  }

  // A failed open gives an empty song and a failed read gives the records before it, so a test
  // that must tell these from a short song looks at errors_ too.
  static std::vector<NoteRecord> loadSong(const std::string& name) {
    std::vector<NoteRecord> song;
    if (openSongForReading(name) != Outcome::Done) return song;
    while (!atEndOfSong()) {
      NoteRecord record;
      if (readNoteRecord(record) != Outcome::Done) break;
      song.push_back(record);
    }
    alreadyReported(closeSong());
    return song;
  }

  TempWorkingFolder folder_;
  std::vector<ErrorKind> errors_;
  // With Continue a failed operation returns Skipped; tests of other recoveries change this or
  // install a handler of their own.
  Resolution resolution_ = Resolution::Continue;
};

// ---- Reading and writing through the file

TEST_F(SongFolder, WrittenSongReadsBackAcrossBufferBoundaries) {
  const std::vector<NoteRecord> song = songOf(30000, 32.7f);  // several 64 KiB buffers
  saveSong("long.sng", song);
  EXPECT_EQ(readBytes("long.sng"), textOf(song));
  // Equality of the floats is exact, so the text has to carry enough digits to give each number
  // back unchanged.
  EXPECT_EQ(loadSong("long.sng"), song);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(SongFolder, LfOnlyFileFromALinuxEditorReadsLikeCrLf) {
  writeBytes("edited.sng", "55,8,9\n56,8,9\n");
  EXPECT_EQ(loadSong("edited.sng"), (std::vector<NoteRecord>{kA, {56, 8, 9}}));
}

// The second record has two numbers and the file ends before a third begins. Reading it uses up
// the rest of the text, so the song is at its end afterwards.
TEST_F(SongFolder, ReadingPastTheEndGoesToTheErrorHook) {
  writeBytes("short.sng", "55,8,9\r\n55,8\r\n");
  ASSERT_EQ(openSongForReading("short.sng"), Outcome::Done);
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Done);
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
  EXPECT_TRUE(atEndOfSong());
}

// What is left after the first record, counted without a word to the error hook.
TEST_F(SongFolder, SkippingTheRestCountsItsWholeRecordsSilently) {
  // The text holds one record that is read normally first; left is what skipRemainingRecords must
  // count after it. In the overflow case 1E+39 is beyond the largest float, about 3.4E+38, and the
  // good record behind it is not counted either.
  struct Case {
    const char* what;
    std::string text;
    std::int64_t left;
  };
  const Case cases[] = {
      {"three more", "55,8,9\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n", 3},
      {"a last record without its line end", "55,8,9\r\n1,2,3\r\n4,5,6", 2},
      {"a record cut short at the end is not counted", "55,8,9\r\n1,2,3\r\n4,5\r\n", 1},
      {"a number beyond single precision ends it too", "55,8,9\r\n1E+39,2,3\r\n4,5,6\r\n", 0},
      {"nothing more", "55,8,9\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("song.sng", c.text);
    ASSERT_EQ(openSongForReading("song.sng"), Outcome::Done);
    NoteRecord record;
    ASSERT_EQ(readNoteRecord(record), Outcome::Done);
    EXPECT_EQ(skipRemainingRecords(), c.left);
    // Never cleared between the cases, so one report in any of them fails all that follow.
    EXPECT_TRUE(errors_.empty());
    alreadyReported(closeSong());
  }
  EXPECT_EQ(skipRemainingRecords(), 0) << "no song open";
}

TEST_F(SongFolder, EmptyFileHasNoRecordsButReadingFirstFails) {
  writeBytes("empty.sng", "");
  ASSERT_EQ(openSongForReading("empty.sng"), Outcome::Done);
  EXPECT_TRUE(atEndOfSong());
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
}

// The read and the write each raise one error while the close raises none, which makes two. Being
// at the end with no file open lets a loop over atEndOfSong stop at once.
TEST_F(SongFolder, NoFileOpenIsBadFileModeAndAtEnd) {
  NoteRecord record;
  EXPECT_TRUE(atEndOfSong());
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(writeNoteRecord(kA), Outcome::Skipped);
  EXPECT_EQ(closeSong(), Outcome::Done);
  EXPECT_EQ(errors_, (std::vector<ErrorKind>{ErrorKind::BadFileMode, ErrorKind::BadFileMode}));
}

TEST_F(SongFolder, ReadingAWrittenFileIsBadFileMode) {
  ASSERT_EQ(openSongForWriting("w.sng"), Outcome::Done);
  NoteRecord record;
  // Only one song is open at a time, and a file open for writing does not count as one to read.
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::BadFileMode});
}

TEST_F(SongFolder, RetriedOpenFollowsTheNameTheRecoveryChanged) {
  saveSong("DEFAULT.sng", {NoteRecord{}});
  std::string currentFile = "missing.sng";
  // The open holds a reference to currentFile, so the name set here is the one its second attempt
  // looks up. A single recorded error shows that this attempt succeeded.
  setErrorHandler([&](ErrorKind kind) {
    errors_.push_back(kind);
    currentFile = "DEFAULT.sng";
    return Resolution::Retry;
  });
  EXPECT_EQ(openSongForReading(currentFile), Outcome::Done);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
  EXPECT_FALSE(atEndOfSong());
}

// The handler closes the file and asks for a retry, which then has nothing to read. The result is
// Ended, and the handler is not called a second time.
TEST_F(SongFolder, RetriedReadAfterTheRecoveryClosedTheFileEnds) {
  writeBytes("short.sng", "55,8\r\n");
  setErrorHandler([&](ErrorKind kind) {
    errors_.push_back(kind);
    alreadyReported(closeSong());
    return Resolution::Retry;
  });
  ASSERT_EQ(openSongForReading("short.sng"), Outcome::Done);
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Ended);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
}

// ---- Names

TEST_F(SongFolder, NamesMatchWithoutRegardToCase) {
  writeBytes("mysong.sng", "55,8,9\r\n");
  EXPECT_EQ(loadSong("MYSONG.SNG"), std::vector<NoteRecord>{kA});
  EXPECT_TRUE(songFileExists("MySong.Sng"));
  EXPECT_FALSE(songFileExists("mysong2.sng"));

  saveSong("DEFAULT.sng", {NoteRecord{}});
  // Saved under another case, yet the bytes land in DEFAULT.sng and no second file appears.
  saveSong("default.sng", {kRest});
  EXPECT_EQ(entries(), (std::vector<std::string>{"DEFAULT.sng", "mysong.sng"}));
  EXPECT_EQ(readBytes("DEFAULT.sng"), "0,8,9\r\n");
}

// 'T' (0x54) sorts before 't' (0x74), so "TUNE.sng", which matches neither file exactly, means
// "Tune.sng".
TEST_F(SongFolder, ExactNameWinsOverACaseVariant) {
  writeBytes("Tune.sng", "1,1,1\r\n");
  writeBytes("tune.sng", "2,2,2\r\n");
  EXPECT_EQ(loadSong("tune.sng"), (std::vector<NoteRecord>{NoteRecord{2, 2, 2}}));
  EXPECT_EQ(loadSong("Tune.sng"), (std::vector<NoteRecord>{NoteRecord{1, 1, 1}}));
  // Neither is exact: the first in byte order.
  EXPECT_EQ(loadSong("TUNE.sng"), (std::vector<NoteRecord>{NoteRecord{1, 1, 1}}));
}

TEST_F(SongFolder, CodePage437NamesAreUtf8OnDisk) {
  // The hex escape ends at the dot, which is no hex digit, so the byte stays 0x82.
  saveSong("caf\x82.sng", {kA});  // 0x82 is é
  EXPECT_EQ(entries(), std::vector<std::string>{"caf\xc3\xa9.sng"});
  EXPECT_EQ(loadSong("CAF\x82.SNG"), std::vector<NoteRecord>{kA});
}

// A name read back from the folder is the name typed, for every code a name
// can hold; text that is no code page 437 glyph has no typed name.
TEST(SongNames, DiskNamesGiveBackTheTypedNames) {
  // Names of 32 codes each, so that every one fits in a folder entry.
  for (int first = 1; first < 256; first += 32) {
    std::string typed;
    for (int code = first; code < std::min(first + 32, 256); ++code) {
      if (code != '/') typed += static_cast<char>(code);
    }
    const std::optional<std::string> diskName = diskNameOf(typed);
    ASSERT_TRUE(diskName) << first;
    EXPECT_EQ(typedNameOf(*diskName), typed) << first;
  }
  // In turn: the euro sign, which code page 437 does not have, a byte that never occurs in UTF-8,
  // and a two-byte sequence cut after its first byte.
  for (const char* untypable : {"\xE2\x82\xAC", "a\xFF", "\xC3"}) EXPECT_EQ(typedNameOf(untypable), std::nullopt) << untypable;
}

TEST_F(SongFolder, NamesThatWouldLeaveTheFolderAreBadFileNames) {
  fs::create_directory("sub");
  writeBytes("sub/x.sng", "55,8,9\r\n");
  // The length 7 keeps the NUL and what follows it; built from the literal alone the string would
  // end after "a".
  const std::vector<std::string> names = {"", ".", "..", "sub/x.sng", "../x.sng", "/tmp/x.sng",
                                          std::string("a\0b.sng", 7)};
  for (const std::string& name : names) {
    errors_.clear();
    EXPECT_EQ(openSongForReading(name), Outcome::Skipped) << name;
    EXPECT_EQ(openSongForWriting(name), Outcome::Skipped) << name;
    EXPECT_EQ(renameSongFile(name, "y.sng"), Outcome::Skipped) << name;
    // "sub" exists, so the error here can only come from the new name. With the other four calls
    // this makes the five errors expected below.
    EXPECT_EQ(renameSongFile("sub", name), Outcome::Skipped) << name;
    EXPECT_EQ(deleteSongFile(name), Outcome::Skipped) << name;
    EXPECT_EQ(errors_, std::vector<ErrorKind>(5, ErrorKind::BadFileName)) << name;
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
  EXPECT_EQ(readBytes("sub/x.sng"), "55,8,9\r\n");
}

// The four characters are a valid name, so the file is missing rather than badly named.
TEST_F(SongFolder, ExtensionAloneIsAMissingFile) {
  EXPECT_EQ(openSongForReading(".sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
}

// A folder is told apart from devices and FIFOs, which give BadFileMode; both write modes refuse
// it, and so does the read.
TEST_F(SongFolder, FolderOfTheNameIsAnAccessError) {
  fs::create_directory("dir.sng");
  EXPECT_EQ(openSongForReading("dir.sng"), Outcome::Skipped);
  EXPECT_EQ(openSongForWriting("DIR.SNG"), Outcome::Skipped);
  EXPECT_EQ(openSongForWriting("dir.sng", WriteMode::Streaming), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>(3, ErrorKind::PathFileAccessError));
}

TEST_F(SongFolder, ShippedSongsAreReadWhenTheWorkingFolderHasNone) {
  fs::create_directory("shipped");
  writeBytes("shipped/Intro.sng", "55,8,9\r\n");
  setShippedSongsFolder(folder_.path() / "shipped");
  EXPECT_EQ(loadSong("INTRO.SNG"), std::vector<NoteRecord>{kA});
  // The shipped song can be read but is not found by the calls that change files, so the rename
  // and the delete below add one FileNotFound each.
  EXPECT_FALSE(songFileExists("intro.sng"));
  EXPECT_EQ(renameSongFile("intro.sng", "other.sng"), Outcome::Skipped);
  EXPECT_EQ(deleteSongFile("intro.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>(2, ErrorKind::FileNotFound));

  // Writing goes to the working folder, whose file then wins.
  saveSong("intro.sng", {kRest});
  EXPECT_EQ(loadSong("INTRO.sng"), std::vector<NoteRecord>{kRest});
  EXPECT_EQ(readBytes("shipped/Intro.sng"), "55,8,9\r\n");
}

TEST_F(SongFolder, RenameRefusesANameThatExistsInAnyCase) {
  writeBytes("default.sng", "0,8,9\r\n");
  writeBytes("Tune.sng", "55,8,9\r\n");
  EXPECT_EQ(renameSongFile("default.sng", "TUNE.SNG"), Outcome::Skipped);
  EXPECT_EQ(renameSongFile("missing.sng", "new.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, (std::vector<ErrorKind>{ErrorKind::FileAlreadyExists, ErrorKind::FileNotFound}));
  EXPECT_EQ(readBytes("Tune.sng"), "55,8,9\r\n");
  EXPECT_EQ(readBytes("default.sng"), "0,8,9\r\n");

  // The old name may be given in any case; the new one is used exactly as typed. "Tune.sng" is
  // listed first because upper case sorts before lower case.
  EXPECT_EQ(renameSongFile("DEFAULT.SNG", "song.sng"), Outcome::Done);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Tune.sng", "song.sng"}));
}

TEST_F(SongFolder, DeleteRemovesOnlyTheOneFileNamedLiterally) {
  for (const char* name : {"a*.sng", "ab.sng", "a?.sng", "abc.sng"}) writeBytes(name, "0,0,0\r\n");
  EXPECT_EQ(deleteSongFile("A*.SNG"), Outcome::Done);
  EXPECT_EQ(deleteSongFile("a?.sng"), Outcome::Done);
  EXPECT_EQ(entries(), (std::vector<std::string>{"ab.sng", "abc.sng"}));
  // With the literal file gone, "a*.sng" matches nothing, although as a pattern it would take
  // "ab.sng" and "abc.sng".
  EXPECT_EQ(deleteSongFile("a*.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
}

// ---- Saving

TEST_F(SongFolder, SaveKeepsThePermissionsOfTheReplacedFile) {
  writeBytes("kept.sng", "old\r\n");
  ASSERT_EQ(::chmod("kept.sng", 0640), 0);
  saveSong("kept.sng", {kA});
  struct stat status {};
  ASSERT_EQ(::stat("kept.sng", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // A new file has no old mode to keep and takes 0666 less the umask: 027 leaves 0640. The umask
  // belongs to the whole process, so it is put back right after the save.
  const mode_t old = ::umask(027);
  saveSong("new.sng", {kA});
  ::umask(old);
  ASSERT_EQ(::stat("new.sng", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// What the old file had stays: its owner and group (a save by root), its mode,
// and its other names. Where the owner cannot be given to a new file, or the
// file has other names, it is rewritten in place, and no copy is left.
TEST_F(SongFolder, SaveKeepsOwnerGroupModeAndHardLinks) {
  struct Case {
    const char* what;
    // Only root may give a file to another user, so without root these cases are passed over and
    // the hard link case still runs.
    bool otherOwner;  // the file belongs to user and group 65534 (needs root)
    bool hardLink;    // HARD.sng is another name of it
    int fchownError;
    bool inPlace;     // the same inode holds the new song
  };
  const Case cases[] = {
      {"another user's song", true, false, 0, false},
      {"a song with another name", false, true, 0, true},
      {"an owner that cannot be given", true, false, EPERM, true},
  };
  constexpr uid_t kNobody = 65534;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && ::geteuid() != 0) {
      std::cout << "skipped without root: " << c.what << "\n";
      continue;
    }
    // Both names have to go before the next case, or the file would still count as one with a hard
    // link.
    for (const std::string& name : entries()) fs::remove(name);
    writeBytes("MARY.sng", "old\r\n");
    ASSERT_EQ(::chmod("MARY.sng", 0640), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown("MARY.sng", kNobody, kNobody), 0);
    }
    if (c.hardLink) {
      ASSERT_EQ(::link("MARY.sng", "HARD.sng"), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat("MARY.sng", &before), 0);
    // Set only around the save, so a later case does not inherit the refusal.
    injection().fchownError = c.fchownError;
    saveSong("mary.sng", {kA});
    injection().fchownError = 0;
    EXPECT_TRUE(errors_.empty());
    struct stat after {};
    ASSERT_EQ(::stat("MARY.sng", &after), 0);
    EXPECT_EQ(readBytes("MARY.sng"), "55,8,9\r\n");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Compared with the flag so that both directions are checked: a renamed temporary brings a new
    // inode, a rewrite in place keeps the old one.
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    if (c.hardLink) {
      EXPECT_EQ(readBytes("HARD.sng"), "55,8,9\r\n");
      // Two links show that both names still lead to one file; a rename over MARY.sng would have
      // left HARD.sng with the old bytes.
      EXPECT_EQ(after.st_nlink, 2u);
    }
    EXPECT_EQ(entries(), c.hardLink ? (std::vector<std::string>{"HARD.sng", "MARY.sng"})
                                    : std::vector<std::string>{"MARY.sng"});
  }
}

// A rewrite in place that fails puts the old bytes back from its copy; one
// killed in the middle leaves the copy, hidden, beside the file.
TEST_F(SongFolder, RewriteInPlaceThatFailsOrIsKilledKeepsTheOldBytes) {
  writeBytes("MARY.sng", "old\r\n");
  ASSERT_EQ(::link("MARY.sng", "HARD.sng"), 0);
  ASSERT_EQ(openSongForWriting("MARY.sng"), Outcome::Done);
  EXPECT_EQ(writeNoteRecord(kA), Outcome::Done);
  // The write count so far is the index of the next write. Just that one fails, so the writes that
  // put the old bytes back go through.
  injection().failWriteAt = injection().writes;  // the song's own first write
  injection().writeError = ENOSPC;
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DiskFull});
  EXPECT_EQ(readBytes("MARY.sng"), "old\r\n");
  EXPECT_EQ(readBytes("HARD.sng"), "old\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"HARD.sng", "MARY.sng"}));

  // Sets the counts back to 0 before the fork, so the child's write numbers start afresh.
  injection() = Injection{};
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    injection().pauseAtWritePipe = ready[1];  // write 0 makes the copy, write 1 is the song's
    if (openSongForWriting("MARY.sng") != Outcome::Done) ::_exit(2);
    // Long enough to fill a block before the close, so the song's own write, where the child
    // stops, comes up inside this loop.
    for (const NoteRecord& record : songOf(30000, 55)) alreadyReported(writeNoteRecord(record));
    ::_exit(3);  // not reached: the parent kills it first
  }
  ::close(ready[1]);
  char byte = 0;
  // Waits until the child has stopped. The parent closed its own writing end first, so a child
  // that dies early gives 0 here instead of a wait without end.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  // The child has to be gone before the folder is read, or it could still be changing it.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::vector<std::string> left = entries();
  // The copy is expected besides the two names, and it comes first because '.' sorts before the
  // letters.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[0].starts_with(".MARY.sng.old-")) << left[0];
  EXPECT_EQ(readBytes(left[0]), "old\r\n");
}

// Two writers of one song, as two instances recording in one folder: the
// second is refused while the first holds the file, and cuts nothing of it.
TEST_F(SongFolder, SecondWriterOfASongBeingWrittenIsRefused) {
  const int first = ::open("current.sng", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(first, 0);
  // A flock belongs to the open file, not to the process, so this descriptor stands in for another
  // instance although the test runs in one process.
  ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::write(first, "55,8,9\r\n", 8), 8);
  for (const WriteMode mode : {WriteMode::Streaming, WriteMode::Replace}) {
    SCOPED_TRACE(mode == WriteMode::Streaming ? "recording" : "save");
    errors_.clear();
    EXPECT_EQ(openSongForWriting("current.sng", mode), Outcome::Skipped);
    EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::PathFileAccessError});
    // The refused open left no file open, so this record has nowhere to go and raises an error of
    // its own; the list is cleared at the start of the next round.
    EXPECT_EQ(writeNoteRecord(kRest), Outcome::Skipped);
    alreadyReported(closeSong());
    EXPECT_EQ(readBytes("current.sng"), "55,8,9\r\n");
  }
  ::close(first);
  // Closing the first descriptor released its lock, so the same name can be written now.
  errors_.clear();
  saveSong("current.sng", {kRest}, WriteMode::Streaming);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(readBytes("current.sng"), "0,8,9\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"current.sng"});
}

// In a folder others can write, a link planted under a song's name must not
// make root overwrite or create what it points at: a save and a recording
// alike replace the link itself with the song, and what it pointed at stays.
TEST_F(SongFolder, NoSongIsWrittenThroughASymbolicLink) {
  struct Link {
    const char* what;
    std::string pointsAt;
    std::optional<std::string> bytesThere;  // nothing: it does not exist
  };
  const std::string secret = "real/secret";
  const std::vector<Link> links{
      {"to a root-only file", secret, "root only\r\n"},
      {"absolute, to a root-only file", (folder_.path() / secret).string(), "root only\r\n"},
      {"to another song of the folder", "other.sng", "0,0,0\r\n"},
      {"leading nowhere", "real/made.sng", std::nullopt},
  };
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  // Each link is tried in both modes, and the folder is built anew each time because the save
  // before it turned the link into a song.
  for (const WriteMode mode : {WriteMode::Replace, WriteMode::Streaming}) {
    for (const Link& link : links) {
      SCOPED_TRACE(std::string(link.what) + (mode == WriteMode::Replace ? ", saved" : ", recorded"));
      // remove_all takes away a link itself and does not follow it.
      for (const std::string& name : entries()) fs::remove_all(name);
      fs::create_directory("real");
      writeBytes(secret, "root only\r\n");
      ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
      writeBytes("other.sng", "0,0,0\r\n");
      fs::create_symlink(link.pointsAt, "link.sng");
      // Planted by another user; only root can give the link away.
      if (::geteuid() == 0) {
        // lchown changes the owner of the link; chown would follow it and change the file it
        // points at.
        ASSERT_EQ(::lchown("link.sng", kNobody, kNobody), 0);
      }
      errors_.clear();
      // The upper case name also checks that a link is matched in any case before it is replaced.
      saveSong("LINK.SNG", {kA}, mode);
      EXPECT_TRUE(errors_.empty());
      // symlink_status does not follow links, so a link that survived would show here as one even
      // if it led to a regular file.
      EXPECT_EQ(fs::symlink_status("link.sng").type(), fs::file_type::regular);
      EXPECT_EQ(readBytes("link.sng"), "55,8,9\r\n");
      // A relative link is resolved from the folder that holds it, here the working folder.
      const fs::path there = fs::path(link.pointsAt).is_absolute() ? fs::path(link.pointsAt) : folder_.path() / link.pointsAt;
      if (link.bytesThere) {
        EXPECT_EQ(readBytes(there), *link.bytesThere);
      } else {
        // The link led nowhere, and nothing may have been created at its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(there)));
      }
      // The mode is checked as well as the bytes, since a save that went through the link could
      // have changed just that.
      EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(entries(), (std::vector<std::string>{"link.sng", "other.sng", "real"}));
    }
  }
}

// A link put in a song's place between the checks and the open is not
// followed either: a save is refused, a recording replaces it.
TEST_F(SongFolder, ALinkPutInPlaceAfterTheCheckIsNotFollowed) {
  struct Case {
    WriteMode mode;
    Outcome outcome;
    std::vector<ErrorKind> errors;
  };
  const Case cases[] = {
      {WriteMode::Replace, Outcome::Skipped, {ErrorKind::PathFileAccessError}},
      {WriteMode::Streaming, Outcome::Done, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == WriteMode::Replace ? "saved" : "recorded");
    writeBytes("secret", "root only\r\n");
    writeBytes("song.sng", "old\r\n");
    errors_.clear();
    // Static so that the hook can use it without a capture. A static keeps its value, so it is set
    // back for each case.
    static bool planted;
    planted = false;
    songFileCalls().open = [](const char* path, int flags, mode_t mode) {
      // Acts on the first open of the song's own name and lets temporaries through. The swap
      // happens once, so a recording that opens the name again does not meet a second planted
      // link.
      if (std::string_view(path) == "song.sng" && !planted) {
        ::unlink(path);
        planted = ::symlink("secret", path) == 0;
      }
      return ::open(path, flags, mode);
    };
    EXPECT_EQ(openSongForWriting("song.sng", c.mode), c.outcome);
    // The real open comes back before the song is written and closed, so only the opening step
    // sees the swap.
    songFileCalls().open = realSongFileCalls().open;
    EXPECT_TRUE(planted);
    if (c.outcome == Outcome::Done) alreadyReported(writeNoteRecord(kA));
    alreadyReported(closeSong());
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(readBytes("secret"), "root only\r\n");
    // After a refusal the planted link is still there; after a recording a regular file has taken
    // its place.
    EXPECT_EQ(fs::is_symlink("song.sng"), c.outcome != Outcome::Done);
    fs::remove("song.sng");
  }
}

TEST_F(SongFolder, ReadOnlySongIsNotReplaced) {
  // Permission bits do not stop root, so the refusal cannot be seen in a run as root.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  writeBytes("locked.sng", "old\r\n");
  ASSERT_EQ(::chmod("locked.sng", 0444), 0);
  EXPECT_EQ(openSongForWriting("locked.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::PathFileAccessError});
  EXPECT_EQ(readBytes("locked.sng"), "old\r\n");
}

// Each step of a save failing in turn: the old bytes stay, no temporary is
// left, and the error reaches the hook once.
struct StepFailure {
  // Becomes part of the test's name, so it holds only letters, digits and underscores.
  const char* name;
  Injection injection;
  ErrorKind error;
};

// The flag of the tuple says whether unnamed temporary files are refused, so each failure is tried
// with both kinds of temporary.
class SaveStepFailure : public SongFolder, public ::testing::WithParamInterface<std::tuple<StepFailure, bool>> {};

TEST_P(SaveStepFailure, LeavesTheOldBytesAndNoTemporary) {
  const auto& [step, noUnnamedFiles] = GetParam();
  const std::string old = "33.1905,8,1\r\n";
  writeBytes("song.sng", old);
  injection() = step.injection;
  // Set after the line above, which replaces the whole state and would wipe it out.
  injection().noUnnamedFiles = noUnnamedFiles;

  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  Outcome written = Outcome::Done;
  // The song has to be long enough for the fourth write to happen, or the failure set for it would
  // never come up.
  for (const NoteRecord& record : songOf(20000, 55)) {
    if (writeNoteRecord(record) != Outcome::Done) written = Outcome::Skipped;
  }
  const Outcome closed = closeSong();
  // A failed block shows at a later record or at the close, a failed fsync or rename only at the
  // close, so either may carry the failure.
  EXPECT_TRUE(written == Outcome::Skipped || closed == Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{step.error});
  EXPECT_EQ(readBytes("song.sng"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

Injection failingWrite(int at, int error) {
  Injection in;
  in.failWriteAt = at;
  in.writeError = error;
  return in;
}

Injection failingFsync(int error) {
  Injection in;
  // Fsync 0 is the one of the file itself; the folder's comes after it.
  in.failFsyncAt = 0;
  in.fsyncError = error;
  return in;
}

Injection failingRename(int error) {
  Injection in;
  in.renameError = error;
  return in;
}

// A full disk and a file that grew too large are both reported as DiskFull. Eight rows with two
// kinds of temporary make sixteen tests.
const StepFailure kStepFailures[] = {
    {"first_block_disk_full", failingWrite(0, ENOSPC), ErrorKind::DiskFull},
    {"third_block_too_large", failingWrite(2, EFBIG), ErrorKind::DiskFull},
    {"fourth_block_io_error", failingWrite(3, EIO), ErrorKind::DeviceIoError},
    {"fsync_io_error", failingFsync(EIO), ErrorKind::DeviceIoError},
    {"fsync_disk_full", failingFsync(ENOSPC), ErrorKind::DiskFull},
    {"rename_refused", failingRename(EACCES), ErrorKind::PathFileAccessError},
    {"rename_io_error", failingRename(EIO), ErrorKind::DeviceIoError},
    {"pipe_reader_gone", failingWrite(1, EPIPE), ErrorKind::DeviceIoError},
};

INSTANTIATE_TEST_SUITE_P(Steps, SaveStepFailure, ::testing::Combine(::testing::ValuesIn(kStepFailures), ::testing::Bool()),
                         [](const auto& test) {
                           // Joins the parts to names such as fsync_io_error_named_temporary.
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_named_temporary" : "_unnamed_temporary");
                         });

// The folder is synced after the rename, so this failure comes too late to keep the old file: the
// error is reported although the new song can already be read.
TEST_F(SongFolder, FailedFolderSyncIsReportedAfterTheNewBytesAreInPlace) {
  writeBytes("song.sng", "old\r\n");
  injection().failFsyncAt = 1;  // the file's fsync passes, the folder's fails
  injection().fsyncError = EIO;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DeviceIoError});
  EXPECT_EQ(readBytes("song.sng"), "55,8,9\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

TEST_F(SongFolder, FailedSaveIsReportedOnceAndTheRestGoesNowhere) {
  writeBytes("song.sng", "old\r\n");
  injection().failWriteAt = 0;
  injection().writeError = ENOSPC;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  std::vector<Outcome> outcomes;
  // The first block fails in the middle of this loop. The records after it return Skipped and the
  // close does too, yet the handler hears of it only once.
  for (const NoteRecord& record : songOf(10000, 55)) outcomes.push_back(writeNoteRecord(record));
  EXPECT_EQ(outcomes.front(), Outcome::Done);  // still in the block
  EXPECT_EQ(outcomes.back(), Outcome::Skipped);
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DiskFull});
  EXPECT_EQ(readBytes("song.sng"), "old\r\n");
}

// Only the first fsync is made to fail, so a retry that just synced again would return Done for
// bytes that may be lost. Ended shows that the failure stands.
TEST_F(SongFolder, RetriedCommitDoesNotTurnAFailureIntoSuccess) {
  writeBytes("song.sng", "old\r\n");
  injection() = failingFsync(EIO);
  resolution_ = Resolution::Retry;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  EXPECT_EQ(closeSong(), Outcome::Ended);
  EXPECT_EQ(readBytes("song.sng"), "old\r\n");
}

// A song is a regular file: a device or FIFO, also behind a link, is never
// opened, so none of them can block, feed zeros without end or be emptied.
TEST_F(SongFolder, NotARegularFileIsBadFileModeForEveryOpen) {
  struct Place {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Place> places{
      {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", "odd.sng"); }},
      {"link to /dev/full", [] { fs::create_symlink("/dev/full", "odd.sng"); }},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("odd.sng", 0644), 0); }},
      {"link to a FIFO", [] {
         ASSERT_EQ(::mkfifo("pipe", 0644), 0);
         fs::create_symlink("pipe", "odd.sng");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    place.make();
    // The type of the entry itself is kept, a link being a link, to check later that no open
    // replaced it.
    const fs::file_type type = fs::symlink_status("odd.sng").type();
    errors_.clear();
    EXPECT_EQ(openSongForReading("ODD.SNG"), Outcome::Skipped);
    EXPECT_EQ(openSongPathForReading("./odd.sng"), Outcome::Skipped);
    EXPECT_EQ(openSongForWriting("odd.sng", WriteMode::Replace), Outcome::Skipped);
    EXPECT_EQ(openSongForWriting("odd.sng", WriteMode::Streaming), Outcome::Skipped);
    // One error for each of the four opens. None may wait: opening a FIFO blocks until its other
    // end is opened.
    EXPECT_EQ(errors_, std::vector<ErrorKind>(4, ErrorKind::BadFileMode));
    EXPECT_EQ(fs::symlink_status("odd.sng").type(), type) << "the entry stays what it was";
    fs::remove("odd.sng");
    // Exists only for the last place; removing a missing file is no error here.
    fs::remove("pipe");
  }
}

// A FIFO that takes a checked file's place before the open neither blocks it
// nor is written to.
TEST_F(SongFolder, AFifoPutInPlaceAfterTheCheckIsRefusedToo) {
  writeBytes("current.sng", "55,8,9\r\n");
  // The swap happens inside the open, after the checks by name, so the refusal has to come from
  // the open or from a look at the opened file. An open that waits for a reader would hang the
  // test.
  songFileCalls().open = [](const char* path, int flags, mode_t mode) {
    if (std::string_view(path) == "current.sng") {
      ::unlink(path);
      ::mkfifo(path, 0644);
    }
    return ::open(path, flags, mode);
  };
  EXPECT_EQ(openSongForWriting("current.sng", WriteMode::Streaming), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::BadFileMode});
  EXPECT_TRUE(fs::is_fifo("current.sng"));
}

// Writes the song in a forked child under a file-size limit, with SIGXFSZ
// as given; the child exits 0 when the limit reached the error hook as Disk
// full. Returns its wait status.
int writeInChildUnderSizeLimit(const std::vector<NoteRecord>& song, WriteMode mode, rlim_t bytes,
                               void (*sizeSignal)(int)) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, sizeSignal);
    // The soft and the hard limit are set in the child alone, so the test program keeps its own.
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child inherits the injected calls; the real ones are put back so that the kernel makes
    // the failure.
    songFileCalls() = realSongFileCalls();
    // Starts with a kind other than DiskFull, so a run without an error ends with 1 and not 0. An
    // exit with 2 means that the open failed.
    ErrorKind seen = ErrorKind::IllegalFunctionCall;
    setErrorHandler([&seen](ErrorKind kind) {
      seen = kind;
      return Resolution::Continue;
    });
    if (openSongForWriting("song.sng", mode) != Outcome::Done) ::_exit(2);
    for (const NoteRecord& record : song) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
    ::_exit(seen == ErrorKind::DiskFull ? 0 : 1);
  }
  int status = -1;
  // If the fork failed, the status stays -1, which WIFEXITED does not take for a normal exit, so
  // the caller's check fails.
  if (child > 0) ::waitpid(child, &status, 0);
  return status;
}

// A forked writer meets a real limit: a file-size limit makes the kernel cut
// the temporary short (EFBIG), as a full disk would.
TEST_F(SongFolder, FileSizeLimitInAChildLeavesTheOldFile) {
  const std::string old = "0,0,0\r\n";
  writeBytes("song.sng", old);
  // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the process. The
  // song is far longer than 4096 bytes, so the limit is met.
  const int status = writeInChildUnderSizeLimit(songOf(10000, 55), WriteMode::Replace, 4096, SIG_IGN);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see Disk full";
  EXPECT_EQ(readBytes("song.sng"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

// The limit as a user's shell sets it, with its signal left as it was: the
// writer meets it as a full disk instead of being ended by SIGXFSZ, a save
// leaves the old file, and a recording keeps only whole records.
TEST_F(SongFolder, FileSizeLimitWithItsSignalIsADiskFull) {
  const std::string old = "0,0,0\r\n";
  constexpr rlim_t kLimit = 4096;
  const std::vector<NoteRecord> song = songOf(1000, 55);
  // The bytes a recording should leave: lines are added while the next one still fits whole, so
  // the end falls on a record and not on byte 4096.
  std::string wholeRecordsWithinLimit;
  for (const NoteRecord& record : song) {
    const std::string line = textOf({record});
    if (wholeRecordsWithinLimit.size() + line.size() > kLimit) break;
    wholeRecordsWithinLimit += line;
  }
  for (const WriteMode mode : {WriteMode::Replace, WriteMode::Streaming}) {
    const bool streaming = mode == WriteMode::Streaming;
    SCOPED_TRACE(streaming ? "recording" : "save");
    writeBytes("song.sng", old);
    // SIG_DFL would end the child at the limit, so the song code itself has to deal with the
    // signal.
    const int status = writeInChildUnderSizeLimit(song, mode, kLimit, SIG_DFL);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see Disk full";
    // A recording has already emptied the old file and keeps what fitted; a save still has the old
    // file in place.
    EXPECT_EQ(readBytes("song.sng"), streaming ? wholeRecordsWithinLimit : old);
    EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
  }
}

// A writer killed with SIGKILL in the middle of its save.
enum class KillPoint { WhileWriting, AtFsync };

class KilledSave : public SongFolder, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledSave, LeavesExactlyTheOldBytesAndNoTemporary) {
  const std::string old = "0,0,0\r\n";
  writeBytes("song.sng", old);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    (GetParam() == KillPoint::AtFsync ? injection().pauseAtFsyncPipe : injection().pauseAtWritePipe) = ready[1];
    if (openSongForWriting("song.sng") != Outcome::Done) ::_exit(2);
    // Too long for one block, so the second write, where WhileWriting stops, is reached inside
    // this loop.
    for (const NoteRecord& record : songOf(30000, 55)) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
    ::_exit(3);  // not reached: the parent kills it first
  }
  ::close(ready[1]);
  char byte = 0;
  // Returns once the child stands at its step, so the kill always hits the chosen point and not a
  // random one.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Proves that the child was killed where it waited and did not leave early with 2 or 3.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(readBytes("song.sng"), old);
  // SIGKILL cannot be caught, so the writer had no chance to clean up. An unnamed temporary goes
  // away with its last descriptor.
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

INSTANTIATE_TEST_SUITE_P(Points, KilledSave, ::testing::Values(KillPoint::WhileWriting, KillPoint::AtFsync));

// Killed at random moments while it saves two songs over and over: the file
// always holds one whole song.
TEST_F(SongFolder, WriterKilledAtAnyMomentLeavesAWholeSong) {
  // The songs differ in seed and length, so a mix of them or a cut one equals neither text.
  const std::vector<NoteRecord> first = songOf(3000, 32.7f);
  const std::vector<NoteRecord> second = songOf(2000, 55);
  saveSong("song.sng", first);
  const std::string firstText = textOf(first);
  const std::string secondText = textOf(second);
  for (int trial = 0; trial < 12; ++trial) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Without the wrappers the child saves at full speed. Its loop has no end; only the kill
      // stops it.
      songFileCalls() = realSongFileCalls();
      for (int i = 0;; ++i) saveSong("song.sng", i % 2 == 0 ? second : first);
    }
    // The delay grows from 2 to 20.7 milliseconds over the twelve trials, so the kills fall at
    // different places in a save.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1700 * trial));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string bytes = readBytes("song.sng");
    // Whichever save came last is unknown, so either text is right; the size helps to tell a cut
    // song from a mixed one.
    EXPECT_TRUE(bytes == firstText || bytes == secondText) << "trial " << trial << ": " << bytes.size() << " bytes";
  }
}

// The file is read through a second descriptor while the song is still open, so the bytes seen
// have left the writer's memory. Streaming gives up the old content at the open, unlike Replace.
TEST_F(SongFolder, RecordingIsOnDiskAsSoonAsEachRecordIsWritten) {
  writeBytes("current.sng", "old content\r\n");
  ASSERT_EQ(openSongForWriting("CURRENT.SNG", WriteMode::Streaming), Outcome::Done);
  EXPECT_EQ(readBytes("current.sng"), "");  // replaced when recording starts
  alreadyReported(writeNoteRecord(kA));
  EXPECT_EQ(readBytes("current.sng"), "55,8,9\r\n");
  alreadyReported(writeNoteRecord(kRest));
  EXPECT_EQ(readBytes("current.sng"), "55,8,9\r\n0,8,9\r\n");
  EXPECT_EQ(closeSong(), Outcome::Done);
  EXPECT_EQ(entries(), std::vector<std::string>{"current.sng"});
}

TEST_F(SongFolder, OpeningAnotherFileClosesAndCommitsTheOpenOne) {
  ASSERT_EQ(openSongForWriting("first.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  // The first song is never closed by the test; this open has to commit it, or first.sng would be
  // missing below.
  ASSERT_EQ(openSongForWriting("second.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kRest));
  alreadyReported(closeSong());
  EXPECT_EQ(readBytes("first.sng"), "55,8,9\r\n");
  EXPECT_EQ(readBytes("second.sng"), "0,8,9\r\n");
}

}  // namespace
}  // namespace tunedeck
