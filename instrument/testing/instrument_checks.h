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

#include "instrument/testing/instrument_session.h"
#include "console/console.h"
#include "base/cp437.h"
#include "sound/audio_output.h"
#include "music/testing/heard_tones.h"

namespace tunedeck {

// The lines `count` times over, each with its CR LF.
inline std::string songLines(std::initializer_list<std::string_view> cycle, int count = 1) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (const std::string_view line : cycle) (text += line) += "\r\n";
  }
  return text;
}

// The glyphs of a row of code page 437 codes as UTF-8, so a test lays the
// row out as it looks on the screen.
inline std::string glyphs(const std::string& codes) {
  std::string text;
  for (const char c : codes) appendUtf8(text, cp437Glyph(static_cast<std::uint8_t>(c)));
  return text;
}

inline std::string glyphRow(const Console& console, int row, int first, int last) {
  return glyphs(console.screen().rowCodes(row, first, last));
}

// The foreground (or background) attribute of each cell as one hex digit.
inline std::string foregroundRow(const Console& console, int row, int first, int last) {
  std::string digits;
  for (int column = first; column <= last; ++column)
    digits += "0123456789abcdef"[console.screen().at(row, column).foreground];
  return digits;
}
inline std::string backgroundRow(const Console& console, int row, int first, int last) {
  std::string digits;
  for (int column = first; column <= last; ++column)
    digits += "0123456789abcdef"[console.screen().at(row, column).background];
  return digits;
}

struct ExpectedTone {
  int frequency;
  double ticks;
};

// The log holds these tones in this order, each of its length as heard.
inline void expectTones(const std::vector<ScheduledTone>& log, const std::vector<ExpectedTone>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].frequency, expected[i].frequency) << "tone " << i;
    const double ticks = static_cast<double>((log[i].end - log[i].start).count()) / kNanosPerTick;
    EXPECT_NEAR(ticks, expected[i].ticks, kHeardTickTolerance) << "tone " << i;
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
