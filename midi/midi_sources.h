#pragma once
// What tunedeck takes from MIDI, as pure decisions: which sources its port
// is connected to (the --midi option), and the note-ons among the messages.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunedeck {

// The sources the port "TUNEDECK" is connected to when it opens.
struct MidiChoice {
  enum class Sources {
    Every,  // every source there is (the default)
    None,   // no MIDI at all: no port is opened
    Named,  // the first source whose name holds `name`, case-blind
  };
  Sources sources = Sources::Every;
  std::string name;
  friend bool operator==(const MidiChoice&, const MidiChoice&) = default;
};

// The value of --midi: "none", or a part of a source's name.
MidiChoice midiChoiceNamed(std::string_view value);

// Which of the sources present (by their names) the choice connects, by index.
std::vector<std::size_t> sourcesToConnect(const MidiChoice& choice, const std::vector<std::string>& names);

// The note number (0-127) of a note-on on any channel; nothing for every
// other message, a note-on of velocity 0 (a note-off by convention) included.
std::optional<int> noteOnIn(std::span<const unsigned char> message);

}  // namespace tunedeck
