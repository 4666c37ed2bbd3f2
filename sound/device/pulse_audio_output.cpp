#include "sound/device/pulse_audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ending_signals.h"
#include "sound/device/device_keeper.h"
#include "sound/device/sound_log.h"
#include "sound/device/stream_renderer.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// After this long without sound the stream is let go: a stream kept open
// has the server and this program wake a hundred times a second.
constexpr Nanos kCloseAfterSilence = milliseconds(1000);
// How often the server asks for more: each time about this much has been played.
constexpr Nanos kRefill = milliseconds(10);
// Where the heard position and the clock disagree by more than this once
// nothing has sounded for a while, the stream's frames are moved onto the
// clock again; a rest inside a song or a tremolo is never stretched.
constexpr Nanos kAnchorTolerance = milliseconds(1);
constexpr Nanos kAnchorAfterSilence = milliseconds(250);
// The end waits no longer than this for the last tone to be heard, nor once
// the heard position has stood still this long (a stalled server).
constexpr Nanos kLongestDrain = milliseconds(2000);
constexpr Nanos kStalledServer = milliseconds(250);
// How far PipeWire's reported heard position may run ahead of what is heard:
// two quanta of its default 1024 frames at 48 kHz.
constexpr Nanos kPipeWireGraphDelay = milliseconds(43);
// How long a key waits for the server's word on what it plays now.
constexpr Nanos kTimingPatience = milliseconds(20);
// A new stream joins a sink that is running: PulseAudio drops up to a couple
// of milliseconds of its first samples, so the first tone comes after this much silence.
constexpr Nanos kStartSilence = milliseconds(10);

// Holds libpulse's main-loop lock; the loop's own callbacks hold it already.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

class PulseAudioOutput : public AudioOutput {
 public:
  PulseAudioOutput(const PulseAudioRequest& request, pa_threaded_mainloop* loop, pa_context* context)
      : request_(request), loop_(loop), context_(context), timeline_(request.sampleRate, request.voice) {
    pa_context_set_state_callback(context_, &PulseAudioOutput::onContextState, this);
  }
  PulseAudioOutput(const PulseAudioOutput&) = delete;
  PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

  ~PulseAudioOutput() override {
    drain();
    {
      const LoopLock lock(loop_);
      closeStream();
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  Nanos lead() const override { return kStreamToneLead; }
  std::shared_ptr<const SoundNotices> notices() const { return notices_; }

  void schedule(const ScheduledTone& tone) override {
    const LoopLock lock(loop_);
    if (tone.frequency != 0) makeStreamReady();
    // Only a tone that reaches into what is written asks where the server is.
    std::optional<StreamPosition> now;
    if (tone.frequency != 0 && tone.start < timeline_.timeOfFrame(timeline_.written())) now = positionNow();
    if (now) startRunWhole(tone, *now);
    rewrite(timeline_.add(tone), now);
  }

  void stopAt(Nanos time) override {
    const LoopLock lock(loop_);
    const std::optional<StreamPosition> now =
        time < timeline_.timeOfFrame(timeline_.written()) ? positionNow() : std::nullopt;
    rewrite(timeline_.cutFrom(time), now);
  }

  // Under the lock: which server this is. PipeWire's pulse server takes back
  // nothing it has read into its graph; PulseAudio rewinds its sink.
  void learnServer() {
    struct Told {
      pa_threaded_mainloop* loop;
      std::string name;
      bool told;
    } told{loop_, {}, false};
    pa_operation* asking = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* userdata) {
          auto* t = static_cast<Told*>(userdata);
          if (info != nullptr && info->server_name != nullptr) t->name = info->server_name;
          t->told = true;
          pa_threaded_mainloop_signal(t->loop, 0);
        },
        &told);
    if (asking == nullptr) return;
    if (!waitUntil([&told] { return told.told; }, kDeviceAnswerBound)) pa_operation_cancel(asking);
    pa_operation_unref(asking);
    readIsFinal_ = told.name.find("PipeWire") != std::string::npos;
  }

  // One stream serves every use: its depth rides out a busy machine, and
  // what it holds is taken back at a key.
  void useFor(ToneUse) override {}

 private:
  enum class StreamState { None, Connecting, Ready };
  struct StreamPosition {
    std::int64_t heard;
    std::int64_t earliest;
  };

