#pragma once
// Turns the screen model into the bytes that bring a terminal from what it
// shows to the new frame. Pure: it remembers what it sent, it writes nothing.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/colour_mode.h"
#include "console/console_backend.h"
#include "console/screen.h"

namespace tunedeck {

// Frames longer than this are wrapped in synchronized output so the terminal
// shows them whole; a shorter one is a few cells and cannot tear visibly.
inline constexpr std::size_t kSynchronizedFrameAbove = 64;

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode) : mode_(mode) {}

  // The bytes for this frame: "" when the terminal shows it already. The grid
  // is drawn from the origin (the terminal's top left corner unless set); the
  // terminal's autowrap must be off. Blinking cells show only their background
  // in the hidden phase.
  std::string render(const Screen& screen, const Palette& palette, BlinkPhase phase);

  // Where the grid's top left cell goes: that many rows and columns in from
  // the terminal's top left corner. A change redraws everything.
  void setOrigin(int rowOffset, int columnOffset);

  // The terminal's content is unknown (start, resize, return from a command):
  // the next frame clears the terminal and draws every cell.
  void invalidate() { valid_ = false; }

  ColourMode mode() const { return mode_; }

 private:
  struct Shown {
    char32_t glyph = U' ';
    Rgb foreground;
    Rgb background;
  };
  // The terminal's state between frames: where its cursor stands and which
  // colours its pen has, nothing when unknown.
  struct Pen {
    std::optional<int> cursorRow;
    std::optional<int> cursorColumn;
    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
  };

  static bool looksTheSame(const Shown& a, const Shown& b);
  void drawCell(std::string& bytes, int row, int column, const Shown& cell);

  ColourMode mode_;
  bool valid_ = false;
  int rowOffset_ = 0;
  int columnOffset_ = 0;
  // The last frame as given, so an identical one costs one comparison.
  Screen lastScreen_;
  Palette lastPalette_{};
  BlinkPhase lastPhase_ = BlinkPhase::Shown;
  Pen pen_;
  std::array<Shown, kRows * kColumns> shown_{};
};

// The full-terminal notice shown instead of the grid while the terminal is too
// small: "<PROGRAM> needs a terminal of at least 80×25; this one is 80×24.
// Please enlarge it.", word-wrapped to its width, each sentence starting a
// line of its own unless it fits whole after the one before.
std::string smallTerminalNotice(std::string_view programName, int rows, int columns);

}  // namespace tunedeck
