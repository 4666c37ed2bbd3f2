#include "sound/render/wav_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tunedeck {
namespace {

// Samples rendered per block of a stream: small next to any song, large
// next to the cost of each call.
constexpr std::size_t kBlockSamples = 16384;

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<std::int16_t> toPcm16(std::span<const float> samples) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(samples.size());
  for (const float sample : samples) {
    pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
  }
  return pcm;
}

std::string wavHeader(std::uint64_t sampleCount, int sampleRate) {
  const auto dataBytes = static_cast<std::uint32_t>(std::min(sampleCount, kMaxWavSamples) * 2);
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  std::string header;
  header += "RIFF";
  putLittleEndian(header, static_cast<std::uint32_t>(kWavHeaderBytes - 8) + dataBytes, 4);
  header += "WAVEfmt ";
  putLittleEndian(header, 16, 4);  // the size of the format block
  putLittleEndian(header, 1, 2);   // PCM
  putLittleEndian(header, 1, 2);   // mono
  putLittleEndian(header, rate, 4);
  putLittleEndian(header, rate * 2, 4);  // bytes per second
  putLittleEndian(header, 2, 2);         // bytes per frame
  putLittleEndian(header, 16, 2);        // bits per sample
  header += "data";
  putLittleEndian(header, dataBytes, 4);
  return header;
}

void appendPcm16(std::string& bytes, std::span<const float> samples) {
  for (const std::int16_t sample : toPcm16(samples)) putLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
}

bool writeWav(const std::filesystem::path& path, std::span<const float> samples, int sampleRate) {
  std::string bytes = wavHeader(samples.size(), sampleRate);
  appendPcm16(bytes, samples);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The time of sample `index` after `from`, to the nanosecond below.
Nanos sampleTime(Nanos from, std::uint64_t index, int rate) {
  const auto perSecond = static_cast<std::uint64_t>(rate);
  return from + Nanos(static_cast<std::int64_t>(index / perSecond) * kNanosPerSecond +
                      static_cast<std::int64_t>((index % perSecond) * kNanosPerSecond / perSecond));
}

}  // namespace

WavTimelineStream::WavTimelineStream(Nanos from, std::uint64_t sampleCount, int sampleRate, const ByteSink& sink,
                                     SpeakerVoice voice)
    : sink_(sink), renderer_(sampleRate, voice), from_(from), rate_(sampleRate), sampleCount_(sampleCount),
      block_(kBlockSamples) {
  renderer_.restart(from);
}

bool WavTimelineStream::writeHeader() {
  headerWritten_ = true;
  failed_ = !sink_(wavHeader(sampleCount_, rate_));
  return !failed_;
}

bool WavTimelineStream::add(const ScheduledTone& tone) {
  if (!headerWritten_ && !writeHeader()) return false;
  if (failed_) return false;
  tones_.push_back(tone);
  return renderUntil(tone.end);
}

bool WavTimelineStream::finish() {
  if (!headerWritten_ && !writeHeader()) return false;
  return renderUntil(Nanos::max());
}

bool WavTimelineStream::renderUntil(Nanos known) {
  // A block's last samples are shaped from the timeline a little beyond
  // them; two samples more leave room for the rounding of sample times.
  const Nanos margin = renderer_.readAhead() + sampleTime(Nanos(0), 2, rate_);
  while (!failed_ && done_ < sampleCount_) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, sampleCount_ - done_));
    if (known != Nanos::max() && sampleTime(from_, done_ + count, rate_) + margin > known) return true;
    if (!renderBlock(count)) return false;
  }
  return !failed_;
}

bool WavTimelineStream::renderBlock(std::size_t count) {
  // Only what sounds from here on: the renderer looks through what it is given.
  std::size_t ended = 0;
  while (ended < tones_.size() && tones_[ended].end <= renderer_.nextSampleTime()) ++ended;
  tones_.erase(tones_.begin(), tones_.begin() + static_cast<std::ptrdiff_t>(ended));
  const std::span<float> out(block_.data(), count);
  renderer_.render(tones_, out);
  bytes_.clear();
  appendPcm16(bytes_, out);
  done_ += count;
  failed_ = !sink_(bytes_);
  return !failed_;
}

bool streamTimelineWav(std::span<const ScheduledTone> tones, Nanos from, std::uint64_t sampleCount, int sampleRate,
                       const ByteSink& sink, SpeakerVoice voice) {
  WavTimelineStream stream(from, sampleCount, sampleRate, sink, voice);
  for (const ScheduledTone& tone : tones) {
    if (!stream.add(tone)) return false;
  }
  return stream.finish();
}

}  // namespace tunedeck
