#include "shell/name_prompts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/drawing.h"
#include "console/testing/test_backend.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "shell/testing/screen_checks.h"
#include "shell/testing/shell_rig.h"
#include "base/testing/file_bytes.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::repeatedText;
using testing::ShellRig;
using testing::writeBytes;

constexpr int kTop = 18;             // both callers of the File-name prompt
constexpr int kFieldRow = kTop + 1;  // the field's row
const std::string kUp = extendedKey(scan::kUp);
const std::string kDown = extendedKey(scan::kDown);
const std::string kF1 = extendedKey(scan::kF1);

// Keys from text: each character one key; "\b" is Backspace, "\r" Enter, "\x1b" Esc.
std::vector<std::string> keysOf(std::string_view text) {
  std::vector<std::string> keys;
  for (const char c : text) keys.emplace_back(1, c);
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> left, const std::vector<std::string>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

std::string titleOf(int number) {
  return " Title " + std::string(number < 10 ? "0" : "") + std::to_string(number) + " ";
}

void expectColour(const Console& console, int row, int column, int foreground, int background, bool blink = false) {
  const Cell& cell = console.screen().at(row, column);
  EXPECT_EQ(cell.foreground, foreground) << "row " << row << " column " << column;
  EXPECT_EQ(cell.background, background) << "row " << row << " column " << column;
  EXPECT_EQ(cell.blink, blink) << "row " << row << " column " << column;
}

// Stands beside the Play prompt in place of Playback's title list: keeps the
// calls and, as the list does, leaves its own colour and cursor elsewhere.
class CompanionDouble : public PromptCompanion {
 public:
  explicit CompanionDouble(Console& console) : console_(console) {}
  void draw() override { calls.emplace_back("draw"); }
  void arrow(Arrow direction) override {
    calls.emplace_back(direction == Arrow::Up ? "up" : "down");
    console_.setColor(6, 0);
    printAt(console_, 10, 44, "\xFE");
  }
  std::vector<std::string> calls;

 private:
  Console& console_;
};

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setShippedSongsFolder({});
    for (int i = 0; i < kSongTitleCount; ++i) rig.shell.state.songTitles[static_cast<std::size_t>(i)] = titleOf(i + 1);
  }

  // A screen no prompt draws, so that untouched cells show.
  void clearScreen() {
    rig.console.setColor(15, 7);
    rig.console.cls();
  }

  // Runs the File-name prompt on the keys, the Play prompt with the double
  // beside it; a script without Enter or Esc ends inside the prompt.
  void askFileNameWith(FileNameUse use, const std::vector<std::string>& keys) {
    clearScreen();
    companion.calls.clear();
    rig.backend.typeKeys(keys);
    try {
      askFileName(rig.shell, kTop, use, use == FileNameUse::Play ? &companion : nullptr);
    } catch (const ScriptEnded&) {
      endedInside = true;
    }
  }

  void askSaveNameWith(int top, const std::vector<std::string>& keys) {
    clearScreen();
    rig.backend.typeKeys(keys);
    try {
      askSaveName(rig.shell, top);
    } catch (const ScriptEnded&) {
      endedInside = true;
    }
  }

  ShellRig rig{testing::RigFolder::Fresh};
  CompanionDouble companion{rig.console};
  bool endedInside = false;
};

// ---- File-name prompt: what the keys give

struct TypingCase {
  const char* keys;
  const char* currentFile;
  const char* field;  // the field's cells when the prompt returned
};

const std::vector<TypingCase> kTypingCases = {
    {"\r", ".sng", "\xDB       "},
    {"ABC\r", "ABC.sng", "ABC     "},
    {"song\r", "song.sng", "song    "},
    {"ABCDEFGHIJ\r", "ABCDEFGJ.sng", "ABCDEFGJ"},
    {"AB\bC\r", "C.sng", "C       "},
    {"ABC\bD\r", "AD.sng", "AD      "},
    {"A\b\r", ".sng", "\xDB       "},
    {"\b\b\r", ".sng", "\xDB       "},
    {"ABCDEFGH\bXY\r", "ABCDEFXY.sng", "ABCDEFXY"},
    {"a*?\x82\r", "a*?\x82.sng", "a*?\x82    "},
};

