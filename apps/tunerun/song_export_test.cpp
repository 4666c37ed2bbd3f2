/*
 * Plays short hand-written songs through the export and checks the timeline, the file bytes, the
 * exit status and the exact error text. The reference is a second play of the same song through
 * runTunerun on a test console, so the export is held to what the terminal player schedules, not
 * to stored output. WAV bytes are then rebuilt from those reference tones with the renderer and
 * header writer. The failure tests also look at the folder afterwards, because a refused export
 * must leave no file behind.
 */
#include "apps/tunerun/song_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "console/testing/test_backend.h"
#include "songfile/song_file.h"
#include "songfile/testing/working_folder.h"
#include "sound/render/tone_renderer.h"
#include "sound/render/wav_file.h"
#include "music/testing/heard_tones.h"

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::writeBytes;

// Songs and outputs are named by relative paths, so the tests depend on the fixture's working
// folder.
class SongExportTest : public ::testing::Test {
 protected:
  void SetUp() override { setShippedSongsFolder({}); }

  // The timeline of the player in a terminal, on the test console's clock.
  static std::vector<ScheduledTone> playedInTerminal(const std::string& tail) {
    // Each object is handed to the ones declared after it, so this order also destroys the
    // generator before the console and audio it was built on.
    TestBackend backend;
    Console console(backend);
    RecordingAudioOutput audio;
    ToneGenerator tones(console, audio);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(runTunerun(console, tones, tail), kTunerunPlayed);
    return audio.tones();
  }

  // Leaves the speaker voice at its default; the voice test sets it afterwards.
  static TunerunOptions exportOptions(std::string tail, std::string output, ExportFormat format, int rate = 48000) {
    TunerunOptions options;
    options.tail = std::move(tail);
    options.output = std::move(output);
    options.format = format;
    options.rate = rate;
    return options;
  }

  TempWorkingFolder folder_;
};

TEST_F(SongExportTest, TheTimelineIsWhatTunerunPlays) {
  writeBytes("song.sng", "55,8,9\r\n0,8,4\r\n46.25,2,1\r\n");
  SongTimeline timeline;
  ASSERT_EQ(collectSongTimeline("SONG.SNG", timeline).kind, SongEnd::Kind::Played);
  EXPECT_EQ(timeline.tones, playedInTerminal("song.sng"));
  RecordingAudioOutput heard;
  for (const ScheduledTone& tone : timeline.tones) heard.schedule(tone);
  // 55 x 8 gives 440 for 9 ticks, then a gap of 9 / 4 = 2.25. The rest of 4 ticks gets its own gap
  // of 1, and 46.25 x 2 = 92.5 is heard as 92. The last entry is the closing tick.
  expectHeard(heard, {{440, 9}, {0, 2.25}, {0, 4}, {0, 1}, {92, 1}, {0, 0.25}, {0, 1}});
  EXPECT_EQ(timeline.start, timeline.tones.front().start);
  EXPECT_EQ(timeline.end, timeline.tones.back().end);
}

// The export hands a tone on only once nothing can cut it: a record of
// length 0 stops the sound at once and takes back the gap just queued.
TEST_F(SongExportTest, TonesCutByAStopAreWrittenAsTheyWerePlayed) {
  // The second song puts two zero-length records in a row, the first of them with an audible
  // pitch, so a stop also follows a stop.
  for (const char* song : {"55,8,9\r\n0,0,0\r\n55,8,9\r\n", "55,8,1\r\n55,8,0\r\n0,0,0\r\n62,8,2\r\n"}) {
    SCOPED_TRACE(song);
    writeBytes("song.sng", song);
    SongTimeline timeline;
    ASSERT_EQ(collectSongTimeline("SONG.SNG", timeline).kind, SongEnd::Kind::Played);
    EXPECT_EQ(timeline.tones, playedInTerminal("song.sng"));
  }
}

