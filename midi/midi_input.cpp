#include "midi/midi_input.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>

namespace tunedeck {

struct MidiInput::Port {
  std::unique_ptr<RtMidiIn> in;
  // Set by RtMidi's error callback, which may run on its own thread.
  std::atomic<bool> failed{false};
};

namespace {

constexpr const char* kPortName = "TUNEDECK";

struct MidiSystem {
  RtMidi::Api api;
  // JACK connects one port to any number of sources; RtMidi connects an
  // ALSA sequencer port to one, so there each source gets a port of its own.
  bool onePortTakesManySources;
};
constexpr std::array kSystems{MidiSystem{RtMidi::LINUX_ALSA, false}, MidiSystem{RtMidi::UNIX_JACK, true}};

void onMessage(double /*seconds*/, std::vector<unsigned char>* message, void* inbox) {
  if (const std::optional<int> note = noteOnIn(*message)) static_cast<NoteInbox*>(inbox)->post(*note);
}

// A missing sequencer device or JACK server is the usual case, not an
// error to tell: that system just plays nothing.
void onError(RtMidiError::Type type, const std::string& /*text*/, void* port) {
  if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
    static_cast<MidiInput::Port*>(port)->failed = true;
}

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

// The libraries report on standard error, which is the user's screen (or
// the terminal a window was started from): they are told to keep quiet.
void quietenLibraries() {
  snd_lib_error_set_handler(quietAlsa);
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
}

// RtMidi tells a failing constructor on std::cerr before it throws, before
// an error callback can be given.
class QuietStandardError {
 public:
  QuietStandardError() : old_(std::cerr.rdbuf(nullptr)) {}
  ~QuietStandardError() {
    std::cerr.rdbuf(old_);
    std::cerr.clear();
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  std::streambuf* old_;
};

// The MIDI systems' threads start with every signal blocked, so that the
// signals (and their handlers, which restore the terminal) keep to the
// program's own thread.
class SignalsBlockedForNewThreads {
 public:
  SignalsBlockedForNewThreads() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsBlockedForNewThreads() {
    // A library's write beyond the file-size limit (ulimit -f; the
    // sequencer's configuration reaches into PulseAudio's shared memory)
    // raised SIGXFSZ meanwhile: that write failed, and the program goes on.
    // Ignoring a pending signal discards it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ::sigaction(SIGXFSZ, &ignore, &before);
    ::sigaction(SIGXFSZ, &before, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
  SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

 private:
  sigset_t old_{};
};

// JACK's library keeps a Berkeley DB environment in /dev/shm, made by the
// first client, even without a server (about 0.5 MB). Made under a lower
// file-size limit (ulimit -f) it is left cut short, and every JACK client
// after it, of any program, waits on it for ever: under such a limit JACK
// is left alone.
constexpr rlim_t kJackSharedFiles = 4 << 20;

bool fileSizeLimitSparesJack() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         limit.rlim_cur >= kJackSharedFiles;
}

// A port named "TUNEDECK" connected to the source, or (without one) open
// for connections; nothing when the system does not run.
std::unique_ptr<MidiInput::Port> openPort(NoteInbox& inbox, RtMidi::Api api, std::optional<unsigned> source) {
  auto port = std::make_unique<MidiInput::Port>();
  try {
    const QuietStandardError quiet;
    port->in = std::make_unique<RtMidiIn>(api, kPortName);
  } catch (const RtMidiError&) {
    return nullptr;
  }
  port->in->setErrorCallback(onError, port.get());
  port->in->setCallback(onMessage, &inbox);
  if (source)
    port->in->openPort(*source, kPortName);
  else
    port->in->openVirtualPort(kPortName);
  if (port->failed) return nullptr;
  return port;
}

std::vector<std::string> sourceNames(RtMidiIn& in) {
  std::vector<std::string> names;
  const unsigned count = in.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(in.getPortName(i));
  return names;
}

}  // namespace

MidiInput::MidiInput(NoteInbox& inbox, const MidiChoice& choice) {
  if (choice.sources == MidiChoice::Sources::None) return;
  quietenLibraries();
  const SignalsBlockedForNewThreads blocked;
  for (const MidiSystem& system : kSystems) {
    if (system.api == RtMidi::UNIX_JACK && !fileSizeLimitSparesJack()) continue;
    std::unique_ptr<Port> listener = openPort(inbox, system.api, std::nullopt);
    if (!listener) continue;
    if (!connected_) {
      for (const std::size_t source : sourcesToConnect(choice, sourceNames(*listener->in))) {
        const auto number = static_cast<unsigned>(source);
        if (system.onePortTakesManySources) {
          listener->in->openPort(number, kPortName);
          connected_ = connected_ || !listener->failed;
        } else if (std::unique_ptr<Port> port = openPort(inbox, system.api, number)) {
          ports_.push_back(std::move(port));
          connected_ = true;
        }
      }
    }
    listener->failed = false;
    ports_.push_back(std::move(listener));
  }
}

// The ports close before the inbox they post to goes.
MidiInput::~MidiInput() = default;

}  // namespace tunedeck