TEST_F(PromptTest, TypedKeysGiveTheNameTheFieldShows) {
  for (const TypingCase& c : kTypingCases) {
    for (const FileNameUse use : {FileNameUse::Play, FileNameUse::Edit}) {
      rig.shell.state.currentFile = "unchanged";
      askFileNameWith(use, keysOf(c.keys));
      EXPECT_EQ(rig.shell.state.currentFile, c.currentFile) << c.keys;
      EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), c.field) << c.keys;
    }
  }
}

TEST_F(PromptTest, ExtendedKeysAreNotTyped) {
  askFileNameWith(FileNameUse::Edit, keysOf("AB") + std::vector<std::string>{kF1, kUp} + keysOf("C\r"));
  EXPECT_EQ(rig.shell.state.currentFile, "ABC.sng");
}

TEST_F(PromptTest, TypingGoesOnWhereTheCursorWasAfterScrolling) {
  askFileNameWith(FileNameUse::Play, keysOf("AB") + std::vector<std::string>{kDown, kDown, kUp} + keysOf("C\r"));
  EXPECT_EQ(rig.shell.state.currentFile, "ABC.sng");
  EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), "ABC     ");
  expectColour(rig.console, kFieldRow, 52, 1, 4);
  expectColour(rig.console, kFieldRow, 53, 11, 2, true);
}

// What stands beside the prompt is drawn with it and moved by Up and Down
// alone; the other extended keys pass it by.
TEST_F(PromptTest, CompanionIsDrawnAndMovedByUpAndDown) {
  askFileNameWith(FileNameUse::Play, std::vector<std::string>{kDown, kF1, kUp, kUp} + keysOf("A\r"));
  EXPECT_EQ(companion.calls, (std::vector<std::string>{"draw", "down", "up", "up"}));
  EXPECT_EQ(typeFileName(rig.shell, kTop, FileNameUse::Play, &companion, "AB"), "AB.sng");
  EXPECT_EQ(companion.calls, (std::vector<std::string>{"draw", "down", "up", "up", "draw"}));
}

TEST_F(PromptTest, EscGivesNoNameAndRedrawsTheDecorationAndCentre) {
  askFileNameWith(FileNameUse::Play, keysOf("tune\x1b"));
  EXPECT_FALSE(endedInside);
  EXPECT_EQ(rig.shell.state.currentFile, "");

  // The same prompt stopped before Esc, then covered as Esc covers it.
  ShellRig expected;
  expected.shell.state.songTitles = rig.shell.state.songTitles;
  expected.console.setColor(15, 7);
  expected.console.cls();
  expected.backend.typeKeys(keysOf("tune"));
  EXPECT_THROW(askFileName(expected.shell, kTop, FileNameUse::Play), ScriptEnded);
  drawPianoDecoration(expected.console);
  clearCentreArea(expected.console);
  EXPECT_EQ(rig.console.screen(), expected.console.screen());
}

// ---- File-name prompt: what it draws

