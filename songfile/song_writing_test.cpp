// Saving and recording: what a save keeps of the file it replaces, writers
// that fail or are killed mid-save, links and a second writer.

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
#include "songfile/testing/song_folder.h"

namespace tunedeck {
namespace {

namespace fs = std::filesystem;
using testing::injection;
using testing::Injection;
using testing::kA;
using testing::kRest;
using testing::readBytes;
using testing::SongFolder;
using testing::songOf;
using testing::textOf;

using testing::writeBytes;

// Forks a writer that saves a long song over `name`, pausing where the
// injection's pipe `pauseAt` says, and kills it there with SIGKILL; `status`
// is how the child ended.
void killWriterWhenPaused(const char* name, int Injection::*pauseAt, int& status) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    injection().*pauseAt = ready[1];
    if (openSongForWriting(name) != Outcome::Done) ::_exit(2);
    for (const NoteRecord& record : songOf(30000, 55)) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
    ::_exit(3);  // not reached: the parent kills it first
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(SongFolder, SaveKeepsThePermissionsOfTheReplacedFile) {
  writeBytes("kept.sng", "old\r\n");
  ASSERT_EQ(::chmod("kept.sng", 0640), 0);
  saveSong("kept.sng", {kA});
  struct stat status {};
  ASSERT_EQ(::stat("kept.sng", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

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
    bool otherOwner;  // the file belongs to user and group 65534 (needs root)
    bool hardLink;    // HARD.sng is another name of it
    int fchownError;
    bool inPlace;  // the same inode holds the new song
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
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    if (c.hardLink) {
      EXPECT_EQ(readBytes("HARD.sng"), "55,8,9\r\n");
      EXPECT_EQ(after.st_nlink, 2u);
    }
    EXPECT_EQ(entries(),
              c.hardLink ? (std::vector<std::string>{"HARD.sng", "MARY.sng"}) : std::vector<std::string>{"MARY.sng"});
  }
}

// A rewrite in place that fails puts the old bytes back from its copy; one
// killed in the middle leaves the copy, hidden, beside the file.
TEST_F(SongFolder, RewriteInPlaceThatFailsOrIsKilledKeepsTheOldBytes) {
  writeBytes("MARY.sng", "old\r\n");
  ASSERT_EQ(::link("MARY.sng", "HARD.sng"), 0);
  ASSERT_EQ(openSongForWriting("MARY.sng"), Outcome::Done);
  EXPECT_EQ(writeNoteRecord(kA), Outcome::Done);
  injection().failWriteAt = injection().writes;  // the song's own first write
  injection().writeError = ENOSPC;
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DiskFull});
  EXPECT_EQ(readBytes("MARY.sng"), "old\r\n");
  EXPECT_EQ(readBytes("HARD.sng"), "old\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"HARD.sng", "MARY.sng"}));

  injection() = Injection{};
  int status = 0;
  // Write 0 makes the copy, write 1 is the song's.
  killWriterWhenPaused("MARY.sng", &Injection::pauseAtWritePipe, status);
  if (HasFatalFailure()) return;
  const std::vector<std::string> left = entries();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[0].starts_with(".MARY.sng.old-")) << left[0];
  EXPECT_EQ(readBytes(left[0]), "old\r\n");
  // The new bytes went over the old ones: the file was never emptied.
  EXPECT_NE(readBytes("MARY.sng"), "");

