// The working file's song moved aside before a fallback rewrites it.

#include "songfile/kept_song.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::writeBytes;

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// The verdict rests on the numbers read, not on the bytes: each record is parsed and compared with
// the two rests the fallbacks write, and the first one that differs or can't be read settles it.
TEST(KeptSong, OnlyTheFallbacksOwnRestsAreNotWorthKeeping) {
  struct Case {
    const char* what;
    std::string text;
    bool worth;
  };
  // "0.0 , 8E0 , 9" reads as 0, 8, 9 and so equals the template's rest, while 4.5 in place of 9
  // makes a different record. "0,8" lacks its third number, fails to read and therefore counts as
  // worth keeping.
  const Case cases[] = {
      {"an empty file", "", false},
      {"the silent record", "0,0,0\r\n", false},
      {"the template", repeated("0,8,9\r\n", 100), false},
      {"the template written outside the editor", repeated("0,0,0\r\n", 100), false},
      {"the same numbers written otherwise", "0.0 , 8E0 , 9\n", false},
      {"a note", "55,8,9\r\n", true},
      {"a template with one note", repeated("0,8,9\r\n", 50) + "55,8,9\r\n" + repeated("0,8,9\r\n", 49), true},
      {"a rest of another length", "0,8,4.5\r\n", true},
      {"a record cut short", "0,8\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(songTextWorthKeeping(c.text), c.worth);
  }
}

TEST(KeptSong, ASongMovesToTheNextFreeName) {
  struct Case {
    const char* what;
    // The working file must come first in a case that expects a move: the checks below take
    // front() as the song that moved.
    std::vector<std::pair<std::string, std::string>> files;  // before: name and bytes
    KeptSong::Outcome outcome;
    std::string keptAs;
  };
  const std::string song = "55,8,9\r\n";
  // The long song is 1000 records of 7 bytes, 7000 in all and over the 4096 limit for a fallback,
  // so it moves although its every record is a template rest. The template itself has only 700
  // bytes and is read.
  const Case cases[] = {
      {"no working file", {}, KeptSong::Outcome::NothingToKeep, ""},
      {"only the template", {{"default.sng", repeated("0,8,9\r\n", 100)}}, KeptSong::Outcome::NothingToKeep, ""},
      {"a song", {{"default.sng", song}}, KeptSong::Outcome::Moved, "default1.sng"},
      {"in any case", {{"DEFAULT.SNG", song}}, KeptSong::Outcome::Moved, "default1.sng"},
      {"past the names taken",
       {{"default.sng", song}, {"default1.sng", "1"}, {"DEFAULT2.sng", "2"}},
       KeptSong::Outcome::Moved,
       "default3.sng"},
      {"a song too long for a fallback",
       {{"default.sng", repeated("0,8,9\r\n", 1000)}},
       KeptSong::Outcome::Moved,
       "default1.sng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // File names here are relative, so each case needs a fresh folder; a default1.sng left by one
    // case would push the next one's song to default2.sng.
    const TempWorkingFolder folder;
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(writeBytes(name, bytes));
    const KeptSong kept = keepWorkingSong();
    EXPECT_EQ(kept.outcome, c.outcome);
    EXPECT_EQ(kept.name, c.keptAs);
    // Every file keeps its bytes; only the working file's song has a new name.
    for (const auto& [name, bytes] : c.files) {
      // The outcome is tested before front() is reached, which would be undefined on an empty
      // list.
      const bool moved = c.outcome == KeptSong::Outcome::Moved && name == c.files.front().first;
      EXPECT_EQ(std::filesystem::exists(name), !moved) << name;
      if (!moved) {
        EXPECT_EQ(readBytes(name), bytes) << name;
      }
    }
    if (c.outcome == KeptSong::Outcome::Moved) {
      EXPECT_EQ(readBytes(c.keptAs), c.files.front().second);
    }
  }
}

// The check for a regular file comes before any read or move, so a directory gives the default
// result and keeps its name.
TEST(KeptSong, AFolderOfTheNameIsNoSong) {
  const TempWorkingFolder folder;
  std::filesystem::create_directory("default.sng");
  EXPECT_EQ(keepWorkingSong().outcome, KeptSong::Outcome::NothingToKeep);
  EXPECT_TRUE(std::filesystem::is_directory("default.sng"));
}

TEST(KeptSong, ASongThatCannotBeMovedIsSaidSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop root";
  const TempWorkingFolder folder;
  ASSERT_TRUE(writeBytes("default.sng", "55,8,9\r\n"));
  // Renaming an entry needs write permission on its folder. The refusal is not EEXIST, so the
  // search stops at default1.sng instead of trying further numbers.
  std::filesystem::permissions(".", std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const KeptSong kept = keepWorkingSong();
  // Restored before the checks, since removing the folder's entries needs the permission too.
  std::filesystem::permissions(".", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(kept.outcome, KeptSong::Outcome::NotMoved);
  EXPECT_EQ(readBytes("default.sng"), "55,8,9\r\n");
}

}  // namespace
}  // namespace tunedeck
