#include "apps/tunerun/song_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "songfile/song_file.h"
#include "sound/midi_file.h"
#include "tones/tone_generator.h"

namespace tunedeck {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::string_view kStandardOutputName = "-";

// A clock that jumps to the end of every wait: the song plays in no time.
// Nobody can press a key, so no key ever comes.
class VirtualClockBackend : public ConsoleBackend {
 public:
  Nanos now() override { return now_; }
  void present(const Screen&, const Palette&, BlinkPhase) override {}
  void waitForInput(Nanos wakeAt, Nanos, std::vector<InputEvent>& events) override {
    // A wait for a key would never end: it ends at once, as if one was pressed.
    if (wakeAt == kForever) {
      events.push_back({InputEvent::Kind::Key, "\r", ""});
      return;
    }
    now_ = std::max(now_, wakeAt);
  }
  std::optional<ErrorKind> runCommand(const std::string&) override { return ErrorKind::IllegalFunctionCall; }
  bool canSetPalette() const override { return false; }

 private:
  Nanos now_{0};
};

// Keeps the timeline, cut where the sound is stopped (no key can stop an
// export, but a stop would cut the file as it cuts the sound).
class TimelineOutput : public AudioOutput {
 public:
  explicit TimelineOutput(std::vector<ScheduledTone>& tones) : tones_(tones) {}
  void schedule(const ScheduledTone& tone) override { tones_.push_back(tone); }
  void stopAt(Nanos time) override {
    while (!tones_.empty() && tones_.back().start >= time) tones_.pop_back();
    if (!tones_.empty() && tones_.back().end > time) tones_.back().end = time;
  }

 private:
  std::vector<ScheduledTone>& tones_;
};

// The output file, or standard output for "-".
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path) {
    if (path == kStandardOutputName) {
      fd_ = STDOUT_FILENO;
      return;
    }
    // Emptied only once it is known not to be the song itself.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
      regular_ = S_ISREG(status.st_mode);
      identity_ = SongFileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }
  }
  ~OutputFile() {
    if (fd_ > STDOUT_FILENO) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  bool isTheSong() const { return identity_ && identity_ == lastSongReadIdentity(); }

  bool empty() {
    if (!regular_ || ::ftruncate(fd_, 0) == 0) return true;
    error_ = errno;
    return false;
  }
  int error() const { return error_; }

  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error_ = wrote < 0 ? errno : ENOSPC;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
  }

  // A regular file that could not be finished goes: half a sound file is of no use.
  void discard() {
    if (regular_) ::unlink(path_.c_str());
  }

  bool close() {
    if (fd_ <= STDOUT_FILENO) return true;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error_ = errno;
      return false;
    }
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool regular_ = false;  // a device or pipe is never removed
  std::optional<SongFileIdentity> identity_;
  int error_ = 0;
};

std::string shownOutput(const std::string& path) { return path == kStandardOutputName ? "standard output" : path; }

int reportOutputError(std::ostream& errors, const std::string& path, int error) {
  errors << "tunerun: " << shownOutput(path) << ": " << std::strerror(error) << '\n';
  return kTunerunFailed;
}

int writeOutput(const TunerunOptions& options, const SongTimeline& timeline, std::ostream& errors) {
  OutputFile file(*options.output);
  if (!file.opened()) return reportOutputError(errors, *options.output, file.error());
  if (file.isTheSong()) {
    errors << "tunerun: " << *options.output << ": is the song itself; it is left as it was\n";
    return kTunerunFailed;
  }
  if (!file.empty()) return reportOutputError(errors, *options.output, file.error());
  const bool written = writeSongExport(timeline, options.format, options.rate,
                                       [&file](std::string_view bytes) { return file.write(bytes); },
                                       options.speaker.value_or(SpeakerVoice::Clean));
  if (!written || !file.close()) {
    file.discard();
    return reportOutputError(errors, *options.output, file.error());
  }
  return kTunerunPlayed;
}

}  // namespace

SongEnd collectSongTimeline(const std::string& name, SongTimeline& timeline) {
  timeline = {};
  VirtualClockBackend clock;
  Console console(clock);
  TimelineOutput output(timeline.tones);
  ToneGenerator tones(console, output);
  const SongEnd end = playSongFile(console, tones, name);
  if (!timeline.tones.empty()) timeline.start = timeline.tones.front().start;
  timeline.end = tones.timelineEnd();
  return end;
}

std::uint64_t timelineSamples(const SongTimeline& timeline, int sampleRate) {
  const std::int64_t ns = (timeline.end - timeline.start).count();
  const std::int64_t seconds = ns / kNanosPerSecond;
  const std::int64_t rest = ns % kNanosPerSecond;
  return static_cast<std::uint64_t>(seconds * sampleRate + (rest * sampleRate + kNanosPerSecond / 2) / kNanosPerSecond);
}

bool writeSongExport(const SongTimeline& timeline, ExportFormat format, int sampleRate, const ByteSink& sink,
                     SpeakerVoice voice) {
  if (format == ExportFormat::Midi) return sink(midiFileOf(timeline.tones, timeline.start, timeline.end));
  return streamTimelineWav(timeline.tones, timeline.start, timelineSamples(timeline, sampleRate), sampleRate, sink,
                           voice);
}

int runTunerunExport(const TunerunOptions& options, std::ostream& errors) {
  SongTimeline timeline;
  const SongEnd end = collectSongTimeline(songNameFromTail(options.tail), timeline);
  if (end.kind == SongEnd::Kind::Failed) {
    errors << failureLine(givenSongName(options.tail), end) << '\n';
    return kTunerunFailed;
  }
  if (options.format == ExportFormat::Wav && timelineSamples(timeline, options.rate) > kMaxWavSamples) {
    errors << "tunerun: " << givenSongName(options.tail) << ": too long for a WAV file at " << options.rate
           << " Hz\n";
    return kTunerunFailed;
  }
  return writeOutput(options, timeline, errors);
}

}  // namespace tunedeck
