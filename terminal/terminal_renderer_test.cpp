/*
 * Feeds the renderer's output to a terminal emulator and compares the emulator's cells with the
 * screen model; the round-trip tests do so once in each colour mode. A new TerminalRenderer paints
 * everything on its first render() and sends only differences afterwards, so a renderer and its
 * emulator stay paired and get each frame in order. Other tests look at the bytes themselves:
 * their number, and whether the synchronized-output markers are there. The last ones cover the
 * notice for small terminals and a grid drawn away from the corner.
 */
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/cp437.h"
#include "console/testing/emulator_screen.h"
#include "console/testing/sample_screen.h"

namespace tunedeck {
namespace {

using Emulator = EmulatorScreen;

// The emulator's colour holds either an index or an RGB value, so the expected one must have the
// form the mode sends; the right shade sent in the wrong form fails.
Emulator::Colour expectedColour(ColourMode mode, int ega) {
  const Rgb rgb = egaColour(ega);
  if (mode == ColourMode::TrueColour) return {std::nullopt, rgb};
  return {nearestIndexedColour(rgb), {}};
}

// Every cell of the emulator equals the model: glyph, and colours where they show.
void expectEmulatorShows(const Emulator& emulator, const Screen& screen, const Palette& palette, ColourMode mode,
                         BlinkPhase phase, const std::string& context) {
  int mismatches = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      const Emulator::Shown shown = emulator.at(row, column);
      const bool hidden = cell.blink && phase == BlinkPhase::Hidden;
      const char32_t glyph = hidden ? U' ' : cp437Glyph(cell.code);
      // The palette is indexed without the renderer's masks, so screens checked here must keep
      // foregrounds below 16 and backgrounds below 8.
      bool same = shown.glyph == glyph && shown.background == expectedColour(mode, palette[cell.background]);
      if (glyph != U' ') same = same && shown.foreground == expectedColour(mode, palette[cell.foreground]);
      // Every mismatch is counted, but only the first five are described, so a wholly wrong frame
      // does not flood the log with up to 2000 cells.
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << context << ": cell " << row << "," << column << " code " << int{cell.code} << " shows U+"
                      << std::hex << static_cast<unsigned>(shown.glyph) << std::dec;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << context;
}

// Sixteen different colour numbers, so that no two attributes share a palette entry and a mix-up
// cannot hide behind equal values.
constexpr Palette kScrambledPalette{63, 0, 7, 56, 36, 18, 9, 45, 1, 2, 4, 8, 16, 32, 62, 21};

class RendererRoundTrip : public ::testing::TestWithParam<ColourMode> {};

TEST_P(RendererRoundTrip, EveryGlyphArrives) {
  Screen screen;
  for (int code = 0; code < 256; ++code) {
    // Puts 64 codes on every other row: code 200 goes to row 200 / 64 * 2 + 1 = 7, column 200 % 64
    // + 1 = 9.
    Cell& cell = screen.at(code / 64 * 2 + 1, code % 64 + 1);
    cell.code = static_cast<std::uint8_t>(code);
    cell.foreground = 15;
  }
  TerminalRenderer renderer(GetParam());
  Emulator emulator;
  emulator.feed(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  expectEmulatorShows(emulator, screen, kDefaultPalette, GetParam(), BlinkPhase::Shown, "all codes");
}

TEST_P(RendererRoundTrip, EveryColourPairArrivesInThePalettesColours) {
  for (const Palette& palette : {kDefaultPalette, kScrambledPalette}) {
    Screen screen;
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        // Foreground 15 on background 7 lands at row 16, column 22. Two untouched cells stand
        // between neighbouring pairs, so the pairs are not one continuous run.
        Cell& cell = screen.at(foreground + 1, background * 3 + 1);
        cell = Cell{static_cast<std::uint8_t>('a' + background), static_cast<std::uint8_t>(foreground),
                    static_cast<std::uint8_t>(background), false};
      }
    }
    TerminalRenderer renderer(GetParam());
    Emulator emulator;
    emulator.feed(renderer.render(screen, palette, BlinkPhase::Shown));
    expectEmulatorShows(emulator, screen, palette, GetParam(), BlinkPhase::Shown, "colour pairs");
  }
}

// One step of a running series: apply edits the screen and palette as the earlier steps left them,
// and phase is the blink phase in which the result is drawn.
struct Change {
  const char* name;
  std::function<void(Screen&, Palette&)> apply;
  BlinkPhase phase = BlinkPhase::Shown;
};

TEST_P(RendererRoundTrip, DiffsKeepTheEmulatorEqualToTheModel) {
  const std::vector<Change> changes{
      {"one glyph", [](Screen& s, Palette&) { s.at(5, 7).code = 0x0E; }},
      {"one colour", [](Screen& s, Palette&) { s.at(5, 8).foreground = 4; }},
      {"last cell",
       [](Screen& s, Palette&) {
         // After drawing in column 80 the renderer treats the cursor's column as unknown, so the
         // next frame cannot build on it.
         s.at(25, 80) = Cell{0xDB, 12, 3, false};
       }},
      {"a run in a row",
       [](Screen& s, Palette&) {
         // Twenty neighbouring cells in the same colours, codes 160 to 179: after the first one
         // neither a cursor move nor a colour change is needed.
         for (int c = 10; c < 30; ++c) s.at(12, c) = Cell{static_cast<std::uint8_t>(c + 150), 2, 6, false};
       }},
      {"scattered cells",
       [](Screen& s, Palette&) {
         // Six cells, from row 2, column 6 to row 22, column 66, each on a row of its own, so each
         // needs an absolute cursor move.
         for (int r = 2; r < 25; r += 4) s.at(r, r * 3) = Cell{'*', 15, 4, false};
       }},
      {"palette change recolours", [](Screen&, Palette& p) { p[1] = 8; }},
      {"blinking cells appear",
       [](Screen& s, Palette&) {
         // The two steps after this one change nothing but the phase, so they reach the terminal
         // only because render() looks for blinking cells when the phase differs.
         s.at(3, 3) = Cell{'B', 4, 0, true};
       }},
      {"blink hides them", [](Screen&, Palette&) {}, BlinkPhase::Hidden},
      {"blink shows them", [](Screen&, Palette&) {}, BlinkPhase::Shown},
      {"cleared to blanks", [](Screen& s, Palette&) { s = Screen{}; }},
  };
  Screen screen = sampleProgramScreen();
  Palette palette = kDefaultPalette;
  TerminalRenderer renderer(GetParam());
  Emulator emulator;
  emulator.feed(renderer.render(screen, palette, BlinkPhase::Shown));
  expectEmulatorShows(emulator, screen, palette, GetParam(), BlinkPhase::Shown, "first frame");
  // The whole grid is compared after each step, so a cell changed by mistake is noticed as well as
  // one that was missed.
  for (const Change& change : changes) {
    change.apply(screen, palette);
    emulator.feed(renderer.render(screen, palette, change.phase));
    expectEmulatorShows(emulator, screen, palette, GetParam(), change.phase, change.name);
  }
}

TEST_P(RendererRoundTrip, InvalidateRepaintsATerminalThatLostItsContent) {
  const Screen screen = sampleProgramScreen();
  TerminalRenderer renderer(GetParam());
  Emulator emulator;
  emulator.feed(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  // Spoils the emulator without the renderer knowing. Without invalidate() the same screen would
  // render as "" and the garbage would stay.
  emulator.feed("\x1b[2J\x1b[Hgarbage");
  renderer.invalidate();
  emulator.feed(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  expectEmulatorShows(emulator, screen, kDefaultPalette, GetParam(), BlinkPhase::Shown, "after invalidate");
}

INSTANTIATE_TEST_SUITE_P(ColourModes, RendererRoundTrip,
                         ::testing::Values(ColourMode::TrueColour, ColourMode::Indexed256));

TEST(RendererBytes, OnlyWhatChangedIsWritten) {
  TerminalRenderer renderer(ColourMode::TrueColour);
  Screen screen = sampleProgramScreen();
  const std::string full = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  // About 6 bytes for each of the 2000 cells, which is reachable only if colours and cursor moves
  // are left out wherever they already fit.
  EXPECT_LE(full.size(), 12u * 1024u);
  EXPECT_EQ(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown), "") << "unchanged frame";

  screen.at(10, 40).code = 'Q';
  const std::string glyphOnly = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  // The move "\x1b[10;40H" takes 8 bytes and the Q one. A true-colour change needs at least 13
  // more, so the pen must already have this cell's colours when the full frame ends.
  EXPECT_LE(glyphOnly.size(), 16u) << "one glyph in the colours around it";

  screen.at(20, 41) = Cell{0x0E, 13, 5, false};
  const std::string recoloured = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  // At worst 8 bytes for the move, 36 for both colours with three-digit values and 3 for the
  // glyph, 47 in all.
  EXPECT_LE(recoloured.size(), 48u) << "one glyph in new colours";

  EXPECT_EQ(renderer.render(screen, kDefaultPalette, BlinkPhase::Hidden), "") << "no blinking cells, no change";
}

TEST(RendererBytes, LargeFramesAreSynchronizedSmallOnesAreNot) {
  TerminalRenderer renderer(ColourMode::TrueColour);
  Screen screen = sampleProgramScreen();
  const std::string full = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  EXPECT_EQ(full.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(full.substr(full.size() - 8), "\x1b[?2026l");
  screen.at(2, 2).code = 'x';
  const std::string small = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  // The search text stops before the final h or l, so it finds either marker.
  EXPECT_EQ(small.find("\x1b[?2026"), std::string::npos);
}

TEST(SmallTerminalNotice, SaysWhatIsNeededWrappedToTheWidth) {
  struct NoticeCase {
    int rows;
    int columns;
    std::vector<std::string> lines;
  };
  const std::vector<NoticeCase> cases{
      {24, 80, {"TUNEDECK needs a terminal of at least 80×25; this one is 80×24.", "Please enlarge it."}},
      {10, 30, {"TUNEDECK needs a terminal of", "at least 80×25; this one is", "30×10. Please enlarge it."}},
      {20,
       12,
       {"TUNEDECK", "needs a", "terminal of", "at least", "80×25; this", "one is", "12×20.", "Please", "enlarge it."}},
  };
  for (const NoticeCase& c : cases) {
    Emulator emulator(c.rows, c.columns);
    // Takes the cursor away from the corner, so the notice has to set its own starting position.
    emulator.feed("old text");
    emulator.feed(smallTerminalNotice("tunedeck", c.rows, c.columns));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(emulator.rowText(static_cast<int>(i) + 1), c.lines[i]) << c.columns << " columns, line " << i;
    }
  }
}

TEST(TerminalRenderer, OnALargerTerminalTheGridIsDrawnAtItsOrigin) {
  // 30×100: two rows and ten columns in, as centred.
  Emulator emulator(30, 100);
  TerminalRenderer renderer(ColourMode::TrueColour);
  Screen screen = sampleProgramScreen();
  // The spare space is halved and rounded down: (30 - 25) / 2 = 2 rows and (100 - 80) / 2 = 10
  // columns.
  renderer.setOrigin(2, 10);
  emulator.feed(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  // This frame is a difference, not a repaint, so it shows that the offset applies there too:
  // these cells belong at (27,90) and (3,12) of the terminal.
  screen.at(25, 80).code = 'z';
  screen.at(1, 2).code = 'y';
  emulator.feed(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  int mismatches = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (emulator.at(row + 2, column + 10).glyph != cp437Glyph(screen.at(row, column).code) && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << column;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The grid covers terminal rows 3 to 27, so the rows around it must stay empty.
  for (const int row : {1, 2, 28, 29, 30}) EXPECT_EQ(emulator.rowText(row), "") << row;
  // The grid's first column is terminal column 11, which makes column 10 the nearest one outside
  // it.
  EXPECT_EQ(emulator.at(3, 10).glyph, U' ') << "nothing left of the grid";
}

}  // namespace
}  // namespace tunedeck
