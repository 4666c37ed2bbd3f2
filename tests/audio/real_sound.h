#pragma once
// Sound on a real audio server, for tests and benchmarks: a private
// PulseAudio or PipeWire server with a null sink, the sink's monitor
// captured with parec while a pacat playing silence keeps the sink running, machine load
// from busy processes; the captured square waves are measured with the
// wave measures (sound/render/testing). Every process started here is
// ended and collected by the object that started it.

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

#include "base/clock.h"
#include "sound/render/testing/wave_measures.h"
#include "tests/support/child_process.h"

namespace tunedeck::audio_testing {

using Nanos = std::chrono::nanoseconds;
using test_support::ChildProcess;
using test_support::Environment;

inline constexpr int kCaptureRate = 48000;

// The two sound servers of Debian 12's desktops.
enum class ServerKind { PulseAudio, PipeWire };
const char* nameOf(ServerKind kind);

// How a program reaches the server: its own deep stream on the pulse
// protocol (the programs' default, which pipewire-pulse speaks too), SDL's
// own PipeWire driver, or SDL's ALSA driver through ALSA's pulse plugin (an
// .asoundrc in the server's folder).
enum class ClientPath { PulseStream, SdlPipeWire, AlsaPulsePlugin };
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
  Environment clientEnvironment(int queuedMs = 0, ClientPath path = ClientPath::PulseStream) const;
  // The same, set in this process (for SDL opened here).
  void useInThisProcess() const;

  // What the programs' sound met since the last forgetDropouts(), as they
  // log it (TUNEDECK_SOUND_LOG, set for every client): each time a stream
  // ran dry or the server told of an underflow, one line; "" for none.
  std::string dropouts() const;
  void forgetDropouts() const;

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
  // How many samples were captured so far.
  std::size_t sampleCount();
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
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;
  int processes() const { return static_cast<int>(loops_.size()); }

 private:
  std::vector<ChildProcess> loops_;
};

// How often a scenario is played when the server ran dry while it played:
// a run with a dropout proves nothing either way, a run without one is judged.
inline constexpr int kRunsOnDropout = 3;

// Says that a run is played again (or its test skipped) and why: on
// standard output and in the file TUNEDECK_REPEATED_RUNS names, if any.
void noteRepeatedRun(const std::string& why);

// The scenario played until a run meets no dropout of the server, up to
// kRunsOnDropout runs; what the last run gave. `dropouts` is "" when it was
// clean, else what the server met in every run.
template <typename Scenario>
auto cleanRun(const PulseServer& server, Scenario scenario, std::string& dropouts) {
  for (int run = 1;; ++run) {
    server.forgetDropouts();
    auto heard = scenario();
    dropouts = server.dropouts();
    if (dropouts.empty()) return heard;
    noteRepeatedRun(run < kRunsOnDropout ? "played again: " + dropouts : "skipped: " + dropouts);
    if (run == kRunsOnDropout) return heard;
  }
}

// Skips a test whose every run met a dropout of the server.
#define SKIP_WHERE_EVERY_RUN_DROPPED(dropouts) \
  if (!(dropouts).empty()) GTEST_SKIP() << "the server ran dry in every run: " << (dropouts)

// The median and the 90th percentile.
struct Spread {
  double median = 0;
  double p90 = 0;
};
Spread spreadOf(std::vector<double> values);

}  // namespace tunedeck::audio_testing
