#pragma once
// The PC's programmable interval timer as the loudspeaker hears it: a
// 1,193,182 Hz clock divided by a whole 16-bit count, so every pitch is one
// of its steps. In square-wave mode an odd count keeps the output high for
// the larger half of the count.

#include <algorithm>
#include <cmath>

namespace tunedeck {

inline constexpr double kPcTimerHertz = 1'193'182;
// A count of 0 is taken as 65536: the lowest pitch the timer gives, 18.2 Hz.
inline constexpr int kPcTimerLongestCount = 65536;

// The nearest count to a pitch; pitches below 18.2 Hz get the longest count.
inline int pcTimerCount(int frequency) {
  if (frequency <= 0) return kPcTimerLongestCount;
  const double count = std::round(kPcTimerHertz / frequency);
  return static_cast<int>(std::clamp(count, 1.0, static_cast<double>(kPcTimerLongestCount)));
}

inline double pcTimerPitch(int count) { return kPcTimerHertz / count; }

// The share of each period the output stays high: ⌈N/2⌉ of N counts.
inline double pcTimerHighShare(int count) { return static_cast<double>((count + 1) / 2) / count; }

}  // namespace tunedeck