TEST_F(PromptTest, PlayPromptBoxAndField) {
  askFileNameWith(FileNameUse::Play, {});
  ASSERT_TRUE(endedInside);
  const Screen& screen = rig.console.screen();
  EXPECT_EQ(screen.rowCodes(18, 20, 62), std::string(43, ' '));  // no shadow beside the box's first row
  EXPECT_EQ(screen.rowCodes(19, 20, 62), "   Enter file name to Play:    \xDB" + std::string(9, ' ') + "\xB2\xB1");
  EXPECT_EQ(screen.rowCodes(20, 20, 62), std::string(41, ' ') + "\xB2\xB1");
  EXPECT_EQ(screen.rowCodes(21, 22, 62), repeatedText("\xB1\xB0 \xB0\xB1\xB2\xDB\xB2", 5) + "\xB1");
  EXPECT_EQ(companion.calls, std::vector<std::string>{"draw"});

  expectColour(rig.console, 18, 20, 1, 6);
  expectColour(rig.console, 19, 22, 1, 6);  // caption
  expectColour(rig.console, 19, 42, 5, 6);  // "Play:"
  expectColour(rig.console, 19, 49, 5, 6);
  expectColour(rig.console, 19, 50, 1, 6);
  expectColour(rig.console, 19, 51, 2, 4);  // the field cursor
  expectColour(rig.console, 19, 58, 1, 4);
  expectColour(rig.console, 20, 60, 1, 6);
  expectColour(rig.console, 19, 61, 0, 1);
  expectColour(rig.console, 21, 22, 0, 1);
  expectColour(rig.console, 21, 62, 0, 1);
  EXPECT_FALSE(screen.at(18, 20).blink);
}

TEST_F(PromptTest, EditPromptHasItsLabelAndNothingBeside) {
  askFileNameWith(FileNameUse::Edit, {});
  const Screen& screen = rig.console.screen();
  EXPECT_EQ(screen.rowCodes(19, 22, 50), " Enter file name to Edit:    ");
  expectColour(rig.console, 19, 42, 2, 6);
  EXPECT_EQ(screen.rowCodes(9, 33, 44), std::string(12, ' '));
  expectColour(rig.console, 9, 33, 15, 7);
  expectColour(rig.console, 10, 44, 15, 7);
}

TEST_F(PromptTest, PendingCharacterBlinksAndCommittedOnesDoNot) {
  askFileNameWith(FileNameUse::Edit, keysOf("AB"));
  EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), "AB      ");
  expectColour(rig.console, kFieldRow, 51, 1, 4);
  expectColour(rig.console, kFieldRow, 52, 11, 2, true);
  expectColour(rig.console, kFieldRow, 53, 1, 4);
}

TEST_F(PromptTest, BackspaceLeavesTheBlockInTheCursorCell) {
  askFileNameWith(FileNameUse::Edit, keysOf("ABC\b"));
  EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), "A\xDB      ");
  expectColour(rig.console, kFieldRow, 52, 2, 4);
  expectColour(rig.console, kFieldRow, 53, 2, 4);
}

TEST_F(PromptTest, NinthCharacterOverwritesTheLastCell) {
  askFileNameWith(FileNameUse::Edit, keysOf("ABCDEFGHI"));
  EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), "ABCDEFGI");
  expectColour(rig.console, kFieldRow, 57, 1, 4);
  expectColour(rig.console, kFieldRow, 58, 11, 2, true);
}

// ---- Tab: the songs whose names start with what is typed

using namespace std::string_view_literals;

enum class Prompt { Play, Edit, Save };

struct CompletionCase {
  Prompt prompt;
  std::string_view keys;  // "\0" and a scan code is an extended key
  const char* field;      // the field's cells after the keys
};

