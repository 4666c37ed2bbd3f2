/*
 * Converts timer ticks to the nearest whole nanosecond: 1 tick becomes 54945055.
 */
#include "base/clock.h"

#include <cmath>

namespace tunedeck {

Nanos ticksToNanos(double ticks) { return Nanos(std::llround(ticks * kNanosPerTick)); }

}  // namespace tunedeck
