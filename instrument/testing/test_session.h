#pragma once
// Checks shared by the keyboard instrument's tests: screen rows as glyphs and
// colour digits, song text, and the tone log.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tones/audio_output.h"
#include "screen/console.h"
#include "instrument/testing/instrument_session.h"

namespace tunedeck {

// The lines `count` times over, each with its CR LF.
inline std::string songLines(std::initializer_list<std::string_view> cycle, int count = 1) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (const std::string_view line : cycle) (text += line) += "\r\n";
  }
  return text;
}

// The length the tone queue gives a duration: whole units of 1/22 tick.
inline Nanos queuedLength(double ticks) { return ticksToNanos(static_cast<double>(std::llround(ticks * 22)) / 22.0); }

// The glyphs of a row of code page 437 codes as UTF-8, for the box, shade and
// block characters the keyboard screen uses; other codes above 127 show as '?'.
inline std::string glyphs(const std::string& codes) {
  std::string text;
  for (const char c : codes) {
    switch (static_cast<unsigned char>(c)) {
      case 0xB0: text += "░"; break;
      case 0xB1: text += "▒"; break;
      case 0xB2: text += "▓"; break;
      case 0xB3: text += "│"; break;
      case 0xB6: text += "╢"; break;
      case 0xB9: text += "╣"; break;
      case 0xBA: text += "║"; break;
      case 0xBB: text += "╗"; break;
      case 0xBC: text += "╝"; break;
      case 0xC4: text += "─"; break;
      case 0xC5: text += "┼"; break;
      case 0xC7: text += "╟"; break;
      case 0xC8: text += "╚"; break;
      case 0xC9: text += "╔"; break;
      case 0xCC: text += "╠"; break;
      case 0xCD: text += "═"; break;
      case 0xCF: text += "╧"; break;
      case 0xD1: text += "╤"; break;
      case 0xD8: text += "╪"; break;
      case 0xDB: text += "█"; break;
      case 0xDC: text += "▄"; break;
      case 0xDF: text += "▀"; break;
      default: text += static_cast<unsigned char>(c) < 128 ? c : '?';
    }
  }
  return text;
}

inline std::string glyphRow(const Console& console, int row, int first, int last) {
  return glyphs(console.screen().rowCodes(row, first, last));
}

// The foreground (or background) attribute of each cell as one hex digit.
inline std::string foregroundRow(const Console& console, int row, int first, int last) {
  std::string digits;
  for (int column = first; column <= last; ++column) digits += "0123456789abcdef"[console.screen().at(row, column).foreground];
  return digits;
}
inline std::string backgroundRow(const Console& console, int row, int first, int last) {
  std::string digits;
  for (int column = first; column <= last; ++column) digits += "0123456789abcdef"[console.screen().at(row, column).background];
  return digits;
}

struct ExpectedTone {
  int frequency;
  double ticks;
};

// The log holds these tones in this order, each of the queued length.
inline void expectTones(const std::vector<ScheduledTone>& log, const std::vector<ExpectedTone>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].frequency, expected[i].frequency) << "tone " << i;
    // Tone edges fall on whole nanoseconds of one running timeline.
    EXPECT_LE(std::chrono::abs(log[i].end - log[i].start - queuedLength(expected[i].ticks)), Nanos(1)) << "tone " << i;
  }
}

// The same tones `count` times over.
inline std::vector<ExpectedTone> repeatedTones(const std::vector<ExpectedTone>& cycle, int count) {
  std::vector<ExpectedTone> tones;
  for (int i = 0; i < count; ++i) tones.insert(tones.end(), cycle.begin(), cycle.end());
  return tones;
}

inline std::vector<ExpectedTone> operator+(std::vector<ExpectedTone> a, const std::vector<ExpectedTone>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<int> frequencies(const std::vector<ScheduledTone>& tones) {
  std::vector<int> result;
  for (const ScheduledTone& tone : tones) result.push_back(tone.frequency);
  return result;
}

// Each tone of the log starts exactly where the one before it ends.
inline void expectContiguous(const std::vector<ScheduledTone>& tones) {
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].start, tones[i - 1].end) << "gap or overlap before tone " << i;
  }
}

}  // namespace tunedeck
