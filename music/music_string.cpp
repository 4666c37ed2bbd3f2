/*
 * Turns a music string into tone-queue entries in one left-to-right pass. The main loop takes one
 * letter at a time from a Reader and passes the reader to a helper, which consumes whatever number
 * or sign belongs to that command. Settings change the caller's MusicState, while notes and pauses
 * read it and append entries. That state outlives the call, so a tempo set in one string still
 * holds in the next.
 */
#include "music/music_string.h"

#include <array>
#include <cctype>
#include <optional>

#include "base/letters.h"

namespace tunedeck {
namespace {

// Octave 6 of the equal-tempered scale (A of octave 2 at 440 Hz), C to B;
// lower octaves halve these values.
// clang-format off
constexpr std::array<int, 12> kOctaveSix = {
//  C     C#    D     D#    E     F     F#    G     G#    A     A#    B
    4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902,
};
// clang-format on
constexpr int kTopOctave = 6;

// The semitone of each note letter A-G above C.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

// A whole note at tempo 1 in length units: 60 s × 4 quarters × 18.2 ticks × 22.
constexpr std::int64_t kWholeNoteUnitsAtTempoOne = 60 * 4 * 182 * kLengthUnitsPerTick / 10;
static_assert(kWholeNoteUnitsAtTempoOne == 96096);

struct Fraction {
  std::int64_t numerator;
  std::int64_t denominator;
};

constexpr Fraction soundingPart(Articulation articulation) {
  switch (articulation) {
    case Articulation::Normal:
      return {7, 8};
    case Articulation::Legato:
      return {1, 1};
    case Articulation::Staccato:
      return {3, 4};
  }
  // Reached only by a value outside the enumerators, which then sounds as Normal.
  return {7, 8};
}

// numerator / denominator to the nearest whole number, a half rounding up.
constexpr std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  // Holds for values that are not negative: 96096 / 480 becomes 192672 / 960, which truncates to
  // 200.
  return (2 * numerator + denominator) / (2 * denominator);
}

// Reads the characters of one string; positions past the end read as '\0'.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : upper(text_[at_]); }
  char take() { return atEnd() ? '\0' : upper(text_[at_++]); }
  void skipBlanks() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  // A whole number, if digits follow; saturates instead of overflowing.
  std::optional<int> number() {
    skipBlanks();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      const int digit = take() - '0';
      // Above the cap the value falls back to 100000, so it never passes 1000009 and stays beyond
      // every range asked for here, however many digits follow.
      value = value > kSaturated ? kSaturated : value * 10 + digit;
    }
    return value;
  }

 private:
  static constexpr int kSaturated = 100000;
  static char upper(char c) { return upperCaseLetter(c); }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<int> numberIn(Reader& reader, int lowest, int highest) {
  const std::optional<int> value = reader.number();
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

// The digits are consumed even when the number is refused, so they are not read again as commands.
void setIfInRange(Reader& reader, int lowest, int highest, int& target) {
  if (const std::optional<int> value = numberIn(reader, lowest, highest)) target = *value;
}

// Tempo and length must not be zero; the range checks on the commands see to that. A quarter at
// tempo 120 with 7/8 sounding is 672672 / 3840 = 175.175, so 175 units.
std::int64_t lengthUnits(const MusicState& state, int length, Fraction part) {
  return roundedQuotient(kWholeNoteUnitsAtTempoOne * part.numerator,
                         static_cast<std::int64_t>(state.tempo) * length * part.denominator);
}

void addNote(const MusicState& state, int frequency, int length, std::vector<MusicEntry>& entries) {
  const std::int64_t total = lengthUnits(state, length, {1, 1});
  // Both lengths are rounded from the exact value and the silence is their difference, so the two
  // entries add up to the rounded total: 175 + 25 = 200. Legato leaves no silence entry.
  const std::int64_t sounding = lengthUnits(state, length, soundingPart(state.articulation));
  entries.push_back({frequency, sounding});
  if (total > sounding) entries.push_back({0, total - sounding});
}

void readNote(Reader& reader, char letter, MusicState& state, std::vector<MusicEntry>& entries) {
  int semitone = kLetterSemitone[static_cast<std::size_t>(letter - 'A')];
  reader.skipBlanks();
  if (reader.peek() == '#' || reader.peek() == '+') {
    reader.take();
    ++semitone;
  } else if (reader.peek() == '-') {
    reader.take();
    --semitone;
  }
  int length = state.defaultLength;
  reader.skipBlanks();
  if (std::isdigit(static_cast<unsigned char>(reader.peek()))) {
    const std::optional<int> given = numberIn(reader, 1, 64);
    // A length out of range drops the whole note, unlike a missing one, which falls back to the
    // default length.
    if (!given) return;
    length = *given;
  }
  addNote(state, noteFrequency(state.octave, semitone), length, entries);
}

void readModeLetter(Reader& reader, MusicState& state) {
  reader.skipBlanks();
  switch (reader.peek()) {
    case 'B':
      state.mode = MusicMode::Background;
      break;
    case 'F':
      state.mode = MusicMode::Foreground;
      break;
    case 'N':
      state.articulation = Articulation::Normal;
      break;
    case 'L':
      state.articulation = Articulation::Legato;
      break;
    case 'S':
      state.articulation = Articulation::Staccato;
      break;
    default:
      return;  // a lone M: the next letter is a command of its own
  }
  reader.take();
}

}  // namespace

int noteFrequency(int octave, int semitone) {
  // A flat C borrows from the octave below: semitone -1 of octave 0 becomes 11 of octave -1.
  while (semitone < 0) {
    semitone += 12;
    --octave;
  }
  octave += semitone / 12;
  semitone %= 12;
  const int value = kOctaveSix[static_cast<std::size_t>(semitone)];
  const int shift = kTopOctave - octave;
  // Returning here also keeps the rounding below from shifting by a negative count. Octave 7
  // doubles the table value: 4186 gives 8372.
  if (shift <= 0) return value << -shift;
  // Adding half the divisor rounds to the nearest hertz: for octave 1, (4435 + 16) >> 5 is 139.
  return (value + (1 << (shift - 1))) >> shift;
}

std::vector<MusicEntry> readMusicString(std::string_view text, MusicState& state) {
  std::vector<MusicEntry> entries;
  Reader reader(text);
  for (;;) {
    reader.skipBlanks();
    if (reader.atEnd()) break;
    // Taking the letter before the switch moves the loop forward even when the character is
    // ignored.
    const char command = reader.take();
    switch (command) {
      case 'T':
        setIfInRange(reader, 32, 255, state.tempo);
        break;
      case 'O':
        setIfInRange(reader, 0, kTopOctave, state.octave);
        break;
      case 'L':
        setIfInRange(reader, 1, 64, state.defaultLength);
        break;
      case 'P':
        if (const std::optional<int> length = numberIn(reader, 1, 64)) {
          // A pause takes the full length; articulation does not shorten it.
          entries.push_back({0, lengthUnits(state, *length, {1, 1})});
        }
        break;
      case 'M':
        readModeLetter(reader, state);
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        readNote(reader, command, state, entries);
        break;
      default:
        break;  // not a command of ours
    }
  }
  return entries;
}

}  // namespace tunedeck
