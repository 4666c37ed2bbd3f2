#include "sound/render/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/render/pc_timer.h"

namespace tunedeck {
namespace {

// The band-limited step: the integral of a Kaiser-windowed sinc that passes
// up to about 0.37 of the sample rate and stops (about 80 dB down) from
// 0.47 of it, so what lies beyond half the rate cannot fold back audibly.
constexpr int kStepHalfWidth = 24;
constexpr int kTaps = 2 * kStepHalfWidth;
constexpr int kPhases = 128;  // fractions of a sample the table resolves
constexpr double kCutoff = 0.42;
constexpr double kKaiserBeta = 8.0;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// For an edge at fraction k / kPhases past sample g, row k holds what the
// unshaped wave lacks at samples g - kStepHalfWidth + 1 ... g + kStepHalfWidth,
// per unit of step.
using StepTable = std::array<std::array<float, kTaps>, kPhases + 1>;

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 64 && term > 1e-12 * sum; ++k) {
    const double factor = x / (2.0 * k);
    term *= factor * factor;
    sum += term;
  }
  return sum;
}

double windowedSinc(double u) {
  const double r = u / kStepHalfWidth;
  if (std::abs(r) >= 1) return 0;
  const double x = std::numbers::pi * 2 * kCutoff * u;
  const double sinc = x == 0 ? 1 : std::sin(x) / x;
  return sinc * besselI0(kKaiserBeta * std::sqrt(1 - r * r));
}

