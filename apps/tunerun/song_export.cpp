#include "apps/tunerun/song_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>

#include "apps/tunerun/export_file.h"
#include "songfile/file_steps.h"
#include "songfile/song_file.h"
#include "sound/render/midi_file.h"
#include "music/tone_generator.h"

namespace tunedeck {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::string_view kStandardOutputName = "-";

// A clock that jumps to the end of every wait: the song plays in no time.
// Nobody can press a key; once the output cannot take more, a key is what
// stops the song, as it would stop the sound.
class VirtualClockBackend : public ConsoleBackend {
 public:
  Nanos now() override { return now_; }
  void present(const Screen&, const Palette&, BlinkPhase) override {}
  void waitForInput(Nanos wakeAt, Nanos, std::vector<InputEvent>& events) override {
    // A wait for a key would never end: it ends at once, as if one was pressed.
    if (wakeAt == kForever || stopped_) events.push_back({InputEvent::Kind::Key, "\r", ""});
    if (wakeAt != kForever) now_ = std::max(now_, wakeAt);
  }
  std::optional<ErrorKind> runCommand(const std::string&) override { return ErrorKind::IllegalFunctionCall; }
  bool canSetPalette() const override { return false; }

  void stop() { stopped_ = true; }

 private:
  Nanos now_{0};
  bool stopped_ = false;
};

// Takes the next tone of the timeline; false when it could not be written.
using TakeTone = std::function<bool(const ScheduledTone&)>;

// Hands each tone on once nothing can change it: a stop cuts only what
// sounds at the clock's time or later, so a tone that has ended is final.
// What waits here is at most the tone queue's few tones.
class FinalTonesOutput : public AudioOutput {
 public:
  FinalTonesOutput(VirtualClockBackend& clock, TakeTone take) : clock_(clock), take_(std::move(take)) {}
  void schedule(const ScheduledTone& tone) override {
    pending_.push_back(tone);
    handOn(clock_.now());
  }
  void stopAt(Nanos time) override {
    while (!pending_.empty() && pending_.back().start >= time) pending_.pop_back();
    if (!pending_.empty() && pending_.back().end > time) pending_.back().end = time;
  }
  // An export renders every use alike.
  void useFor(ToneUse) override {}
  void handOnAll() { handOn(Nanos::max()); }

 private:
  void handOn(Nanos upTo) {
    while (!pending_.empty() && pending_.front().end <= upTo) {
      if (!take_(pending_.front())) clock_.stop();
      pending_.pop_front();
    }
  }

  VirtualClockBackend& clock_;
  TakeTone take_;
  std::deque<ScheduledTone> pending_;
};

// One play of the song on the virtual clock.
struct SongPlay {
  SongEnd end;
  Nanos start{0};   // the first tone's start (the clock's start when there is none)
  Nanos finish{0};  // when the closing silence ends
  std::optional<SongFileIdentity> song;
  friend bool operator==(const SongPlay& a, const SongPlay& b) {
    return a.end.kind == b.end.kind && a.start == b.start && a.finish == b.finish && a.song == b.song;
  }
};

SongPlay playOnVirtualClock(const std::string& name, const TakeTone& take, const SeeRecord& seeRecord = {}) {
  SongPlay play;
  bool first = true;
  VirtualClockBackend clock;
  Console console(clock);
  FinalTonesOutput output(clock, [&](const ScheduledTone& tone) {
    if (first) play.start = tone.start;
    first = false;
    return take(tone);
  });
  ToneGenerator tones(console, output);
  play.end = playSongFile(console, tones, name, {}, seeRecord);
  output.handOnAll();
  play.finish = tones.timelineEnd();
  play.song = lastSongReadIdentity();
  return play;
}

std::uint64_t samplesBetween(Nanos start, Nanos end, int sampleRate) {
  const std::int64_t ns = (end - start).count();
  const std::int64_t seconds = ns / kNanosPerSecond;
  const std::int64_t rest = ns % kNanosPerSecond;
  return static_cast<std::uint64_t>(seconds * sampleRate + (rest * sampleRate + kNanosPerSecond / 2) / kNanosPerSecond);
}

// The song's name for the track: its file's name without the folder and the
// extension, as given; a song from standard input takes the output's name.
std::string midiTrackNameOf(const TunerunOptions& options) {
  if (options.songTitle) return *options.songTitle;
  std::string given = givenSongName(options.tail);
  if (given == kStandardInputName) given = *options.output == kStandardOutputName ? "song" : *options.output;
  return std::filesystem::path(given).stem().string();
}

// The file's bytes as the song plays: a WAV file takes the timeline, its
// times counted from the first tone (so the writer is made when that comes,
// or at the end, for none); a MIDI file takes the records, on the bar grid.
class TimelineFile {
 public:
  // `trackBytes`: a MIDI track's length for its header; none to count it instead of writing.
  TimelineFile(const TunerunOptions& options, std::uint64_t samples, std::optional<std::uint64_t> trackBytes,
               ByteSink sink)
      : options_(options), samples_(samples), trackBytes_(trackBytes), sink_(std::move(sink)) {}

