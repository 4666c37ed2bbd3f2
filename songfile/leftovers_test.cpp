// Tidying a folder after writers that died: what each kind of leftover
// becomes, whose it is judged by the process id in its name or by the lock
// on its song, and the line that tells the user.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "songfile/song_file.h"
#include "songfile/testing/song_folder.h"

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::SongFolder;
using testing::writeBytes;

namespace fs = std::filesystem;

// A process id that no process has now: a child that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

const std::string kOld = "55,8,9\r\n33,8,9\r\n";
const std::string kHalfWritten = "0,8,1\r\n";

struct Leftover {
  const char* what;
  std::string name;                      // the hidden entry planted
  std::optional<std::string> songBytes;  // tune.sng before the tidy; nothing: it is missing
  bool songLocked;                       // a writer holds tune.sng's lock
  std::map<std::string, std::string> after;
  std::vector<std::string> restored;
};

class TidyFolder : public SongFolder {
 protected:
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : entries()) files[name] = fs::is_directory(name) ? "<folder>" : readBytes(name);
    return files;
  }
};

TEST_F(TidyFolder, LeftoversOfDeadWritersGoAndThoseInFlightStay) {
  const std::string dead = std::to_string(endedProcess());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::vector<Leftover> cases = {
      {"a dead writer's temporary", ".tune.sng." + dead + "-0.tmp", kOld, false, {{"tune.sng", kOld}}, {}},
      {"a dead writer's second try", ".tune.sng." + dead + "-7.tmp", kOld, false, {{"tune.sng", kOld}}, {}},
      {"this process's, with no song open", ".tune.sng." + self + "-0.tmp", kOld, false, {{"tune.sng", kOld}}, {}},
      {"a running writer's temporary",
       ".tune.sng." + alive + "-0.tmp",
       kOld,
       false,
       {{"tune.sng", kOld}, {".tune.sng." + alive + "-0.tmp", kHalfWritten}},
       {}},
      {"a cut-off rewrite", ".tune.sng.old-Ab3xYz", kHalfWritten, false, {{"tune.sng", kOld}}, {"tune.sng"}},
      {"a cut-off rewrite longer than the song",
       ".tune.sng.old-Ab3xYz",
       kOld + kOld + kOld,
       false,
       {{"tune.sng", kOld}},
       {"tune.sng"}},
      {"a rewrite still running",
       ".tune.sng.old-Ab3xYz",
       kHalfWritten,
       true,
       {{"tune.sng", kHalfWritten}, {".tune.sng.old-Ab3xYz", kOld}},
       {}},
      {"a copy whose song lost its name",
       ".tune.sng.old-Ab3xYz",
       std::nullopt,
       false,
       {{"tune.sng", kOld}},
       {"tune.sng"}},
      // Hidden files of the user's own, in names that only look like ours.
      {"a longer suffix",
       ".tune.sng.old-Ab3xYz9",
       kOld,
       false,
       {{"tune.sng", kOld}, {".tune.sng.old-Ab3xYz9", kOld}},
       {}},
      {"no process id",
       ".tune.sng.x-0.tmp",
       kOld,
       false,
       {{"tune.sng", kOld}, {".tune.sng.x-0.tmp", kHalfWritten}},
       {}},
      {"not hidden",
       "tune.sng." + dead + "-0.tmp",
       kOld,
       false,
       {{"tune.sng", kOld}, {"tune.sng." + dead + "-0.tmp", kHalfWritten}},
       {}},
  };
  for (const Leftover& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : entries()) fs::remove_all(name);
    static_cast<void>(takeFolderNotice());
    if (c.songBytes) writeBytes("tune.sng", *c.songBytes);
    // A copy holds the song's old bytes; a temporary, the new ones half written.
    writeBytes(c.name, c.name.find(".old-") != std::string::npos ? kOld : kHalfWritten);
    const int writer = c.songLocked ? ::open("tune.sng", O_RDWR | O_CLOEXEC) : -1;
    if (c.songLocked) {
      ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(tidySongFolder("."), c.restored);
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(contents(), c.after);
  }
}

// A folder or a link is never taken for a leftover, whatever its name.
TEST_F(TidyFolder, OnlyRegularFilesAreTidied) {
  const std::string dead = std::to_string(endedProcess());
  writeBytes("tune.sng", kOld);
  fs::create_directory(".tune.sng." + dead + "-0.tmp");
  fs::create_symlink("tune.sng", ".tune.sng.old-Ab3xYz");
  EXPECT_TRUE(tidySongFolder(".").empty());
  EXPECT_EQ(contents(),
            (std::map<std::string, std::string>{
                {".tune.sng." + dead + "-0.tmp", "<folder>"}, {".tune.sng.old-Ab3xYz", kOld}, {"tune.sng", kOld}}));
}

// Opening a song by name tidies first, and the line names what was put back.
TEST_F(TidyFolder, OpeningASongPutsItRightAndTellsOnce) {
  struct Case {
    std::vector<std::string> songs;
    const char* notice;
  };
  const Case cases[] = {
      {{"tune.sng"}, "tune.sng restored after crash"},
      {{"a.sng", "b.sng"}, "2 songs restored after crash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    for (const std::string& name : entries()) fs::remove_all(name);
    for (const std::string& song : c.songs) {
      writeBytes(song, kHalfWritten);
      writeBytes("." + song + ".old-Ab3xYz", kOld);
    }
    ASSERT_EQ(openSongForReading(c.songs.front()), Outcome::Done);
    alreadyReported(closeSong());
    for (const std::string& song : c.songs) EXPECT_EQ(readBytes(song), kOld) << song;
    EXPECT_EQ(entries(), c.songs);
    EXPECT_EQ(takeFolderNotice(), c.notice);
    EXPECT_EQ(takeFolderNotice(), "");
  }
}

// Edits kept when the window was lost: hidden and durable until the next
// tidy, which offers them under the first free "unsaved" name and says where.
TEST_F(TidyFolder, KeptEditsBecomeTheFirstFreeUnsavedSong) {
  struct Case {
    std::vector<std::string> taken;  // songs already there
    const char* offered;
  };
  const Case cases[] = {
      {{}, "unsaved.sng"},
      {{"UNSAVED.SNG"}, "unsaved2.sng"},
      {{"unsaved.sng", "unsaved2.sng"}, "unsaved3.sng"},
  };
  const std::vector<NoteRecord> edits{testing::kA, testing::kRest};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    for (const std::string& name : entries()) fs::remove_all(name);
    static_cast<void>(takeFolderNotice());
    writeBytes("tune.sng", kOld);
    for (const std::string& name : c.taken) writeBytes(name, kOld);
    ASSERT_TRUE(keepUnsavedEdits("tune.sng", edits));
    EXPECT_EQ(readBytes(".tune.sng.kept"), "55,8,9\r\n0,8,9\r\n");
    EXPECT_EQ(takeFolderNotice(), "");
    EXPECT_TRUE(tidySongFolder(".").empty());
    EXPECT_EQ(readBytes(c.offered), "55,8,9\r\n0,8,9\r\n");
    EXPECT_EQ(readBytes("tune.sng"), kOld);
    EXPECT_EQ(entries().size(), c.taken.size() + 2) << "no hidden file stays";
    EXPECT_EQ(takeFolderNotice(), std::string("Unsaved edits in ") + c.offered);
  }
}

}  // namespace
}  // namespace tunedeck