// The folder holds, in name order: longname, Marble, mary, moon, TUNE, tune,
// and a name in code page 437 (\x82 is e with an acute accent); the shipped
// folder odejoy and a mary that the folder's hides.
const std::vector<CompletionCase> kCompletionCases = {
    {Prompt::Edit, "ma\t", "Marble  "},
    {Prompt::Edit, "ma\t\t", "mary    "},
    {Prompt::Edit, "ma\t\t\t", "Marble  "},  // after the last, the first again
    {Prompt::Edit, "MAR\t", "Marble  "},     // without regard to case
    {Prompt::Edit, "t\t", "TUNE    "},       // case variants in byte order
    {Prompt::Edit, "t\t\t", "tune    "},
    {Prompt::Edit, "\x82\t", "\x82t\x82     "},
    {Prompt::Edit, "\t", "longname"},
    // Seven songs of the folder (no folder, link to nothing, .txt, long or
    // untypable name), then the one that ships and is not hidden, then the first again.
    {Prompt::Edit, "\t\t\t\t\t\t\t\t", "odejoy  "},
    {Prompt::Edit, "\t\t\t\t\t\t\t\t\t", "longname"},
    {Prompt::Edit, "\t\t\t\t\t", "TUNE    "},  // the editor's: the folder's songs first
    {Prompt::Play, "\t\t\t\t\t", "odejoy  "},  // Playback's: all in one order
    {Prompt::Edit, "zz\t", "zz      "},        // nothing starts so: the field stays
    {Prompt::Edit, "toolo\t", "toolo   "},     // a name longer than the field is not offered
    {Prompt::Edit, "o\t", "odejoy  "},         // the songs that ship in every prompt
    {Prompt::Play, "o\t", "odejoy  "},
    {Prompt::Play, "mar\t\t\t", "Marble  "},  // the shipped mary is the folder's
    {Prompt::Edit, "mar\t\t\t", "Marble  "},
    {Prompt::Save, "o\t", "odejoy  "},
    {Prompt::Save, "mo\t", "moon    "},
    {Prompt::Edit, "ma\tX", "MarbleX "},  // a key after Tab goes on from the name
    {Prompt::Edit, "lo\tX", "longnamX"},
    {Prompt::Edit, "mo\t\bz", "moz     "},
    {Prompt::Edit, "m\t\b\t", "Marble  "},         // Tab after another key starts from what is typed
    {Prompt::Play, "ma\t\0\x50\t"sv, "Marble  "},  // so after Down too
};

class CompletionTest : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    for (const char* song : {"mary.sng", "Marble.SNG", "moon.sng", "tune.sng", "TUNE.SNG", "longname.sng",
                             "toolongname.sng", "march.txt", "\xC3\xA9t\xC3\xA9.sng", "\xE2\x82\xACuro.sng"}) {
      writeBytes(song, "55,8,9\r\n");
    }
    std::filesystem::create_directory("maze.sng");
    std::filesystem::create_symlink("nowhere.sng", "mnothing.sng");
    std::filesystem::create_directory("shipped");
    for (const char* song : {"shipped/mary.sng", "shipped/odejoy.sng"}) writeBytes(song, "55,8,9\r\n");
    setShippedSongsFolder(rig.folder() / "shipped");
  }

  // Runs the prompt on the keys; returns the field's row.
  int runPrompt(Prompt prompt, std::string_view text) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
      keys.push_back(text[i] == '\0' ? extendedKey(text[++i]) : std::string(1, text[i]));
    }
    if (prompt == Prompt::Save) {
      askSaveNameWith(20, keys);
      return 21;
    }
    askFileNameWith(prompt == Prompt::Play ? FileNameUse::Play : FileNameUse::Edit, keys);
    return kFieldRow;
  }
};

TEST_F(CompletionTest, TabShowsTheNextSongStartingWithWhatIsTyped) {
  for (const CompletionCase& c : kCompletionCases) {
    SCOPED_TRACE(c.keys);
    const int row = runPrompt(c.prompt, c.keys);
    EXPECT_EQ(rig.console.screen().rowCodes(row, 51, 58), c.field);
  }
}

// A completed name looks and acts as the same name typed: every cell of the
// field alike, and Enter gives it.
TEST_F(CompletionTest, ACompletedNameIsTheNameTyped) {
  for (const Prompt prompt : {Prompt::Edit, Prompt::Save}) {
    for (const auto& [completing, typing] : {std::pair{"ma\t\t", "mary"}, std::pair{"lo\t", "longname"}}) {
      SCOPED_TRACE(completing);
      const int row = runPrompt(prompt, typing);
      std::vector<Cell> typed;
      for (int column = 51; column <= 58; ++column) typed.push_back(rig.console.screen().at(row, column));
      runPrompt(prompt, completing);
      for (int column = 51; column <= 58; ++column) {
        EXPECT_EQ(rig.console.screen().at(row, column), typed[static_cast<std::size_t>(column - 51)]) << column;
      }
    }
  }
  runPrompt(Prompt::Play, "ma\t\t\r");
  EXPECT_EQ(rig.shell.state.currentFile, "mary.sng");
  runPrompt(Prompt::Play, "od\t\r");
  EXPECT_EQ(rig.shell.state.currentFile, "odejoy.sng");
}

