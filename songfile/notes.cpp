#include "songfile/notes.h"

#include <climits>
#include <cmath>

namespace tunedeck {

int wholeHertz(float frequency) {
  if (std::isnan(frequency) || frequency >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (frequency <= static_cast<float>(INT_MIN)) return INT_MIN;
  // The default rounding mode: to nearest, halves to even.
  return static_cast<int>(std::nearbyint(frequency));
}

}  // namespace tunedeck
