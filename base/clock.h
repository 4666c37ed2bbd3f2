#pragma once
// Time as every layer counts it: nanoseconds on the backend's monotonic
// clock, and the PC timer's ticks that songs and music strings are written in.

#include <chrono>

namespace tunedeck {

// Time on the backend's monotonic clock.
using Nanos = std::chrono::nanoseconds;

inline constexpr Nanos kForever = Nanos::max();

// One clock tick of 1/18.2 s in nanoseconds, as a fraction.
inline constexpr double kNanosPerTick = 1e9 / 18.2;

Nanos ticksToNanos(double ticks);

}  // namespace tunedeck
