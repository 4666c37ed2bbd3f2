#include "sound/device/sdl_audio_output.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "sound/device/audio_library_noise.h"
#include "base/ending_signals.h"
#include "sound/device/device_keeper.h"
#include "sound/device/sound_log.h"
#include "sound/device/tone_stream.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// After this long without sound, with nothing queued, the device is closed:
// a device kept open asks for silence hundreds of times a second.
constexpr Nanos kCloseAfterSilence = milliseconds(1000);
// Buffers the device asked for too late, since the last opening, before the
// buffer is doubled at the next silence; and the largest buffer.
constexpr std::uint64_t kLateBuffersToGrow = 3;
constexpr int kLargestBuffer = 1024;
// How long after its last buffer with sound the device may still be playing
// it: that buffer, the one the server keeps queued beyond it, one more that
// a server asking for two at a time holds (sdl_audio_output.h), and the
// server's own latency.
constexpr int kBuffersStillToPlay = 3;
constexpr Nanos kServerLatency = milliseconds(40);
// A queue that does not empty (a stalled device) holds the end up no longer.
constexpr Nanos kLongestDrain = milliseconds(2000);
// A device that asked for no buffer for this long has stalled.
constexpr Nanos kStalledDevice = milliseconds(250);

// What one opening of the device plays; kept by the device keeper until
// that device has closed, however late.
struct DeviceFeed {
  std::shared_ptr<ToneStream> stream;
  // Told each time a buffer finds the stream idle, for an end that waits.
  std::mutex idleMutex;
  std::condition_variable idle;
};

