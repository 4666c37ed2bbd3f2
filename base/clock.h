#pragma once
// Time as every layer counts it: nanoseconds on the backend's monotonic
// clock, and the PC timer's ticks that songs and music strings are written in.

#include <chrono>

namespace tunedeck {

// Time on the backend's monotonic clock.
using Nanos = std::chrono::nanoseconds;

// Now on that clock, the steady one: the backends' clock, the one the
// devices' buffers and the sound servers' timing are read against.
inline Nanos steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

inline constexpr Nanos kForever = Nanos::max();

// One clock tick of 1/18.2 s in nanoseconds, as a fraction.
inline constexpr double kNanosPerTick = 1e9 / 18.2;

Nanos ticksToNanos(double ticks);

}  // namespace tunedeck
