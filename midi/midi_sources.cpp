/*
 * Pure decisions for the MIDI input: the option's text becomes a choice, the choice is matched
 * against source names to give indices, and raw message bytes are reduced to a note number.
 */
#include "midi/midi_sources.h"

#include <algorithm>
#include <cctype>

namespace tunedeck {
namespace {

constexpr unsigned char kStatusMask = 0xF0;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kDataMask = 0x7F;

// The cast keeps bytes above 0x7F from reaching tolower as negative values, which it does not
// allow.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool holdsCaseBlind(std::string_view text, std::string_view part) {
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                 [](char a, char b) { return lower(a) == lower(b); });
  return found != text.end();
}

}  // namespace

MidiChoice midiChoiceNamed(std::string_view value) {
  // Only this exact spelling means no MIDI; "None" is searched for as a source name.
  if (value == "none") return {MidiChoice::Sources::None, {}};
  return {MidiChoice::Sources::Named, std::string(value)};
}

std::vector<std::size_t> sourcesToConnect(const MidiChoice& choice, const std::vector<std::string>& names) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    switch (choice.sources) {
      case MidiChoice::Sources::Every:
        chosen.push_back(i);
        break;
      case MidiChoice::Sources::None:
        return {};
      case MidiChoice::Sources::Named:
        if (holdsCaseBlind(names[i], choice.name)) return {i};
        break;
    }
  }
  return chosen;
}

std::optional<int> noteOnIn(std::span<const unsigned char> message) {
  // Masking drops the channel, so 0x93 counts as 0x90; the size test must come first to keep the
  // reads in bounds.
  if (message.size() < 3 || (message[0] & kStatusMask) != kNoteOn) return std::nullopt;
  if ((message[1] & ~kDataMask) != 0 || (message[2] & ~kDataMask) != 0 || message[2] == 0) return std::nullopt;
  return message[1];
}

}  // namespace tunedeck
