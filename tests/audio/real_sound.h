#pragma once
// Sound on a real audio server, for tests and benchmarks: a private
// PulseAudio or PipeWire server with a null sink, the sink's monitor
// captured with parec while a pacat playing silence keeps the sink running, machine load
// from busy processes, and measures of the captured square waves (silent
// gaps, sounding parts, pitch from zero crossings). Every process started
// here is ended and collected by the object that started it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tunedeck::audio_testing {

using Nanos = std::chrono::nanoseconds;
using Environment = std::vector<std::pair<std::string, std::string>>;

// The steady clock the programs' tones run on.
Nanos steadyNow();

inline constexpr int kCaptureRate = 48000;

// A started child process, ended (SIGTERM, then SIGKILL) and collected on destruction.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Runs the program with the environment added to this process's own;
  // `stdoutFd` (if not -1) becomes its standard output, its errors go to
  // the file, and it reads `stdinFd` (if not -1, else nothing). Throws
  // when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, const Environment& added, int stdoutFd = -1,
               const std::string& stderrPath = "/dev/null", int stdinFd = -1);
  ~ChildProcess() { stop(); }
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for its end: its exit status (128 + the signal that ended it), or
  // nothing when it still runs after the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void stop();

 private:
  pid_t pid_ = -1;
};

// The two sound servers of Debian 12's desktops.
enum class ServerKind { PulseAudio, PipeWire };
const char* nameOf(ServerKind kind);

// How a program reaches the server: SDL's default driver (the pulse
// protocol, which pipewire-pulse speaks too), SDL's own PipeWire driver,
// or ALSA through its pulse plugin (an .asoundrc in the server's folder).
enum class ClientPath { SdlDefault, SdlPipeWire, AlsaPulsePlugin };
const char* nameOf(ClientPath path);

// A private sound server: its own runtime and configuration folders, a mono
// 48 kHz null sink named "capture", reached through the pulse protocol
// without a cookie. PulseAudio runs alone; PipeWire runs with wireplumber
// and pipewire-pulse on a session bus of its own, the sink declared in a
// pipewire.conf.d file. A pacat playing silence keeps the sink running all
// along, as a desktop's server keeps its device running while anything
// plays: an idle null sink renders nothing, so its monitor would deliver
// nothing and a new client's first buffers would wait on it.
class PulseServer {
 public:
  explicit PulseServer(ServerKind kind = ServerKind::PulseAudio);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  ServerKind kind() const { return kind_; }
  // Whether it answers; when not, failure() says why (for a skip message).
  bool running() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // What a client needs to play through it on the path. With `queuedMs`,
  // libpulse keeps that much queued for the client (PULSE_LATENCY_MSEC)
  // instead of the one buffer SDL asks for.
  Environment clientEnvironment(int queuedMs = 0, ClientPath path = ClientPath::SdlDefault) const;
  // The same, set in this process (for SDL opened here).
  void useInThisProcess() const;

  // Where clients connect (PULSE_SERVER without its "unix:").
  std::string socketPath() const { return folder_ + "/pulse/native"; }
  // Sends the server process a signal: SIGSTOP freezes it with its socket
  // still accepting, SIGKILL ends it at once.
  void signalServer(int signal);
  // Kills the server and starts a new one in its place; whether it answers.
  bool restartAfterKill();

 private:
  void start();
  void startPulseAudio(const Environment& environment);
  void startPipeWire(const Environment& environment);

  ServerKind kind_;
  std::string folder_;
  std::string failure_;
  ChildProcess server_;
  ChildProcess keeper_;
};

// The captured monitor of the sink: samples and when the first one sounded
// on the steady clock (the earliest arrival of any block, less its place).
// The sink's clock and the steady clock drift apart by some milliseconds
// over half a minute, so a moment is placed by the blocks that arrived in
// the second after it where they were kept.
struct CapturedSound {
  std::vector<float> samples;
  Nanos firstSampleTime{0};
  // Each block's arrival and the count of samples up to its end.
  struct Arrival {
    Nanos time;
    std::size_t samples;
  };
  std::vector<Arrival> arrivals;

  Nanos timeOf(double sample) const {
    const Nanos approximate = firstSampleTime + Nanos(static_cast<std::int64_t>(sample * 1e9 / kCaptureRate));
    return startAround(approximate) + Nanos(static_cast<std::int64_t>(sample * 1e9 / kCaptureRate));
  }
  double sampleAt(Nanos time) const {
    return static_cast<double>((time - startAround(time)).count()) * kCaptureRate / 1e9;
  }
  // When the first sample sounded, as the blocks arriving within a second
  // after the moment tell it (each block's last sample sounded no later
  // than it arrived); firstSampleTime without such blocks.
  Nanos startAround(Nanos moment) const;
};

// Captures the sink's monitor from construction to stop(); the monitor
// streams without a break, as the server keeps the sink running.
class MonitorCapture {
 public:
  explicit MonitorCapture(const PulseServer& server);
  // What was captured so far, the capture going on.
  CapturedSound snapshot();
  ~MonitorCapture();
  MonitorCapture(const MonitorCapture&) = delete;
  MonitorCapture& operator=(const MonitorCapture&) = delete;

  // Waits until the monitor streams (parec takes a while to start).
  bool waitUntilStreaming(std::chrono::milliseconds timeout);
  CapturedSound stop();

 private:
  void readAll(int fd);

  ChildProcess recorder_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::int16_t> pcm_;
  std::vector<CapturedSound::Arrival> arrivals_;
  std::int64_t bestOffsetNanos_ = 0;
  bool haveOffset_ = false;
  std::atomic<bool> streaming_{false};
};

// 2 x the processors' count busy loops at normal priority, as a build
// would load the machine; each also ends itself after `bound`.
class BusyLoad {
 public:
  explicit BusyLoad(std::chrono::seconds bound, int processes = 0);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;
  int processes() const { return static_cast<int>(pids_.size()); }

 private:
  std::vector<pid_t> pids_;
};

// A sample this loud is sounding (the tones peak at 0.2 of full scale).
inline bool loud(float sample) { return sample >= 0.1f || sample <= -0.1f; }
// Below this a sample counts as silence inside a wave.
inline bool nearZero(float sample) { return sample < 0.02f && sample > -0.02f; }

// A stretch of the capture, in sample indexes [first, end).
struct SampleRange {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t length() const { return end - first; }
  double seconds() const { return static_cast<double>(length()) / kCaptureRate; }
};

// The sounding parts: from a loud sample to the last loud one before a
// silence of at least `silenceSamples`.
std::vector<SampleRange> soundingParts(const std::vector<float>& samples, std::size_t silenceSamples);
// Near-zero runs longer than `longestSamples` inside the range.
std::vector<SampleRange> silentGaps(const std::vector<float>& samples, SampleRange within, std::size_t longestSamples);
// The frequency from the rising zero crossings inside the range (its first
// and last few milliseconds left out); 0 without enough of them.
double pitchOf(const std::vector<float>& samples, SampleRange range);
// The first loud sample at or after the index; samples.size() when none.
std::size_t firstLoudFrom(const std::vector<float>& samples, std::size_t from);

// The median and the 90th percentile.
struct Spread {
  double median = 0;
  double p90 = 0;
};
Spread spreadOf(std::vector<double> values);

}  // namespace tunedeck::audio_testing