// ---- File-name prompt: nothing beside it

TEST_F(PromptTest, UpAndDownChangeNothingInTheEditor) {
  askFileNameWith(FileNameUse::Edit, keysOf("AB"));
  const Screen before = rig.console.screen();
  askFileNameWith(FileNameUse::Edit, keysOf("AB") + std::vector<std::string>{kDown, kUp, kDown});
  EXPECT_EQ(rig.console.screen(), before);
}

// ---- Save-as prompt

class SavePromptTest : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    rig.shell.state.currentMode = Mode::Editor;
    putRecoveryInForce(rig.shell, Recovery::Template);
    writeBytes("default.sng", kTemplate);
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(rig.folder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string kTemplate = repeatedText("0,8,9\r\n", 100);
};

TEST_F(SavePromptTest, EscKeepsTheWorkingFileAndTheRecovery) {
  askSaveNameWith(20, keysOf("tune\x1b"));
  EXPECT_EQ(rig.shell.state.currentFile, "default.sng");
  EXPECT_EQ(rig.shell.state.renameFailed, RenameFlag::Clear);
  EXPECT_EQ(rig.shell.state.recoveryInForce, Recovery::Template);
  EXPECT_EQ(files(), std::vector<std::string>{"default.sng"});
}

TEST_F(SavePromptTest, EnterOnAnEmptyFieldPutsTheRenameRecoveryInForce) {
  askSaveNameWith(20, keysOf("\r"));
  EXPECT_EQ(rig.shell.state.currentFile, "default.sng");
  EXPECT_EQ(rig.shell.state.recoveryInForce, Recovery::Rename);
  EXPECT_EQ(files(), std::vector<std::string>{"default.sng"});
}

TEST_F(SavePromptTest, NewNameRenamesTheWorkingFile) {
  askSaveNameWith(20, keysOf("tune\r"));
  EXPECT_EQ(rig.shell.state.currentFile, "tune.sng");
  EXPECT_EQ(rig.shell.state.renameFailed, RenameFlag::Clear);
  EXPECT_EQ(files(), std::vector<std::string>{"tune.sng"});
  EXPECT_EQ(readBytes("tune.sng"), kTemplate);
}

struct ExistingCase {
  const char* existing;  // the file already there
  const char* keys;
  const char* currentFile;
  std::vector<std::string> files;
};

const std::vector<ExistingCase> kExistingCases = {
    {"tune.sng", "tune\ry", "tune.sng", {"default.sng"}},
    {"tune.sng", "tune\rY", "tune.sng", {"default.sng"}},
    {"tune.sng", "tune\rn", "default.sng", {"default.sng", "tune.sng"}},
    {"tune.sng", "tune\r\r", "default.sng", {"default.sng", "tune.sng"}},
    {"TUNE.SNG", "tune\ry", "tune.sng", {"default.sng"}},
    // Only the one file of exactly that name goes, never what a pattern would match.
    {"a*.sng", "a*\ry", "a*.sng", {"ab.sng", "default.sng"}},
};

