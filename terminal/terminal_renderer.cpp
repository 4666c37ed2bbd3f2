/*
 * Builds the escape sequences that bring a terminal from its last frame to the next, and the
 * notice for a terminal that is too small. render() turns each cell into a glyph and two colours,
 * compares them with shown_ and passes the cells that differ to drawCell(). Both shown_ and pen_
 * describe the terminal after the bytes returned so far, so the caller has to send each returned
 * string whole and in order, or call invalidate().
 */
#include "terminal/terminal_renderer.h"

#include <cctype>
#include <vector>

#include "base/cp437.h"

namespace tunedeck {
namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// The layer is 38 for the foreground or 48 for the background, so pure red text gives
// "38;2;255;0;0" in true colour. The caller adds the "\x1b[" and the "m", which lets both colours
// share one sequence.
void appendColour(std::string& out, ColourMode mode, int layer, Rgb colour) {
  appendNumber(out, layer);
  if (mode == ColourMode::TrueColour) {
    out += ";2;";
    appendNumber(out, colour.red);
    out += ';';
    appendNumber(out, colour.green);
    out += ';';
    appendNumber(out, colour.blue);
  } else {
    out += ";5;";
    appendNumber(out, nearestIndexedColour(colour));
  }
}

// A parameter of 1 is the default and is left out where possible: (1,1) gives "\x1b[H", (5,1)
// gives "\x1b[5H", but (1,7) needs "\x1b[1;7H".
void appendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    appendNumber(out, row);
    if (column != 1) {
      out += ';';
      appendNumber(out, column);
    }
  }
  out += 'H';
}

}  // namespace

// Compares final colours, not attribute numbers, so two attributes that the palette maps to one
// colour cause no redraw.
bool TerminalRenderer::looksTheSame(const Shown& a, const Shown& b) {
  if (a.glyph != b.glyph || !(a.background == b.background)) return false;
  // A blank shows no foreground.
  return a.glyph == U' ' || a.foreground == b.foreground;
}

void TerminalRenderer::drawCell(std::string& bytes, int row, int column, const Shown& cell) {
  if (pen_.cursorRow != row || pen_.cursorColumn != column) {
    // A relative move needs no origin offset: from column 5 to 9 it is "\x1b[4C", and for a single
    // step the number is dropped. An unknown cursor column takes the absolute move below.
    if (pen_.cursorRow == row && pen_.cursorColumn && *pen_.cursorColumn < column) {
      bytes += "\x1b[";
      if (column - *pen_.cursorColumn > 1) appendNumber(bytes, column - *pen_.cursorColumn);
      bytes += 'C';
    } else {
      appendCursorMove(bytes, row + rowOffset_, column + columnOffset_);
    }
  }
  // An empty pen colour differs from every real one, so it gets sent. A blank leaves the
  // foreground as it is, both in the terminal and in pen_.
  const bool needForeground = cell.glyph != U' ' && pen_.foreground != cell.foreground;
  const bool needBackground = pen_.background != cell.background;
  if (needForeground || needBackground) {
    bytes += "\x1b[";
    if (needForeground) appendColour(bytes, mode_, 38, cell.foreground);
    if (needForeground && needBackground) bytes += ';';
    if (needBackground) appendColour(bytes, mode_, 48, cell.background);
    bytes += 'm';
    if (needForeground) pen_.foreground = cell.foreground;
    pen_.background = cell.background;
  }
  appendUtf8(bytes, cell.glyph);
  pen_.cursorRow = row;
  // With autowrap off the cursor sticks at the last column; not every
  // terminal agrees where, so it counts as unknown there.
  pen_.cursorColumn = column < kColumns ? std::optional<int>(column + 1) : std::nullopt;
}

void TerminalRenderer::setOrigin(int rowOffset, int columnOffset) {
  if (rowOffset == rowOffset_ && columnOffset == columnOffset_) return;
  rowOffset_ = rowOffset;
  columnOffset_ = columnOffset;
  // shown_ and pen_ count in grid cells, so after a shift they no longer describe what stands at
  // those places on the terminal.
  valid_ = false;
}

