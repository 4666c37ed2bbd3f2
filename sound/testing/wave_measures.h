#pragma once
// Measures of rendered tones for the tests: where the wave crosses zero and
// where it is loud.

#include <cmath>
#include <cstddef>
#include <vector>

#include "sound/tone_renderer.h"

namespace tunedeck {

// Where the wave crosses zero going up between the sample indexes, to a
// fraction of a sample (a straight line between the two samples).
inline std::vector<double> risingCrossings(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  std::vector<double> crossings;
  for (std::size_t i = from + 1; i < to && i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  return crossings;
}

// A sample that reaches half the tone's level: the wave, not the ripple of a shaped edge.
inline bool isLoud(float sample) { return std::abs(sample) >= kToneLevel / 2; }

}  // namespace tunedeck
