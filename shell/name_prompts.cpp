#include "shell/name_prompts.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/drawing.h"
#include "shell/dropped_songs.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "songfile/kept_song.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"

namespace tunedeck {
namespace {

// The box of both prompts, rows r to r+2, and the 8-cell field in its middle row.
constexpr int kBoxColumn = 20;
constexpr int kBoxWidth = 41;
constexpr int kCaptionColumn = 22;
constexpr int kLabelColumn = 42;
constexpr int kShadowColumn = 22;
constexpr int kRightShadowColumn = 61;
constexpr int kFieldFirst = 51;
constexpr int kFieldLast = kFieldFirst + kNameFieldCells - 1;

constexpr std::string_view kBlock = "\xDB";        // █
constexpr std::string_view kBlockBlank = "\xDB ";  // █ and the blank of the cell left
constexpr int kHidden = 0;
constexpr int kCursorLine = 7;

// Colours of the field: the pending character blinks (attribute 11 + 16).
constexpr int kBlinkingLightCyan = 27;
constexpr int kCommittedForeground = 1;
constexpr int kFieldBackground = 4;

// What the two prompts draw the field's characters in.
struct FieldColours {
  int pendingBackground;      // the pending character, except in the last cell
  int lastPendingBackground;  // the pending character in the last cell
  int blockForeground;        // the field cursor's block
};

constexpr FieldColours kFileNameColours{2, 2, 2};
constexpr FieldColours kSaveColours{5, 2, 5};

// ---- File-name prompt texts and colours

constexpr int kFileBoxBackground = 6;
constexpr int kCaptionForeground = 1;
constexpr std::string_view kFileCaption = " Enter file name to ";
constexpr std::string_view kPlayLabel = "Play:   ";
constexpr int kPlayLabelForeground = 5;
constexpr std::string_view kEditLabel = "Edit:   ";
constexpr int kEditLabelForeground = 2;
constexpr int kShadowForeground = 0;
constexpr int kShadowBackground = 1;
constexpr std::string_view kShadowPattern = "\xB1\xB0 \xB0\xB1\xB2\xDB\xB2";  // ▒░ ░▒▓█▓
constexpr int kShadowPatternCopies = 5;
constexpr std::string_view kShadowEnd = "\xB1";        // ▒
constexpr std::string_view kRightShadow = "\xB2\xB1";  // ▓▒

// ---- Save-as prompt texts and colours

constexpr int kSaveBoxBackground = 2;
constexpr int kSaveCaptionForeground = 3;
constexpr std::string_view kSaveCaption = " Enter file name to save as";
// The shadow repeats the pieces of the editor's legend line that it covers.
constexpr int kSaveShadowColour = 8;
constexpr std::string_view kSaveShadow = "thout saving.     [S] to save; [Q] to sav";
constexpr std::string_view kSaveShadowLower = "y ";
constexpr std::string_view kSaveShadowUpper = "  ";
constexpr int kQuestionRow = 21;
constexpr int kQuestionColumn = 22;
constexpr int kQuestionForeground = 14;
constexpr int kQuestionBackground = 2;
constexpr std::string_view kQuestion = "    ....File already exists....      ";
// A name refused because a folder has it: said on row 21 before the field
// (columns 22-49), in the question's colours, until the next key.
constexpr int kRefusalWidth = kFieldFirst - 2 - kQuestionColumn + 1;
constexpr std::string_view kIsAFolder = " is a folder";

// One call's field: the committed characters fill the cells before the
// cursor's, the pending one blinks in the cursor's cell.
struct NameField {
  NameField(int fieldRow, FieldColours fieldColours) : row(fieldRow), colours(fieldColours) {}