TEST_F(SavePromptTest, ExistingNameAsksAndYDeletesIt) {
  for (const ExistingCase& c : kExistingCases) {
    for (const std::string& name : files()) std::filesystem::remove(name);
    writeBytes("default.sng", kTemplate);
    writeBytes(c.existing, "55,8,9\r\n");
    if (std::string_view(c.existing) == "a*.sng") writeBytes("ab.sng", "55,8,9\r\n");
    endedInside = false;
    askSaveNameWith(20, keysOf(c.keys));
    EXPECT_FALSE(endedInside) << c.keys;
    EXPECT_EQ(rig.shell.state.currentFile, c.currentFile) << c.keys;
    EXPECT_EQ(rig.shell.state.renameFailed, RenameFlag::Set) << c.keys;
    EXPECT_EQ(files(), c.files) << c.keys;
    EXPECT_EQ(readBytes("default.sng"), kTemplate) << c.keys;
  }
}

// "File already exists" is asked only of a file that is there.
TEST_F(SavePromptTest, MissingWorkingFileGivesANewNameWithoutAsking) {
  std::filesystem::remove("default.sng");
  askSaveNameWith(20, keysOf("tune\r"));
  EXPECT_FALSE(endedInside);
  EXPECT_EQ(rig.shell.state.currentFile, "tune.sng");
  EXPECT_EQ(rig.shell.state.renameFailed, RenameFlag::Set);
  EXPECT_NE(rig.console.screen().rowCodes(21, 22, 58), "    ....File already exists....      ");
  EXPECT_TRUE(files().empty());
}