// A ToneStream fed to an SDL device, which is opened for the first tone
// after a silence and closed again a second after the last one. The device
// is opened and closed on the keeper's thread.
class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput(const SdlAudioRequest& request, std::unique_ptr<DeviceKeeper> keeper)
      : request_(request), bufferSamples_(request.bufferSamples), use_(request.use), keeper_(std::move(keeper)) {}
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
  ~SdlAudioOutput() override {
    drain();
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (closer_.joinable()) closer_.join();
    closeDevice();
    if (opening_) keeper_->closeWhenOpened(*opening_);
  }

  std::shared_ptr<const SoundNotices> notices() const { return notices_; }

  // Opens the default device once, to know it works; on failure returns SDL's reason.
  std::string open() {
    const std::lock_guard lock(mutex_);
    std::string failure = openDevice(kDeviceAnswerBound);
    if (failure.empty()) {
      const SignalsBlockedForNewThreads blocked;
      closer_ = std::thread([this] { closeWhenSilent(); });
    }
    return failure;
  }

  // A song's larger buffer is read further ahead (PipeWire asks for two at
  // a time), so its tones are handed over that much earlier.
  Nanos lead() const override {
    const std::lock_guard lock(mutex_);
    return use_ == ToneUse::Song ? kSongToneLead : kToneLead;
  }

  void schedule(const ScheduledTone& tone) override {
    {
      const std::lock_guard lock(mutex_);
      if (tone.frequency != 0) {
        growIfLate();
        if (device_ != 0 && stream_->idle() && openedSamples_ != wantedSamples()) closeDevice();
        if (device_ == 0) {
          // A device that no longer opens leaves the tones on their schedule, silent.
          const std::string failure = openDevice(patience_);
          if (!failure.empty()) notices_->tell(noSoundNotice(failure));
        }
      }
      if (device_ != 0) stream_->schedule(tone);
    }
    if (tone.frequency != 0) wake_.notify_all();
  }

  void stopAt(Nanos time) override {
    const std::lock_guard lock(mutex_);
    if (device_ != 0) stream_->stopAt(time);
  }

  void useFor(ToneUse use) override {
    const std::lock_guard lock(mutex_);
    use_ = use;
  }

 private:
  // SDL's audio thread asks for the next buffer.
  static void SDLCALL feed(void* opening, Uint8* bytes, int length) {
    const Nanos now = steadyNow();
    static thread_local const bool raised = raiseToAudioPriority();
    static_cast<void>(raised);
    const std::span<float> out(reinterpret_cast<float*>(bytes), static_cast<std::size_t>(length) / sizeof(float));
    DeviceFeed& feed = *static_cast<DeviceFeed*>(opening);
    feed.stream->fill(out, now);
    if (feed.stream->idle()) {
      // Taken and let go so a waiter that has just found the stream busy is waiting already.
      { const std::lock_guard lock(feed.idleMutex); }
      feed.idle.notify_all();
    }
  }

  // Under mutex_: asks the keeper for a device and waits for it up to
  // `patience`. An opening that does not answer in time is kept and taken
  // up by a later tone when it has answered; meanwhile tones do not wait.
  std::string openDevice(Nanos patience) {
    if (!opening_) {
      auto feed = std::make_shared<DeviceFeed>();
      openedSamples_ = wantedSamples();
      opening_ = keeper_->open({request_.sampleRate, openedSamples_}, &SdlAudioOutput::feed, feed.get(), feed);
      openingFeed_ = std::move(feed);
    }
    if (!keeper_->waitFor(*opening_, patience)) {
      patience_ = Nanos(0);
      return std::string(kDeviceDidNotAnswer);
    }
    const OpenedDevice opened = opening_->answer.get();
    opening_.reset();
    if (opened.id == 0) return opened.failure;
    logSoundEvent("sdl device " + std::to_string(opened.bufferSamples) + " samples");
    patience_ = kDeviceAnswerBound;
    // The device starts paused, so the callback cannot run before the stream exists.
    stream_ = std::make_shared<ToneStream>(opened.sampleRate, opened.bufferSamples, request_.voice);
    openingFeed_->stream = stream_;
    device_ = opened.id;
    openedAt_ = steadyNow();
    keeper_->resume(device_);
    return {};
  }

  void closeDevice() {
    if (device_ == 0) return;
    keeper_->close(device_);
    if (const std::uint64_t late = stream_->lateBuffers(); late > 0) {
      logSoundEvent("late buffers " + std::to_string(late));
    }
    // Only the live buffer grows; a song's is large already.
    if (openedSamples_ == bufferSamples_) lateBefore_ += stream_->lateBuffers();
    device_ = 0;
  }

  int wantedSamples() const {
    return use_ == ToneUse::Song ? std::max(kSongBufferSamples, bufferSamples_) : bufferSamples_;
  }

  // Waits until what was queued has been heard, so a program that ends
  // right after its last tone still sounds it whole; a stopped sound has
  // nothing left to wait for.
  void drain() {
    std::unique_lock lock(mutex_);
    if (device_ == 0) return;
    const std::shared_ptr<ToneStream> stream = stream_;
    const std::shared_ptr<DeviceFeed> feed = openingFeed_;
    const Nanos openedAt = openedAt_;
    const Nanos bufferTime = samplesTime(openedSamples_);
    lock.unlock();
    const Nanos until = steadyNow() + kLongestDrain;
    {
      std::unique_lock idleLock(feed->idleMutex);
      while (!stream->idle() && steadyNow() < until) {
        // A device that has stopped asking for buffers (a server that no
        // longer answers) will not sound the rest: the program does not wait for it.
        const Nanos stallsAt = std::max(stream->lastFillAt(), openedAt) + kStalledDevice;
        if (steadyNow() >= stallsAt) return;
        feed->idle.wait_until(idleLock, std::chrono::steady_clock::time_point(std::min(stallsAt, until)));
      }
    }
    const Nanos heardBy = stream->lastSoundAt() + kBuffersStillToPlay * bufferTime + kServerLatency;
    if (heardBy > steadyNow()) std::this_thread::sleep_for(std::min(heardBy - steadyNow(), kLongestDrain));
  }

  Nanos samplesTime(int samples) const { return Nanos(std::int64_t{samples} * 1'000'000'000 / request_.sampleRate); }

  // Under mutex_: a device that kept asking for its buffers late gets a
  // larger one, once nothing sounds, so no tone is cut.
  void growIfLate() {
    if (bufferSamples_ >= kLargestBuffer || (device_ != 0 && !stream_->idle())) return;
    const bool liveOpen = device_ != 0 && openedSamples_ == bufferSamples_;
    if (lateBefore_ + (liveOpen ? stream_->lateBuffers() : 0) < kLateBuffersToGrow) return;
    closeDevice();
    lateBefore_ = 0;
    bufferSamples_ *= 2;
    notices_->tell("Sound came late from the device: its buffer grew to " + std::to_string(bufferSamples_) +
                   " samples.");
  }

  // The closing thread: wakes only while sound is queued, about once a second.
  void closeWhenSilent() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      if (device_ == 0) {
        wake_.wait(lock);
        continue;
      }
      const Nanos closeAt = std::max(stream_->lastSoundAt(), openedAt_) + kCloseAfterSilence;
      if (stream_->idle() && steadyNow() >= closeAt) {
        closeDevice();
        continue;
      }
      wake_.wait_for(lock, std::max(closeAt - steadyNow(), Nanos(milliseconds(100))));
    }
  }

  SdlAudioRequest request_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread closer_;
  bool ending_ = false;
  Nanos openedAt_{0};
  std::uint64_t lateBefore_ = 0;  // late buffers of earlier openings at this size
  int bufferSamples_;             // the live buffer, grown where the device came late
  int openedSamples_ = 0;
  ToneUse use_ = ToneUse::Live;
  SDL_AudioDeviceID device_ = 0;
  std::shared_ptr<ToneStream> stream_;
  std::unique_ptr<DeviceKeeper> keeper_;
  std::optional<DeviceKeeper::Opening> opening_;  // asked for, not yet answered
  std::shared_ptr<DeviceFeed> openingFeed_;
  // How long a tone waits for a device: none while an earlier opening is unanswered.
  Nanos patience_ = kDeviceAnswerBound;
  std::shared_ptr<SoundNotices> notices_ = std::make_shared<SoundNotices>();
};

}  // namespace

SdlAudioOpening openSdlAudioOutput(const SdlAudioRequest& request) {
  silenceAudioLibraries();
  // The programs handle Ctrl-C and termination themselves.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TUNEDECK");
  // The audio thread at the highest priority the system grants: real time
  // where it may (directly or through RealtimeKit), else SDL's best.
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
  auto keeper = std::make_unique<DeviceKeeper>();
  const DeviceKeeper::Started started = keeper->start();
  if (!started.failure.empty()) return {nullptr, started.failure, nullptr};
  // Asked for on purpose: silence, and nothing to report.
  if (started.driver == "dummy") return {nullptr, {}, nullptr};
  auto output = std::make_unique<SdlAudioOutput>(request, std::move(keeper));
  std::string failure = output->open();
  if (!failure.empty()) return {nullptr, std::move(failure), nullptr};
  std::shared_ptr<const SoundNotices> notices = output->notices();
  return {std::move(output), {}, std::move(notices)};
}

}  // namespace tunedeck