  std::int64_t framesOf(Nanos time) const { return time.count() * request_.sampleRate / 1'000'000'000; }
  std::uint32_t bytesOf(Nanos time) const { return static_cast<std::uint32_t>(framesOf(time) * sizeof(float)); }

  // Under the lock: a stream that plays, asked for where there is none; a
  // server that went away is connected to again first.
  void makeStreamReady() {
    if (pa_context_get_state(context_) == PA_CONTEXT_FAILED ||
        pa_context_get_state(context_) == PA_CONTEXT_TERMINATED) {
      reconnect();
    }
    if (stream_ != nullptr) return;
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) return;
    openStream();
  }

  void reconnect() {
    closeStream();
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_unref(context_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "TUNEDECK");
    pa_context_set_state_callback(context_, &PulseAudioOutput::onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    // A restarted server answers within a few milliseconds; one that does
    // not answer leaves the tones silent, on their schedule.
    waitUntil(
        [this] {
          return pa_context_get_state(context_) != PA_CONTEXT_CONNECTING &&
                 pa_context_get_state(context_) != PA_CONTEXT_AUTHORIZING &&
                 pa_context_get_state(context_) != PA_CONTEXT_SETTING_NAME;
        },
        reconnectPatience_);
    const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
    reconnectPatience_ = ready ? kDeviceAnswerBound : Nanos(0);
    if (!ready) notices_->tell(noSoundNotice(kDeviceDidNotAnswer));
  }

  // Under the lock: waits for the condition, told by the loop's signal, up to `bound`.
  template <typename Condition>
  bool waitUntil(Condition condition, Nanos bound) {
    if (condition()) return true;
    if (bound <= Nanos(0)) return false;
    bool timedOut = false;
    struct Wake {
      pa_threaded_mainloop* loop;
      bool* timedOut;
    } wake{loop_, &timedOut};
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(bound.count() / 1000),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
          auto* w = static_cast<Wake*>(userdata);
          *w->timedOut = true;
          pa_threaded_mainloop_signal(w->loop, 0);
        },
        &wake);
    while (!condition() && !timedOut) pa_threaded_mainloop_wait(loop_);
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return condition();
  }

  void openStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(request_.sampleRate), 1};
    stream_ = pa_stream_new(context_, "TUNEDECK", &spec, nullptr);
    if (stream_ == nullptr) return;
    pa_stream_set_state_callback(stream_, &PulseAudioOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseAudioOutput::onWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulseAudioOutput::onUnderflow, this);
    // Deep in the server, refilled often, played from the first byte.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = bytesOf(kStreamDepth);
    attributes.prebuf = 0;
    attributes.minreq = bytesOf(kRefill);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_START_UNMUTED);
    streamState_ = StreamState::Connecting;
    streamAskedAt_ = steadyNow();
    // A server that takes connections and stops answering: the tones keep
    // their schedule, silent, until it answers again, and that is said once.
    answerDue_ =
        pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(kDeviceAnswerBound.count() / 1000),
                              &PulseAudioOutput::onAnswerDue, this);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
      closeStream();
      return;
    }
    logSoundEvent("pulse stream " + std::to_string(kStreamDepth.count() / 1'000'000) + " ms");
  }

  void forgetAnswerDue() {
    if (answerDue_ == nullptr) return;
    pa_threaded_mainloop_get_api(loop_)->time_free(answerDue_);
    answerDue_ = nullptr;
  }

  void closeStream() {
    forgetAnswerDue();
    if (unansweredUpdate_ != nullptr) {
      pa_operation_cancel(unansweredUpdate_);
      pa_operation_unref(unansweredUpdate_);
      unansweredUpdate_ = nullptr;
    }
    if (stream_ == nullptr) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    streamState_ = StreamState::None;
  }

  // The frame the server reports as heard now, where it knows.
  std::optional<std::int64_t> heardFrame() const {
    pa_usec_t heard = 0;
    if (stream_ == nullptr || pa_stream_get_time(stream_, &heard) < 0) return std::nullopt;
    return static_cast<std::int64_t>(heard) * request_.sampleRate / 1'000'000;
  }

  // Under the lock: the stream taken back and written again from where the
  // timeline changed, but no earlier than just after what is heard.
  void rewrite(Nanos changed, const std::optional<StreamPosition>& now) {
    if (streamState_ != StreamState::Ready || changed == Nanos::max()) return;
    const std::int64_t earliest = now ? now->earliest : timeline_.written();
    const std::optional<std::int64_t> from = timeline_.renderAgain(changed, earliest, samples_);
    if (!from || samples_.empty()) return;
    pa_stream_write(stream_, samples_.data(), samples_.size() * sizeof(float), nullptr,
                    *from * static_cast<std::int64_t>(sizeof(float)), PA_SEEK_ABSOLUTE);
  }

  // Under the lock, on the program's thread: the heard position as the
  // server tells it now (one round trip), not as interpolated since its last
  // word, which may trail what plays by milliseconds; interpolated where
  // the server does not answer in time.
  std::optional<std::int64_t> freshHeardFrame() {
    if (unansweredUpdate_ != nullptr) {
      // A server that did not answer the last time is not waited for again
      // until it has: a stalled server must not slow the tones.
      if (pa_operation_get_state(unansweredUpdate_) == PA_OPERATION_RUNNING) return heardFrame();
      pa_operation_unref(unansweredUpdate_);
      unansweredUpdate_ = nullptr;
    }
    pa_operation* update = pa_stream_update_timing_info(
        stream_,
        [](pa_stream*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    if (update == nullptr) return heardFrame();
    const bool answered =
        waitUntil([update] { return pa_operation_get_state(update) != PA_OPERATION_RUNNING; }, kTimingPatience);
    if (stream_ == nullptr) {
      // Let go while the loop ran (failed, or closed after its silence).
      pa_operation_cancel(update);
      pa_operation_unref(update);
      return std::nullopt;
    }
    if (!answered) {
      unansweredUpdate_ = update;
      return heardFrame();
    }
    pa_operation_unref(update);
    // From the server's own figures: what the sink has taken, less what it
    // holds, plus the time since they were sent.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->read_index_corrupt != 0 || timing->playing == 0) return heardFrame();
    const std::int64_t readUs =
        timing->read_index / static_cast<std::int64_t>(sizeof(float)) * 1'000'000 / request_.sampleRate;
    const auto sinceUs = static_cast<std::int64_t>(timing->transport_usec + pa_timeval_age(&timing->timestamp));
    const std::int64_t heardUs =
        std::max<std::int64_t>(0, readUs - static_cast<std::int64_t>(timing->sink_usec) + sinceUs);
    return heardUs * request_.sampleRate / 1'000'000;
  }

  // Under the lock, on the program's thread: what is heard now, and the
  // first frame the stream can still be rewritten from.
  std::optional<StreamPosition> positionNow() {
    if (streamState_ != StreamState::Ready) return std::nullopt;
    const std::optional<std::int64_t> heard = freshHeardFrame();
    if (!heard || streamState_ != StreamState::Ready) return std::nullopt;
    StreamPosition position{*heard, *heard + framesOf(kRewriteMargin)};
    if (readIsFinal_) {
      const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
      if (timing != nullptr && timing->read_index_corrupt == 0) {
        position.earliest = std::max(position.earliest, timing->read_index / static_cast<std::int64_t>(sizeof(float)));
      }
    }
    return position;
  }

  // Under the lock: a tone after silence that comes too late to start on the
  // clock starts as early as the stream can take it back, whole, and its run
  // sounds that much after the clock until the next silence.
  void startRunWhole(const ScheduledTone& tone, const StreamPosition& now) {
    const Nanos earliest = timeline_.timeOfFrame(now.earliest + framesOf(kRunStartMargin - kRewriteMargin));
    if (tone.start < earliest && earliest - tone.start <= kStreamToneLead) {
      timeline_.moveAnchor(tone.start - earliest, now.heard);
    }
  }

  // The loop's thread: the server wants `bytes` more.
  void write(std::size_t bytes) {
    static thread_local const bool raised = raiseToAudioPriority();
    static_cast<void>(raised);
    const Nanos now = steadyNow();
    if (const std::optional<std::int64_t> heard = heardFrame()) {
      keepOnTheClock(*heard, now);
      // A server that played past what was written ran dry: the stream goes
      // on from just after what it plays now, the clock's tones there.
      if (*heard + framesOf(kRewriteMargin) > timeline_.written()) {
        if (timeline_.written() > 0)
          logSoundEvent("ran dry " + std::to_string(*heard - timeline_.written()) + " frames");
        timeline_.skipTo(*heard + framesOf(kRewriteMargin));
      }
      timeline_.heardUpTo(*heard);
      if (timeline_.silentFrom(*heard) && now >= timeline_.soundEnd() + kCloseAfterSilence) {
        closeStream();
        return;
      }
    }
    samples_.resize(bytes / sizeof(float));
    if (samples_.empty()) return;
    const std::int64_t at = timeline_.written();
    timeline_.renderNext(samples_);
    pa_stream_write(stream_, samples_.data(), samples_.size() * sizeof(float), nullptr,
                    at * static_cast<std::int64_t>(sizeof(float)), PA_SEEK_ABSOLUTE);
  }

  // After a silence, the frames are moved to where the server says they are
  // heard; a sounding run keeps its frames, so no tone is stretched.
  void keepOnTheClock(std::int64_t heard, Nanos now) {
    if (now < timeline_.soundEnd() + kAnchorAfterSilence) return;
    const Nanos off = now - timeline_.timeOfFrame(heard);
    if (off > kAnchorTolerance || off < -kAnchorTolerance) {
      if (timeline_.moveAnchor(off, heard)) firstFrameDelay_ = timeline_.timeOfFrame(0) - readyAt_;
    }
  }

  void streamBecameReady() {
    streamState_ = StreamState::Ready;
    forgetAnswerDue();
    readyAt_ = steadyNow();
    // Frame 0 sounds as late after now as it did for the stream before, or
    // where the tones asked for meanwhile begin, so the first sounds whole.
    Nanos anchor = readyAt_ + firstFrameDelay_;
    if (const std::optional<Nanos> first = timeline_.firstToneEndingAfter(streamAskedAt_)) {
      if (*first < anchor + kStartSilence && anchor - *first <= kStreamToneLead) anchor = *first - kStartSilence;
    }
    timeline_.startAt(anchor);
  }

  // Waits until the last tone has been heard, so a program that ends right
  // after it still sounds it whole; a stopped sound has nothing left to wait for.
  void drain() {
    {
      // A stream asked for and not answered: given the rest of its second,
      // and said once when it does not answer.
      const LoopLock lock(loop_);
      if (streamState_ == StreamState::Connecting) {
        waitUntil([this] { return streamState_ != StreamState::Connecting; },
                  streamAskedAt_ + kDeviceAnswerBound - steadyNow());
        if (streamState_ == StreamState::Connecting) {
          forgetAnswerDue();
          notices_->tell(noSoundNotice(kDeviceDidNotAnswer));
          return;
        }
      }
    }
    const Nanos until = steadyNow() + kLongestDrain;
    std::optional<std::int64_t> lastHeard;
    Nanos stillSince = steadyNow();
    for (;;) {
      Nanos wait{0};
      {
        const LoopLock lock(loop_);
        if (streamState_ != StreamState::Ready) return;
        // PipeWire's pulse server tells what it has read into its graph as
        // heard, up to two quanta before it is.
        const std::int64_t endFrame =
            timeline_.frameAt(timeline_.soundEnd()) + (readIsFinal_ ? framesOf(kPipeWireGraphDelay) : 0);
        const std::optional<std::int64_t> heard = heardFrame();
        if (!heard || *heard >= endFrame) return;
        const Nanos now = steadyNow();
        if (lastHeard != heard) {
          lastHeard = heard;
          stillSince = now;
        }
        if (now >= until || now - stillSince >= kStalledServer) return;
        wait = std::clamp(timeline_.timeOfFrame(endFrame) - now, Nanos(milliseconds(2)), Nanos(milliseconds(50)));
      }
      std::this_thread::sleep_for(wait);
    }
  }

  static void onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioOutput*>(self)->loop_, 0);
  }

  static void onStreamState(pa_stream* stream, void* self) {
    auto& output = *static_cast<PulseAudioOutput*>(self);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        output.streamBecameReady();
        break;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        output.closeStream();
        break;
      default:
        break;
    }
    pa_threaded_mainloop_signal(output.loop_, 0);
  }

  static void onAnswerDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto& output = *static_cast<PulseAudioOutput*>(self);
    output.forgetAnswerDue();
    if (output.streamState_ == StreamState::Connecting) output.notices_->tell(noSoundNotice(kDeviceDidNotAnswer));
  }

  static void onWritable(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseAudioOutput*>(self)->write(bytes);
  }

  static void onUnderflow(pa_stream*, void* self) {
    auto& output = *static_cast<PulseAudioOutput*>(self);
    ++output.underflows_;
    logSoundEvent("underflow " + std::to_string(output.underflows_));
  }

  PulseAudioRequest request_;
  pa_threaded_mainloop* loop_;
  pa_context* context_;
  pa_stream* stream_ = nullptr;
  StreamState streamState_ = StreamState::None;
  Nanos streamAskedAt_{0};
  Nanos readyAt_{0};
  Nanos firstFrameDelay_{0};
  Nanos reconnectPatience_ = kDeviceAnswerBound;
  pa_time_event* answerDue_ = nullptr;
  pa_operation* unansweredUpdate_ = nullptr;
  bool readIsFinal_ = false;
  std::uint64_t underflows_ = 0;
  StreamRenderer timeline_;
  std::vector<float> samples_;
  std::shared_ptr<SoundNotices> notices_ = std::make_shared<SoundNotices>();
};

}  // namespace