std::string TerminalRenderer::render(const Screen& screen, const Palette& palette, BlinkPhase phase) {
  const bool blinkMatters = phase != lastPhase_ && screen.hasBlinkingCells();
  if (valid_ && !blinkMatters && palette == lastPalette_ && screen == lastScreen_) return {};
  lastScreen_ = screen;
  lastPalette_ = palette;
  lastPhase_ = phase;

  std::array<Rgb, 16> colours{};
  for (std::size_t attribute = 0; attribute < colours.size(); ++attribute) {
    colours[attribute] = egaColour(palette[attribute]);
    // The terminal shows the cube entry, so that is what counts as shown.
    if (mode_ == ColourMode::Indexed256) colours[attribute] = indexedColour(nearestIndexedColour(colours[attribute]));
  }

  std::string bytes;
  const bool repaintAll = !valid_;
  if (repaintAll) {
    bytes += "\x1b[0m\x1b[2J";
    // Clearing leaves the cursor's place unknown here and the colours reset, so the first cell
    // must send its position and its colours in full.
    pen_ = Pen{};
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      Shown wanted;
      wanted.glyph = cell.blink && phase == BlinkPhase::Hidden ? U' ' : cp437Glyph(cell.code);
      // The masks keep the index inside the table: 16 foregrounds, but only the first 8 colours as
      // background.
      wanted.foreground = colours[cell.foreground & 15];
      wanted.background = colours[cell.background & 7];
      Shown& shown = shown_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
      if (!repaintAll && looksTheSame(shown, wanted)) continue;
      drawCell(bytes, row, column, wanted);
      shown = wanted;
    }
  }
  valid_ = true;
  // The markers are not counted: a frame of 64 bytes goes out bare, one of 65 grows by 16 to 81.
  if (bytes.size() <= kSynchronizedFrameAbove) return bytes;
  std::string wrapped;
  wrapped.reserve(bytes.size() + kBeginSynchronized.size() + kEndSynchronized.size());
  wrapped += kBeginSynchronized;
  wrapped += bytes;
  wrapped += kEndSynchronized;
  return wrapped;
}

namespace {

// Columns a UTF-8 text takes: "×" is two bytes but one column.
std::size_t textWidth(std::string_view text) {
  std::size_t width = 0;
  // UTF-8 continuation bytes look like 10xxxxxx, so only the first byte of each character is
  // counted.
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return width;
}

// Word-wraps the sentences; a sentence that does not fit whole after the one
// before starts a new line, so that none is cut off at its last words.
std::vector<std::string> wrapSentences(const std::vector<std::string>& sentences, std::size_t width) {
  std::vector<std::string> lines{""};
  std::size_t lineWidth = 0;
  const auto add = [&](std::string_view word) {
    const std::size_t wordWidth = textWidth(word);
    // The 1 is the joining space. A word wider than the whole line is not split; it gets a line of
    // its own and overruns it.
    if (lineWidth > 0 && lineWidth + 1 + wordWidth > width) {
      lines.emplace_back();
      lineWidth = 0;
    }
    if (lineWidth > 0) {
      lines.back() += ' ';
      ++lineWidth;
    }
    lines.back() += word;
    lineWidth += wordWidth;
  };
  for (const std::string& sentence : sentences) {
    // At 80 columns the 63-column first sentence and the 18 of "Please enlarge it." would need 63
    // + 1 + 18 = 82, so the second starts a new line.
    if (lineWidth > 0 && lineWidth + 1 + textWidth(sentence) > width) {
      lines.emplace_back();
      lineWidth = 0;
    }
    std::size_t start = 0;
    while (start < sentence.size()) {
      std::size_t end = sentence.find(' ', start);
      if (end == std::string::npos) end = sentence.size();
      add(std::string_view(sentence).substr(start, end - start));
      start = end + 1;
    }
  }
  return lines;
}

}  // namespace

std::string smallTerminalNotice(std::string_view programName, int rows, int columns) {
  std::string name;
  for (const char c : programName) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  const std::vector<std::string> sentences{name + " needs a terminal of at least 80×25; this one is " +
                                               std::to_string(columns) + "×" + std::to_string(rows) + ".",
                                           "Please enlarge it."};
  // Wrapped by hand: autowrap is off while the program owns the terminal.
  const std::vector<std::string> lines =
      wrapSentences(sentences, static_cast<std::size_t>(columns > 0 ? columns : kColumns));

  std::string out = "\x1b[0m\x1b[2J";
  // Lines below the terminal's last row are dropped, but with a row count of zero or less the
  // first line is still written.
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < (rows > 0 ? rows : 1); ++i) {
    appendCursorMove(out, static_cast<int>(i) + 1, 1);
    out += lines[i];
  }
  return out;
}

}  // namespace tunedeck