TEST_F(SongExportTest, WavLastsTheSumOfTheLengthsWithinOneSample) {
  struct Case {
    const char* song;
    double ticks;  // as played: the generator's lengths are whole 1/22 ticks
    int rate;
  };
  const Case cases[] = {
      // 4 + 1, 4 + 1, 8 + 2, and the closing tick.
      {"55,8,4\r\n0,8,4\r\n46.25,2,8\r\n", 21, 48000},
      {"55,8,4\r\n0,8,4\r\n46.25,2,8\r\n", 21, 44100},
      {"55,8,4\r\n0,8,4\r\n46.25,2,8\r\n", 21, 8000},
      // The quarter gap of 9 ticks is 49.5/22 of a tick, played as 50/22.
      {"55,8,9\r\n", 9 + 50.0 / 22 + 1, 48000},
      // Sustain steps: 100 one-tick tones, each with a gap of 5.5/22, played as 6/22.
      {"", 100 * (1 + 6.0 / 22) + 1, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.song) + " at " + std::to_string(c.rate));
    std::string song = c.song;
    if (song.empty()) {
      // A hundred short gaps make rounding visible: at 5.5/22 instead of 6/22 the total would be
      // 50/22 ticks shorter, near 6000 samples at 48000 Hz, far outside the tolerance.
      for (int i = 0; i < 100; ++i) song += "55,8,1\r\n";
    }
    writeBytes("song.sng", song);
    std::ostringstream errors;
    ASSERT_EQ(runTunerunExport(exportOptions("song.sng", "out.wav", ExportFormat::Wav, c.rate), errors), 0)
        << errors.str();
    const std::string wav = readBytes("out.wav");
    // Fatal, because the unsigned subtraction below would wrap around on a file shorter than its
    // 44-byte header.
    ASSERT_GE(wav.size(), 44u);
    const double samples = static_cast<double>(wav.size() - 44) / 2;
    // There are 18.2 ticks to a second: 21 ticks at 48000 Hz come to about 55384.6 samples, and a
    // file can hold only a whole number of them.
    EXPECT_NEAR(samples, c.ticks / 18.2 * c.rate, 1.0);
    EXPECT_EQ(errors.str(), "");
  }
}

// In the speaker's voice the file is given, clean when none is.
TEST_F(SongExportTest, WavBytesAreTheOfflineRenderOfThePlayedTones) {
  writeBytes("song.sng", "55,8,9\r\n0,8,2.25\r\n51.925,16,4.5\r\n62,64,1\r\n");
  const std::vector<ScheduledTone> played = playedInTerminal("song.sng");
  // Nanoseconds from the first tone's start to the last one's end, times the rate, rounded to the
  // nearest sample.
  const auto count = static_cast<std::size_t>(
      std::llround(static_cast<double>((played.back().end - played.front().start).count()) * 44100 / 1e9));
  const std::optional<SpeakerVoice> voices[] = {std::nullopt, SpeakerVoice::Clean, SpeakerVoice::Pc,
                                                SpeakerVoice::PcRaw};
  for (const std::optional<SpeakerVoice> voice : voices) {
    const SpeakerVoice rendered = voice.value_or(SpeakerVoice::Clean);
    SCOPED_TRACE(voice ? speakerVoiceName(rendered) : "no voice given");
    TunerunOptions options = exportOptions("song.sng", "out.wav", ExportFormat::Wav, 44100);
    options.speaker = voice;
    std::ostringstream errors;
    ASSERT_EQ(runTunerunExport(options, errors), 0);
    std::string expected = wavHeader(count, 44100);
    appendPcm16(expected, renderTimeline(played, played.front().start, count, 44100, rendered));
    const std::string wav = readBytes("out.wav");
    // Compared as a plain truth value so that a mismatch prints two sizes rather than the binary
    // contents.
    EXPECT_TRUE(wav == expected) << wav.size() << " bytes against " << expected.size();
    // No leading silence: the first edge of the wave is at the first sample;
    // the cone takes a few samples (0.1 ms) to move.
    const auto sample = [&wav](std::size_t i) {
      // Samples are stored low byte first. The unsigned casts keep a low byte of 0x80 or more from
      // spreading its sign over the high byte.
      return static_cast<std::int16_t>(static_cast<unsigned char>(wav[44 + 2 * i]) |
                                       static_cast<unsigned char>(wav[45 + 2 * i]) << 8);
    };
    // Sample 4 at 44100 Hz is about 0.09 ms in.
    EXPECT_GT(sample(rendered == SpeakerVoice::Pc ? 4 : 0), 3000);
  }
}