PulseAudioOpening openPulseAudioOutput(const PulseAudioRequest& request) {
  // The stream's depth is its own: libpulse would take PULSE_LATENCY_MSEC
  // over it, and with it reports a heard position far ahead of what plays.
  ::unsetenv("PULSE_LATENCY_MSEC");
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (loop == nullptr) return {nullptr, {}, nullptr};
  pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "TUNEDECK");
  if (context == nullptr) {
    pa_threaded_mainloop_free(loop);
    return {nullptr, {}, nullptr};
  }
  struct Connecting {
    pa_threaded_mainloop* loop;
    bool timedOut = false;
  } connecting{loop};
  pa_context_set_state_callback(
      context,
      [](pa_context*, void* userdata) { pa_threaded_mainloop_signal(static_cast<Connecting*>(userdata)->loop, 0); },
      &connecting);
  const auto giveUp = [&](std::string failure) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    return PulseAudioOpening{nullptr, std::move(failure), nullptr};
  };
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    PulseAudioOpening none = giveUp({});
    pa_threaded_mainloop_free(loop);
    return none;
  }
  {
    const SignalsBlockedForNewThreads blocked;
    if (pa_threaded_mainloop_start(loop) < 0) {
      PulseAudioOpening none = giveUp({});
      pa_threaded_mainloop_free(loop);
      return none;
    }
  }
  pa_threaded_mainloop_lock(loop);
  pa_time_event* timer = pa_context_rttime_new(
      context, pa_rtclock_now() + static_cast<pa_usec_t>(kDeviceAnswerBound.count() / 1000),
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
        auto* c = static_cast<Connecting*>(userdata);
        c->timedOut = true;
        pa_threaded_mainloop_signal(c->loop, 0);
      },
      &connecting);
  pa_context_state_t state = pa_context_get_state(context);
  while (!connecting.timedOut && state != PA_CONTEXT_READY && state != PA_CONTEXT_FAILED &&
         state != PA_CONTEXT_TERMINATED) {
    pa_threaded_mainloop_wait(loop);
    state = pa_context_get_state(context);
  }
  if (timer != nullptr) pa_threaded_mainloop_get_api(loop)->time_free(timer);
  if (state != PA_CONTEXT_READY) {
    // No server at all is another way's turn; one that took the connection
    // and did not answer is this way's silence.
    const bool noServer = state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
    PulseAudioOpening failed = giveUp(noServer ? std::string() : std::string(kDeviceDidNotAnswer));
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    return failed;
  }
  auto output = std::make_unique<PulseAudioOutput>(request, loop, context);
  output->learnServer();
  pa_threaded_mainloop_unlock(loop);
  std::shared_ptr<const SoundNotices> notices = output->notices();
  return {std::move(output), {}, std::move(notices)};
}

}  // namespace tunedeck
