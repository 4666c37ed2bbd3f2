// The songs that ship: each title's name finds its file through the song
// lookup, and every file reads to its end in the note table's values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "base/program_paths.h"
#include "shell/testing/shell_rig.h"
#include "base/testing/file_bytes.h"
#include "menu/testing/shipped_titles.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

// The values a record's first number may take, apart from 0, which the reading test allows
// separately.
constexpr std::array<float, 12> kBaseFrequencies{32.7f,  35, 36.7f,   38.9f, 41.2f,   43.65f,
                                                 46.25f, 49, 51.925f, 55,    58.275f, 62};
constexpr std::array<float, 7> kOctaveFactors{0, 2, 4, 8, 16, 32, 64};
// The first seven halve from 36 down to 0.5625; the last three are one and a half times 18, 9 and
// 4.5.
constexpr std::array<float, 10> kDurations{36, 18, 9, 4.5f, 2.25f, 1.125f, 0.5625f, 27, 13.5f, 6.75f};

template <std::size_t N>
bool oneOf(const std::array<float, N>& values, float value) {
  // Compares without a tolerance, so a number read from a file must give exactly the float of the
  // literal in the table.
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Turns a padded title into the name a user types: " mary     " loses its first blank and then its
// padding, giving "mary". A title of blanks gives an empty name, because npos + 1 wraps to 0 and
// erases everything. An empty title makes substr throw.
std::string songName(std::string_view title) {
  std::string name(title.substr(1));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The test programs live in <build>/tests, so this is the build tree's copy.
std::filesystem::path shippedSongsFolder() { return shippedSongsDirectory(); }

TEST(SongTitles, AreABlankAndADistinctNameOfAtMostEightCharacters) {
  std::set<std::string> names;
  for (const std::string_view title : kExpectedSongTitles) {
    EXPECT_EQ(title.size(), 10u) << title;
    EXPECT_EQ(title.front(), ' ') << title;
    const std::string name = songName(title);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 8u) << title;
    EXPECT_EQ(name.find(' '), std::string::npos) << title;
    names.insert(name);
  }
  // The set drops duplicates, so equal sizes prove that the names are distinct.
  EXPECT_EQ(names.size(), kExpectedSongTitles.size());
}

class ShippedSongTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override { setShippedSongsFolder(shippedSongsFolder()); }

  // An empty working folder, so the lookup has to find the shipped file.
  testing::ShellRig rig{testing::RigFolder::Fresh};
};

TEST_P(ShippedSongTest, IsWrittenInTheSongFileForm) {
  const std::filesystem::path file = shippedSongsFolder() / (songName(GetParam()) + ".sng");
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const std::string bytes = testing::readBytes(file);
  // The match must cover the whole file, so an empty file, a sign, a blank line or a last line
  // without "\r\n" fails. It checks the form; the values are left to the reading test.
  static const std::regex kSongText("([0-9.]+,[0-9.]+,[0-9.]+\r\n)+");
  EXPECT_TRUE(std::regex_match(bytes, kSongText)) << file;
}

TEST_P(ShippedSongTest, ItsNameFindsItAndItReadsToTheEnd) {
  std::string capitals = songName(GetParam());
  // The lambda takes unsigned char because toupper is undefined for negative values other than
  // EOF.
  std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Typed in capitals, the name finds the same song.
  for (const std::string& name : {songName(GetParam()), capitals}) {
    ASSERT_EQ(openSongForReading(name + ".sng"), Outcome::Done) << name;
    int records = 0;
    NoteRecord record;
    while (!atEndOfSong()) {
      // ASSERT leaves the test on a failed read; with EXPECT the loop might never reach the end of
      // the song.
      ASSERT_EQ(readNoteRecord(record), Outcome::Done) << name << " record " << records + 1;
      ++records;
      EXPECT_TRUE(record.baseFrequency == 0 || oneOf(kBaseFrequencies, record.baseFrequency))
          << name << " record " << records << ": " << record.baseFrequency;
      EXPECT_TRUE(oneOf(kOctaveFactors, record.octaveFactor)) << name << " record " << records;
      EXPECT_TRUE(oneOf(kDurations, record.durationTicks)) << name << " record " << records;
      const int tone = noteTone(record);
      EXPECT_TRUE(tone == 0 || (tone >= 37 && tone <= 32767)) << name << " record " << records;
    }
    // Keeps an empty or badly truncated file from passing just because the loop found nothing
    // wrong.
    EXPECT_GE(records, 16) << name;
    // Closes the song before the next round opens it again under the name in capitals.
    alreadyReported(closeSong());
  }
}

INSTANTIATE_TEST_SUITE_P(Titles, ShippedSongTest, ::testing::ValuesIn(kExpectedSongTitles),
                         [](const auto& testCase) { return songName(testCase.param); });

}  // namespace
}  // namespace tunedeck
