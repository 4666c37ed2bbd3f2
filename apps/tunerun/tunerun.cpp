#include "apps/tunerun/tunerun.h"

#include "base/command_line.h"
#include "base/failure.h"
#include "base/letters.h"
#include "songfile/notes.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

// The error screen; this program keeps the default palette, so attribute 10
// blinking on 1 is light green on blue.
constexpr std::string_view kErrorMessage = " BAD FILE MODE OR FILE NOT FOUND! ";
constexpr std::string_view kErrorHint = "You must enter a legitimate songfile";
constexpr std::string_view kErrorExample = "Example: TUNERUN MYSONG.SNG [ENTER]";
constexpr std::string_view kCreditLine = "TUNERUN (C) 2026 The TUNEDECK authors";
static_assert(kCreditLine.size() == 37);
constexpr int kMessageRow = 11;
constexpr int kMessageColumn = 23;
constexpr int kBlinkingLightGreen = 26;
constexpr int kBlue = 1;
constexpr int kHintRow = 13;
constexpr int kExampleRow = 14;
constexpr int kCreditRow = 25;
constexpr int kTextColumn = 22;
constexpr int kTextForeground = 7;
constexpr int kTextBackground = 0;

constexpr double kClosingSilenceTicks = 1;

constexpr std::string_view kProgram = "tunerun";
constexpr std::string_view kStandardInputShown = "(standard input)";

// Every failure from the open on ends the trapped operation at once, and the
// error is kept for the player's report. Nothing is retried. The handler
// before is put back: the editor's exports play inside tunedeck's error trap.
class FailuresEndTheSong {
 public:
  FailuresEndTheSong() : before_(currentErrorHandler()) {
    setErrorHandler([this](ErrorKind kind) {
      raised = kind;
      return Resolution::End;
    });
  }
  ~FailuresEndTheSong() { setErrorHandler(std::move(before_)); }
  FailuresEndTheSong(const FailuresEndTheSong&) = delete;
  FailuresEndTheSong& operator=(const FailuresEndTheSong&) = delete;

  std::optional<ErrorKind> raised;

 private:
  ErrorHandler before_;
};

Outcome openNamedSong(const std::string& name) {
  if (name == kStandardInputName) return openSongStandardInputForReading();
  return openSongPathForReading(name);
}

// A failure at a record names its line; the file is closed afterwards.
SongEnd failedAtRecord(const FailuresEndTheSong& trap) {
  SongEnd end{SongEnd::Kind::Failed, trap.raised, songRecordLine()};
  alreadyReported(closeSong());
  return end;
}

// Stops the sounding tone and leaves with the file closed.
SongEnd stopAtKey(ToneGenerator& tones) {
  alreadyReported(tones.sound(0, 0));
  alreadyReported(closeSong());
  return {SongEnd::Kind::KeyPressed, std::nullopt, 0};
}

// The last line is written without a line break on row 25, so nothing
// scrolls and the message keeps its rows.
void showErrorScreen(Console& console) {
  console.cls();
  console.locate(kMessageRow, kMessageColumn);
  console.setColor(kBlinkingLightGreen, kBlue);
  console.printLine(kErrorMessage);
  console.locate(kHintRow, kTextColumn);
  console.setColor(kTextForeground, kTextBackground);
  console.printLine(kErrorHint);
  console.locate(kExampleRow, kTextColumn);
  console.print(kErrorExample);
  console.locate(kCreditRow, kTextColumn);
  console.print(kCreditLine);
  console.sleepOrKey(0);
}

}  // namespace

std::string commandTail(std::span<const char* const> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  return tail;
}

std::string givenSongName(std::string_view tail) {
  const std::size_t first = tail.find_first_not_of(' ');
  return std::string(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
}

std::string songNameFromTail(std::string_view tail) {
  std::string name = givenSongName(tail);
  for (char& c : name) c = upperCaseLetter(c);
  return name;
}

// Every record is read before the end is tested, so an empty file fails; a
// quarter-length gap follows every record, one-tick steps included.
SongEnd playSongFile(Console& console, ToneGenerator& tones, const std::string& name, const WhenSongOpens& whenOpened,
                     const SeeRecord& seeRecord) {
  const FailuresEndTheSong trap;
  if (name.empty()) return {SongEnd::Kind::Failed, std::nullopt, 0};  // no tail: nothing names a file
  if (openNamedSong(name) != Outcome::Done) return {SongEnd::Kind::Failed, trap.raised, 0};
  // The song's use first, so the device opens with the song's buffer.
  const SongTones song(tones);
  if (whenOpened) whenOpened();
  bool firstRecord = true;
  do {
    if (!console.pollKey().empty()) return stopAtKey(tones);
    NoteRecord record;
    if (readNoteRecord(record) != Outcome::Done) {
      // Blank lines after the last record (an editor's last line end) are no record.
      if (firstRecord || trap.raised != ErrorKind::InputPastEnd || !songEndedInBlankLines()) {
        return failedAtRecord(trap);
      }
      break;
    }
    firstRecord = false;
    if (seeRecord) seeRecord(record);
    if (tones.sound(noteTone(record), record.durationTicks) != Outcome::Done) return failedAtRecord(trap);
    if (tones.sound(0, gapTicksAfter(record.durationTicks)) != Outcome::Done) return failedAtRecord(trap);
  } while (!atEndOfSong());
  if (tones.sound(0, kClosingSilenceTicks) != Outcome::Done) return failedAtRecord(trap);
  alreadyReported(closeSong());
  return {SongEnd::Kind::Played, std::nullopt, 0};
}

std::string failureLine(std::string_view givenName, const SongEnd& end) {
  std::string line(kProgram);
  line += ": ";
  line += givenName == kStandardInputName ? kStandardInputShown : givenName;
  if (end.line > 0) line += ":" + std::to_string(end.line);
  line += ": ";
  line += end.error ? errorMessage(*end.error) : std::string_view("cannot be played");
  return line;
}

int runTunerun(Console& console, ToneGenerator& tones, std::string_view tail, const WhenSongOpens& whenOpened,
               std::ostream* report) {
  console.setTextMode();
  console.cls();
  const std::string name = givenSongName(tail);
  const SongEnd end = playSongFile(console, tones, name, whenOpened);
  if (end.kind != SongEnd::Kind::Failed) return kTunerunPlayed;
  showErrorScreen(console);
  if (name.empty()) {
    if (report != nullptr) *report << usageErrorText(kProgram, UsageError{"no song file named"});
    return kUsageErrorStatus;
  }
  if (report != nullptr) *report << failureLine(name, end) << '\n';
  return kTunerunFailed;
}

int runHeadlessTunerun(Console& console, ToneGenerator& tones, std::string_view tail, std::ostream& errors,
                       const WhenSongOpens& whenOpened) {
  const std::string name = givenSongName(tail);
  if (name.empty()) {
    errors << usageErrorText(kProgram, UsageError{"no song file named"});
    return kUsageErrorStatus;
  }
  const SongEnd end = playSongFile(console, tones, name, whenOpened);
  if (end.kind != SongEnd::Kind::Failed) return kTunerunPlayed;
  errors << failureLine(givenSongName(tail), end) << '\n';
  return kTunerunFailed;
}

}  // namespace tunedeck