StepTable buildStepTable() {
  constexpr int kSubsteps = 16;
  constexpr int kIntervals = kTaps * kPhases * kSubsteps;
  constexpr double h = 1.0 / (kPhases * kSubsteps);
  std::vector<double> integral(kIntervals + 1, 0.0);
  double previous = windowedSinc(-kStepHalfWidth);
  for (int i = 1; i <= kIntervals; ++i) {
    const double value = windowedSinc(-kStepHalfWidth + i * h);
    integral[static_cast<std::size_t>(i)] = integral[static_cast<std::size_t>(i - 1)] + (previous + value) * h / 2;
    previous = value;
  }
  const double total = integral.back();
  StepTable table{};
  for (int k = 0; k <= kPhases; ++k) {
    for (int j = 0; j < kTaps; ++j) {
      // The sample lies (j - kStepHalfWidth + 1) - k / kPhases after the edge.
      const auto at = static_cast<std::size_t>(((j + 1) * kPhases - k) * kSubsteps);
      const double shaped = integral[at] / total;
      const double unshaped = j >= kStepHalfWidth ? 1.0 : 0.0;
      table[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = static_cast<float>(shaped - unshaped);
    }
  }
  return table;
}

const StepTable& stepTable() {
  static const StepTable table = buildStepTable();
  return table;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

ToneRenderer::ToneRenderer(int sampleRate, SpeakerVoice voice) : rate_(sampleRate), voice_(voice) {
  static_assert(kHalfWidth == kStepHalfWidth);
  if (voice_ == SpeakerVoice::Pc) cone_.emplace(rate_);
  // Built here rather than on the audio thread's first call.
  stepTable();
}

void ToneRenderer::restart(Nanos time) {
  origin_ = time;
  generated_ = 0;
  firstOutput_ = 0;
  ring_.fill(0);
  frequency_ = 0;
  step_ = 0;
  highShare_ = 0.5;
  phase_ = 0;
  pending_.reset();
  level_ = 0;
  hasChange_ = false;
  missedStarts_ = 0;
  if (cone_) cone_->reset();
}

Nanos ToneRenderer::nextSampleTime() const { return timeOf(std::max(firstOutput_, generated_ - kHalfWidth + 1)); }

Nanos ToneRenderer::readAhead() const { return Nanos(kHalfWidth * kNanosPerSecond / rate_); }

Nanos ToneRenderer::timeOf(std::int64_t index) const {
  const std::int64_t seconds = floorDiv(index, rate_);
  const std::int64_t rest = index - seconds * rate_;
  return origin_ + Nanos(seconds * kNanosPerSecond + rest * kNanosPerSecond / rate_);
}

ToneRenderer::GridPosition ToneRenderer::positionOf(Nanos time) const {
  const std::int64_t offset = (time - origin_).count();
  const std::int64_t seconds = floorDiv(offset, kNanosPerSecond);
  const std::int64_t scaled = (offset - seconds * kNanosPerSecond) * rate_;
  return {seconds * rate_ + scaled / kNanosPerSecond,
          static_cast<double>(scaled % kNanosPerSecond) / static_cast<double>(kNanosPerSecond)};
}

ToneRenderer::WaveShape ToneRenderer::shapeOf(int frequency) const {
  if (frequency <= 0) return {};
  double pitch = frequency;
  double highShare = 0.5;
  if (voice_ != SpeakerVoice::Clean) {
    const int count = pcTimerCount(frequency);
    pitch = pcTimerPitch(count);
    highShare = pcTimerHighShare(count);
  }
  if (pitch >= kHighestToneFraction * rate_) return {};
  return {pitch / rate_, highShare};
}

void ToneRenderer::render(std::span<const ScheduledTone> tones, std::span<float> out) {
  findState(tones);
  std::size_t written = 0;
  while (written < out.size()) {
    processInterval(tones);
    const std::int64_t shaped = generated_ - kHalfWidth + 1;
    ++generated_;
    if (shaped >= firstOutput_) out[written++] = ringAt(shaped);
    ringAt(shaped) = 0;
  }
  if (cone_) cone_->process(out);
}

// The tones may have changed since the last call: find where this call
// stands in them, and take a tone that began unseen as a change right now.
void ToneRenderer::findState(std::span<const ScheduledTone> tones) {
  const Nanos now = timeOf(generated_);
  cursor_ = 0;
  while (cursor_ < tones.size() && tones[cursor_].end <= now) ++cursor_;
  const bool sounding = cursor_ < tones.size() && tones[cursor_].start <= now;
  const int frequency = sounding ? tones[cursor_].frequency : 0;
  if (frequency != frequency_) {
    if (frequency != 0) ++missedStarts_;
    hasChange_ = true;
    changeTime_ = now;
    change_ = {generated_, 0.0};
  } else {
    nextChangeAfter(tones, now);
  }
}

void ToneRenderer::nextChangeAfter(std::span<const ScheduledTone> tones, Nanos time) {
  hasChange_ = cursor_ < tones.size();
  if (!hasChange_) return;
  const ScheduledTone& tone = tones[cursor_];
  changeTime_ = tone.start > time ? tone.start : tone.end;
  change_ = positionOf(changeTime_);
}

void ToneRenderer::takeChange(std::span<const ScheduledTone> tones, double at) {
  const Nanos time = changeTime_;
  while (cursor_ < tones.size() && tones[cursor_].end <= time) ++cursor_;
  const bool sounding = cursor_ < tones.size() && tones[cursor_].start <= time;
  const int frequency = sounding ? tones[cursor_].frequency : 0;
  const WaveShape shape = shapeOf(frequency);
  if (shape.step == 0) {
    moveLevel(at, 0);
    phase_ = 0;
    pending_.reset();
    step_ = 0;
  } else if (step_ == 0) {
    // From silence a tone starts on its rising edge.
    phase_ = 0;
    moveLevel(at, kToneLevel);
    step_ = shape.step;
    highShare_ = shape.highShare;
  } else if (voice_ == SpeakerVoice::Clean) {
    // Between tones the phase runs on, so joined tones make one unbroken wave.
    step_ = shape.step;
  } else {
    // The timer takes a new count when its period ends, so joined tones
    // change pitch on a rising edge.
    pending_ = shape;
  }
  frequency_ = frequency;
  nextChangeAfter(tones, time);
}

void ToneRenderer::processInterval(std::span<const ScheduledTone> tones) {
  // The unshaped wave is sampled on the left of its edges: an edge exactly
  // on a sample changes the samples after it.
  ringAt(generated_) += static_cast<float>(level_);
  double at = 0;
  while (hasChange_ && change_.index <= generated_) {
    const double changeAt = change_.index < generated_ ? at : std::max(at, change_.fraction);
    advanceWave(at, changeAt);
    at = changeAt;
    takeChange(tones, at);
  }
  advanceWave(at, 1.0);
}

void ToneRenderer::advanceWave(double from, double to) {
  if (step_ == 0) return;
  for (;;) {
    const bool high = phase_ < highShare_;
    const double edge = high ? highShare_ : 1.0;
    const double reached = phase_ + (to - from) * step_;
    if (reached < edge) {
      phase_ = reached;
      return;
    }
    const double at = std::min(to, from + (edge - phase_) / step_);
    if (high) {
      phase_ = highShare_;
      moveLevel(at, -kToneLevel);
    } else {
      phase_ = 0;
      moveLevel(at, kToneLevel);
      takePendingShape();
    }
    from = at;
  }
}

void ToneRenderer::takePendingShape() {
  if (!pending_) return;
  step_ = pending_->step;
  highShare_ = pending_->highShare;
  pending_.reset();
}

void ToneRenderer::moveLevel(double at, double level) {
  const double jump = level - level_;
  if (jump == 0) return;
  level_ = level;
  const double place = std::clamp(at, 0.0, 1.0) * kPhases;
  const int row = std::min(static_cast<int>(place), kPhases - 1);
  const double weight = place - row;
  const auto& below = stepTable()[static_cast<std::size_t>(row)];
  const auto& above = stepTable()[static_cast<std::size_t>(row + 1)];
  const std::int64_t first = generated_ - kHalfWidth + 1;
  for (std::size_t j = 0; j < below.size(); ++j) {
    const double shape = below[j] + weight * (above[j] - below[j]);
    ringAt(first + static_cast<std::int64_t>(j)) += static_cast<float>(jump * shape);
  }
}

std::vector<float> renderTimeline(std::span<const ScheduledTone> tones, Nanos from, std::size_t sampleCount,
                                  int sampleRate, SpeakerVoice voice) {
  ToneRenderer renderer(sampleRate, voice);
  renderer.restart(from);
  std::vector<float> samples(sampleCount);
  renderer.render(tones, samples);
  return samples;
}

}  // namespace tunedeck
