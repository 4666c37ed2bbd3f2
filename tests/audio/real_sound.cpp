#include "tests/audio/real_sound.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;

// A busy loop the scheduler cannot tell from a compiler's.
[[noreturn]] void spin() {
  volatile std::uint64_t counter = 0;
  for (;;) counter = counter + 1;
}

bool waitForExit(pid_t pid, milliseconds timeout) {
  const Nanos until = steadyNow() + timeout;
  for (;;) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || done < 0) return true;
    if (steadyNow() >= until) return false;
    ::usleep(2000);
  }
}

// Runs a command to its end (bounded) and tells whether it succeeded.
bool succeeds(const std::vector<std::string>& argv, const Environment& environment) {
  ChildProcess child(argv, environment);
  return child.wait(milliseconds(3000)) == 0;
}

}  // namespace

Nanos steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& added, int stdoutFd,
                           const std::string& stderrPath, int stdinFd) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : added) merged[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Every signal at its default action and none blocked, as a shell starts a program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    const int input = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, 0);
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    const int errors = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (errors >= 0) ::dup2(errors, 2);
    if (stdoutFd < 0 && errors >= 0) ::dup2(errors, 1);
    // A group of its own, so that ending it ends whatever it started.
    ::setpgid(0, 0);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool ChildProcess::running() {
  if (pid_ < 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

std::optional<int> ChildProcess::wait(milliseconds timeout) {
  if (pid_ < 0) return std::nullopt;
  const Nanos until = steadyNow() + timeout;
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (steadyNow() >= until) return std::nullopt;
    ::usleep(2000);
  }
}

void ChildProcess::stop() {
  if (pid_ < 0) return;
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  if (!waitForExit(pid_, milliseconds(2000))) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // What it started may outlive it for a moment; the group is ended too.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

const char* nameOf(ServerKind kind) { return kind == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire"; }

const char* nameOf(ClientPath path) {
  switch (path) {
    case ClientPath::SdlDefault:
      return "SdlDefault";
    case ClientPath::SdlPipeWire:
      return "SdlPipeWire";
    case ClientPath::AlsaPulsePlugin:
      return "AlsaPulsePlugin";
  }
  return "";
}

PulseServer::PulseServer(ServerKind kind) : kind_(kind) {
  char folder[] = "/tmp/tunedeck-sound-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    failure_ = "cannot make a runtime folder";
    return;
  }
  folder_ = folder;
  // ALSA programs read the .asoundrc in HOME, which is this folder.
  std::ofstream(folder_ + "/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  start();
}

void PulseServer::start() {
  failure_.clear();
  const ServerKind kind = kind_;
  const Environment environment = clientEnvironment();
  try {
    if (kind == ServerKind::PulseAudio) {
      startPulseAudio(environment);
    } else {
      startPipeWire(environment);
    }
  } catch (const std::exception& error) {
    failure_ = error.what();
    return;
  }
  if (!failure_.empty()) return;
  const Nanos until = steadyNow() + milliseconds(10'000);
  while (steadyNow() < until) {
    if (!server_.running()) {
      failure_ = std::string(nameOf(kind)) + " ended at its start (see " + folder_ +
                 "/server.log; are Debian's packages installed?)";
      return;
    }
    if (succeeds({"pactl", "info"}, environment) &&
        (kind == ServerKind::PulseAudio || succeeds({"pactl", "set-default-sink", "capture"}, environment))) {
      keeper_ = ChildProcess({"pacat", "--playback", "-d", "capture", "--raw", "--format=s16le", "--rate=48000",
                              "--channels=1", "--latency-msec=20", "/dev/zero"},
                             environment);
      return;
    }
    ::usleep(50'000);
  }
  failure_ = std::string(nameOf(kind)) + " did not answer within 10 s";
}

void PulseServer::startPulseAudio(const Environment& environment) {
  // As root PulseAudio warns and still runs a per-user server.
  server_ = ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
                          "--disallow-exit", "-L", "module-null-sink sink_name=capture rate=48000 channels=1", "-L",
                          "module-native-protocol-unix auth-anonymous=1"},
                         environment, -1, folder_ + "/server.log");
}

void PulseServer::startPipeWire(const Environment& environment) {
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"}) {
    if (!succeeds({"sh", "-c", std::string("command -v ") + program}, environment)) {
      failure_ = std::string(program) + " is not installed";
      return;
    }
  }
  const std::string confD = folder_ + "/config/pipewire/pipewire.conf.d";
  std::filesystem::create_directories(confD);
  std::ofstream(confD + "/capture-sink.conf") << R"(context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = "capture"
      media.class = Audio/Sink
      audio.position = [ MONO ]
      audio.rate = 48000
      monitor.channel-volumes = true
      object.linger = true
    }
  }
]
)";
  // The session manager and the pulse protocol need the graph first.
  server_ = ChildProcess({"dbus-run-session", "--", "sh", "-c",
                          "pipewire & sleep 0.5; wireplumber & sleep 0.5; pipewire-pulse & wait"},
                         environment, -1, folder_ + "/server.log");
}

