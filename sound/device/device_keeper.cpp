#include "sound/device/device_keeper.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace tunedeck {

namespace {
// Below the sound server's own threads (PulseAudio takes 5).
constexpr int kAudioThreadPriority = 4;
}  // namespace

bool raiseToAudioPriority() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

AudioStackCalls sdlAudioStackCalls() {
  AudioStackCalls calls;
  // The sound library's own threads (PulseAudio's main loop, which SDL's
  // audio thread waits on for every buffer; PipeWire's loops) are started
  // from the keeper's threads and so run at the audio thread's priority: a
  // machine whose every core is busy then delays none of them.
  calls.threadStarts = [] { static_cast<void>(raiseToAudioPriority()); };
  calls.start = []() -> std::string {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    return {};
  };
  calls.driverName = []() -> std::string {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? driver : "";
  };
  calls.open = [](const SDL_AudioSpec& wanted) {
    SDL_AudioSpec obtained{};
    // The device's own rate spares a resampler; SDL converts the format and
    // the channels and keeps to the buffer size asked for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) return OpenedDevice{0, 0, 0, SDL_GetError()};
    return OpenedDevice{id, obtained.freq, obtained.samples, {}};
  };
  calls.resume = [](SDL_AudioDeviceID id) { SDL_PauseAudioDevice(id, 0); };
  calls.close = [](SDL_AudioDeviceID id) { SDL_CloseAudioDevice(id); };
  calls.stop = [] { SDL_QuitSubSystem(SDL_INIT_AUDIO); };
  // SDL keeps its error text per thread and frees it only for threads of its own.
  calls.threadEnds = [] { SDL_TLSCleanup(); };
  return calls;
}

// Shared by the program's thread and the keeper's threads, which may
// outlive the keeper when the audio stack never answers.
struct DeviceKeeper::Shared {
  explicit Shared(AudioStackCalls c) : calls(std::move(c)), closer(calls.threadStarts, calls.threadEnds) {}
  const AudioStackCalls calls;
  // Closes run on a thread of their own: a sound server may take seconds to
  // let a device go (it plays out what it holds), and the next opening must
  // not wait for that.
  SerialWorker closer;
  // Only on the keeper's thread: what each open device's callback uses.
  std::map<SDL_AudioDeviceID, std::shared_ptr<void>> keptAlive;
  bool started = false;
  std::mutex mutex;
  bool abandoned = false;  // the keeper went without waiting for its threads

  // On the keeper's thread. What the closing device's callback uses goes
  // with it, so a new device given the same number keeps its own.
  void closeDevice(SDL_AudioDeviceID device) {
    std::shared_ptr<void> kept;
    if (auto found = keptAlive.find(device); found != keptAlive.end()) {
      kept = std::move(found->second);
      keptAlive.erase(found);
    }
    closer.post([close = calls.close, device, kept = std::move(kept)]() mutable {
      close(device);
      kept.reset();
    });
  }
};

DeviceKeeper::DeviceKeeper(AudioStackCalls calls)
    : shared_(std::make_shared<Shared>(std::move(calls))),
      worker_(shared_->calls.threadStarts, shared_->calls.threadEnds) {}

DeviceKeeper::~DeviceKeeper() {
  const std::uint64_t last = worker_.post([shared = shared_] {
    bool abandoned = false;
    {
      const std::lock_guard lock(shared->mutex);
      abandoned = shared->abandoned;
    }
    // Late, the program has gone on silently: its SDL is left as it is, and
    // what a device still open may call stays.
    if (abandoned) return;
    // SDL's audio is stopped only once no close runs.
    shared->closer.waitUntilIdle();
    if (shared->started) shared->calls.stop();
    shared->keptAlive.clear();
  });
  // A thread that did not answer before is not waited for again.
  const bool answered = !stuck() && waitForJob(last, kDeviceAnswerBound);
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->abandoned = !answered;
  }
  worker_.finish(answered);
  shared_->closer.finish(answered);
}

bool DeviceKeeper::waitForJob(std::uint64_t job, Nanos patience) {
  if (worker_.waitFor(job, patience)) return true;
  stuckUntil_ = std::max(stuckUntil_, job);
  return false;
}

bool DeviceKeeper::stuck() const { return worker_.done() < stuckUntil_; }

DeviceKeeper::Started DeviceKeeper::start() {
  auto answer = std::make_shared<Started>();
  const std::uint64_t job = worker_.post([shared = shared_, answer] {
    answer->failure = shared->calls.start();
    if (!answer->failure.empty()) return;
    shared->started = true;
    answer->driver = shared->calls.driverName();
  });
  if (!waitForJob(job, kDeviceAnswerBound)) return {{}, std::string(kDeviceDidNotAnswer)};
  return *answer;  // the job's writes, seen through the worker's count of jobs done
}

DeviceKeeper::Opening DeviceKeeper::open(DeviceFormat format, SDL_AudioCallback callback, void* userdata,
                                         std::shared_ptr<void> keepAlive) {
  auto promise = std::make_shared<std::promise<OpenedDevice>>();
  Opening opening{promise->get_future().share(), 0};
  opening.job = worker_.post([shared = shared_, promise, format, callback, userdata, keepAlive = std::move(keepAlive)] {
    SDL_AudioSpec wanted{};
    wanted.freq = format.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(format.bufferSamples);
    wanted.callback = callback;
    wanted.userdata = userdata;
    OpenedDevice device = shared->calls.open(wanted);
    if (device.id != 0) shared->keptAlive[device.id] = keepAlive;
    promise->set_value(std::move(device));
  });
  return opening;
}

void DeviceKeeper::resume(SDL_AudioDeviceID device) {
  worker_.post([shared = shared_, device] { shared->calls.resume(device); });
}

void DeviceKeeper::close(SDL_AudioDeviceID device) {
  worker_.post([shared = shared_, device] { shared->closeDevice(device); });
}

void DeviceKeeper::closeWhenOpened(const Opening& opening) {
  // Jobs run in order, so the opening has answered when this runs.
  worker_.post([shared = shared_, answer = opening.answer] {
    if (const SDL_AudioDeviceID device = answer.get().id; device != 0) shared->closeDevice(device);
  });
}

bool DeviceKeeper::waitFor(const Opening& opening, Nanos patience) { return waitForJob(opening.job, patience); }

}  // namespace tunedeck
