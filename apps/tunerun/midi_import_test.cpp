/*
 * Checks that MIDI files become song text with the expected notes, and that songs exported to MIDI
 * come back unchanged. The plain tests build MIDI bytes in memory and send them through songOf,
 * which reads the score, picks the melody and formats it, so a failure at either step shows up as
 * text. The fixture's tests work on real files in a temporary working folder, going through the
 * export and import entry points with the shipped songs set as a source. Expected songs are
 * written as literal records, so a change in pitch, length or line ending fails a test.
 */
#include "apps/tunerun/midi_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "apps/tunerun/song_export.h"
#include "base/testing/error_hook_scope.h"
#include "base/testing/file_bytes.h"
#include "songfile/testing/working_folder.h"
#include "sound/render/testing/midi_bytes.h"

namespace tunedeck {
namespace {

using namespace tunedeck::testing;

// The song text a MIDI file's melody makes, or its failure.
std::string songOf(const std::string& bytes, MelodyChoice choice = {}) {
  // Both steps return a variant whose string alternative is the failure. The prefix tells which
  // one refused: "no MIDI file: " for unreadable bytes, "no song: " for a readable file without a
  // usable melody.
  const auto score = readMidiFile(bytes);
  if (const auto* failure = std::get_if<std::string>(&score)) return "no MIDI file: " + *failure;
  const auto song = songOfMidiScore(std::get<MidiScore>(score), choice);
  if (const auto* failure = std::get_if<std::string>(&song)) return "no song: " + *failure;
  return songFileText(std::get<std::vector<NoteRecord>>(song));
}

// Each record ends in CR LF, the last one too, because the results are compared as exact text.
std::string lines(std::initializer_list<const char*> records) {
  std::string text;
  for (const char* record : records) text += std::string(record) + "\r\n";
  return text;
}

// Notes one after the other on channel 1 of one track, at 96 ticks a beat:
// each {key, ticks before it starts, ticks it sounds}.
struct Played {
  int key;
  std::uint32_t wait;
  std::uint32_t sounds;
};
// A note's wait counts from the end of the note before it, not from its start: {69, 0, 48}, {69,
// 48, 48} sounds at ticks 0 to 48 and 96 to 144. The end of track follows at once, so no silence
// is added after the last note.
std::vector<MidiEvent> played(std::initializer_list<Played> notes, int channel = 1) {
  std::vector<MidiEvent> events;
  for (const Played& note : notes) {
    events.push_back({note.wait, noteOn(note.key, channel)});
    events.push_back({note.sounds, noteOff(note.key, channel)});
  }
  events.push_back({0, endOfTrack()});
  return events;
}

TEST(MidiImport, MelodiesOfForeignFiles) {
  // Four quarter-note fifths: C-G, D-A, E-B, F-C, each pair struck together.
  std::vector<MidiEvent> fifths;
  for (const auto& [low, high] : {std::pair{60, 67}, {62, 69}, {64, 71}, {65, 72}}) {
    // Only the first release carries the 96 ticks; the second has delta 0, so both keys end
    // together and the next pair starts right there. The expected song keeps the upper key of each
    // pair.
    fifths.insert(fifths.end(), {{0, noteOn(low)}, {0, noteOn(high)}, {96, noteOff(low)}, {0, noteOff(high)}});
  }
  fifths.push_back({0, endOfTrack()});
  // The same quarters with the tempo changed before each: the note values stay.
  std::vector<MidiEvent> tempos = {{0, tempo(400000)}, {0, noteOn(69)},   {96, noteOff(69)},  {0, tempo(900000)},
                                   {0, noteOn(71)},    {96, noteOff(71)}, {0, tempo(250000)}, {0, noteOn(72)},
                                   {96, noteOff(72)},  {0, endOfTrack()}};
  // A tune in 4/4 whose half note and whole note cross the bar lines (at beats 4 and 8).
  const auto overBars = played({{67, 0, 96}, {69, 0, 192}, {71, 0, 192}, {72, 0, 144}, {71, 0, 48}, {67, 0, 384}});
  // Staccato quarters (half their value sounding), then a beat and a half of silence.
  const auto staccato = played({{69, 0, 48}, {69, 48, 48}, {67, 144, 96}});
  // A lower note struck under a held higher one is not the melody.
  std::vector<MidiEvent> underHeld = {{0, noteOn(72)}, {96, noteOn(64)},  {96, noteOff(72)}, {0, noteOff(64)},
                                      {0, noteOn(74)}, {96, noteOff(74)}, {0, endOfTrack()}};
  struct Case {
    const char* what;
    std::string file;
    std::string song;
  };
  // A quarter of 96 ticks is 9 song ticks, and key 67 is 49 times 8, or 392 Hz. Bar lines split
  // nothing: 192 ticks stay one record of 18. A length beyond a single record comes as several,
  // the longest first: 576 ticks are 54, written 36 and 18; 336 ticks of silence are 31.5, written
  // 27 and 4.5.
  const Case cases[] = {
      {"fifths", midiFile(96, {fifths}), lines({"49,8,9", "55,8,9", "62,8,9", "32.7,16,9"})},
      {"tempo changes", midiFile(96, {tempos}), lines({"55,8,9", "62,8,9", "32.7,16,9"})},
      {"notes over bar lines", midiFile(96, {overBars}),
       lines({"49,8,9", "55,8,18", "62,8,18", "32.7,16,13.5", "62,8,4.5", "49,8,36"})},
      {"staccato and a silence", midiFile(96, {staccato}),
       lines({"55,8,4.5", "0,0,4.5", "55,8,4.5", "0,0,13.5", "49,8,9"})},
      {"a long note", midiFile(96, {played({{60, 0, 576}})}), lines({"32.7,8,36", "32.7,8,18"})},
      {"a silence before the first note", midiFile(96, {played({{60, 336, 96}})}),
       lines({"0,0,27", "0,0,4.5", "32.7,8,9"})},
      // Key 24 and key 127 fold into octaves 1 and 6.
      {"octaves folded", midiFile(96, {played({{24, 0, 96}, {127, 0, 96}, {107, 0, 96}})}),
       lines({"32.7,2,9", "49,64,9", "62,64,9"})},
      {"the highest sounding note", midiFile(96, {underHeld}), lines({"32.7,16,18", "36.7,16,9"})},
      // A note less than half a sixty-fourth's step off the grid, at 480 ticks a beat, lands on it.
      {"onsets snapped", midiFile(480, {played({{69, 7, 473}, {71, 0, 480}})}), lines({"55,8,9", "62,8,9"})},
  };
  for (const Case& c : cases) EXPECT_EQ(songOf(c.file), c.song) << c.what;
}

TEST(MidiImport, TrackAndChannelChooseTheVoice) {
  // Track 1: a high line on channel 1 and a middle one on channel 2; track 2: a low line.
  std::vector<MidiEvent> first = {
      {0, noteOn(72, 1)}, {0, noteOn(67, 2)}, {96, noteOff(72, 1)}, {0, noteOff(67, 2)}, {0, endOfTrack()}};
  // The second track is on channel 1, played's default, and lasts 192 ticks against the first
  // track's 96. That is why track 2 with channel 2 finds no notes.
  const std::string file = midiFile(96, {first, played({{48, 0, 192}})});
  struct Case {
    MelodyChoice choice;
    std::string song;
  };
  // With no choice made, the low note still sounding in the second beat does not take over from
  // the ended high one; a rest does. Choosing track 1 leaves the longer track out of the length,
  // so that rest goes away.
  const Case cases[] = {
      // The piece lasts as long as its longest track: the melody ends in a rest.
      {{}, lines({"32.7,16,9", "0,0,9"})},
      {{1, std::nullopt}, lines({"32.7,16,9"})},
      {{1, 2}, lines({"49,8,9"})},
      {{std::nullopt, 2}, lines({"49,8,9", "0,0,9"})},
      {{2, std::nullopt}, lines({"32.7,4,18"})},
      {{2, 2}, "no song: no notes on that track and channel"},
      {{3, std::nullopt}, "no song: there is no track 3 (the file has 2)"},
  };
  for (const Case& c : cases) {
    // In the failure label, 0 stands for a choice that was not made.
    EXPECT_EQ(songOf(file, c.choice), c.song)
        << "track " << c.choice.track.value_or(0) << " channel " << c.choice.channel.value_or(0);
  }
}

TEST(MidiImport, FilesWithoutASongSaySo) {
  // Two notes some five years apart (at 96 ticks a beat): 70 million whole rests.
  std::vector<MidiEvent> farApart = {{0, noteOn(60)}, {1, noteOff(60)}};
  // 0x0FFFFFFF is the largest delta time a MIDI file can hold, so the distance is built from a
  // hundred empty text events: about 26.8 billion ticks, or 70 million whole rests of 384 ticks.
  for (int i = 0; i < 100; ++i) farApart.push_back({0x0FFF'FFFF, midiBytes({0xFF, 0x01, 0})});
  farApart.push_back({0, noteOn(62)});
  farApart.push_back({1, noteOff(62)});
  farApart.push_back({0, endOfTrack()});
  struct Case {
    const char* what;
    std::string file;
    std::string result;
  };
  // These files are all readable, so each result carries the "no song" prefix. A note released on
  // the tick it was struck counts as no note.
  const Case cases[] = {
      {"meta events only", midiFile(96, {{{0, tempo(500000)}, {96, endOfTrack()}}}), "no song: no notes"},
      {"notes that never sound", midiFile(96, {{{0, noteOn(60)}, {0, noteOff(60)}, {0, endOfTrack()}}}),
       "no song: no notes"},
      {"huge delta times", midiFile(96, {farApart}), "no song: the melody would be more than 4000000 records"},
  };
  for (const Case& c : cases) EXPECT_EQ(songOf(c.file), c.result) << c.what;
}

class MidiImportFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { setShippedSongsFolder(TUNEDECK_SOURCE_SONGS); }
  // The folder setting outlives the fixture object, so it is cleared for whatever test runs next.
  void TearDown() override { setShippedSongsFolder({}); }

  // An empty output asks for the song to be played rather than written.
  static TunerunOptions options(std::string tail, std::optional<std::string> output, ExportFormat format) {
    TunerunOptions options;
    options.tail = std::move(tail);
    options.output = std::move(output);
    options.format = format;
    return options;
  }

  TempWorkingFolder folder_;
};

constexpr const char* kShippedSongs[] = {"amazing", "effects", "elise",  "greenslv", "jacques", "jingle",
                                         "mary",    "odejoy",  "saints", "twinkle",  "yankee"};

TEST_F(MidiImportFilesTest, EveryShippedSongComesBackFromItsMidiFileByteForByte) {
  for (const char* name : kShippedSongs) {
    SCOPED_TRACE(name);
    const std::string song = std::string(name) + ".sng";
    const std::string midi = std::string(name) + ".mid";
    std::ostringstream errors;
    // An assertion, since the import below needs the MIDI file this writes.
    ASSERT_EQ(runTunerunExport(options(song, midi, ExportFormat::Midi), errors), kTunerunPlayed) << errors.str();
    const MidiImport back = importMidiSong(midi, midi, {});
    EXPECT_EQ(back.failure, "");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
    EXPECT_TRUE(back.songText == readBytes(std::filesystem::path(TUNEDECK_SOURCE_SONGS) / song));
  }
}

TEST_F(MidiImportFilesTest, MidoFindsEveryNoteOnTheGridOfItsSong) {
  std::string command =
      std::string("/usr/bin/python3 ") + TUNEDECK_MIDI_GRID_CHECK + " " + TUNEDECK_SOURCE_SONGS + " .";
  for (const char* name : kShippedSongs) {
    std::ostringstream errors;
    ASSERT_EQ(
        runTunerunExport(options(std::string(name) + ".sng", std::string(name) + ".mid", ExportFormat::Midi), errors),
        kTunerunPlayed)
        << errors.str();
    command += std::string(" ") + name;
  }
  // Standard error joins the pipe, so a Python traceback ends up in the failure message too.
  FILE* check = ::popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(check, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, check) != nullptr) said += buffer;
  // pclose gives the wait status: 0 means the script ran and exited with 0. It must also have
  // printed nothing.
  EXPECT_EQ(::pclose(check), 0) << said;
  EXPECT_EQ(said, "");
}

TEST_F(MidiImportFilesTest, TunerunMakesASongOrPlaysTheMelody) {
  const std::string fifths = midiFile(96, {played({{67, 0, 96}, {69, 0, 96}})});
  ASSERT_TRUE(writeBytes("Tune.MID", fifths));
  const auto midi = midiFileNamed("TUNE.MID");
  ASSERT_TRUE(midi.has_value()) << "found in any case";
  EXPECT_FALSE(midiFileNamed("TWINKLE.SNG").has_value());

  std::ostringstream errors;
  // Returns a status no other path is expected to give, so a 0 or 1 below shows that the player
  // was not called.
  const RunSong refuse = [](const TunerunOptions&) { return 99; };
  EXPECT_EQ(runTunerunOnMidi(options("tune.mid", "out.sng", ExportFormat::Song), *midi, errors, refuse), 0);
  EXPECT_EQ(readBytes("out.sng"), lines({"49,8,9", "55,8,9"}));
  EXPECT_EQ(errors.str(), "");

  // Played: the song stands in for the MIDI file under a name the player finds, with the tune's title.
  std::string heard;
  std::optional<std::string> title;
  // Plays on the virtual clock, so nothing sounds and no time passes. Tones of frequency 0 are the
  // gaps and the closing silence; leaving them out keeps just the pitches, 49 times 8 and 55 times
  // 8.
  const RunSong play = [&](const TunerunOptions& song) {
    SongTimeline timeline;
    if (collectSongTimeline(songNameFromTail(song.tail), timeline).kind != SongEnd::Kind::Played) return 1;
    for (const ScheduledTone& tone : timeline.tones)
      heard += tone.frequency != 0 ? std::to_string(tone.frequency) + " " : "";
    title = song.songTitle;
    return 0;
  };
  EXPECT_EQ(runTunerunOnMidi(options("tune.mid", std::nullopt, ExportFormat::Wav), *midi, errors, play), 0);
  EXPECT_EQ(heard, "392 440 ");
  // The title follows the name as given, "tune.mid", not the file's own spelling "Tune.MID".
  EXPECT_EQ(title, "tune");

  // The MIDI file itself is never the output.
  EXPECT_EQ(runTunerunOnMidi(options("tune.mid", "tune.mid", ExportFormat::Midi), *midi, errors, refuse), 1);
  EXPECT_EQ(errors.str(), "tunerun: tune.mid: is the MIDI file itself; it is left as it was\n");
  EXPECT_EQ(readBytes("Tune.MID"), fifths);
}

TEST_F(MidiImportFilesTest, AFileThatIsNoMidiFileIsOneLine) {
  struct Case {
    const char* file;
    std::string bytes;
    std::string line;
  };
  // Cutting the last three bytes leaves the track chunk's stated length larger than what remains.
  const std::string good = midiFile(96, {played({{67, 0, 96}})});
  const Case cases[] = {
      {"text.mid", "55,8,9\r\n", "tunerun: text.mid: not a MIDI file\n"},
      {"cut.mid", good.substr(0, good.size() - 3), "tunerun: cut.mid: a chunk runs past the end of the file\n"},
      {"meta.mid", midiFile(96, {{{0, tempo(500000)}, {0, endOfTrack()}}}), "tunerun: meta.mid: no notes\n"},
  };
  std::ostringstream songErrors;
  ASSERT_TRUE(writeBytes("song.sng", "55,8,9\r\n"));
  EXPECT_EQ(runTunerunExport(options("song.sng", "out.sng", ExportFormat::Song), songErrors), 1);
  // The Song format is refused before any input is read, so this call does not wait on standard
  // input.
  EXPECT_EQ(runTunerunExport(options("-", "out.sng", ExportFormat::Song), songErrors), 1);
  EXPECT_EQ(songErrors.str(),
            "tunerun: song.sng: not a MIDI file (a song file is made from one)\n"
            "tunerun: (standard input): a song file is made from a MIDI file named on the command line\n");
  EXPECT_FALSE(std::filesystem::exists("out.sng"));
  for (const Case& c : cases) {
    ASSERT_TRUE(writeBytes(c.file, c.bytes));
    std::ostringstream errors;
    const auto midi = midiFileNamed(c.file);
    ASSERT_TRUE(midi.has_value()) << c.file;
    EXPECT_EQ(runTunerunOnMidi(options(c.file, "out.sng", ExportFormat::Song), *midi, errors,
                               [](const TunerunOptions&) { return 99; }),
              1);
    EXPECT_EQ(errors.str(), c.line);
    EXPECT_FALSE(std::filesystem::exists("out.sng"));
  }
}

}  // namespace
}  // namespace tunedeck

