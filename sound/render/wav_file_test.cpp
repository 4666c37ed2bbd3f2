/*
 * Checks that a timeline streamed as WAV gives the same bytes as a header plus one whole render,
 * that a failing sink ends the stream, and that the header's sizes follow from the sample count.
 */
#include "sound/render/wav_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sound/render/tone_renderer.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

TEST(WavStream, BytesEqualTheWholeRenderInOneCall) {
  // Long enough for several blocks, with joins, rests and a tone that ends mid-block.
  std::vector<ScheduledTone> tones;
  Nanos at{0};
  const int frequencies[] = {440, 440, 0, 92, 3968, 0, 831, 262};
  for (int round = 0; round < 4; ++round) {
    for (const int frequency : frequencies) {
      // Rounds use 37, 48, 59 and 70 ms, so the eight tones of each add up to 1712 ms in all.
      const Nanos length = milliseconds(37 + 11 * round);
      tones.push_back({frequency, at, at + length});
      at += length;
    }
  }
  for (const int rate : {48000, 44100, 8000}) {
    SCOPED_TRACE(rate);
    const std::size_t count = static_cast<std::size_t>((at.count() * rate) / 1'000'000'000);
    std::string expected = wavHeader(count, rate);
    appendPcm16(expected, renderTimeline(tones, Nanos(0), count, rate));
    std::string streamed;
    int blocks = 0;
    ASSERT_TRUE(streamTimelineWav(tones, Nanos(0), count, rate, [&](std::string_view bytes) {
      streamed += bytes;
      ++blocks;
      return true;
    }));
    EXPECT_EQ(streamed.size(), 44 + 2 * count);
    EXPECT_TRUE(streamed == expected) << "the streamed file differs from the one-call render";
    // At 48 kHz the 82176 samples take six blocks of up to 16384, seven sink calls with the
    // header; at 8 kHz all 13696 fit in one block.
    if (rate == 48000) {
      EXPECT_GT(blocks, 3);
    }
  }
}

TEST(WavStream, StopsWhenTheSinkFails) {
  const std::vector<ScheduledTone> tones = {{440, Nanos(0), milliseconds(2000)}};
  int calls = 0;
  // The header is accepted and the first block refused, so a third call would mean rendering went
  // on after the failure.
  EXPECT_FALSE(streamTimelineWav(tones, Nanos(0), 96000, 48000, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

TEST(WavStream, HeaderCountsTheSamples) {
  const std::string header = wavHeader(1000, 22050);
  ASSERT_EQ(header.size(), 44u);
  const auto word = [&](std::size_t at) {
    // Without the unsigned casts, a byte such as 0xAC in 44100 could sign-extend and overwrite the
    // higher bytes.
    return static_cast<std::uint32_t>(
        static_cast<unsigned char>(header[at]) | static_cast<unsigned char>(header[at + 1]) << 8 |
        static_cast<unsigned char>(header[at + 2]) << 16 | static_cast<unsigned char>(header[at + 3]) << 24);
  };
  // 36 header bytes after this field plus 1000 samples of 2 bytes.
  EXPECT_EQ(word(4), 2036u);
  EXPECT_EQ(word(24), 22050u);
  EXPECT_EQ(word(28), 44100u);
  EXPECT_EQ(header.substr(36, 4), "data");
  EXPECT_EQ(word(40), 2000u);
}

}  // namespace
}  // namespace tunedeck
