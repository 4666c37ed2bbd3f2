/*
 * Runs a private jackd on the dummy driver and a Python client that sends notes to it, both as
 * child processes. JackServer tries names until one server answers jack_lsp, and clientEnvironment
 * passes that name to each client. NoteSender talks to its script over two pipes, one command line
 * out and one answer line back; its calls share readLine and its buffer, so they must run one
 * after the other.
 */
#include "tests/midi/jack_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "base/clock.h"

namespace tunedeck::midi_testing {
namespace {

using std::chrono::milliseconds;

// Bounds each server name tried and each answer line separately, so a start that goes through
// several names can take several times as long.
constexpr milliseconds kPatience{10'000};

// The program's standard output, or nothing when it did not exit with 0 in time.
std::optional<std::string> outputOf(const std::vector<std::string>& argv, const Environment& environment) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  // The parent's copy of the write end must be closed before the loop, or read would never see end
  // of file. Reading comes before waiting because a child facing a full pipe could not exit.
  ChildProcess child(argv, environment, ends[1]);
  ::close(ends[1]);
  std::string output;
  std::array<char, 4096> buffer{};
  for (ssize_t got; (got = ::read(ends[0], buffer.data(), buffer.size())) > 0;) {
    output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (child.wait(milliseconds(3000)) != test_support::exitedWith(0)) return std::nullopt;
  return output;
}

}  // namespace

// JACK keeps a table of eight servers in shared memory and frees the entry
// of one that died without taking it out only when a server of the same
// name starts: the tests take their names from eight of their own, the
// next one when a name is in use.
constexpr int kServerNames = 8;

// Does not throw when the child cannot be launched: the reason stays in failure_. A launch error
// ends the search at once, while a server that ends or stays silent moves it on, from
// tunedeck-test-0 to tunedeck-test-1 and so on.
JackServer::JackServer() {
  for (int slot = 0; slot < kServerNames; ++slot) {
    name_ = "tunedeck-test-" + std::to_string(slot);
    const std::string log = "/tmp/" + name_ + "-" + std::to_string(::getpid()) + ".log";
    try {
      // 256 frames at 48000 per second make a cycle of about 5.3 ms.
      server_ = ChildProcess({"jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"}, clientEnvironment(),
                             -1, log);
    } catch (const std::exception& error) {
      failure_ = error.what();
      return;
    }
    const Nanos until = steadyNow() + kPatience;
    while (steadyNow() < until && server_.running() && !outputOf({"jack_lsp"}, clientEnvironment())) ::usleep(50'000);
    // The loop above also ends on a timeout or a dead server, so both conditions are asked again.
    if (server_.running() && outputOf({"jack_lsp"}, clientEnvironment())) {
      ::unlink(log.c_str());
      failure_.clear();
      return;
    }
    failure_ = server_.running() ? "jackd did not answer within 10 s"
                                 : "jackd ended at its start (see " + log + "; is Debian's jackd2 installed?)";
    server_.stop();
  }
}

void JackServer::freeze() const { server_.signal(SIGSTOP); }
void JackServer::thaw() const { server_.signal(SIGCONT); }

JackServer::~JackServer() {
  // Time to take its entry out of JACK's table: the stop's SIGKILL would not.
  if (server_.pid() > 0) {
    // A stopped process would leave the SIGTERM pending, so a frozen server has to continue before
    // it can shut down.
    thaw();
    ::kill(server_.pid(), SIGTERM);
    server_.wait(milliseconds(5000));
  }
  server_.stop();
  // What a server or client that was killed leaves in shared memory, named after the server.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    // A substring match is enough while slots have one digit; with a slot 10, tunedeck-test-1
    // would also match tunedeck-test-10.
    if (entry.path().filename().string().find(name_) != std::string::npos) std::filesystem::remove(entry, ignored);
  }
}

Environment JackServer::clientEnvironment() const {
  // The second variable keeps a client from starting a server itself, so jack_lsp fails until this
  // one answers.
  return {{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}};
}

std::string JackServer::connections() const {
  return outputOf({"jack_lsp", "-c"}, clientEnvironment()).value_or("(jack_lsp failed)");
}

NoteSender::NoteSender(const JackServer& server, const std::string& name) {
  int commands[2];
  int answers[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return;
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return;
  }
  // The script reads commands[0] and writes answers[1]. Both are closed here afterwards, so that
  // readLine meets end of file if the script dies.
  process_ = ChildProcess({"/usr/bin/python3", TUNEDECK_NOTE_SENDER, name}, server.clientEnvironment(), answers[1],
                          "/dev/null", commands[0]);
  ::close(commands[0]);
  ::close(answers[1]);
  commands_ = commands[1];
  answers_ = answers[0];
  ready_ = readLine() == "ready";
}

NoteSender::~NoteSender() {
  if (commands_ >= 0) ::close(commands_);
  process_.stop();
  if (answers_ >= 0) ::close(answers_);
}

std::optional<std::string> NoteSender::readLine() {
  const Nanos until = steadyNow() + kPatience;
  for (;;) {
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      // Bytes after the newline stay for the next call: from "ready\nconn" this returns "ready"
      // and keeps "conn".
      buffered_.erase(0, end + 1);
      return line;
    }
    const Nanos left = until - steadyNow();
    if (left <= Nanos{0}) return std::nullopt;
    pollfd readable{answers_, POLLIN, 0};
    // Rounding up matters: 0.4 ms left becomes 1, where truncation to 0 would make the loop spin.
    // A timeout or an interrupted poll goes back to the deadline check.
    if (::poll(&readable, 1, static_cast<int>(std::chrono::ceil<milliseconds>(left).count())) <= 0) continue;
    std::array<char, 256> buffer{};
    const ssize_t got = ::read(answers_, buffer.data(), buffer.size());
    if (got <= 0) return std::nullopt;
    buffered_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool NoteSender::connectTo(const std::string& port) {
  const std::string command = "connect " + port + "\n";
  if (::write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
  return readLine() == "connected";
}

bool NoteSender::awaitConnectionTo(const std::string& port) {
  const std::string command = "await " + port + "\n";
  if (::write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
  return readLine() == "connected";
}

std::optional<Nanos> NoteSender::play(int note) {
  const std::string command = std::to_string(note) + "\n";
  if (::write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return std::nullopt;
  const std::optional<std::string> answer = readLine();
  if (!answer) return std::nullopt;
  std::istringstream words(*answer);
  std::string sent;
  int played = -1;
  long long nanos = 0;
  // For note 60, "sent 60 5000" yields 5000 ns; an answer naming another note, such as a late one
  // to an earlier call, is rejected.
  if (!(words >> sent >> played >> nanos) || sent != "sent" || played != note) return std::nullopt;
  return Nanos(nanos);
}

bool NoteSender::flood(int note, int perCycle) {
  const std::string command = "flood " + std::to_string(note) + " " + std::to_string(perCycle) + "\n";
  if (::write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
  return readLine() == "flooding";
}

// Ends what flood began and returns the script's count: "stopped 1200" gives 1200.
std::optional<long> NoteSender::stopFlood() {
  const std::string command = "stop\n";
  if (::write(commands_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return std::nullopt;
  const std::optional<std::string> answer = readLine();
  if (!answer) return std::nullopt;
  std::istringstream words(*answer);
  std::string stopped;
  long count = 0;
  if (!(words >> stopped >> count) || stopped != "stopped") return std::nullopt;
  return count;
}

}  // namespace tunedeck::midi_testing
