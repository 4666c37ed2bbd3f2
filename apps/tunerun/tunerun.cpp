#include "apps/tunerun/tunerun.h"

#include "base/failure.h"
#include "base/letters.h"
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

constexpr float kGapShare = 0.25F;
constexpr double kClosingSilenceTicks = 1;

enum class RunEnd { Played, KeyPressed, Failed };

// Every failure from the open on ends the trapped operation at once; the
// player then shows its error screen. Nothing is retried.
class FailuresEndTheSong {
 public:
  FailuresEndTheSong() {
    setErrorHandler([](ErrorKind) { return Resolution::End; });
  }
  ~FailuresEndTheSong() { setErrorHandler({}); }
  FailuresEndTheSong(const FailuresEndTheSong&) = delete;
  FailuresEndTheSong& operator=(const FailuresEndTheSong&) = delete;
};

// Stops the sounding tone and leaves with the file closed.
RunEnd stopAtKey(ToneGenerator& tones) {
  alreadyReported(tones.sound(0, 0));
  alreadyReported(closeSong());
  return RunEnd::KeyPressed;
}

// Every record is read before the end is tested, so an empty file fails; a
// quarter-length gap follows every record, one-tick steps included.
RunEnd playSongFile(Console& console, ToneGenerator& tones, const std::string& name) {
  if (name.empty()) return RunEnd::Failed;  // no tail: nothing names a file
  if (openSongPathForReading(name) != Outcome::Done) return RunEnd::Failed;
  do {
    if (!console.pollKey().empty()) return stopAtKey(tones);
    NoteRecord record;
    if (readNoteRecord(record) != Outcome::Done) return RunEnd::Failed;
    if (tones.sound(noteTone(record), record.durationTicks) != Outcome::Done) return RunEnd::Failed;
    if (tones.sound(0, record.durationTicks * kGapShare) != Outcome::Done) return RunEnd::Failed;
  } while (!atEndOfSong());
  if (tones.sound(0, kClosingSilenceTicks) != Outcome::Done) return RunEnd::Failed;
  alreadyReported(closeSong());
  return RunEnd::Played;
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

std::string songNameFromTail(std::string_view tail) {
  const std::size_t first = tail.find_first_not_of(' ');
  std::string name(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
  for (char& c : name) c = upperCaseLetter(c);
  return name;
}

int runTunerun(Console& console, ToneGenerator& tones, std::string_view tail) {
  console.setTextMode();
  console.cls();
  const std::string name = songNameFromTail(tail);
  const FailuresEndTheSong failuresEnd;
  if (playSongFile(console, tones, name) != RunEnd::Failed) return kTunerunPlayed;
  alreadyReported(closeSong());
  showErrorScreen(console);
  return kTunerunFailed;
}

}  // namespace tunedeck