  // The next open of a song in the folder undoes the rewrite, under both names.
  static_cast<void>(takeFolderNotice());
  EXPECT_EQ(loadSong("HARD.sng"), std::vector<NoteRecord>{});  // "old" is no record
  EXPECT_EQ(readBytes("MARY.sng"), "old\r\n");
  EXPECT_EQ(readBytes("HARD.sng"), "old\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"HARD.sng", "MARY.sng"}));
  EXPECT_EQ(takeFolderNotice(), "MARY.sng restored after crash");
}

// Where the folder cannot hold unnamed files, the copy of a rewrite in place
// is written under a hidden temporary name first; a finished rewrite leaves
// neither behind.
TEST_F(SongFolder, RewriteInPlaceWithNamedTemporariesLeavesNoHiddenFile) {
  writeBytes("MARY.sng", "old old old\r\n");
  ASSERT_EQ(::link("MARY.sng", "HARD.sng"), 0);
  injection().noUnnamedFiles = true;
  saveSong("MARY.sng", {kA});
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(readBytes("MARY.sng"), "55,8,9\r\n");
  EXPECT_EQ(readBytes("HARD.sng"), "55,8,9\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"HARD.sng", "MARY.sng"}));
}

// Two writers of one song, as two instances recording in one folder: the
// second is refused while the first holds the file, and cuts nothing of it.
TEST_F(SongFolder, SecondWriterOfASongBeingWrittenIsRefused) {
  const int first = ::open("current.sng", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(first, 0);
  ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::write(first, "55,8,9\r\n", 8), 8);
  for (const WriteMode mode : {WriteMode::Streaming, WriteMode::Replace}) {
    SCOPED_TRACE(mode == WriteMode::Streaming ? "recording" : "save");
    errors_.clear();
    EXPECT_EQ(openSongForWriting("current.sng", mode), Outcome::Skipped);
    EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::PathFileAccessError});
    EXPECT_EQ(writeNoteRecord(kRest), Outcome::Skipped);
    alreadyReported(closeSong());
    EXPECT_EQ(readBytes("current.sng"), "55,8,9\r\n");
  }
  ::close(first);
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
  for (const WriteMode mode : {WriteMode::Replace, WriteMode::Streaming}) {
    for (const Link& link : links) {
      SCOPED_TRACE(std::string(link.what) + (mode == WriteMode::Replace ? ", saved" : ", recorded"));
      for (const std::string& name : entries()) fs::remove_all(name);
      fs::create_directory("real");
      writeBytes(secret, "root only\r\n");
      ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
      writeBytes("other.sng", "0,0,0\r\n");
      fs::create_symlink(link.pointsAt, "link.sng");
      // Planted by another user; only root can give the link away.
      if (::geteuid() == 0) {
        ASSERT_EQ(::lchown("link.sng", kNobody, kNobody), 0);
      }
      errors_.clear();
      saveSong("LINK.SNG", {kA}, mode);
      EXPECT_TRUE(errors_.empty());
      EXPECT_EQ(fs::symlink_status("link.sng").type(), fs::file_type::regular);
      EXPECT_EQ(readBytes("link.sng"), "55,8,9\r\n");
      const fs::path there =
          fs::path(link.pointsAt).is_absolute() ? fs::path(link.pointsAt) : folder_.path() / link.pointsAt;
      if (link.bytesThere) {
        EXPECT_EQ(readBytes(there), *link.bytesThere);
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(there)));
      }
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
    static bool planted;
    planted = false;
    songFileCalls().open = [](const char* path, int flags, mode_t mode) {
      if (std::string_view(path) == "song.sng" && !planted) {
        ::unlink(path);
        planted = ::symlink("secret", path) == 0;
      }
      return ::open(path, flags, mode);
    };
    EXPECT_EQ(openSongForWriting("song.sng", c.mode), c.outcome);
    songFileCalls().open = realSongFileCalls().open;
    EXPECT_TRUE(planted);
    if (c.outcome == Outcome::Done) alreadyReported(writeNoteRecord(kA));
    alreadyReported(closeSong());
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(readBytes("secret"), "root only\r\n");
    EXPECT_EQ(fs::is_symlink("song.sng"), c.outcome != Outcome::Done);
    fs::remove("song.sng");
  }
}

TEST_F(SongFolder, ReadOnlySongIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  writeBytes("locked.sng", "old\r\n");
  ASSERT_EQ(::chmod("locked.sng", 0444), 0);
  EXPECT_EQ(openSongForWriting("locked.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::PathFileAccessError});
  EXPECT_EQ(readBytes("locked.sng"), "old\r\n");
}

// A writer killed with SIGKILL in the middle of its save.
enum class KillPoint { WhileWriting, AtFsync };

class KilledSave : public SongFolder, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledSave, LeavesExactlyTheOldBytesAndNoTemporary) {
  const std::string old = "0,0,0\r\n";
  writeBytes("song.sng", old);
  int status = 0;
  killWriterWhenPaused("song.sng",
                       GetParam() == KillPoint::AtFsync ? &Injection::pauseAtFsyncPipe : &Injection::pauseAtWritePipe,
                       status);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(readBytes("song.sng"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

INSTANTIATE_TEST_SUITE_P(Points, KilledSave, ::testing::Values(KillPoint::WhileWriting, KillPoint::AtFsync));

// Killed at random moments while it saves two songs over and over: the file
// always holds one whole song.
TEST_F(SongFolder, WriterKilledAtAnyMomentLeavesAWholeSong) {
  const std::vector<NoteRecord> first = songOf(3000, 32.7f);
  const std::vector<NoteRecord> second = songOf(2000, 55);
  saveSong("song.sng", first);
  const std::string firstText = textOf(first);
  const std::string secondText = textOf(second);
  for (int trial = 0; trial < 12; ++trial) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      songFileCalls() = realSongFileCalls();
      for (int i = 0;; ++i) saveSong("song.sng", i % 2 == 0 ? second : first);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1700 * trial));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string bytes = readBytes("song.sng");
    EXPECT_TRUE(bytes == firstText || bytes == secondText) << "trial " << trial << ": " << bytes.size() << " bytes";
  }
}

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

}  // namespace
}  // namespace tunedeck