  bool add(const ScheduledTone& tone) {
    if (options_.format == ExportFormat::Midi) return true;
    if (!wav_) wav_.emplace(tone.start, samples_, options_.rate, sink_, options_.speaker.value_or(SpeakerVoice::Clean));
    return wav_->add(tone);
  }
  void add(const NoteRecord& record) {
    if (options_.format == ExportFormat::Midi && midiStarted())
      midiFailed_ = !midi_->add({noteTone(record), record.durationTicks}) || midiFailed_;
  }
  bool finish(const SongPlay& play) {
    if (options_.format == ExportFormat::Midi) return midiStarted() && !midiFailed_ && midi_->finish();
    if (!wav_) wav_.emplace(play.start, samples_, options_.rate, sink_, options_.speaker.value_or(SpeakerVoice::Clean));
    return wav_->finish();
  }
  std::uint64_t trackBytes() const { return midi_ ? midi_->bytesWritten() : 0; }

 private:
  bool midiStarted() {
    if (midi_) return true;
    if (midiFailed_) return false;
    if (trackBytes_ && !sink_(midiFileHeader(static_cast<std::uint32_t>(*trackBytes_)))) {
      midiFailed_ = true;
      return false;
    }
    midi_.emplace(midiTrackNameOf(options_), sink_);
    return true;
  }

  const TunerunOptions& options_;
  std::uint64_t samples_;
  std::optional<std::uint64_t> trackBytes_;
  ByteSink sink_;
  std::optional<WavTimelineStream> wav_;
  std::optional<MidiTrackWriter> midi_;
  bool midiFailed_ = false;
};

// The first play: whether the song can be played, how long it lasts and, for
// MIDI, how long its track is. A WAV file's length needs no rendering.
struct Measured {
  SongPlay play;
  std::uint64_t samples = 0;
  std::uint64_t trackBytes = 0;
};

Measured measureSong(const std::string& name, const TunerunOptions& options) {
  Measured measured;
  const bool midi = options.format == ExportFormat::Midi;
  TimelineFile counted(options, 0, std::nullopt, [](std::string_view) { return true; });
  measured.play = playOnVirtualClock(
      name, [](const ScheduledTone&) { return true; }, [&](const NoteRecord& record) { counted.add(record); });
  if (measured.play.end.kind == SongEnd::Kind::Failed) return measured;
  if (midi) static_cast<void>(counted.finish(measured.play));
  measured.samples = samplesBetween(measured.play.start, measured.play.finish, options.rate);
  measured.trackBytes = counted.trackBytes();
  return measured;
}

// A song from standard input is read as it comes and kept in an unnamed
// temporary file, which takes standard input's place for the second play.
class StandardInputCopy {
 public:
  StandardInputCopy() {
    const std::string folder = std::filesystem::temp_directory_path().string();
    error_ = openTemporary(folder, "tunerun-song", 0600, temporary_);
    if (error_ != 0) return;
    if (!temporary_.name.empty()) ::unlink(temporary_.name.c_str());
    setStandardInputCopy(temporary_.fd);
  }
  ~StandardInputCopy() {
    setStandardInputCopy(-1);
    if (temporary_.fd >= 0) ::close(temporary_.fd);
  }
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;

  int error() const { return error_; }

