#pragma once
// Test support: the tone log of a RecordingAudioOutput as the tones a
// listener hears (frequency and length in ticks), checked against a list.

#include <gtest/gtest.h>

#include <vector>

#include "music/testing/recording_audio_output.h"

namespace tunedeck {

// The generator counts lengths in 1/22 of a tick, so a heard length may be
// off by up to half of that from the length asked for.
inline constexpr double kHeardTickTolerance = 1.0 / 22;

struct HeardTone {
  int frequency;
  double ticks;
};

inline std::vector<HeardTone> heardTones(const RecordingAudioOutput& audio) {
  std::vector<HeardTone> heard;
  for (const ScheduledTone& tone : audio.tones()) {
    heard.push_back({tone.frequency, static_cast<double>((tone.end - tone.start).count()) / kNanosPerTick});
  }
  return heard;
}

inline void expectHeard(const RecordingAudioOutput& audio, const std::vector<HeardTone>& expected) {
  const std::vector<HeardTone> heard = heardTones(audio);
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(heard[i].frequency, expected[i].frequency) << "tone " << i;
    EXPECT_NEAR(heard[i].ticks, expected[i].ticks, kHeardTickTolerance) << "tone " << i;
  }
}

}  // namespace tunedeck
