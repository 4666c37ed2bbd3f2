#pragma once
// Measures of rendered tones for the tests: where the wave crosses zero and
// where it is loud.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "sound/render/tone_renderer.h"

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

// The amplitude of one frequency in a Hann-windowed stretch of the samples.
inline double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency,
                          int rate) {
  double re = 0;
  double im = 0;
  double windowSum = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(count));
    const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
    re += w * samples[from + n] * std::cos(angle);
    im += w * samples[from + n] * std::sin(angle);
    windowSum += w;
  }
  return 2 * std::hypot(re, im) / windowSum;
}

}  // namespace tunedeck
