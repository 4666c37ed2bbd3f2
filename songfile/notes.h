#pragma once
// The note vocabulary of everything that makes songs: the base frequencies of
// the twelve notes, the note lengths in clock ticks, the silence after a
// played note, and the one rounding of a tone to whole hertz.

#include <array>

namespace tunedeck {

// The reference octave, C to B, as the song files hold them; a record
// multiplies one by its octave factor (2 to the n for octave n).
// clang-format off
inline constexpr std::array<float, 12> kNoteBaseFrequencies{
    32.7f, 35.0f, 36.7f, 38.9f, 41.2f, 43.65f, 46.25f, 49.0f, 51.925f, 55.0f, 58.275f, 62.0f};
// clang-format on

// Note lengths in clock ticks of 1/18.2 s: a quarter note is 9 ticks.
namespace length {
inline constexpr float kWhole = 36.0f;
inline constexpr float kHalf = 18.0f;
inline constexpr float kQuarter = 9.0f;
inline constexpr float kEighth = 4.5f;
inline constexpr float kSixteenth = 2.25f;
inline constexpr float kThirtySecond = 1.125f;
inline constexpr float kSixtyFourth = 0.5625f;
inline constexpr float kDottedHalf = 27.0f;
inline constexpr float kDottedQuarter = 13.5f;
inline constexpr float kDottedEighth = 6.75f;
}  // namespace length

// The silence a player puts after a note or rest of this length, so that
// notes played in a row stay apart: a quarter of it.
constexpr float gapTicksAfter(float lengthTicks) { return lengthTicks * 0.25f; }

// A frequency as the tone in whole hertz that sounds it: the nearest, a value
// exactly half-way going to the even number. NaN and values beyond int's
// range give INT_MAX or INT_MIN, which the ToneGenerator refuses.
int wholeHertz(float frequency);

}  // namespace tunedeck
