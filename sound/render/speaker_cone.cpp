#include "sound/render/speaker_cone.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tunedeck {
namespace {

// A third-order Butterworth is (s + 1)(s² + s + 1): the quadratic's Q is 1.
constexpr double kQuadraticQ = 1.0;
// The loudness is matched on this tone, the A the programs tune to.
constexpr double kLoudnessReference = 440;
// The low-pass stays clear of half the rate at low device rates.
constexpr double kHighestCutoffShare = 0.45;
// Below this a state is taken as silence, before it decays into the slow
// subnormal numbers.
constexpr double kSettled = 1e-30;

double prewarped(double hertz, int rate) { return std::tan(std::numbers::pi * hertz / rate); }

}  // namespace

SpeakerCone::SpeakerCone(int sampleRate) : rate_(sampleRate) {
  const double high = prewarped(kConeHighPassHertz, rate_);
  const double low = prewarped(std::min(kConeLowPassHertz, kHighestCutoffShare * rate_), rate_);
  const auto quadratic = [](double k) { return 1 / (1 + k / kQuadraticQ + k * k); };
  const double highNorm = quadratic(high);
  const double lowNorm = quadratic(low);
  Section& highSecond = sections_[0];
  highSecond = {highNorm, -2 * highNorm, highNorm, 2 * (high * high - 1) * highNorm,
                (1 - high / kQuadraticQ + high * high) * highNorm};
  Section& highFirst = sections_[1];
  highFirst = {1 / (high + 1), -1 / (high + 1), 0, (high - 1) / (high + 1), 0};
  Section& lowSecond = sections_[2];
  lowSecond = {low * low * lowNorm, 2 * low * low * lowNorm, low * low * lowNorm, 2 * (low * low - 1) * lowNorm,
               (1 - low / kQuadraticQ + low * low) * lowNorm};
  Section& lowFirst = sections_[3];
  lowFirst = {low / (low + 1), low / (low + 1), 0, (low - 1) / (low + 1), 0};

  // A square wave's odd harmonic k carries 1/k² of its power (up to a common
  // factor); the gain gives the reference square back the power the cone
  // takes from its harmonics below half the rate.
  double clean = 0;
  double filtered = 0;
  for (int k = 1; k * kLoudnessReference < rate_ / 2.0; k += 2) {
    const double power = 1.0 / (k * k);
    const double response = responseAt(k * kLoudnessReference);
    clean += power;
    filtered += power * response * response;
  }
  gain_ = std::sqrt(clean / filtered);
}

void SpeakerCone::reset() {
  for (Section& section : sections_) section.s1 = section.s2 = 0;
}

double SpeakerCone::Section::step(double x) {
  const double y = b0 * x + s1;
  s1 = b1 * x - a1 * y + s2;
  s2 = b2 * x - a2 * y;
  if (std::abs(s1) < kSettled) s1 = 0;
  if (std::abs(s2) < kSettled) s2 = 0;
  return y;
}

void SpeakerCone::process(std::span<float> samples) {
  for (float& sample : samples) {
    double value = sample;
    for (Section& section : sections_) value = section.step(value);
    sample = static_cast<float>(value * gain_);
  }
}

double SpeakerCone::responseAt(double frequency) const {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * frequency / rate_);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> response = 1;
  for (const Section& s : sections_) response *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  return std::abs(response);
}

}  // namespace tunedeck
