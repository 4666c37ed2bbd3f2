/*
 * Paints the song-title panel on the text screen and scrolls the six titles shown on it.
 * drawTitlePanel lays down the fixed parts in order: the blocks, the scroll bar over them, then
 * the shadow. TitleList prints only titles, the marker and single track cells, so the rest of the
 * bar has to come from drawTitlePanel. The list's position is top_, which draw sets back to 1 and
 * arrow moves by at most one.
 */
#include "playback/title_panel.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/drawing.h"

namespace tunedeck {
namespace {

// The panel: a dark yellow block with a scroll bar and a shaded shadow.
constexpr int kPanelTop = 8;
constexpr int kPanelBottom = 15;
constexpr int kPanelLeft = 31;
constexpr int kPanelWidth = 16;
constexpr int kPanelColour = 6;
constexpr int kShadowForeground = 0;
constexpr int kShadowBackground = 1;
constexpr int kBottomShadowRow = 16;
constexpr int kBottomShadowLeft = 33;
constexpr int kRightShadowLeft = 47;
constexpr std::string_view kFullBlock = "\xDB";
constexpr std::string_view kBottomShadow = "\xB0\xB1\xB2\xDB\xB2\xB1\xB0 \xB0\xB1\xB2\xDB\xB2\xB1\xB0 ";
constexpr std::string_view kRightShadow = "\xB0 ";
static_assert(kBottomShadow.size() == 16);

// The scroll bar: arrows at its ends, a track between them on which the marker moves.
constexpr int kScrollColumn = 44;
constexpr int kScrollUpRow = 9;
constexpr int kScrollDownRow = 14;
constexpr int kArrowColour = 1;
constexpr int kTrackColour = 4;
constexpr std::string_view kUpArrow = "\x18";
constexpr std::string_view kDownArrow = "\x19";
constexpr std::string_view kMarker = "\xFE";  // ■
constexpr int kMarkerForeground = 6;
constexpr int kMarkerBackground = 0;
constexpr int kMarkerFirstRow = kScrollUpRow + 1;

// The list: six of the titles, scrollable.
constexpr int kTitlesShown = 6;
// The last top that still fills all six rows: with 11 titles it is 11 - 6 + 1 = 6, showing titles
// 6 to 11. A greater top would make drawTitles read past the array.
constexpr int kLastTop = kSongTitleCount - kTitlesShown + 1;
constexpr int kTitleRow = 9;
constexpr int kTitleColumn = 33;
constexpr int kTitleForeground = 11;
constexpr int kTitleBackground = 4;

void drawScrollBar(Console& console) {
  // An arrow does not fill its cell, so the panel colour has to be set behind it.
  console.setColor(kArrowColour, kPanelColour);
  console.locate(kScrollUpRow, kScrollColumn);
  console.print(kUpArrow);
  console.locate(kScrollDownRow, kScrollColumn);
  console.print(kDownArrow);
  console.setColor(kTrackColour, std::nullopt);
  for (int row = kScrollUpRow + 1; row < kScrollDownRow; ++row) {
    console.locate(row, kScrollColumn);
    console.print(kFullBlock);
  }
}

// The shadow lies one row below and two columns right of the block: columns 33-48 on row 16 and
// columns 47-48 beside rows 9-15. Row 8 therefore has none.
void drawPanelShadow(Console& console) {
  console.setColor(kShadowForeground, kShadowBackground);
  console.locate(kBottomShadowRow, kBottomShadowLeft);
  console.print(kBottomShadow);
  for (int row = kPanelTop + 1; row <= kPanelBottom; ++row) {
    console.locate(row, kRightShadowLeft);
    console.print(kRightShadow);
  }
}

// The marker's place for a top: 1.2 is the greatest top (6) divided by 5, so
// the six tops share four places (1, 2, 3, 3, 4, 4).
int markerStep(int top) {
  const float share = static_cast<float>(top) / 1.2f;
  if (share <= 1.2f) return 1;
  if (share <= 2.4f) return 2;
  if (share <= 3.6f) return 3;
  return 4;
}

}  // namespace

void drawTitlePanel(Console& console) {
  // Only the foreground is set: the blocks cover their cells whatever the background.
  console.setColor(kPanelColour, std::nullopt);
  const std::string row(kPanelWidth, kFullBlock[0]);
  for (int r = kPanelTop; r <= kPanelBottom; ++r) {
    console.locate(r, kPanelLeft);
    console.print(row);
  }
  drawScrollBar(console);
  drawPanelShadow(console);
}

void TitleList::drawTitles() {
  console_.setColor(kTitleForeground, kTitleBackground);
  for (int i = 0; i < kTitlesShown; ++i) {
    // top_ counts from 1, the array from 0: top_ 6 with i 5 reads index 10.
    printAt(console_, kTitleRow + i, kTitleColumn, titles_[static_cast<std::size_t>(top_ - 1 + i)]);
  }
}

void TitleList::draw() {
  top_ = 1;
  drawTitles();
  console_.setColor(kMarkerForeground, kMarkerBackground);
  printAt(console_, kMarkerFirstRow, kScrollColumn, kMarker);
}

void TitleList::arrow(Arrow direction) {
  const bool up = direction == Arrow::Up;
  // Taken before top_ changes. Down from top 2 shows titles 3 to 8, but step is 2, so the marker
  // goes to row 11 and row 10 becomes track again.
  const int step = markerStep(top_);
  if (up && top_ > 1) --top_;
  if (!up && top_ < kLastTop) ++top_;
  drawTitles();
  console_.setColor(kTrackColour, std::nullopt);
  // Going up, the cell below the marker becomes track. At step 4 that cell would be row 14, the
  // down arrow, so it is left alone; the next line spares the up arrow on row 9 likewise at step
  // 1.
  if (up && step < 4) printAt(console_, kMarkerFirstRow + step, kScrollColumn, kFullBlock);
  if (!up && step > 1) printAt(console_, kMarkerFirstRow - 2 + step, kScrollColumn, kFullBlock);
  console_.setColor(kMarkerForeground, kMarkerBackground);
  printAt(console_, kMarkerFirstRow - 1 + step, kScrollColumn, kMarker);
}

}  // namespace tunedeck
