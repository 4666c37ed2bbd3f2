#include "sound/device/stream_renderer.h"

#include <algorithm>
#include <limits>

namespace tunedeck {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The most tones kept: far beyond the tone queue's room; a stream that has
// stopped being heard (a stalled server) forgets the oldest first.
constexpr std::size_t kMostTones = 1024;

}  // namespace

StreamRenderer::StreamRenderer(int sampleRate, SpeakerVoice voice)
    : rate_(sampleRate), renderer_(sampleRate, voice),
      readAheadFrames_((renderer_.readAhead().count() * sampleRate + kNanosPerSecond - 1) / kNanosPerSecond + 1) {
  startAt(Nanos(0));
}

void StreamRenderer::startAt(Nanos time) {
  anchor_ = time;
  written_ = 0;
  renderer_.restart(time);
  checkpoints_.clear();
}

bool StreamRenderer::moveAnchor(Nanos offset, std::int64_t frame) {
  if (!silentFrom(frame)) return false;
  anchor_ += offset;
  // What is written from `frame` on is silence either way; the renderer
  // takes the new mapping from the next frame it writes.
  checkpoints_.clear();
  renderer_.restart(timeOfFrame(written_));
  return true;
}

Nanos StreamRenderer::timeOfFrame(std::int64_t frame) const {
  const std::int64_t seconds = frame / rate_;
  const std::int64_t rest = frame % rate_;
  return anchor_ + Nanos(seconds * kNanosPerSecond + rest * kNanosPerSecond / rate_);
}

std::int64_t StreamRenderer::frameAt(Nanos time) const {
  const std::int64_t since = (time - anchor_).count();
  const std::int64_t seconds = since / kNanosPerSecond;
  const std::int64_t rest = since % kNanosPerSecond;
  // Rounded up: the first frame that sounds at or after the time.
  const std::int64_t restFrames = (rest * rate_ + (rest >= 0 ? kNanosPerSecond - 1 : 0)) / kNanosPerSecond;
  return seconds * rate_ + restFrames;
}

Nanos StreamRenderer::add(const ScheduledTone& tone) {
  constexpr Nanos kNoChange = Nanos::max();
  if (tone.end <= tone.start || tone.frequency == 0) return kNoChange;
  ScheduledTone entry = tone;
  if (!tones_.empty()) {
    // Keep the timeline in order even if a caller breaks it.
    entry.start = std::max(entry.start, tones_.back().end);
    if (entry.end <= entry.start) return kNoChange;
  }
  if (tones_.size() == kMostTones) tones_.erase(tones_.begin());
  tones_.push_back(entry);
  soundEnd_ = std::max(soundEnd_, entry.end);
  return entry.start;
}

Nanos StreamRenderer::cutFrom(Nanos time) {
  while (!tones_.empty() && tones_.back().start >= time) tones_.pop_back();
  if (!tones_.empty()) tones_.back().end = std::min(tones_.back().end, time);
  soundEnd_ = std::min(soundEnd_, std::max(time, anchor_));
  return time;
}

void StreamRenderer::renderNext(std::span<float> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Pieces end on multiples of kPieceFrames, each stored state before one.
    const auto piece = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(out.size() - done), kPieceFrames - written_ % kPieceFrames));
    if (checkpoints_.empty() || checkpoints_.back().frame < written_) checkpoints_.push_back({written_, renderer_});
    renderer_.render(tones_, out.subspan(done, piece));
    written_ += static_cast<std::int64_t>(piece);
    done += piece;
  }
}

std::optional<std::int64_t> StreamRenderer::renderAgain(Nanos changed, std::int64_t earliest, std::vector<float>& out) {
  out.clear();
  if (changed == Nanos::max()) return std::nullopt;
  const std::int64_t from = std::max(frameAt(changed) - readAheadFrames_, earliest);
  if (from >= written_) return std::nullopt;
  const std::int64_t end = written_;
  // The latest stored state at or before `from`; before the oldest one
  // everything written is silence, so a renderer started there is the state.
  while (!checkpoints_.empty() && checkpoints_.back().frame > from) checkpoints_.pop_back();
  std::int64_t start = from;
  if (checkpoints_.empty()) {
    renderer_.restart(timeOfFrame(from));
  } else {
    start = checkpoints_.back().frame;
    renderer_ = checkpoints_.back().renderer;
    checkpoints_.pop_back();
  }
  written_ = start;
  std::vector<float> before(static_cast<std::size_t>(from - start));
  renderNext(before);
  out.resize(static_cast<std::size_t>(end - from));
  renderNext(out);
  return from;
}

void StreamRenderer::skipTo(std::int64_t frame) {
  if (frame <= written_) return;
  written_ = frame;
  checkpoints_.clear();
  renderer_.restart(timeOfFrame(frame));
}

void StreamRenderer::heardUpTo(std::int64_t frame) {
  while (checkpoints_.size() > 1 && checkpoints_[1].frame <= frame) checkpoints_.pop_front();
  const std::int64_t oldest = checkpoints_.empty() ? std::min(frame, written_) : checkpoints_.front().frame;
  const Nanos needed = timeOfFrame(oldest - 2 * readAheadFrames_);
  const auto firstNeeded =
      std::find_if(tones_.begin(), tones_.end(), [needed](const ScheduledTone& tone) { return tone.end > needed; });
  tones_.erase(tones_.begin(), firstNeeded);
}

std::optional<Nanos> StreamRenderer::firstToneEndingAfter(Nanos time) const {
  const auto first =
      std::find_if(tones_.begin(), tones_.end(), [time](const ScheduledTone& tone) { return tone.end > time; });
  if (first == tones_.end()) return std::nullopt;
  return first->start;
}

bool StreamRenderer::silentFrom(std::int64_t frame) const {
  return tones_.empty() || tones_.back().end <= timeOfFrame(frame - readAheadFrames_);
}

}  // namespace tunedeck
