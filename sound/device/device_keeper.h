#pragma once
// The one thread that calls into SDL's audio: starting it, opening and
// starting devices, stopping it; and beside it one that closes devices, so
// a server slow to let a device go never holds the next opening (each a
// SerialWorker). A sound server that stops answering may hold these threads
// as long as it likes; the program's own thread waits for an answer only up
// to a bound and then goes on without sound, so keys, screen and signals
// are never held by the audio stack.

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "sound/device/serial_worker.h"

namespace tunedeck {

// How long the program waits for the audio stack before it plays silently:
// opening a device on a server that answers takes milliseconds.
inline constexpr Nanos kDeviceAnswerBound = std::chrono::seconds(1);

// The reason given when the audio stack did not answer in time.
inline constexpr std::string_view kDeviceDidNotAnswer = "the sound device did not answer within a second";

// The device's open parameters, chosen by the output that plays through it.
struct DeviceFormat {
  int sampleRate = 48000;
  int bufferSamples = 256;
};

// What an opening gave: a paused device in its own rate and buffer size, or
// SDL's reason why not.
struct OpenedDevice {
  SDL_AudioDeviceID id = 0;
  int sampleRate = 0;
  int bufferSamples = 0;
  std::string failure;
};

// SDL asks for real time for its audio thread only through RealtimeKit; where
// that is not there but the system grants real time to the program itself
// (root, or an RLIMIT_RTPRIO), the calling thread takes a low real-time
// priority, below the sound server's own threads, and every thread it starts
// inherits it. Elsewhere it stays as it was. Whether it was raised.
bool raiseToAudioPriority();

// SDL's audio calls as the keeper makes them; a test puts in calls that
// stall or fail.
struct AudioStackCalls {
  std::function<std::string()> start;  // "" when started, else the reason
  std::function<std::string()> driverName;
  std::function<OpenedDevice(const SDL_AudioSpec& wanted)> open;
  std::function<void(SDL_AudioDeviceID)> resume;
  std::function<void(SDL_AudioDeviceID)> close;
  std::function<void()> stop;
  // On each of the keeper's threads, before its first call and after its last.
  std::function<void()> threadStarts;
  std::function<void()> threadEnds;  // what the calls kept for the thread goes
};
AudioStackCalls sdlAudioStackCalls();

class DeviceKeeper {
 public:
  explicit DeviceKeeper(AudioStackCalls calls = sdlAudioStackCalls());
  // Stops SDL's audio when the thread answers within the bound; otherwise
  // leaves the thread behind as it is, so a stuck server never holds the exit.
  ~DeviceKeeper();
  DeviceKeeper(const DeviceKeeper&) = delete;
  DeviceKeeper& operator=(const DeviceKeeper&) = delete;

  struct Started {
    std::string driver;
    std::string failure;  // SDL's reason, or kDeviceDidNotAnswer
  };
  // Starts SDL's audio subsystem, waiting up to the bound.
  Started start();

  // An asked-for device, answered when the audio stack answers.
  struct Opening {
    std::shared_future<OpenedDevice> answer;
    std::uint64_t job = 0;
  };
  // Asks for a device without waiting. SDL calls
  // `callback` with `userdata` on its audio thread once the device is
  // resumed; `keepAlive` (what userdata points into) is held until that
  // device has closed, however late that is.
  Opening open(DeviceFormat format, SDL_AudioCallback callback, void* userdata, std::shared_ptr<void> keepAlive);
  // Starts the callbacks of an opened device.
  void resume(SDL_AudioDeviceID device);
  // Closes the device without waiting for it; a later opening does not
  // wait for the close either.
  void close(SDL_AudioDeviceID device);
  // Closes whatever the opening gives, once it has answered: for an opening
  // nobody waits for any more.
  void closeWhenOpened(const Opening& opening);

  // Waits for the answer up to `patience`; whether it came. A wait that gives
  // up leaves the keeper stuck until that answer comes.
  bool waitFor(const Opening& opening, Nanos patience);
  // An earlier wait gave up and its answer has not come yet: a later call
  // would only queue behind it.
  bool stuck() const;

 private:
  struct Shared;
  // Waits until the job has run, up to `patience`; on a timeout the keeper is stuck.
  bool waitForJob(std::uint64_t job, Nanos patience);

  std::shared_ptr<Shared> shared_;
  SerialWorker worker_;           // every call but the closes
  std::uint64_t stuckUntil_ = 0;  // the job a wait gave up on
};

}  // namespace tunedeck
