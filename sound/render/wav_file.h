#pragma once
// WAV files of the rendered sound: mono 16-bit PCM, whole in memory for the
// tests' short renders, or streamed block by block for a song's export so
// that memory does not grow with its length.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/render/byte_sink.h"
#include "sound/render/speaker_voice.h"
#include "sound/render/tone_renderer.h"
#include "sound/audio_output.h"

namespace tunedeck {

// The size of the header before the samples.
inline constexpr std::size_t kWavHeaderBytes = 44;
// The most samples a WAV file's 32-bit sizes can count.
inline constexpr std::uint64_t kMaxWavSamples = (0xFFFF'FFFFull - (kWavHeaderBytes - 8)) / 2;

// Converts to 16-bit PCM, clipping at full scale.
std::vector<std::int16_t> toPcm16(std::span<const float> samples);

// The header of a mono 16-bit PCM file of `sampleCount` samples (at most kMaxWavSamples).
std::string wavHeader(std::uint64_t sampleCount, int sampleRate);

// Appends the samples as 16-bit little-endian PCM.
void appendPcm16(std::string& bytes, std::span<const float> samples);

// Writes a mono 16-bit WAV file; false when the file cannot be written.
bool writeWav(const std::filesystem::path& path, std::span<const float> samples, int sampleRate);

// A WAV file rendered from a timeline that arrives a tone at a time: each
// block of samples is rendered and handed to the sink as soon as the tones
// that sound in it (and the renderer's look ahead) are known, so memory holds
// a block and the tones of about a block however long the song. The bytes
// are those of renderTimeline over the whole timeline.
class WavTimelineStream {
 public:
  // `sampleCount` samples (at most kMaxWavSamples) from `from` on.
  WavTimelineStream(Nanos from, std::uint64_t sampleCount, int sampleRate, const ByteSink& sink,
                    SpeakerVoice voice = SpeakerVoice::Clean);

  // The next tone, in time order, as it stays: nothing before its end changes.
  // False once the sink has failed.
  bool add(const ScheduledTone& tone);
  // Renders the rest: what follows the last tone is silence.
  bool finish();

 private:
  bool writeHeader();
  // Renders whole blocks while their samples end before `known`.
  bool renderUntil(Nanos known);
  bool renderBlock(std::size_t count);

  ByteSink sink_;
  ToneRenderer renderer_;
  Nanos from_;
  int rate_;
  std::uint64_t sampleCount_;
  std::uint64_t done_ = 0;
  bool headerWritten_ = false;
  bool failed_ = false;
  std::vector<ScheduledTone> tones_;  // from the first that has not ended where the renderer stands
  std::vector<float> block_;
  std::string bytes_;
};

// Renders `sampleCount` samples of the timeline from `from` (as
// renderTimeline does) and hands the WAV file's bytes to `sink` in order, a
// block at a time. False as soon as the sink fails.
bool streamTimelineWav(std::span<const ScheduledTone> tones, Nanos from, std::uint64_t sampleCount, int sampleRate,
                       const ByteSink& sink, SpeakerVoice voice = SpeakerVoice::Clean);

}  // namespace tunedeck
