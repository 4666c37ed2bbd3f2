#include "sound/sdl_audio_output.h"

#include <SDL.h>
#include <signal.h>

#include <chrono>
#include <span>
#include <string_view>

#include "sound/tone_stream.h"

namespace tunedeck {
namespace {

class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
  ~SdlAudioOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default device; on failure returns SDL's reason.
  std::string open(const SdlAudioRequest& request) {
    SDL_AudioSpec wanted{};
    wanted.freq = request.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(request.bufferSamples);
    wanted.callback = &SdlAudioOutput::feed;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The device's own rate spares a resampler; SDL converts the format and
    // the channels and keeps to the buffer size asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return SDL_GetError();
    // The device starts paused, so the callback cannot run before the stream exists.
    stream_ = std::make_unique<ToneStream>(obtained.freq, obtained.samples);
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }

  void schedule(const ScheduledTone& tone) override { stream_->schedule(tone); }
  void stopAt(Nanos time) override { stream_->stopAt(time); }

 private:
  // SDL's audio thread asks for the next buffer.
  static void SDLCALL feed(void* self, Uint8* bytes, int length) {
    const Nanos now = std::chrono::steady_clock::now().time_since_epoch();
    const std::span<float> out(reinterpret_cast<float*>(bytes), static_cast<std::size_t>(length) / sizeof(float));
    static_cast<SdlAudioOutput*>(self)->stream_->fill(out, now);
  }

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<ToneStream> stream_;
};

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

}  // namespace

SdlAudioOpening openSdlAudioOutput(const SdlAudioRequest& request) {
  const SignalsBlockedForNewThreads blocked;
  // The programs handle Ctrl-C and termination themselves.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TUNEDECK");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {nullptr, SDL_GetError()};
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::string_view(driver) == "dummy") {
    // Asked for on purpose: silence, and nothing to report.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return {nullptr, {}};
  }
  auto output = std::make_unique<SdlAudioOutput>();
  std::string failure = output->open(request);
  if (!failure.empty()) return {nullptr, std::move(failure)};
  return {std::move(output), {}};
}

}  // namespace tunedeck
