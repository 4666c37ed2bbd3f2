#include "sound/wav_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "sound/tone_renderer.h"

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
  putLittleEndian(header, 16, 4);        // the size of the format block
  putLittleEndian(header, 1, 2);         // PCM
  putLittleEndian(header, 1, 2);         // mono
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

bool streamTimelineWav(std::span<const ScheduledTone> tones, Nanos from, std::uint64_t sampleCount, int sampleRate,
                       const ByteSink& sink, SpeakerVoice voice) {
  if (!sink(wavHeader(sampleCount, sampleRate))) return false;
  ToneRenderer renderer(sampleRate, voice);
  renderer.restart(from);
  std::vector<float> block(kBlockSamples);
  std::string bytes;
  std::size_t first = 0;  // the first tone that has not ended where the renderer stands
  for (std::uint64_t done = 0; done < sampleCount;) {
    // Only what sounds from here on: the renderer looks through what it is given.
    while (first < tones.size() && tones[first].end <= renderer.nextSampleTime()) ++first;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, sampleCount - done));
    const std::span<float> out(block.data(), count);
    renderer.render(tones.subspan(first), out);
    bytes.clear();
    appendPcm16(bytes, out);
    if (!sink(bytes)) return false;
    done += count;
  }
  return true;
}

}  // namespace tunedeck