namespace tunedeck {
namespace {

TEST_F(MidiImportFilesTest, TheEditorsNotesRenderAsTunerunRendersTheirSong) {
  // The same three notes twice, as the editor holds them and as a song file's text.
  const std::vector<NoteRecord> notes = {{49, 8, 9}, {0, 0, 4.5f}, {62, 16, 18}};
  ASSERT_TRUE(writeBytes("tune.sng", lines({"49,8,9", "0,0,4.5", "62,16,18"})));
  // The program's error trap stays in force after an export.
  int trapped = 0;
  // Playing a song installs its own error handler and puts the previous one back. The count must
  // be exactly 1 at the end: the exports' own failures do not reach this trap, and the last call
  // does.
  const ErrorHookScope hooks([&trapped](ErrorKind) {
    ++trapped;
    return Resolution::End;
  });
  for (const auto& [format, file] : {std::pair{ExportFormat::Midi, "tune.mid"}, {ExportFormat::Wav, "tune.wav"}}) {
    SCOPED_TRACE(file);
    std::ostringstream errors;
    ASSERT_EQ(runTunerunExport(options("tune.sng", std::string("by-tunerun-") + file, format), errors), 0);
    // The title has to be passed because the notes are played from a /proc/self/fd path, whose
    // stem would be a number. Tunerun takes "tune" from tune.sng, so the MIDI track names agree.
    EXPECT_EQ(exportSongNotes(notes, "tune", format, file, std::nullopt), std::nullopt);
    EXPECT_TRUE(readBytes(file) == readBytes(std::string("by-tunerun-") + file));
  }
  // The program name and path are cut off at the last ": " of the error line, leaving the system's
  // reason.
  EXPECT_EQ(exportSongNotes(notes, "tune", ExportFormat::Midi, "no/such/folder/tune.mid", std::nullopt),
            "No such file or directory");
  currentErrorHandler()(ErrorKind::FileNotFound);
  EXPECT_EQ(trapped, 1);
}

}  // namespace
}  // namespace tunedeck
