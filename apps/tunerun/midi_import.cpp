#include "apps/tunerun/midi_import.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <filesystem>

#include "apps/tunerun/export_file.h"
#include "apps/tunerun/tunerun.h"
#include "songfile/file_steps.h"
#include "songfile/notes.h"

namespace tunedeck {
namespace {

// Time on the import's grid is counted in sixty-fourth steps: 16 to a beat.
constexpr std::int64_t kUnitsPerBeat = 16;

struct SongLength {
  std::int64_t units;  // its step on the grid
  float ticks;         // its length in the record
};

// The song lengths, longest first, as the editor offers them.
// clang-format off
constexpr std::array<SongLength, 10> kSongLengths{{
    {64, length::kWhole},        {48, length::kDottedHalf},    {32, length::kHalf},
    {24, length::kDottedQuarter}, {16, length::kQuarter},      {12, length::kDottedEighth},
    {8, length::kEighth},        {4, length::kSixteenth},      {2, length::kThirtySecond},
    {1, length::kSixtyFourth},
}};
// clang-format on
constexpr std::int64_t kLongestUnits = kSongLengths.front().units;
// How far a time may be from a grid place and still count as on it: far below a tick.
constexpr double kSlack = 1e-6;

// Keys of octaves 1-6 as the editor numbers them: key 36 is C of octave 1 (65 Hz).
constexpr int kLowestKey = 36;
constexpr int kHighestKey = 107;
constexpr int kKeysAnOctave = 12;
constexpr int kOctaveOfKeyZero = -2;

NoteRecord noteOfKey(int key, float ticks) {
  while (key < kLowestKey) key += kKeysAnOctave;
  while (key > kHighestKey) key -= kKeysAnOctave;
  const int octave = key / kKeysAnOctave + kOctaveOfKeyZero;
  return {kNoteBaseFrequencies[static_cast<std::size_t>(key % kKeysAnOctave)], static_cast<float>(1 << octave), ticks};
}

// The melody: at each onset the highest key that starts there, unless a
// higher note of the melody still sounds; a note chosen cuts the one before.
std::vector<MidiNote> melodyOf(const std::vector<MidiNote>& notes) {
  std::vector<MidiNote> melody;
  for (std::size_t first = 0; first < notes.size();) {
    std::size_t next = first;
    const MidiNote* highest = &notes[first];
    for (; next < notes.size() && notes[next].on == notes[first].on; ++next) {
      if (notes[next].key > highest->key) highest = &notes[next];
    }
    first = next;
    if (!melody.empty()) {
      MidiNote& before = melody.back();
      if (before.off > highest->on && before.key > highest->key) continue;
      before.off = std::min(before.off, highest->on);
    }
    melody.push_back(*highest);
  }
  return melody;
}

// The nearest place on the grid of a time in the file's ticks.
std::int64_t unitsAt(std::int64_t tick, double ticksPerBeat) {
  return std::llround(static_cast<double>(tick) * kUnitsPerBeat / ticksPerBeat);
}

class SongBuilder {
 public:
  // The rest marks in order, each once.
  SongBuilder(double ticksPerBeat, std::vector<std::int64_t> restMarks)
      : ticksPerBeat_(ticksPerBeat), marks_(std::move(restMarks)) {
    std::sort(marks_.begin(), marks_.end());
    marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
  }

  std::int64_t unitsAt(std::int64_t tick) const { return tunedeck::unitsAt(tick, ticksPerBeat_); }
  // A length in the file's ticks as units of the grid, unrounded.
  double unitsOf(std::int64_t ticks) const { return static_cast<double>(ticks) * kUnitsPerBeat / ticksPerBeat_; }

  // Silence from one place to another, split where the file marks a rest's start.
  bool rests(std::int64_t from, std::int64_t to) {
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), from);
    while (from < to) {
      const std::int64_t end = mark != marks_.end() && *mark < to ? *mark++ : to;
      for (std::int64_t left = end - from; left > 0;) {
        const SongLength& length = longestWithin(left);
        if (!add({0, 0, length.ticks})) return false;
        left -= length.units;
      }
      from = end;
    }
    return true;
  }