  // From here on the song's standard input is the copy, read from its start.
  bool replaceStandardInput() {
    setStandardInputCopy(-1);
    const std::string self = "/proc/self/fd/" + std::to_string(temporary_.fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    const bool replaced = reader >= 0 && ::dup2(reader, STDIN_FILENO) >= 0;
    if (!replaced) error_ = errno;
    if (reader >= 0) ::close(reader);
    return replaced;
  }

 private:
  Temporary temporary_;
  int error_ = 0;
};

std::string shownOutput(const std::string& path) { return path == kStandardOutputName ? "standard output" : path; }

int reportOutputError(std::ostream& errors, const std::string& path, int error) {
  errors << "tunerun: " << shownOutput(path) << ": " << std::strerror(error) << '\n';
  return kTunerunFailed;
}

// The song by any name the player would find it by: the same file (links
// followed), a case variant of its name, or standard output appending to it.
bool outputIsTheSong(const std::string& output, const std::optional<SongFileIdentity>& song) {
  if (!song) return false;
  if (output == kStandardOutputName) return openFileIdentity(STDOUT_FILENO) == song;
  return songPathIdentity(output) == song;
}

int writeExport(const TunerunOptions& options, const std::string& name, const Measured& measured,
                StandardInputCopy* copy, std::ostream& errors) {
  const std::string& output = *options.output;
  if (outputIsTheSong(output, measured.play.song)) {
    errors << "tunerun: " << shownOutput(output) << ": is the song itself; it is left as it was\n";
    return kTunerunFailed;
  }
  ExportFile file(output);
  if (!file.opened()) return reportOutputError(errors, output, file.error());
  if (copy != nullptr && !copy->replaceStandardInput()) {
    errors << "tunerun: (standard input): " << std::strerror(copy->error()) << '\n';
    return kTunerunFailed;
  }
  TimelineFile written(options, measured.samples, measured.trackBytes,
                       [&file](std::string_view bytes) { return file.write(bytes); });
  SongPlay play = playOnVirtualClock(
      name, [&written](const ScheduledTone& tone) { return written.add(tone); },
      [&written](const NoteRecord& record) { written.add(record); });
  const bool finished = play.end.kind == SongEnd::Kind::Played && written.finish(play);
  if (file.error() != 0) return reportOutputError(errors, output, file.error());
  if (copy != nullptr) play.song = measured.play.song;  // the copy stood in for it
  if (play.end.kind == SongEnd::Kind::Failed) {
    errors << failureLine(givenSongName(options.tail), play.end) << '\n';
    return kTunerunFailed;
  }
  if (!finished || !(play == measured.play) ||
      (options.format == ExportFormat::Midi && written.trackBytes() != measured.trackBytes)) {
    errors << "tunerun: " << givenSongName(options.tail) << ": changed while it was exported\n";
    return kTunerunFailed;
  }
  if (!file.commit()) return reportOutputError(errors, output, file.error());
  return kTunerunPlayed;
}

}  // namespace

SongEnd collectSongTimeline(const std::string& name, SongTimeline& timeline) {
  timeline = {};
  const SongPlay play = playOnVirtualClock(name, [&timeline](const ScheduledTone& tone) {
    timeline.tones.push_back(tone);
    return true;
  });
  timeline.start = play.start;
  timeline.end = play.finish;
  return play.end;
}

std::uint64_t timelineSamples(const SongTimeline& timeline, int sampleRate) {
  return samplesBetween(timeline.start, timeline.end, sampleRate);
}

std::optional<std::string> exportSongNotes(std::span<const NoteRecord> notes, std::string_view songName,
                                           ExportFormat format, const std::string& path,
                                           std::optional<SpeakerVoice> speaker) {
  std::string text;
  for (const NoteRecord& note : notes) {
    text += formatSongNumber(note.baseFrequency) + ',' + formatSongNumber(note.octaveFactor) + ',' +
            formatSongNumber(note.durationTicks) + "\r\n";
  }
  // The notes stand in an unnamed temporary file for the song file tunerun would read.
  Temporary temporary;
  int error = openTemporary(std::filesystem::temp_directory_path().string(), "tunedeck-notes", 0600, temporary);
  if (error == 0 && !temporary.name.empty()) ::unlink(temporary.name.c_str());
  if (error == 0) error = writeAllBytes(temporary.fd, text.data(), text.size());
  if (error != 0) {
    if (temporary.fd >= 0) ::close(temporary.fd);
    return std::strerror(error);
  }
  TunerunOptions options;
  options.tail = "/proc/self/fd/" + std::to_string(temporary.fd);
  options.output = path;
  options.format = format;
  options.speaker = speaker;
  options.songTitle = std::string(songName);
  std::ostringstream errors;
  const int status = runTunerunExport(options, errors);
  ::close(temporary.fd);
  if (status == kTunerunPlayed) return std::nullopt;
  // "tunerun: PATH: reason" without the program and the file.
  std::string line = errors.str();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const std::size_t reason = line.rfind(": ");
  return reason == std::string::npos ? line : line.substr(reason + 2);
}

int runTunerunExport(const TunerunOptions& options, std::ostream& errors) {
  const std::string name = givenSongName(options.tail);
  if (options.format == ExportFormat::Song) {
    if (name == kStandardInputName) {
      errors << "tunerun: (standard input): a song file is made from a MIDI file named on the command line\n";
    } else {
      errors << "tunerun: " << givenSongName(options.tail) << ": not a MIDI file (a song file is made from one)\n";
    }
    return kTunerunFailed;
  }
  std::optional<StandardInputCopy> copy;
  if (name == kStandardInputName) {
    copy.emplace();
    if (copy->error() != 0) {
      errors << "tunerun: (standard input): cannot be kept: " << std::strerror(copy->error()) << '\n';
      return kTunerunFailed;
    }
  }
  const Measured measured = measureSong(name, options);
  if (measured.play.end.kind == SongEnd::Kind::Failed) {
    errors << failureLine(givenSongName(options.tail), measured.play.end) << '\n';
    return kTunerunFailed;
  }
  if (options.format == ExportFormat::Wav && measured.samples > kMaxWavSamples) {
    errors << "tunerun: " << givenSongName(options.tail) << ": too long for a WAV file at " << options.rate << " Hz\n";
    return kTunerunFailed;
  }
  return writeExport(options, name, measured, copy ? &*copy : nullptr, errors);
}

}  // namespace tunedeck
