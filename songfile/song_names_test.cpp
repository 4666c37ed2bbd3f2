// Songs by name: case, code page 437 on disk, names that would leave the
// folder, the songs that ship, renaming and deleting.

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
using testing::kA;
using testing::kRest;
using testing::readBytes;
using testing::SongFolder;
using testing::textOf;

using testing::writeBytes;

TEST_F(SongFolder, NamesMatchWithoutRegardToCase) {
  writeBytes("mysong.sng", "55,8,9\r\n");
  // No entry has exactly this spelling, so the name is found by the scan that ignores case.
  EXPECT_EQ(loadSong("MYSONG.SNG"), std::vector<NoteRecord>{kA});
  EXPECT_TRUE(songFileExists("MySong.Sng"));
  EXPECT_FALSE(songFileExists("mysong2.sng"));

  saveSong("DEFAULT.sng", {NoteRecord{}});
  saveSong("default.sng", {kRest});
  // The second save resolves to the entry of the first: one file remains, with the old spelling
  // and the new content.
  EXPECT_EQ(entries(), (std::vector<std::string>{"DEFAULT.sng", "mysong.sng"}));
  EXPECT_EQ(readBytes("DEFAULT.sng"), "0,8,9\r\n");
}

TEST_F(SongFolder, ExactNameWinsOverACaseVariant) {
  writeBytes("Tune.sng", "1,1,1\r\n");
  writeBytes("tune.sng", "2,2,2\r\n");
  EXPECT_EQ(loadSong("tune.sng"), (std::vector<NoteRecord>{NoteRecord{2, 2, 2}}));
  EXPECT_EQ(loadSong("Tune.sng"), (std::vector<NoteRecord>{NoteRecord{1, 1, 1}}));
  // Neither is exact: the first in byte order.
  EXPECT_EQ(loadSong("TUNE.sng"), (std::vector<NoteRecord>{NoteRecord{1, 1, 1}}));
  // Writing and deleting go by the same rule: the file named exactly.
  saveSong("tune.sng", {kRest});
  EXPECT_EQ(readBytes("tune.sng"), "0,8,9\r\n");
  EXPECT_EQ(readBytes("Tune.sng"), "1,1,1\r\n");
  EXPECT_EQ(deleteSongFile("tune.sng"), Outcome::Done);
  EXPECT_EQ(entries(), std::vector<std::string>{"Tune.sng"});
}

TEST_F(SongFolder, CodePage437NamesAreUtf8OnDisk) {
  // The hex escape ends at the dot, which is no hex digit, so the name holds the single byte 0x82.
  saveSong("caf\x82.sng", {kA});  // 0x82 is é
  EXPECT_EQ(entries(), std::vector<std::string>{"caf\xc3\xa9.sng"});
  // The letters A-Z change case here, while 0x82 stays the same code in both spellings.
  EXPECT_EQ(loadSong("CAF\x82.SNG"), std::vector<NoteRecord>{kA});
}

// A name read back from the folder is the name typed, for every code a name
// can hold; text that is no code page 437 glyph has no typed name.
TEST(SongNames, DiskNamesGiveBackTheTypedNames) {
  // Names of 32 codes each, so that every one fits in a folder entry.
  for (int first = 1; first < 256; first += 32) {
    std::string typed;
    // The last group starts at 225 and is cut off at 256, so it holds 31 codes instead of 32.
    for (int code = first; code < std::min(first + 32, 256); ++code) {
      // diskNameOf refuses a name with a slash, which would fail the whole group.
      if (code != '/') typed += static_cast<char>(code);
    }
    const std::optional<std::string> diskName = diskNameOf(typed);
    // Stops the test here, as the next line dereferences the result. A glyph takes at most three
    // UTF-8 bytes, so 32 codes need no more than 96, well under NAME_MAX.
    ASSERT_TRUE(diskName) << first;
    EXPECT_EQ(typedNameOf(*diskName), typed) << first;
  }
  // A valid character outside the code page, a bad byte after a good letter, and a lead byte
  // without its continuation. The second shows that a partly converted name is dropped, not
  // returned.
  for (const char* untypable : {"\xE2\x82\xAC", "a\xFF", "\xC3"})
    EXPECT_EQ(typedNameOf(untypable), std::nullopt) << untypable;
}