  int row;
  FieldColours colours;
  int column = kFieldFirst;
  std::string committed;
  std::optional<char> pending;
  bool afterBackspace = false;
  // After a refused name: the next character starts a new name (Backspace still edits this one).
  bool replacedByTyping = false;
  bool refusalShown = false;
};

void drawBox(Console& console, int topRow, int foreground, int background) {
  console.setColor(foreground, background);
  for (int row = topRow; row < topRow + 3; ++row) {
    console.locate(row, kBoxColumn);
    console.printSpaces(kBoxWidth);
  }
}

void drawField(Console& console, int row, int blockForeground) {
  console.setColor(kCommittedForeground, kFieldBackground);
  console.locate(row, kFieldFirst);
  console.printSpaces(kNameFieldCells);
  console.locate(row, kFieldFirst);
  console.setCursor(kHidden, kCursorLine, kCursorLine);
  console.setColor(blockForeground, kFieldBackground);
  console.print(kBlock);
  console.locate(row, kFieldFirst);
}

void showPending(Console& console, NameField& field, char character) {
  const int background =
      field.column == kFieldLast ? field.colours.lastPendingBackground : field.colours.pendingBackground;
  console.setColor(kBlinkingLightCyan, background);
  printAt(console, field.row, field.column, std::string_view(&character, 1));
  console.locate(field.row, field.column);
  field.pending = character;
}

// A typed character: the pending one becomes committed and the cursor moves
// on, except in the last cell, which the new character overwrites.
void typeCharacter(Console& console, NameField& field, char character) {
  if (!field.afterBackspace && field.column < kFieldLast && field.pending) {
    console.setColor(kCommittedForeground, kFieldBackground);
    printAt(console, field.row, field.column, std::string_view(&*field.pending, 1));
    field.committed += *field.pending;
    ++field.column;
  }
  showPending(console, field, character);
  field.afterBackspace = false;
}

// Backspace drops the pending character and the committed one before it.
void eraseCharacter(Console& console, NameField& field) {
  if (field.column > kFieldFirst) {
    --field.column;
    field.committed.resize(static_cast<std::size_t>(field.column - kFieldFirst));
  }
  console.setColor(field.colours.blockForeground, kFieldBackground);
  printAt(console, field.row, field.column, kBlockBlank);
  console.locate(field.row, field.column);
  field.pending.reset();
  field.afterBackspace = true;
}

std::string typedText(const NameField& field) {
  std::string text = field.committed;
  if (field.pending) text += *field.pending;
  return text;
}

std::string typedName(const NameField& field) { return typedText(field) + std::string(kSongExtension); }

// ---- Tab: the songs whose names start with what is typed, one per press

// How a prompt lists the songs Tab offers: Playback's all in one order; the
// editor's prompts the working folder's first, where the editor saves, then
// the songs that ship, which it opens by name too.
enum class OfferedSongs { InOneOrder, FolderFirst };

std::vector<std::string> offeredSongs(std::string_view typed, OfferedSongs offered) {
  if (offered == OfferedSongs::InOneOrder) return songNamesStartingWith(typed, ShippedSongs::Included);
  std::vector<std::string> names = songNamesStartingWith(typed, ShippedSongs::Left);
  const std::size_t inFolder = names.size();
  for (std::string& name : songNamesStartingWith(typed, ShippedSongs::Included)) {
    const auto end = names.begin() + static_cast<std::ptrdiff_t>(inFolder);
    if (std::find(names.begin(), end, name) == end) names.push_back(std::move(name));
  }
  return names;
}

// Where a prompt's names come from, and those one run of Tab presses goes
// through; the run ends at any other key.
struct Completion {
  explicit Completion(OfferedSongs offeredSongs) : offered(offeredSongs) {}

