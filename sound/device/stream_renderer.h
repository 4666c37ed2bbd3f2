#pragma once
// The tone timeline rendered into a sound server's stream that can be taken
// back: the program keeps its own write index, and any stretch written but
// not yet heard can be rendered again from a stored state of the renderer
// (its sample frame, tone and phase), so a key that changes what is to come
// rewrites the stream from just after what is heard, with the wave unbroken.
// Tones are kept on the clock of the tones; frame 0 of the stream sounds at
// an anchor on that clock, set when the stream starts and moved only while
// nothing sounds.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sound/audio_output.h"
#include "sound/render/tone_renderer.h"

namespace tunedeck {

class StreamRenderer {
 public:
  StreamRenderer(int sampleRate, SpeakerVoice voice);

  int sampleRate() const { return rate_; }

  // Starts the stream over: frame 0 sounds at `time`, nothing is written.
  void startAt(Nanos time);
  // Moves the clock time at which the frames sound by `offset` (positive:
  // later); only where nothing sounds from `frame` on, so no tone is cut.
  // Whether it moved.
  bool moveAnchor(Nanos offset, std::int64_t frame);

  // The clock time a frame sounds at, and the first frame sounding at or after a time.
  Nanos timeOfFrame(std::int64_t frame) const;
  std::int64_t frameAt(Nanos time) const;

  // The frames written so far: the next one to render.
  std::int64_t written() const { return written_; }

  // Adds a tone (silence is the absence of tones); tones arrive in time
  // order. Returns the clock time from which the stream changes.
  Nanos add(const ScheduledTone& tone);
  // Silences everything from `time` on; the clock time from which the stream changes.
  Nanos cutFrom(Nanos time);

  // Renders the next frames after what is written.
  void renderNext(std::span<float> out);
  // After the timeline changed from `changed` on, renders again the frames
  // written from the first one the change may reach, but from no earlier
  // than `earliest` (what the server can still take back), up to what is
  // written. Returns that first frame, the samples in `out`; nothing when
  // the change lies beyond what is written.
  std::optional<std::int64_t> renderAgain(Nanos changed, std::int64_t earliest, std::vector<float>& out);
  // Skips to `frame` where the server has played past what was written
  // (the stream ran dry): silence until there, what sounded cut off.
  void skipTo(std::int64_t frame);

  // Forgets what lies before `frame`, which has been heard.
  void heardUpTo(std::int64_t frame);
  // Whether nothing sounds from `frame` on.
  bool silentFrom(std::int64_t frame) const;
  // When the last tone ends; the anchor's time when none was added.
  Nanos soundEnd() const { return soundEnd_; }
  // The start of the first tone that ends after `time`, if any.
  std::optional<Nanos> firstToneEndingAfter(Nanos time) const;

 private:
  // One stored state of the renderer, taken before a piece is rendered.
  struct Checkpoint {
    std::int64_t frame;
    ToneRenderer renderer;
  };
  // Frames per piece between checkpoints: how little has to be rendered
  // twice to reach any frame.
  static constexpr std::int64_t kPieceFrames = 256;

  int rate_;
  ToneRenderer renderer_;
  Nanos anchor_{0};  // when frame 0 sounds
  std::int64_t written_ = 0;
  std::vector<ScheduledTone> tones_;  // in time order, not overlapping
  std::deque<Checkpoint> checkpoints_;
  Nanos soundEnd_{0};
  std::int64_t readAheadFrames_;
};

}  // namespace tunedeck