bool PulseServer::restartAfterKill() {
  signalServer(SIGKILL);
  keeper_.stop();
  server_.stop();
  start();
  return running();
}

PulseServer::~PulseServer() {
  keeper_.stop();
  signalServer(SIGCONT);  // a frozen server can end as asked
  server_.stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void PulseServer::signalServer(int signal) {
  if (server_.pid() > 0) ::kill(server_.pid(), signal);
}

Environment PulseServer::clientEnvironment(int queuedMs, ClientPath path) const {
  const char* driver = path == ClientPath::SdlDefault ? "pulseaudio" : path == ClientPath::SdlPipeWire ? "pipewire" : "alsa";
  Environment environment{{"XDG_RUNTIME_DIR", folder_},
                          {"XDG_CONFIG_HOME", folder_ + "/config"},
                          {"HOME", folder_},
                          {"PULSE_SERVER", "unix:" + socketPath()},
                          {"SDL_AUDIODRIVER", driver}};
  if (queuedMs > 0) environment.emplace_back("PULSE_LATENCY_MSEC", std::to_string(queuedMs));
  return environment;
}

void PulseServer::useInThisProcess() const {
  for (const auto& [name, value] : clientEnvironment()) ::setenv(name.c_str(), value.c_str(), 1);
}

Nanos CapturedSound::startAround(Nanos moment) const {
  std::optional<Nanos> best;
  for (const Arrival& arrival : arrivals) {
    if (arrival.time < moment || arrival.time > moment + std::chrono::seconds(1)) continue;
    const Nanos start = arrival.time - Nanos(static_cast<std::int64_t>(static_cast<double>(arrival.samples) * 1e9 /
                                                                       kCaptureRate));
    if (!best || start < *best) best = start;
  }
  return best.value_or(firstSampleTime);
}

MonitorCapture::MonitorCapture(const PulseServer& server) {
  const Environment environment = server.clientEnvironment();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  recorder_ = ChildProcess({"parec", "-d", "capture.monitor", "--format=s16le", "--rate=48000", "--channels=1",
                            "--raw", "--latency-msec=50"},
                           environment, pipeFds[1]);
  ::close(pipeFds[1]);
  reader_ = std::thread([this, fd = pipeFds[0]] { readAll(fd); });
}

MonitorCapture::~MonitorCapture() { stop(); }

void MonitorCapture::readAll(int fd) {
  std::vector<std::int16_t> block(4096);
  std::size_t carry = 0;  // a byte of a sample split between reads
  unsigned char half = 0;
  for (;;) {
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    if (carry) bytes[0] = half;
    const ssize_t got = ::read(fd, bytes + carry, block.size() * 2 - carry);
    const Nanos arrived = steadyNow();
    if (got <= 0) break;
    const std::size_t total = carry + static_cast<std::size_t>(got);
    const std::size_t whole = total / 2;
    carry = total % 2;
    if (carry) half = bytes[total - 1];
    const std::lock_guard lock(mutex_);
    pcm_.insert(pcm_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(whole));
    // The block's last sample sounded no later than it arrived: the
    // earliest arrival of all bounds the capture's timing best.
    const std::int64_t offset =
        arrived.count() - static_cast<std::int64_t>(static_cast<double>(pcm_.size()) * 1e9 / kCaptureRate);
    if (!haveOffset_ || offset < bestOffsetNanos_) bestOffsetNanos_ = offset;
    haveOffset_ = true;
    arrivals_.push_back({arrived, pcm_.size()});
    streaming_ = true;
  }
  ::close(fd);
}

bool MonitorCapture::waitUntilStreaming(milliseconds timeout) {
  const Nanos until = steadyNow() + timeout;
  while (!streaming_ && steadyNow() < until) ::usleep(5000);
  return streaming_;
}

CapturedSound MonitorCapture::stop() {
  recorder_.stop();
  if (reader_.joinable()) reader_.join();
  return snapshot();
}

CapturedSound MonitorCapture::snapshot() {
  const std::lock_guard lock(mutex_);
  CapturedSound sound;
  sound.samples.reserve(pcm_.size());
  for (const std::int16_t sample : pcm_) sound.samples.push_back(static_cast<float>(sample) / 32768.0f);
  sound.firstSampleTime = Nanos(bestOffsetNanos_);
  sound.arrivals = arrivals_;
  return sound;
}

BusyLoad::BusyLoad(std::chrono::seconds bound, int processes) {
  const int count = processes > 0 ? processes : 2 * static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Ends itself even if the test that started it never comes back.
      ::signal(SIGALRM, SIG_DFL);
      ::alarm(static_cast<unsigned>(bound.count()));
      spin();
    }
    if (pid > 0) pids_.push_back(pid);
  }
}

