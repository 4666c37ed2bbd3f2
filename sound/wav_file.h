#pragma once
// WAV files of the rendered sound: mono 16-bit PCM, whole in memory for the
// tests' short renders, or streamed block by block for a song's export so
// that memory does not grow with its length.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/speaker_voice.h"
#include "tones/audio_output.h"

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

// Takes the next bytes of a file being written; false when they could not be written.
using ByteSink = std::function<bool(std::string_view bytes)>;

// Renders `sampleCount` samples of the timeline from `from` (as
// renderTimeline does) and hands the WAV file's bytes to `sink` in order, a
// block at a time. False as soon as the sink fails.
bool streamTimelineWav(std::span<const ScheduledTone> tones, Nanos from, std::uint64_t sampleCount, int sampleRate,
                       const ByteSink& sink, SpeakerVoice voice = SpeakerVoice::Clean);

}  // namespace tunedeck