// A name no song can be saved under: Enter buzzes and the prompt stays with
// the name in its field; a folder's name is said on row 21 before the field.
// Corrected, the name is taken as usual.
TEST_F(SavePromptTest, NameThatCannotBeSavedUnderIsRefused) {
  std::filesystem::create_directory("x");
  std::filesystem::create_directory("dir.sng");
  ASSERT_EQ(::mkfifo("pipe.sng", 0600), 0);
  std::filesystem::create_symlink("dir.sng", "link.sng");
  struct Case {
    std::string typed;
    const char* row21;  // columns 22-49 while the prompt waits for the next key
  };
  const Case cases[] = {
      {"x/y", " Enter file name to save as "},  {"../evil", " Enter file name to save as "},
      {"dir", " dir.sng is a folder        "},  {"pipe", " Enter file name to save as "},
      {"link", " link.sng is a folder       "}, {"DIR", " dir.sng is a folder        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    rig.audio.clear();
    endedInside = false;
    askSaveNameWith(20, keysOf(c.typed + "\r"));
    EXPECT_TRUE(endedInside);
    std::string field = c.typed;
    field.resize(8, ' ');
    EXPECT_EQ(rig.console.screen().rowCodes(21, 51, 58), field);
    EXPECT_EQ(rig.console.screen().rowCodes(21, 22, 49), c.row21);
    std::vector<int> heard;
    for (const ScheduledTone& tone : rig.audio.tones()) heard.push_back(tone.frequency);
    EXPECT_EQ(heard, (std::vector<int>{140, 132, 124, 116, 108, 100, 92, 84, 76, 70}));
    EXPECT_EQ(rig.shell.state.currentFile, "");
    EXPECT_EQ(rig.shell.state.recoveryInForce, Recovery::Template);
    EXPECT_EQ(readBytes("default.sng"), kTemplate);
  }
  endedInside = false;
  askSaveNameWith(20, keysOf("x/y\b\bz\r"));
  EXPECT_FALSE(endedInside);
  EXPECT_EQ(rig.shell.state.currentFile, "z.sng");
  EXPECT_EQ(readBytes("z.sng"), kTemplate);
}

// After a refused name the next character starts a new one, and the line
// about the folder goes with that key, wherever the box stands.
TEST_F(SavePromptTest, FieldIsReadyForAnotherNameAfterAFolder) {
  std::filesystem::create_directory("sub.sng");
  struct Case {
    int top;
    const char* keys;
    const char* field;      // row top+1, columns 51-58, when the keys have run out
    const char* row21;      // columns 22-49 then
    const char* savedName;  // nothing: the prompt still waits
  };
  const Case cases[] = {
      {20, "sub\ry", "y       ", " Enter file name to save as ", nullptr},
      {19, "sub\ry", "y       ", "                            ", nullptr},
      {20, "sub\ry\r", "y       ", " Enter file name to save as ", "y.sng"},
      {20, "sub\r\bz\r", "sz      ", " Enter file name to save as ", "sz.sng"},  // Backspace edits the name
      {19, "sub\r\r", "sub     ", " sub.sng is a folder        ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    for (const std::string& name : files()) {
      if (name != "sub.sng") std::filesystem::remove(name);
    }
    writeBytes("default.sng", kTemplate);
    endedInside = false;
    askSaveNameWith(c.top, keysOf(c.keys));
    EXPECT_EQ(rig.console.screen().rowCodes(c.top + 1, 51, 58), c.field);
    EXPECT_EQ(rig.console.screen().rowCodes(21, 22, 49), c.row21);
    EXPECT_EQ(endedInside, c.savedName == nullptr);
    if (c.savedName != nullptr) {
      EXPECT_EQ(rig.shell.state.currentFile, c.savedName);
      EXPECT_EQ(readBytes(c.savedName), kTemplate);
    }
  }
}

TEST_F(SavePromptTest, QuestionIsOnRow21WhereverTheBoxIs) {
  writeBytes("tune.sng", "55,8,9\r\n");
  for (const int top : {19, 20}) {
    askSaveNameWith(top, keysOf("tune\r"));
    ASSERT_TRUE(endedInside);
    EXPECT_EQ(rig.console.screen().rowCodes(21, 22, 58), "    ....File already exists....      ");
    expectColour(rig.console, 21, 22, 14, 2);
    expectColour(rig.console, 21, 58, 14, 2);
    endedInside = false;
  }
  // With the box at 20 the question covers its middle row: caption and field.
  EXPECT_EQ(rig.console.screen().rowCodes(21, 20, 21), "  ");
  EXPECT_EQ(rig.console.screen().rowCodes(21, 59, 62), "    ");
}

TEST_F(SavePromptTest, BoxCaptionShadowAndField) {
  askSaveNameWith(20, keysOf("AB"));
  ASSERT_TRUE(endedInside);
  const Screen& screen = rig.console.screen();
  EXPECT_EQ(screen.rowCodes(20, 20, 62), std::string(41, ' ') + "  ");
  EXPECT_EQ(screen.rowCodes(21, 20, 62), "   Enter file name to save as  AB" + std::string(10, ' '));
  EXPECT_EQ(screen.rowCodes(22, 20, 62), std::string(41, ' ') + "y ");
  EXPECT_EQ(screen.rowCodes(23, 22, 62), "thout saving.     [S] to save; [Q] to sav");
  expectColour(rig.console, 20, 20, 3, 2);
  expectColour(rig.console, 21, 22, 3, 2);
  expectColour(rig.console, 21, 51, 1, 4);         // committed
  expectColour(rig.console, 21, 52, 11, 5, true);  // pending
  expectColour(rig.console, 21, 58, 1, 4);
  expectColour(rig.console, 21, 61, 8, 0);
  expectColour(rig.console, 22, 61, 8, 0);
  expectColour(rig.console, 23, 22, 8, 0);
  expectColour(rig.console, 23, 62, 8, 0);
  EXPECT_EQ(rig.shell.state.currentFile, "");
}

TEST_F(SavePromptTest, FieldColoursOfTheSavePrompt) {
  askSaveNameWith(20, keysOf("ABC\b"));
  EXPECT_EQ(rig.console.screen().rowCodes(21, 51, 58), "A\xDB      ");
  expectColour(rig.console, 21, 52, 5, 4);
  askSaveNameWith(20, keysOf("ABCDEFGHIJ"));
  EXPECT_EQ(rig.console.screen().rowCodes(21, 51, 58), "ABCDEFGJ");
  expectColour(rig.console, 21, 57, 1, 4);
  expectColour(rig.console, 21, 58, 11, 2, true);  // the last cell's own colour
}

TEST_F(SavePromptTest, NameTypedPastTheEighthCellIsRenamedAsShown) {
  askSaveNameWith(19, keysOf("ABCDEFGHIJ\r"));
  EXPECT_EQ(rig.shell.state.currentFile, "ABCDEFGJ.sng");
  EXPECT_EQ(files(), std::vector<std::string>{"ABCDEFGJ.sng"});
}

// ---- Files dropped on the window while the File-name prompt is open

// A song that the typed name opens arrives as its name typed in; anything
// else is a line on row 21, until the next key, and the field stays.
TEST_F(PromptTest, ADroppedSongIsTypedInAndAnythingElseIsToldOnRow21) {
  std::ofstream(rig.folder() / "tune.sng") << "55,8,9\r\n";
  std::ofstream(rig.folder() / "longname.sng") << "55,8,9\r\n";
  std::ofstream(rig.folder() / "muchlonger.sng") << "55,8,9\r\n";
  const std::string here = rig.folder().string();
  const struct {
    const char* name;
    std::string dropped;
    std::vector<std::string> keysAfter;
    const char* field;
    const char* row21;  // "" where nothing is told
  } cases[] = {
      {"a song of the folder", here + "/tune.sng", {}, "tune    ", ""},
      {"its name in another case", here + "/TUNE.SNG", {}, "TUNE    ", ""},
      {"eight characters", here + "/longname.sng", {}, "longname", ""},
      {"typed over what was typed", here + "/tune.sng", {"x"}, "tunex   ", ""},
      {"a name the field cannot hold",
       here + "/muchlonger.sng",
       {},
       "\xDB       ",
       " muchlonger.sng is not one of this folder's songs. "},
      {"a song of another folder",
       "/no/such/folder/tune.sng",
       {},
       "\xDB       ",
       " tune.sng is not one of this folder's songs. "},
      {"no song", here + "/notes.txt", {}, "\xDB       ", " notes.txt is no song: only .sng files open here. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    endedInside = false;
    rig.backend.dropFileAt(rig.backend.now() + std::chrono::milliseconds(5), c.dropped);
    askFileNameWith(FileNameUse::Play, c.keysAfter);
    EXPECT_TRUE(endedInside);
    EXPECT_EQ(rig.console.screen().rowCodes(kFieldRow, 51, 58), c.field);
    const std::string row21 = rig.console.screen().rowCodes(21);
    if (*c.row21 == '\0') {
      EXPECT_EQ(row21.find(" is "), std::string::npos) << row21;
    } else {
      EXPECT_NE(row21.find(c.row21), std::string::npos) << row21;
    }
  }
}

// Enter takes the dropped name as a typed one; the line told for a file that
// opened nothing goes at the next key, and the screen is as it was.
TEST_F(PromptTest, ADroppedNameIsTakenByEnterAndANoticeGoesAtTheNextKey) {
  std::ofstream(rig.folder() / "tune.sng") << "55,8,9\r\n";
  rig.backend.dropFileAt(std::chrono::milliseconds(5), (rig.folder() / "tune.sng").string());
  askFileNameWith(FileNameUse::Edit, {"\r"});
  EXPECT_EQ(rig.shell.state.currentFile, "tune.sng");

  askFileNameWith(FileNameUse::Edit, {"a", "\r"});
  const Screen without = rig.console.screen();
  clearScreen();
  rig.backend.dropFileAt(rig.backend.now() + std::chrono::milliseconds(5), "/tmp/x.wav");
  rig.backend.pressKeyAt(rig.backend.now() + std::chrono::milliseconds(10), "a");
  rig.backend.pressKeyAt(rig.backend.now() + std::chrono::milliseconds(15), "\r");
  askFileName(rig.shell, kTop, FileNameUse::Edit);
  EXPECT_EQ(rig.shell.state.currentFile, "a.sng");
  EXPECT_EQ(rig.console.screen().rowCodes(21), without.rowCodes(21)) << "the line is gone";
}

}  // namespace
}  // namespace tunedeck
