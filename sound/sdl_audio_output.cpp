#include "sound/sdl_audio_output.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include "sound/tone_stream.h"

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
// Below the sound server's own threads (PulseAudio takes 5).
constexpr int kAudioThreadPriority = 4;

Nanos steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

std::mutex noticeMutex;
std::string adjustmentNotice;

void setAdjustmentNotice(std::string text) {
  const std::lock_guard lock(noticeMutex);
  adjustmentNotice = std::move(text);
}

// Blocks the signals sent from outside while the audio stack starts its
// threads, which inherit the mask: such a signal then always reaches the
// program's own thread, and its handler never runs beside a frame being
// written. A crash inside an audio thread still reaches the handler.
class SignalsBlockedForNewThreads {
 public:
  SignalsBlockedForNewThreads() {
    sigset_t sentFromOutside;
    sigfillset(&sentFromOutside);
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&sentFromOutside, crash);
    pthread_sigmask(SIG_BLOCK, &sentFromOutside, &previous_);
  }
  ~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
  SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

 private:
  sigset_t previous_{};
};

// SDL asks for real time for its audio thread only through RealtimeKit; where
// that is not there but the system grants real time to the program itself
// (root, or an RLIMIT_RTPRIO), the thread takes a low real-time priority, as
// sound servers give their own threads. Elsewhere it stays as it was.
bool raiseThisThread() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// A ToneStream fed to an SDL device, which is opened for the first tone
// after a silence and closed again a second after the last one.
class SdlAudioOutput : public AudioOutput {
 public:
  explicit SdlAudioOutput(const SdlAudioRequest& request) : request_(request), bufferSamples_(request.bufferSamples) {}
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
  ~SdlAudioOutput() override {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (closer_.joinable()) closer_.join();
    closeDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default device once, to know it works; on failure returns SDL's reason.
  std::string open() {
    const std::lock_guard lock(mutex_);
    std::string failure = openDevice();
    if (failure.empty()) closer_ = std::thread([this] { closeWhenSilent(); });
    return failure;
  }

  Nanos lead() const override { return kToneLead; }

  void schedule(const ScheduledTone& tone) override {
    {
      const std::lock_guard lock(mutex_);
      if (tone.frequency != 0) {
        growIfLate();
        if (device_ == 0) {
          // A device that no longer opens leaves the tones on their schedule, silent.
          const std::string failure = openDevice();
          if (!failure.empty()) setAdjustmentNotice("No sound (" + failure + "): playing silently.");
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

 private:
  // SDL's audio thread asks for the next buffer.
  static void SDLCALL feed(void* self, Uint8* bytes, int length) {
    const Nanos now = steadyNow();
    static thread_local const bool raised = raiseThisThread();
    static_cast<void>(raised);
    const std::span<float> out(reinterpret_cast<float*>(bytes), static_cast<std::size_t>(length) / sizeof(float));
    static_cast<SdlAudioOutput*>(self)->stream_->fill(out, now);
  }

  // Under mutex_.
  std::string openDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = request_.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(bufferSamples_);
    wanted.callback = &SdlAudioOutput::feed;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The device's own rate spares a resampler; SDL converts the format and
    // the channels and keeps to the buffer size asked for.
    const SignalsBlockedForNewThreads blocked;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return SDL_GetError();
    // The device starts paused, so the callback cannot run before the stream exists.
    stream_ = std::make_unique<ToneStream>(obtained.freq, obtained.samples, request_.voice);
    openedAt_ = steadyNow();
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }

  void closeDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    lateBefore_ += stream_->lateBuffers();
    device_ = 0;
  }

  // Under mutex_: a device that kept asking for its buffers late gets a
  // larger one, once nothing sounds, so no tone is cut.
  void growIfLate() {
    if (bufferSamples_ >= kLargestBuffer || (device_ != 0 && !stream_->idle())) return;
    if (lateBefore_ + (device_ != 0 ? stream_->lateBuffers() : 0) < kLateBuffersToGrow) return;
    closeDevice();
    lateBefore_ = 0;
    bufferSamples_ *= 2;
    setAdjustmentNotice("Sound came late from the device: its buffer grew to " + std::to_string(bufferSamples_) +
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread closer_;
  bool ending_ = false;
  Nanos openedAt_{0};
  std::uint64_t lateBefore_ = 0;  // late buffers of earlier openings at this size
  int bufferSamples_;
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<ToneStream> stream_;
};

}  // namespace

SdlAudioOpening openSdlAudioOutput(const SdlAudioRequest& request) {
  const SignalsBlockedForNewThreads blocked;
  // The programs handle Ctrl-C and termination themselves.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TUNEDECK");
  // The audio thread at the highest priority the system grants: real time
  // where it may (directly or through RealtimeKit), else SDL's best.
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {nullptr, SDL_GetError()};
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::string_view(driver) == "dummy") {
    // Asked for on purpose: silence, and nothing to report.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return {nullptr, {}};
  }
  auto output = std::make_unique<SdlAudioOutput>(request);
  std::string failure = output->open();
  if (!failure.empty()) return {nullptr, std::move(failure)};
  return {std::move(output), {}};
}

std::string sdlAudioAdjustmentNotice() {
  const std::lock_guard lock(noticeMutex);
  return adjustmentNotice;
}

}  // namespace tunedeck
