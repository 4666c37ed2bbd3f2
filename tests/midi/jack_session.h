#pragma once
// MIDI on a real JACK server, for tests and benchmarks: a private server on
// the dummy driver (no sound hardware needed), and MIDI keyboards played by
// python3-jack-client senders. Every process started here is ended and
// collected by the object that started it.

#include <optional>
#include <string>
#include <vector>

#include "tests/audio/real_sound.h"

namespace tunedeck::midi_testing {

using audio_testing::ChildProcess;
using audio_testing::Environment;
using audio_testing::Nanos;

// jackd with the dummy driver under a server name of its own, so that the
// tests keep apart from each other and from any server a user runs.
class JackServer {
 public:
  JackServer();
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Whether it answers; when not, failure() says why (for a skip message).
  bool running() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // What a client needs to reach it (and never start a server of its own).
  Environment clientEnvironment() const;
  // Every port and, indented under it, what it is connected to (jack_lsp -c).
  std::string connections() const;
  // Stops the server (SIGSTOP), as a hung server: it answers nobody until thawed.
  void freeze() const;
  void thaw() const;

 private:
  std::string name_;
  std::string failure_;
  ChildProcess server_;
};

// A MIDI keyboard: a JACK client named `name` with one MIDI output port, "name:out".
class NoteSender {
 public:
  NoteSender(const JackServer& server, const std::string& name);
  ~NoteSender();
  NoteSender(const NoteSender&) = delete;
  NoteSender& operator=(const NoteSender&) = delete;

  // Whether its port is up.
  bool ready() const { return ready_; }
  // Connects its output to the port; true once the connection is in force,
  // so that a note played next goes through.
  bool connectTo(const std::string& port);
  // Waits (boundedly) until another client's connection of its output to the
  // port is in force; false when it never came.
  bool awaitConnectionTo(const std::string& port);
  // Plays the note-on and, a cycle later, its note-off; the steady-clock
  // time the note-on went out, nothing when the sender did not answer.
  std::optional<Nanos> play(int note);
  // Plays `perCycle` note-ons of the note (each with its note-off) in every
  // cycle of the server until stopFlood(), from its next cycle on; whether
  // the sender answered.
  bool flood(int note, int perCycle);
  // Ends the flood; the number of note-ons it wrote, nothing when the
  // sender did not answer.
  std::optional<long> stopFlood();

 private:
  std::optional<std::string> readLine();

  ChildProcess process_;
  int commands_ = -1;
  int answers_ = -1;
  std::string buffered_;
  bool ready_ = false;
};

}  // namespace tunedeck::midi_testing