  // A note that sounds for `sound` units of the `span` to the next onset.
  // Its step is a song length from the sound to 5/4 of it (so that the tone
  // is 4/5 of the step or, legato, the whole step), the longest that fits, else
  // the nearest; longer notes are whole notes of its pitch first. Returns the
  // units used, -1 when the song grew too long.
  std::int64_t note(int key, double sound, std::int64_t span) {
    std::int64_t used = 0;
    while (sound - static_cast<double>(used) > kLongestUnits + kSlack && span - used > kLongestUnits) {
      if (!add(noteOfKey(key, kSongLengths.front().ticks))) return -1;
      used += kLongestUnits;
    }
    const double low = sound - static_cast<double>(used);
    const SongLength& length = nearestWithin(low, low * 5 / 4, span - used);
    if (!add(noteOfKey(key, length.ticks))) return -1;
    return used + length.units;
  }

  std::vector<NoteRecord>& records() { return records_; }

 private:
  static const SongLength& longestWithin(std::int64_t units) {
    for (const SongLength& length : kSongLengths) {
      if (length.units <= units) return length;
    }
    return kSongLengths.back();
  }
  // The longest length from `low` to `high` that is no longer than `room`;
  // none there: the nearest to them (of two as near, the shorter).
  static const SongLength& nearestWithin(double low, double high, std::int64_t room) {
    const SongLength* best = nullptr;
    double bestDistance = 0;
    for (const SongLength& length : kSongLengths) {
      if (length.units > room && &length != &kSongLengths.back()) continue;
      const auto units = static_cast<double>(length.units);
      const double distance = units < low - kSlack ? low - units : units > high + kSlack ? units - high : 0;
      // Longest first: inside the range the first found stays, outside a shorter one as near wins.
      if (best != nullptr && (distance > bestDistance || (distance == 0 && bestDistance == 0))) continue;
      best = &length;
      bestDistance = distance;
    }
    return *best;
  }
  bool add(const NoteRecord& record) {
    if (records_.size() >= kMostImportedRecords) return false;
    records_.push_back(record);
    return true;
  }

  double ticksPerBeat_;
  std::vector<std::int64_t> marks_;  // in units
  std::vector<NoteRecord> records_;
};

std::string readWholeFile(const std::string& path, int& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno != 0 ? errno : ENOENT;
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) error = EIO;
  return std::move(bytes).str();
}

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

}  // namespace

std::variant<std::vector<NoteRecord>, std::string> songOfMidiScore(const MidiScore& score, const MelodyChoice& choice) {
  const auto chosenTrack = [&choice](int track) { return !choice.track || *choice.track == track; };
  std::vector<MidiNote> notes;
  std::copy_if(score.notes.begin(), score.notes.end(), std::back_inserter(notes), [&](const MidiNote& note) {
    return chosenTrack(note.track) && (!choice.channel || *choice.channel == note.channel) && note.off > note.on;
  });
  if (notes.empty()) {
    if (choice.track && *choice.track > score.tracks) {
      return "there is no track " + std::to_string(*choice.track) + " (the file has " + std::to_string(score.tracks) +
             ")";
    }
    return std::string(choice.track || choice.channel ? "no notes on that track and channel" : "no notes");
  }
  const std::vector<MidiNote> melody = melodyOf(notes);
  std::int64_t endTick = melody.back().off;
  for (int track = 1; track <= static_cast<int>(score.trackEnds.size()); ++track) {
    if (chosenTrack(track)) endTick = std::max(endTick, score.trackEnds[static_cast<std::size_t>(track - 1)]);
  }
  std::vector<std::int64_t> marks;
  for (const MidiMark& mark : score.restMarks) {
    if (chosenTrack(mark.track)) marks.push_back(unitsAt(mark.tick, score.ticksPerBeat));
  }
  SongBuilder builder(score.ticksPerBeat, marks);
  const std::string tooLong = "the melody would be more than " + std::to_string(kMostImportedRecords) + " records";
  std::int64_t place = 0;
  for (std::size_t i = 0; i < melody.size(); ++i) {
    const std::int64_t on = builder.unitsAt(melody[i].on);
    const std::int64_t next = builder.unitsAt(i + 1 < melody.size() ? melody[i + 1].on : endTick);
    if (next <= on || on < place) continue;  // an onset that falls on the one before on the grid
    if (!builder.rests(place, on)) return tooLong;
    const std::int64_t span = std::max(next, on + 1) - on;
    const std::int64_t used = builder.note(melody[i].key, builder.unitsOf(melody[i].off - melody[i].on), span);
    if (used < 0) return tooLong;
    place = on + used;
    if (!builder.rests(place, next)) return tooLong;
    place = std::max(place, next);
  }
  return std::move(builder.records());
}