  OfferedSongs offered;
  std::vector<std::string> names;
  std::size_t next = 0;
  bool running = false;
};

// The field shows the name exactly as if it had been typed into an empty
// field, so that every key after it goes on from there.
void showTypedName(Console& console, NameField& field, const std::string& name) {
  drawField(console, field.row, field.colours.blockForeground);
  field.column = kFieldFirst;
  field.committed.clear();
  field.pending.reset();
  field.afterBackspace = false;
  for (const char character : name) typeCharacter(console, field, character);
}

void completeName(Console& console, NameField& field, Completion& completion) {
  if (!completion.running) {
    // Only names the field can hold, as nothing longer can be typed.
    completion.names = offeredSongs(typedText(field), completion.offered);
    std::erase_if(completion.names,
                  [](const std::string& name) { return name.size() > static_cast<std::size_t>(kNameFieldCells); });
    completion.next = 0;
    completion.running = true;
  }
  if (completion.names.empty()) return;
  showTypedName(console, field, completion.names[completion.next]);
  completion.next = (completion.next + 1) % completion.names.size();
}

// Edits the field with one character key; false for Enter and Esc, which end the prompt.
bool editField(Console& console, NameField& field, Completion& completion, std::string_view key) {
  if (key == keys::kTab) {
    completeName(console, field, completion);
    return true;
  }
  completion.running = false;
  if (key == keys::kEnter || key == keys::kEscape) return false;
  if (key == keys::kBackspace) {
    eraseCharacter(console, field);
  } else if (field.replacedByTyping) {
    showTypedName(console, field, std::string(1, key[0]));
  } else {
    typeCharacter(console, field, key[0]);
  }
  field.replacedByTyping = false;
  return true;
}

// Up or Down: what stands beside the prompt moves, and the prompt's colour
// and cursor are put back, so that typing goes on where the screen shows it.
void moveCompanion(Console& console, PromptCompanion& beside, const NameField& field, Arrow direction) {
  beside.arrow(direction);
  console.setColor(kCaptionForeground, kFileBoxBackground);
  console.locate(field.row, field.column);
}

void drawFileNamePrompt(Console& console, int topRow, FileNameUse use, PromptCompanion* beside) {
  const bool toPlay = use == FileNameUse::Play;
  drawBox(console, topRow, kCaptionForeground, kFileBoxBackground);
  console.setColor(kCaptionForeground, kFileBoxBackground);
  printAt(console, topRow + 1, kCaptionColumn, kFileCaption);
  console.setColor(toPlay ? kPlayLabelForeground : kEditLabelForeground, kFileBoxBackground);
  printAt(console, topRow + 1, kLabelColumn, toPlay ? kPlayLabel : kEditLabel);
  console.setColor(kShadowForeground, kShadowBackground);
  console.locate(topRow + 3, kShadowColumn);
  for (int i = 0; i < kShadowPatternCopies; ++i) console.print(kShadowPattern);
  console.print(kShadowEnd);
  printAt(console, topRow + 1, kRightShadowColumn, kRightShadow);
  printAt(console, topRow + 2, kRightShadowColumn, kRightShadow);
  drawField(console, topRow + 1, kFileNameColours.blockForeground);
  if (beside != nullptr) beside->draw();
  console.locate(topRow + 1, kFieldFirst);
}

void drawSavePrompt(Console& console, int topRow) {
  drawBox(console, topRow, kSaveCaptionForeground, kSaveBoxBackground);
  printAt(console, topRow + 1, kCaptionColumn, kSaveCaption);
  console.setColor(kSaveShadowColour, kSaveShadowColour);
  printAt(console, topRow + 3, kShadowColumn, kSaveShadow);
  printAt(console, topRow + 2, kRightShadowColumn, kSaveShadowLower);
  printAt(console, topRow + 1, kRightShadowColumn, kSaveShadowUpper);
  drawField(console, topRow + 1, kSaveColours.blockForeground);
}

// The name, as typed, of the folder that a song name stands for; nothing when it is no folder.
std::optional<std::string> folderNamed(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return std::nullopt;
  const std::optional<std::string> entry = workingEntryOf(*diskName);
  std::error_code error;
  if (!entry || !std::filesystem::is_directory(*entry, error)) return std::nullopt;
  return typedNameOf(*entry).value_or(name);
}

// Says why a name was refused, where one can say it in a line, and makes
// the field ready for another name.
void refuseName(Console& console, NameField& field, const std::string& name) {
  field.replacedByTyping = true;
  const std::optional<std::string> folder = folderNamed(name);
  if (!folder) return;
  std::string line = " " + *folder + std::string(kIsAFolder);
  line.resize(static_cast<std::size_t>(kRefusalWidth), ' ');
  console.setColor(kQuestionForeground, kQuestionBackground);
  printAt(console, kQuestionRow, kQuestionColumn, line);
  field.refusalShown = true;
  console.locate(field.row, field.column);
}

// Draws again what the refusal's line covered: the caption where row 21 is
// the field's row, else the box's blank bottom row.
void takeRefusalAway(Console& console, NameField& field, int topRow) {
  if (!field.refusalShown) return;
  field.refusalShown = false;
  std::string covered = topRow + 1 == kQuestionRow ? std::string(kSaveCaption) : std::string();
  covered.resize(static_cast<std::size_t>(kRefusalWidth), ' ');
  console.setColor(kSaveCaptionForeground, kSaveBoxBackground);
  printAt(console, kQuestionRow, kQuestionColumn, covered);
  console.locate(field.row, field.column);
}

// After a failed rename: "Y" gives the name and deletes its file, any other key keeps the working file.
void askToReplace(Shell& shell) {
  Console& console = shell.console;
  console.setColor(kQuestionForeground, kQuestionBackground);
  printAt(console, kQuestionRow, kQuestionColumn, kQuestion);
  if (upperCaseKey(console.readKey()) == "Y") {
    // A failure only sets renameFailed through the rename recovery; the caller writes anyway.
    alreadyReported(deleteSongFile(shell.state.currentFile));
    return;
  }
  shell.state.currentFile = kWorkingFile;
}

}  // namespace

void askFileName(Shell& shell, int topRow, FileNameUse use, PromptCompanion* beside) {
  Console& console = shell.console;
  drawFileNamePrompt(console, topRow, use, beside);
  NameField field(topRow + 1, kFileNameColours);
  Completion completion(use == FileNameUse::Play ? OfferedSongs::InOneOrder : OfferedSongs::FolderFirst);
  const TakingDrops drops(console);
  for (;;) {
    const Console::KeyOrDrop read = console.readKeyOrDrop();
    if (read.dropped) {
      // A song dropped on the window: its name, as typed, ready for Enter.
      completion.running = false;
      if (const std::optional<std::string> name = promptNameOf(*read.dropped)) {
        showTypedName(console, field, *name);
      } else {
        showDropNotice(console, *read.dropped,
                       isSongFileName(*read.dropped) ? DropRefusal::OtherFolder : DropRefusal::NotASong);
      }
      continue;
    }
    const std::string& key = read.key;
    if (isExtendedKey(key)) {
      completion.running = false;
      if (beside != nullptr && (key[1] == scan::kUp || key[1] == scan::kDown)) {
        moveCompanion(console, *beside, field, key[1] == scan::kUp ? Arrow::Up : Arrow::Down);
      }
      continue;
    }
    if (key.size() != 1 || editField(console, field, completion, key)) continue;
    if (key == keys::kEnter) {
      shell.state.currentFile = typedName(field);
      return;
    }
    shell.state.currentFile.clear();
    drawPianoDecoration(console);
    clearCentreArea(console);
    return;
  }
}

std::string typeFileName(Shell& shell, int topRow, FileNameUse use, PromptCompanion* beside,
                         std::string_view characters) {
  drawFileNamePrompt(shell.console, topRow, use, beside);
  NameField field(topRow + 1, kFileNameColours);
  for (const char character : characters) typeCharacter(shell.console, field, character);
  return typedName(field);
}

void askSaveName(Shell& shell, int topRow) {
  Console& console = shell.console;
  shell.state.currentFile.clear();
  shell.state.renameFailed = RenameFlag::Clear;
  // A file deleted by an earlier answer stays deleted; the name means again what the folder holds.
  forgetFreedEntry();
  drawSavePrompt(console, topRow);
  NameField field(topRow + 1, kSaveColours);
  Completion completion(OfferedSongs::FolderFirst);
  for (;;) {
    const std::string key = console.readKey();
    if (isExtendedKey(key)) completion.running = false;
    if (key.size() == 1 && key != keys::kEscape) takeRefusalAway(console, field, topRow);
    if (key.size() != 1 || editField(console, field, completion, key)) continue;
    if (key == keys::kEscape) {
      shell.state.currentFile = kWorkingFile;
      return;
    }
    const std::string name = typedName(field);
    // A name no song can be saved under ("x/y", a folder's) is refused here,
    // before it becomes the editor's file name; the user types another.
    if (name != kSongExtension && !songNameCanBeSaved(name)) {
      soundFallingBuzz(shell.tones);
      refuseName(console, field, name);
      continue;
    }
    // From here a failed file operation only sets renameFailed, and the editor keeps this recovery.
    putRecoveryInForce(shell, Recovery::Rename);
    if (name == kSongExtension) {
      shell.state.currentFile = kWorkingFile;
      return;
    }
    shell.state.currentFile = name;
    const Outcome renamed = renameSongFile(std::string(kWorkingFile), name);
    if (renamed == Outcome::Done && shell.state.renameFailed != RenameFlag::Set) return;
    // The question is asked only of a file that is there: without one (no
    // working file, a folder that refuses the rename) the song is written to
    // the name, and a write that fails is told by the editor.
    if (songFileExists(name)) askToReplace(shell);
    return;
  }
}

}  // namespace tunedeck
