/*
 * Checks the pager's key rules as pure functions, with no terminal needed, and then the handbook's
 * texts against the screen they are drawn on. The key tests run tables of input and expected
 * result. The page tests walk the array itself, so a new page is covered without a change here.
 */
#include "apps/commands/helper_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "apps/commands/handbook_pages.h"

namespace tunedeck::helpers {
namespace {

struct KeyCase {
  std::string bytes;
  PagerKey key;
};

TEST(PagerKeys, MapTheTerminalsBytesToPagerActions) {
  // Esc alone quits, but Esc followed by q in one key is Other: the whole sequence decides, not
  // its first or last byte.
  const KeyCase cases[] = {
      {" ", PagerKey::Next},      {"\r", PagerKey::Next},   {"\n", PagerKey::Next},       {"\x1B[6~", PagerKey::Next},
      {"b", PagerKey::Back},      {"B", PagerKey::Back},    {"\x1B[5~", PagerKey::Back},  {"q", PagerKey::Quit},
      {"Q", PagerKey::Quit},      {"\x1B", PagerKey::Quit}, {"\x1B[2~", PagerKey::Other}, {"x", PagerKey::Other},
      {"\x1Bq", PagerKey::Other},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(pagerKeyOf(c.bytes), c.key) << c.bytes;
}

TEST(PagerKeys, PageOnBackAndEndAtTheEdges) {
  struct Case {
    int page;
    PagerKey key;
    int after;
  };
  // The loop passes a count of 4, so page 3 is the last one and Next there gives -1.
  const Case cases[] = {
      {0, PagerKey::Next, 1}, {3, PagerKey::Next, -1}, {0, PagerKey::Back, 0},
      {2, PagerKey::Back, 1}, {2, PagerKey::Quit, -1}, {2, PagerKey::Other, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(pageAfter(c.page, 4, c.key), c.after) << c.page;
}

TEST(PagerKeys, KnowWhenAnEscapeSequenceIsComplete) {
  EXPECT_FALSE(escapeSequenceComplete("\x1B"));
  EXPECT_FALSE(escapeSequenceComplete("\x1B["));
  EXPECT_FALSE(escapeSequenceComplete("\x1B[6"));
  // The digit 6 leaves the sequence open and the tilde closes it; reading stops there without
  // waiting for more bytes.
  EXPECT_TRUE(escapeSequenceComplete("\x1B[6~"));
  EXPECT_TRUE(escapeSequenceComplete("\x1B[A"));
  EXPECT_FALSE(escapeSequenceComplete("\x1BO"));
  EXPECT_TRUE(escapeSequenceComplete("\x1BOP"));
  EXPECT_TRUE(escapeSequenceComplete("q"));
}

// Each page must fit between the title row and the key row of an 80x25 terminal.
TEST(HandbookPages, FitTheTerminal) {
  for (const HandbookPage& page : kHandbookPages) {
    int lines = 0;
    std::string_view rest = page.text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      // On the last line find gives npos, and substr then takes all that remains.
      const std::string_view line = rest.substr(0, end);
      EXPECT_LE(line.size(), static_cast<std::size_t>(kPageWidth)) << page.title << ": " << line;
      for (const char c : line) EXPECT_TRUE(c >= 32 && c < 127) << page.title << ": " << line;
      ++lines;
      // Without the npos case, end + 1 would wrap round to 0 and the loop would read the last line
      // for ever.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    EXPECT_LE(lines, kPageLines) << page.title;
    EXPECT_GT(lines, 0) << page.title;
  }
}

// Keys that no screen of the program names are told in the handbook.
TEST(HandbookPages, NameEveryKeyOfTheProgram) {
  // The spaces around U and "W, M" make the search find the key's own column, not a letter inside
  // a word.
  constexpr std::array<std::string_view, 6> kKeys{"  U  ", "Ctrl-R", "Tab", "F11", "Alt+Enter", "  W, M  "};
  std::string handbook;
  for (const HandbookPage& page : kHandbookPages) handbook += std::string(page.text) + "\n";
  for (const std::string_view key : kKeys) EXPECT_NE(handbook.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace tunedeck::helpers
