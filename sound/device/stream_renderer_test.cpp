// The stream rendered ahead and rewritten from any point not yet heard: what
// the server ends up holding is the timeline's own render, unbroken, however
// the stream was taken back on the way.

#include "sound/device/stream_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

constexpr int kRate = 48000;

// The server's copy of the stream: writes land at their frame, a later one
// over an earlier one, as PA_SEEK_ABSOLUTE places them.
class ServerBuffer {
 public:
  void write(std::int64_t at, std::span<const float> samples) {
    const auto end = static_cast<std::size_t>(at) + samples.size();
    if (held_.size() < end) held_.resize(end, 0.0f);
    std::copy(samples.begin(), samples.end(), held_.begin() + at);
  }
  const std::vector<float>& held() const { return held_; }

 private:
  std::vector<float> held_;
};

// Writes the stream in the server's requests of 10 ms, as the refill asks.
void renderAhead(StreamRenderer& stream, ServerBuffer& server, std::int64_t upTo) {
  std::vector<float> piece;
  while (stream.written() < upTo) {
    piece.assign(static_cast<std::size_t>(std::min<std::int64_t>(480, upTo - stream.written())), 0.0f);
    const std::int64_t at = stream.written();
    stream.renderNext(piece);
    server.write(at, piece);
  }
}

void rewrite(StreamRenderer& stream, ServerBuffer& server, Nanos changed, std::int64_t earliest) {
  std::vector<float> again;
  if (const auto from = stream.renderAgain(changed, earliest, again)) server.write(*from, again);
}

float peak(std::span<const float> samples) {
  float largest = 0;
  for (const float sample : samples) largest = std::max(largest, std::abs(sample));
  return largest;
}

float largestDifference(std::span<const float> a, std::span<const float> b) {
  float largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

const std::vector<ScheduledTone> kJoinedTones = {
    {440, milliseconds(10), milliseconds(65)},
    {494, milliseconds(65), milliseconds(120)},
    {523, milliseconds(150), milliseconds(400)},
};

// Rewrites that change nothing leave the wave as rendered in one go: the
// stored states carry the phase and the fraction of a sample.
TEST(StreamRenderer, RewritesThatChangeNothingLeaveTheWaveUnbroken) {
  for (const SpeakerVoice voice : {SpeakerVoice::Clean, SpeakerVoice::Pc}) {
    StreamRenderer stream(kRate, voice);
    ServerBuffer server;
    for (const ScheduledTone& tone : kJoinedTones) stream.add(tone);
    const std::int64_t total = kRate / 2;
    for (std::int64_t heard = 0; stream.written() < total; heard += 333) {
      renderAhead(stream, server, std::min<std::int64_t>(total, heard + 7200));
      rewrite(stream, server, stream.timeOfFrame(heard + 500), heard + 144);
      stream.heardUpTo(heard);
    }
    const std::vector<float> whole =
        renderTimeline(kJoinedTones, Nanos(0), static_cast<std::size_t>(total), kRate, voice);
    EXPECT_LT(largestDifference(server.held(), whole), 1e-6f) << (voice == SpeakerVoice::Pc ? "pc" : "clean");
  }
}

// A tone added inside what is written, and a stop, land in the server's
// copy exactly as the final timeline renders, around the change too.
TEST(StreamRenderer, ChangesInsideWhatIsWrittenAreTheFinalTimelinesRender) {
  StreamRenderer stream(kRate, SpeakerVoice::Clean);
  ServerBuffer server;
  stream.add(kJoinedTones[0]);
  renderAhead(stream, server, 7200);  // 150 ms written, the first tone's end included
  rewrite(stream, server, stream.add(kJoinedTones[1]), 480);
  rewrite(stream, server, stream.cutFrom(milliseconds(90)), 960);
  renderAhead(stream, server, 9600);
  const std::vector<ScheduledTone> final = {kJoinedTones[0], {494, milliseconds(65), milliseconds(90)}};
  const std::vector<float> whole = renderTimeline(final, Nanos(0), 9600, kRate);
  EXPECT_LT(largestDifference(server.held(), whole), 1e-6f);
  // After the stop, silence.
  const std::span<const float> after = std::span(server.held()).subspan(static_cast<std::size_t>(kRate * 91 / 1000));
  EXPECT_LT(peak(after), 1e-3);
}

// A change before what may still be taken back sounds from there on: a late
// live note starts at the rewrite point, and nothing before it changes.
TEST(StreamRenderer, AChangeBeforeTheEarliestFrameStartsThere) {
  StreamRenderer stream(kRate, SpeakerVoice::Clean);
  ServerBuffer server;
  renderAhead(stream, server, 7200);
  const std::vector<float> silence = server.held();
  const std::int64_t earliest = 2400;  // 50 ms heard and the margin
  rewrite(stream, server, stream.add({440, milliseconds(20), milliseconds(100)}), earliest);
  const std::span<const float> held(server.held());
  EXPECT_LT(largestDifference(held.first(earliest), std::span(silence).first(earliest)), 1e-9f);
  EXPECT_GT(peak(held.subspan(earliest, 480)), 0.1);
  EXPECT_LT(peak(held.subspan(kRate / 10 + 48)), 1e-3);
}

// The anchor moves only while nothing sounds, and a stream that ran dry goes
// on from the frame it skipped to.
TEST(StreamRenderer, TheAnchorMovesOnlyInSilence) {
  StreamRenderer stream(kRate, SpeakerVoice::Clean);
  ServerBuffer server;
  stream.add({440, milliseconds(0), milliseconds(100)});
  renderAhead(stream, server, 2400);
  EXPECT_FALSE(stream.moveAnchor(milliseconds(5), 1200));
  EXPECT_EQ(stream.timeOfFrame(4800), milliseconds(100));
  renderAhead(stream, server, 9600);
  stream.heardUpTo(7200);
  EXPECT_TRUE(stream.moveAnchor(milliseconds(5), 7200));
  EXPECT_EQ(stream.timeOfFrame(4800), milliseconds(105));
  EXPECT_EQ(stream.frameAt(milliseconds(105)), 4800);
  stream.skipTo(12000);
  EXPECT_EQ(stream.written(), 12000);
  EXPECT_TRUE(stream.silentFrom(12000));
}

// A tone added after the frames were moved onto the clock sounds where it is written.
TEST(StreamRenderer, AToneAfterTheAnchorMovedSounds) {
  StreamRenderer stream(kRate, SpeakerVoice::Clean);
  ServerBuffer server;
  stream.add({440, milliseconds(0), milliseconds(100)});
  renderAhead(stream, server, 48000);
  stream.heardUpTo(40000);
  ASSERT_TRUE(stream.moveAnchor(milliseconds(10), 40000));
  renderAhead(stream, server, 60000);
  stream.heardUpTo(55000);
  rewrite(stream, server, stream.add({440, stream.timeOfFrame(57000), stream.timeOfFrame(59000)}), 55144);
  renderAhead(stream, server, 62000);
  EXPECT_GT(peak(std::span(server.held()).subspan(57100, 1000)), 0.1);
}

}  // namespace
}  // namespace tunedeck
