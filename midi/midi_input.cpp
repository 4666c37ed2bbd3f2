#include "midi/midi_input.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <iostream>
#include <string>

namespace tunedeck {

struct MidiInput::Port {
  std::unique_ptr<RtMidiIn> in;
  // Set by RtMidi's error callback, which may run on its own thread.
  std::atomic<bool> failed{false};
};

// What the opening thread and the input share; it lives as long as either.
struct MidiInput::Shared {
  std::mutex mutex;
  std::condition_variable opened;
  bool done = false;
  bool connected = false;
  // Where notes go; none once the input is gone.
  NoteInbox* inbox = nullptr;
  // Last, so the ports close (and their callbacks end) before the rest goes.
  std::vector<std::unique_ptr<MidiInput::Port>> ports;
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

void onMessage(double /*seconds*/, std::vector<unsigned char>* message, void* shared) {
  const std::optional<int> note = noteOnIn(*message);
  if (!note) return;
  auto& to = *static_cast<MidiInput::Shared*>(shared);
  const std::lock_guard lock(to.mutex);
  if (to.inbox) to.inbox->post(*note);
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
std::unique_ptr<MidiInput::Port> openPort(MidiInput::Shared& shared, RtMidi::Api api, std::optional<unsigned> source) {
  auto port = std::make_unique<MidiInput::Port>();
  try {
    const QuietStandardError quiet;
    port->in = std::make_unique<RtMidiIn>(api, kPortName);
  } catch (const RtMidiError&) {
    return nullptr;
  }
  port->in->setErrorCallback(onError, port.get());
  port->in->setCallback(onMessage, &shared);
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

// On the opening thread: the ports of every system that runs, and whether a
// source was connected.
bool openPorts(MidiInput::Shared& shared, const MidiChoice& choice,
               std::vector<std::unique_ptr<MidiInput::Port>>& ports) {
  quietenLibraries();
  bool connected = false;
  for (const MidiSystem& system : kSystems) {
    if (system.api == RtMidi::UNIX_JACK && !fileSizeLimitSparesJack()) continue;
    std::unique_ptr<MidiInput::Port> listener = openPort(shared, system.api, std::nullopt);
    if (!listener) continue;
    if (!connected) {
      for (const std::size_t source : sourcesToConnect(choice, sourceNames(*listener->in))) {
        const auto number = static_cast<unsigned>(source);
        if (system.onePortTakesManySources) {
          listener->in->openPort(number, kPortName);
          connected = connected || !listener->failed;
        } else if (std::unique_ptr<MidiInput::Port> port = openPort(shared, system.api, number)) {
          ports.push_back(std::move(port));
          connected = true;
        }
      }
    }
    listener->failed = false;
    ports.push_back(std::move(listener));
  }
  return connected;
}

}  // namespace

MidiInput::MidiInput(NoteInbox& inbox, const MidiChoice& choice, Nanos patience) {
  if (choice.sources == MidiChoice::Sources::None) return;
  shared_ = std::make_shared<Shared>();
  shared_->inbox = &inbox;
  opener_ = std::thread([shared = shared_, choice] {
    // Signals keep to the program's own thread, whose handlers restore the
    // terminal; the MIDI systems' threads, started from here, inherit this.
    // A library's write beyond the file-size limit (ulimit -f; the
    // sequencer's configuration reaches into PulseAudio's shared memory)
    // raises SIGXFSZ at this thread: it stays pending here and goes with
    // the thread, and that write failed.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
    std::vector<std::unique_ptr<Port>> ports;
    const bool connected = openPorts(*shared, choice, ports);
    const std::lock_guard lock(shared->mutex);
    for (std::unique_ptr<Port>& port : ports) shared->ports.push_back(std::move(port));
    shared->connected = connected;
    shared->done = true;
    shared->opened.notify_all();
  });
  std::unique_lock lock(shared_->mutex);
  answered_ = shared_->opened.wait_for(lock, patience, [this] { return shared_->done; });
  connected_ = shared_->connected;
}

// The ports close before the inbox they post to goes.
MidiInput::~MidiInput() {
  if (!shared_) return;
  bool done = false;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->inbox = nullptr;
    done = shared_->done;
  }
  if (done) {
    opener_.join();
  } else {
    // Still held by a MIDI system that does not answer: it keeps the shared
    // part, and closes what it opens once it is given it.
    opener_.detach();
  }
}

}  // namespace tunedeck
