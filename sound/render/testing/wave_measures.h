#pragma once
// Measures of square waves for the tests, rendered or captured from a sound
// server: where the wave crosses zero going up and the pitch those crossings
// give, the amplitude of one frequency, where it is loud, its sounding parts
// and the silent gaps inside them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "sound/render/tone_renderer.h"

namespace tunedeck {

// Where the wave crosses zero going up between the sample indexes, to a
// fraction of a sample (a straight line between the two samples). With a
// hysteresis, a crossing counts only once the wave has been at or below
// -hysteresis since the last one and then reaches +hysteresis, so neither a
// dropout nor the ringing of band-limited edges around zero adds any.
inline std::vector<double> risingCrossings(const std::vector<float>& samples, std::size_t from, std::size_t to,
                                           float hysteresis = 0) {
  std::vector<double> crossings;
  bool low = false;
  std::optional<double> upward;  // the last zero crossing going up since the wave was low
  for (std::size_t i = from + 1; i < to && i < samples.size(); ++i) {
    const float before = samples[i - 1];
    const float now = samples[i];
    if (before <= -hysteresis) {
      low = true;
      upward.reset();
    }
    if (before < 0 && now >= 0) upward = static_cast<double>(i - 1) + before / (before - now);
    if (low && upward && now >= hysteresis) {
      crossings.push_back(*upward);
      low = false;
      upward.reset();
    }
  }
  return crossings;
}

// The frequency of the mean period between the first and the last crossing;
// 0 without two of them.
inline double meanPitch(const std::vector<double>& crossings, int rate) {
  if (crossings.size() < 2) return 0;
  return static_cast<double>(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

// The middle value (the upper one of an even count); 0 of none.
inline double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The median of the periods measured over `span` periods each (a longer span
// for a finer resolution), in samples: a wave that skips now and then keeps
// its typical period. 0 without a span of crossings.
inline double medianPeriod(const std::vector<double>& crossings, std::size_t span = 1) {
  std::vector<double> periods;
  for (std::size_t k = 0; k + span < crossings.size(); ++k) {
    periods.push_back((crossings[k + span] - crossings[k]) / static_cast<double>(span));
  }
  return medianOf(std::move(periods));
}

// A sample that reaches half the tone's level: the wave, not the ripple of a shaped edge.
inline bool isLoud(float sample) { return std::abs(sample) >= kToneLevel / 2; }
// Below this a sample counts as silence inside a wave.
inline bool nearZero(float sample) { return sample < 0.02f && sample > -0.02f; }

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

// A stretch of the samples, in sample indexes [first, end).
struct SampleRange {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t length() const { return end - first; }
  double seconds(int rate) const { return static_cast<double>(length()) / rate; }
};

// The mean of the samples in the range: what stays of a wave's offset.
inline double meanOf(const std::vector<float>& samples, SampleRange range) {
  double sum = 0;
  for (std::size_t i = range.first; i < range.end; ++i) sum += samples[i];
  return sum / static_cast<double>(range.length());
}

// The first sample at least `level` loud at or after the index; samples.size() when none.
inline std::size_t firstLoudFrom(const std::vector<float>& samples, std::size_t from, float level = kToneLevel / 2) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) >= level) return i;
  }
  return samples.size();
}

// The sounding parts: from a sample at least `level` loud to the last such
// sample before a silence of at least `silenceSamples`.
inline std::vector<SampleRange> soundingParts(const std::vector<float>& samples, std::size_t silenceSamples,
                                              float level = kToneLevel / 2) {
  std::vector<SampleRange> parts;
  std::size_t i = 0;
  while ((i = firstLoudFrom(samples, i, level)) < samples.size()) {
    SampleRange part{i, i + 1};
    std::size_t quietSince = i + 1;
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      if (std::abs(samples[j]) >= level) {
        part.end = j + 1;
        quietSince = j + 1;
      } else if (j - quietSince + 1 >= silenceSamples) {
        break;
      }
    }
    parts.push_back(part);
    i = part.end;
  }
  return parts;
}

// Near-zero runs longer than `longestSamples` inside the range.
inline std::vector<SampleRange> silentGaps(const std::vector<float>& samples, SampleRange within,
                                           std::size_t longestSamples) {
  std::vector<SampleRange> gaps;
  std::size_t runStart = within.first;
  for (std::size_t i = within.first; i <= within.end && i <= samples.size(); ++i) {
    const bool quiet = i < within.end && i < samples.size() && nearZero(samples[i]);
    if (quiet) continue;
    if (i - runStart > longestSamples) gaps.push_back({runStart, i});
    runStart = i + 1;
  }
  return gaps;
}

// The mean pitch from the rising zero crossings inside the range, its first
// and last 2 ms (where a tone starts and stops) left out; 0 without enough
// of them.
inline double pitchOf(const std::vector<float>& samples, SampleRange range, int rate) {
  const auto margin = static_cast<std::size_t>(rate / 500);
  if (range.length() < 4 * margin) return 0;
  return meanPitch(risingCrossings(samples, range.first + margin, range.end - margin), rate);
}

}  // namespace tunedeck