BusyLoad::~BusyLoad() {
  for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
  for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
}

std::vector<SampleRange> soundingParts(const std::vector<float>& samples, std::size_t silenceSamples) {
  std::vector<SampleRange> parts;
  std::size_t i = 0;
  while ((i = firstLoudFrom(samples, i)) < samples.size()) {
    SampleRange part{i, i + 1};
    std::size_t quietSince = i + 1;
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      if (loud(samples[j])) {
        part.end = j + 1;
        quietSince = j + 1;
      } else if (j - quietSince + 1 >= silenceSamples) {
        break;
      }
    }
    parts.push_back(part);
    i = part.end;
  }
  return parts;
}

std::vector<SampleRange> silentGaps(const std::vector<float>& samples, SampleRange within, std::size_t longestSamples) {
  std::vector<SampleRange> gaps;
  std::size_t runStart = within.first;
  for (std::size_t i = within.first; i <= within.end && i <= samples.size(); ++i) {
    const bool quiet = i < within.end && i < samples.size() && nearZero(samples[i]);
    if (quiet) continue;
    if (i - runStart > longestSamples) gaps.push_back({runStart, i});
    runStart = i + 1;
  }
  return gaps;
}

double pitchOf(const std::vector<float>& samples, SampleRange range) {
  // Leave out the edges of the part, where a tone starts and stops.
  const std::size_t margin = kCaptureRate / 500;
  if (range.length() < 4 * margin) return 0;
  std::vector<double> crossings;
  for (std::size_t i = range.first + margin; i + 1 < range.end - margin; ++i) {
    if (samples[i] < 0 && samples[i + 1] >= 0) {
      crossings.push_back(static_cast<double>(i) + samples[i] / (samples[i] - samples[i + 1]));
    }
  }
  if (crossings.size() < 3) return 0;
  const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  return kCaptureRate / period;
}

std::size_t firstLoudFrom(const std::vector<float>& samples, std::size_t from) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (loud(samples[i])) return i;
  }
  return samples.size();
}

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    const double place = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(place);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (place - static_cast<double>(below)) * (values[above] - values[below]);
  };
  return {at(0.5), at(0.9)};
}

}  // namespace tunedeck::audio_testing