TEST_F(SongFolder, NamesThatWouldLeaveTheFolderAreBadFileNames) {
  fs::create_directory("sub");
  // This file really exists, so "sub/x.sng" is refused for its form and not because nothing is
  // there.
  writeBytes("sub/x.sng", "55,8,9\r\n");
  // The length 7 is given because a plain C string would end at the NUL and leave the valid name
  // "a".
  const std::vector<std::string> names = {
      "", ".", "..", "sub/x.sng", "../x.sng", "/tmp/x.sng", std::string("a\0b.sng", 7)};
  for (const std::string& name : names) {
    // Emptied for each name, so that the five calls below account for exactly five errors.
    errors_.clear();
    EXPECT_EQ(openSongForReading(name), Outcome::Skipped) << name;
    EXPECT_EQ(openSongForWriting(name), Outcome::Skipped) << name;
    EXPECT_EQ(renameSongFile(name, "y.sng"), Outcome::Skipped) << name;
    // The source "sub" exists, which leaves the new name as the reason for the refusal.
    EXPECT_EQ(renameSongFile("sub", name), Outcome::Skipped) << name;
    EXPECT_EQ(deleteSongFile(name), Outcome::Skipped) << name;
    EXPECT_EQ(errors_, std::vector<ErrorKind>(5, ErrorKind::BadFileName)) << name;
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
  EXPECT_EQ(readBytes("sub/x.sng"), "55,8,9\r\n");
}

TEST_F(SongFolder, ExtensionAloneIsAMissingFile) {
  // ".sng" is a valid entry name, so the error is a missing file and not a bad file name.
  EXPECT_EQ(openSongForReading(".sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
}

TEST_F(SongFolder, FolderOfTheNameIsAnAccessError) {
  fs::create_directory("dir.sng");
  EXPECT_EQ(openSongForReading("dir.sng"), Outcome::Skipped);
  // The lookup does not ask for the entry's type: "DIR.SNG" means the folder "dir.sng", so no new
  // file is created beside it.
  EXPECT_EQ(openSongForWriting("DIR.SNG"), Outcome::Skipped);
  EXPECT_EQ(openSongForWriting("dir.sng", WriteMode::Streaming), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>(3, ErrorKind::PathFileAccessError));
}

TEST_F(SongFolder, ShippedSongsAreReadWhenTheWorkingFolderHasNone) {
  fs::create_directory("shipped");
  writeBytes("shipped/Intro.sng", "55,8,9\r\n");
  setShippedSongsFolder(folder_.path() / "shipped");
  EXPECT_EQ(loadSong("INTRO.SNG"), std::vector<NoteRecord>{kA});
  // Reading falls back to the shipped songs, but the existence check, rename and delete look at
  // the working folder alone.
  EXPECT_FALSE(songFileExists("intro.sng"));
  EXPECT_EQ(renameSongFile("intro.sng", "other.sng"), Outcome::Skipped);
  EXPECT_EQ(deleteSongFile("intro.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>(2, ErrorKind::FileNotFound));

  // Writing goes to the working folder, whose file then wins.
  saveSong("intro.sng", {kRest});
  EXPECT_EQ(loadSong("INTRO.sng"), std::vector<NoteRecord>{kRest});
  EXPECT_EQ(readBytes("shipped/Intro.sng"), "55,8,9\r\n");
}

// A song named on a command line: as given, upper-cased, in any case; then
// with ".sng" added; then among the shipped songs. Each file's one record
// tells which file was read.
TEST_F(SongFolder, CommandLineNamesFindTheSongInTurn) {
  const std::vector<std::pair<std::string, float>> files{
      {"song.sng", 1}, {"SONG.SNG", 2},      {"Mixed.sng", 3},         {"odd", 4},
      {"odd.sng", 5},  {"tune.sng", 6},      {"shipped/intro.sng", 7}, {"shipped/song.sng", 8},
      {"box.sng", 9},  {"Sub/Deep.sng", 10}, {"shipped/box.sng", 11},
  };
  for (const char* folder : {"shipped", "Sub", "box", "hollow", "intro"}) fs::create_directory(folder);
  for (const auto& [name, tone] : files) writeBytes(name, textOf({NoteRecord{tone, 1, 1}}));
  setShippedSongsFolder(folder_.path() / "shipped");
  struct Case {
    const char* given;
    std::optional<float> tone;  // the file read, else the error
    ErrorKind error = ErrorKind::FileNotFound;
  };
  const Case cases[] = {
      {"song.sng", 1},                                           // exact, over its upper-cased variant
      {"SONG.SNG", 2},                                           // exact
      {"Song.sng", 2},                                           // its upper-cased form is exact
      {"MIXED.SNG", 3},                                          // only a case variant
      {"odd", 4},                                                // as given, before .sng is added
      {"tune", 6},                                               // .sng added
      {"TUNE", 6},                                               // .sng added, in any case
      {"song", 1},                                               // the working folder's before the shipped song
      {"intro", 7},                                              // shipped; the folder "intro" is passed over
      {"INTRO.SNG", 7},                                          // shipped, in any case
      {"box", 9},                                                // the folder "box" is passed over for box.sng
      {"sub/deep", 10},                                          // every entry of a path in any case, .sng added
      {"Sub/Deep.sng", 10},                                      // a path exactly
      {"hollow", std::nullopt, ErrorKind::PathFileAccessError},  // only a folder
      {"nosuch", std::nullopt},
      {"sub/intro", std::nullopt},  // a path is never looked for among the shipped songs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    errors_.clear();
    const Outcome opened = openSongPathForReading(c.given);
    if (!c.tone) {
      EXPECT_EQ(opened, Outcome::Skipped);
      EXPECT_EQ(errors_, std::vector<ErrorKind>{c.error});
      continue;
    }
    ASSERT_EQ(opened, Outcome::Done) << (errors_.empty() ? 0 : static_cast<int>(errors_[0]));
    NoteRecord record;
    EXPECT_EQ(readNoteRecord(record), Outcome::Done);
    EXPECT_EQ(record.baseFrequency, *c.tone);
    EXPECT_EQ(closeSong(), Outcome::Done);
  }
}

TEST_F(SongFolder, RenameRefusesANameThatExistsInAnyCase) {
  writeBytes("default.sng", "0,8,9\r\n");
  writeBytes("Tune.sng", "55,8,9\r\n");
  // Linux would allow "TUNE.SNG" beside "Tune.sng", so the refusal must come from the lookup that
  // ignores case.
  EXPECT_EQ(renameSongFile("default.sng", "TUNE.SNG"), Outcome::Skipped);
  EXPECT_EQ(renameSongFile("missing.sng", "new.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, (std::vector<ErrorKind>{ErrorKind::FileAlreadyExists, ErrorKind::FileNotFound}));
  EXPECT_EQ(readBytes("Tune.sng"), "55,8,9\r\n");
  EXPECT_EQ(readBytes("default.sng"), "0,8,9\r\n");

  // The source is found in any case, while the new entry takes the spelling given.
  EXPECT_EQ(renameSongFile("DEFAULT.SNG", "song.sng"), Outcome::Done);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Tune.sng", "song.sng"}));
}

TEST_F(SongFolder, DeleteRemovesOnlyTheOneFileNamedLiterally) {
  for (const char* name : {"a*.sng", "ab.sng", "a?.sng", "abc.sng"}) writeBytes(name, "0,0,0\r\n");
  // Taken as a pattern, "A*.SNG" would match all four files; the two that remain show that it was
  // not.
  EXPECT_EQ(deleteSongFile("A*.SNG"), Outcome::Done);
  EXPECT_EQ(deleteSongFile("a?.sng"), Outcome::Done);
  EXPECT_EQ(entries(), (std::vector<std::string>{"ab.sng", "abc.sng"}));
  // "ab.sng" and "abc.sng" would still fit the pattern, yet the name itself has no entry any more.
  EXPECT_EQ(deleteSongFile("a*.sng"), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
}

}  // namespace
}  // namespace tunedeck