TEST_F(SongExportTest, ASongThatCannotBePlayedWritesNothing) {
  struct Case {
    const char* name;
    const char* song;  // nullptr: no file
    const char* tail;
    std::string message;
  };
  // A song that fails to open has no line number in its message; one that fails at a record names
  // the line where that record began. Messages keep the user's spelling but drop leading blanks,
  // although the player looks the song up in upper case.
  const Case cases[] = {
      {"missing", nullptr, "nosuch.sng", "tunerun: nosuch.sng: File not found\n"},
      {"empty", "", "song.sng", "tunerun: song.sng:1: Input past end\n"},
      {"cut short on line 3", "55,8,9\r\n55,8,9\r\n55,8\r\n", "song.sng", "tunerun: song.sng:3: Input past end\n"},
      {"tone refused", "55,8,9\r\n2,8,9\r\n", "  song.sng", "tunerun: song.sng:2: Illegal function call\n"},
      {"overflow", "1E+39,8,9\r\n", "Song.Sng", "tunerun: Song.Sng:1: Overflow\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's song, so the case without one really finds no file; removing an
    // absent file is not an error.
    std::filesystem::remove("song.sng");
    if (c.song != nullptr) writeBytes("song.sng", c.song);
    for (const ExportFormat format : {ExportFormat::Wav, ExportFormat::Midi}) {
      std::ostringstream errors;
      EXPECT_EQ(runTunerunExport(exportOptions(c.tail, "out.file", format), errors), 1);
      EXPECT_EQ(errors.str(), c.message);
      EXPECT_FALSE(std::filesystem::exists("out.file"));
    }
  }
}

TEST_F(SongExportTest, ASongTooLongForAWavFileIsRefusedBeforeRendering) {
  // 11 records of 65000 ticks and their gaps: 13.6 hours, beyond the 12.4 a
  // WAV file's sizes can count at 48000 Hz. MIDI has no such limit.
  std::string song;
  // A record with its gap lasts 65000 x 1.25 = 81250 ticks. Ten would still fit, at about 44643
  // seconds against a limit near 44739, so eleven is the smallest count that goes over.
  for (int i = 0; i < 11; ++i) song += "55,8,65000\r\n";
  writeBytes("long.sng", song);
  std::ostringstream errors;
  EXPECT_EQ(runTunerunExport(exportOptions("long.sng", "out.wav", ExportFormat::Wav), errors), 1);
  EXPECT_EQ(errors.str(), "tunerun: long.sng: too long for a WAV file at 48000 Hz\n");
  EXPECT_FALSE(std::filesystem::exists("out.wav"));
  std::ostringstream midiErrors;
  EXPECT_EQ(runTunerunExport(exportOptions("long.sng", "out.mid", ExportFormat::Midi), midiErrors), 0);
  EXPECT_EQ(midiErrors.str(), "");
}

TEST_F(SongExportTest, TheSongItselfIsNeverOverwrittenNorHidden) {
  const std::string song = "55,8,9\r\n";
  writeBytes("song.sng", song);
  std::filesystem::create_symlink("song.sng", "link.wav");
  // Names match without regard to case: SONG.SNG beside song.sng would hide it.
  for (const char* output : {"song.sng", "SONG.SNG", "./Song.Sng", "link.wav"}) {
    SCOPED_TRACE(output);
    std::ostringstream errors;
    EXPECT_EQ(runTunerunExport(exportOptions("SONG.SNG", output, ExportFormat::Wav), errors), 1);
    EXPECT_EQ(errors.str(), "tunerun: " + std::string(output) + ": is the song itself; it is left as it was\n");
    EXPECT_EQ(readBytes("song.sng"), song);
    // A full listing also catches a separate SONG.SNG created beside the song, which reading
    // song.sng back would not show.
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(".")) entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"link.wav", "song.sng"}));
  }
}

TEST_F(SongExportTest, AnOutputThatCannotBeWrittenIsReported) {
  writeBytes("song.sng", "55,8,9\r\n");
  std::ostringstream errors;
  EXPECT_EQ(runTunerunExport(exportOptions("song.sng", "nosuch/out.wav", ExportFormat::Wav), errors), 1);
  EXPECT_EQ(errors.str(), "tunerun: nosuch/out.wav: No such file or directory\n");
  // This device opens normally but fails on writing, so it covers an error after the open, unlike
  // the missing folder above. Systems without it skip the check.
  if (std::filesystem::exists("/dev/full")) {
    std::ostringstream full;
    EXPECT_EQ(runTunerunExport(exportOptions("song.sng", "/dev/full", ExportFormat::Midi), full), 1);
    EXPECT_EQ(full.str(), "tunerun: /dev/full: No space left on device\n");
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
  }
}

}  // namespace
}  // namespace tunedeck