std::string songFileText(std::span<const NoteRecord> records) {
  std::string text;
  for (const NoteRecord& record : records) {
    text += formatSongNumber(record.baseFrequency) + ',' + formatSongNumber(record.octaveFactor) + ',' +
            formatSongNumber(record.durationTicks) + "\r\n";
  }
  return text;
}

std::optional<std::string> midiFileNamed(const std::string& songName) {
  const std::optional<std::string> path = songPathOnDisk(songName);
  // Only a regular file is looked into: opening a FIFO would wait for a writer.
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  if (endsWithIgnoringCase(*path, ".mid") || endsWithIgnoringCase(*path, ".midi")) return path;
  std::ifstream in(*path, std::ios::binary);
  char start[4] = {};
  if (!in.read(start, sizeof start)) return std::nullopt;
  return looksLikeMidiFile(std::string_view(start, sizeof start)) ? path : std::nullopt;
}

MidiImport importMidiSong(const std::string& path, const std::string& givenName, const MelodyChoice& choice) {
  const std::string prefix = "tunerun: " + givenName + ": ";
  int error = 0;
  const std::string bytes = readWholeFile(path, error);
  if (error != 0) return {{}, prefix + std::strerror(error)};
  const auto score = readMidiFile(bytes);
  if (const auto* failure = std::get_if<std::string>(&score)) return {{}, prefix + *failure};
  const auto song = songOfMidiScore(std::get<MidiScore>(score), choice);
  if (const auto* failure = std::get_if<std::string>(&song)) return {{}, prefix + *failure};
  return {songFileText(std::get<std::vector<NoteRecord>>(song)), {}};
}

int runTunerunOnMidi(const TunerunOptions& options, const std::string& path, std::ostream& errors, const RunSong& run) {
  const std::string given = givenSongName(options.tail);
  const MidiImport song = importMidiSong(path, given, {options.track, options.channel});
  if (!song.failure.empty()) {
    errors << song.failure << '\n';
    return kTunerunFailed;
  }
  if (options.output && options.output != "-" && songPathIdentity(*options.output) == songPathIdentity(path)) {
    errors << "tunerun: " << *options.output << ": is the MIDI file itself; it is left as it was\n";
    return kTunerunFailed;
  }
  if (options.output && options.format == ExportFormat::Song) {
    ExportFile file(*options.output);
    if (!file.opened() || !file.write(song.songText) || !file.commit()) {
      errors << "tunerun: " << (*options.output == "-" ? "standard output" : *options.output) << ": "
             << std::strerror(file.error()) << '\n';
      return kTunerunFailed;
    }
    return kTunerunPlayed;
  }
  Temporary temporary;
  const int error = openTemporary(std::filesystem::temp_directory_path().string(), "tunerun-midi", 0600, temporary);
  if (error == 0 && !temporary.name.empty()) ::unlink(temporary.name.c_str());
  const int written = error != 0 ? error : writeAllBytes(temporary.fd, song.songText.data(), song.songText.size());
  if (written != 0) {
    if (temporary.fd >= 0) ::close(temporary.fd);
    errors << "tunerun: " << given << ": its song cannot be kept: " << std::strerror(written) << '\n';
    return kTunerunFailed;
  }
  TunerunOptions stand = options;
  // The player upper-cases the name and finds each entry in any case: this path comes through whole.
  stand.tail = "/proc/self/fd/" + std::to_string(temporary.fd);
  stand.songTitle = std::filesystem::path(given).stem().string();
  const int status = run(stand);
  ::close(temporary.fd);
  return status;
}

}  // namespace tunedeck
