/*
 * Starts the built programs in pseudo-terminals and judges them by their screen, files, output
 * bytes and processor time. ProgramTest gives a test its own folder, empty at the start; program()
 * makes it the working folder, so the file helpers and a program's relative names meet in one
 * place. startAtMenu hands out a session once the Main menu shows, and openFileNamePrompt goes on
 * from there.
 */
#include "tests/e2e/e2e_support.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/testing/file_bytes.h"

namespace tunedeck::e2e {

::testing::AssertionResult cellShows(const PtySession& session, int row, int column, char32_t glyph, Rgb foreground,
                                     Rgb background) {
  const pty::TerminalCell cell = session.cell(row, column);
  const auto describe = [](Rgb c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
  };
  // A blank's foreground is skipped, but its background must still match.
  if (cell.glyph != glyph || (glyph != U' ' && cell.foreground != foreground) || cell.background != background) {
    return ::testing::AssertionFailure() << "cell (" << row << ", " << column << ") shows U+" << std::hex
                                         << static_cast<unsigned>(cell.glyph) << std::dec << " in "
                                         << describe(cell.foreground) << " on " << describe(cell.background)
                                         << "; expected U+" << std::hex << static_cast<unsigned>(glyph) << std::dec
                                         << " in " << describe(foreground) << " on " << describe(background);
  }
  return ::testing::AssertionSuccess();
}

std::string repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// 39 pairs fill columns 1 to 78; the last dot and the blank bring the row to 80.
std::string frameBorder() { return repeated("\u2219\u266B", 39) + "\u2219 "; }

// The pattern is tied to the screen column, not to first: columns 1, 9 and 17 all take entry 0, so
// a piece starting mid-row still lines up. Columns count from 1; a first below that would index
// outside the array.
std::string framePattern(int first, int last) {
  static constexpr std::array<std::string_view, 8> kPattern{"\u2591", "\u2592", "\u2593", "\u2588",
                                                            "\u2593", "\u2592", "\u2591", " "};
  std::string text;
  for (int column = first; column <= last; ++column) text += kPattern[static_cast<std::size_t>((column - 1) % 8)];
  return text;
}

void ProgramTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Names of parameterized tests hold slashes, as in Waits/IdleProcessorTime, which would turn the
  // one folder into nested ones.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // The process id keeps apart two builds' runs of the same test.
  folder_ = std::filesystem::temp_directory_path() / ("tunedeck_e2e_" + name + "_" + std::to_string(getpid()));
  // Process ids are reused, so a run that never reached TearDown may have left a folder of this
  // name.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

void ProgramTest::TearDown() { std::filesystem::remove_all(folder_); }

LaunchOptions ProgramTest::program(std::string_view name) const {
  LaunchOptions options;
  options.program = pty::builtProgram(name);
  options.workingFolder = folder_;
  return options;
}

// The e2e:: is needed: inside the class the plain name finds this member, which takes no
// arguments, and hides the free function.
std::unique_ptr<PtySession> ProgramTest::startAtMenu() const { return e2e::startAtMenu(program("tunedeck")); }

std::unique_ptr<PtySession> startAtMenu(const LaunchOptions& options) {
  auto session = std::make_unique<PtySession>(options);
  if (!waitForMenu(*session, kStartupPatience)) {
    ADD_FAILURE() << "no Main menu\n" << session->screenText();
    // The failure recorded above does not stop the test, so callers must check the pointer before
    // using it.
    return nullptr;
  }
  return session;
}

void ProgramTest::writeFile(std::string_view name, std::string_view bytes) const {
  tunedeck::testing::writeBytes(folder_ / std::string(name), bytes);
}

std::optional<std::string> ProgramTest::fileBytes(std::string_view name) const {
  std::ifstream in(folder_ / std::string(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets the fail bit of bytes here, yet str() still gives an empty string, distinct
  // from the nullopt of a file that cannot be opened.
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> ProgramTest::folderContents() const {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    contents[name] = fileBytes(name).value_or("<unreadable>");
  }
  return contents;
}

bool menuShown(const PtySession& session) {
  // A row in the middle and the bottom left corner must both be there, so a box drawn only in part
  // does not count.
  return session.rowText(17, 24, 57) == "\u2551  [A]udition     [P]layback     \u2551" &&
         session.rowText(21, 24, 24) == "\u255A";
}

bool waitForMenu(PtySession& session, milliseconds timeout) {
  return session.waitUntil([&] { return menuShown(session); }, timeout);
}

bool openFileNamePrompt(PtySession& session, std::string_view menuKey) {
  session.send(menuKey);
  // Any key but "p" waits for the editor's label.
  const std::string label = menuKey == "p" ? "Play:   " : "Edit:   ";
  return session.waitForText(19, 22, " Enter file name to " + label, kPatience);
}

// SIGTERM, 15, passes as a death by signal or as exit status 143.
bool endedBy(const pty::ExitStatus& status, int signal) {
  return status == pty::killedBy(signal) || status == pty::exitedWith(128 + signal);
}

bool endsWithTerminalReset(const std::string& output) {
  constexpr std::string_view kAttributesReset = "\x1b[0m";
  // Modes a program may put back after the attributes, in any order.
  constexpr std::array<std::string_view, 5> kModeResets{"\x1b[?7h", "\x1b[?12l", "\x1b[?25h", "\x1b[?1049l", "\x1b[<u"};
  // Searching from the end finds the last attribute reset; everything after it must be used up by
  // the known modes.
  const std::size_t reset = output.rfind(kAttributesReset);
  if (reset == std::string::npos) return false;
  std::string_view rest = std::string_view(output).substr(reset + kAttributesReset.size());
  bool cursorShown = false;
  bool primaryScreen = false;
  while (!rest.empty()) {
    bool matched = false;
    for (const std::string_view mode : kModeResets) {
      if (!rest.starts_with(mode)) continue;
      cursorShown = cursorShown || mode == "\x1b[?25h";
      primaryScreen = primaryScreen || mode == "\x1b[?1049l";
      rest.remove_prefix(mode.size());
      matched = true;
      break;
    }
    // Text, a line end or any other sequence after the reset fails the check.
    if (!matched) return false;
  }
  return cursorShown && primaryScreen;
}

std::string visibleTail(const std::string& output, std::size_t count) {
  // The min keeps the subtraction from wrapping round when the output is shorter than count.
  const std::string_view tail = std::string_view(output).substr(output.size() - std::min(count, output.size()));
  std::string visible;
  for (const char c : tail) {
    if (c == '\x1b') {
      visible += "\\e";
    } else if (static_cast<unsigned char>(c) < 32) {
      visible += "^" + std::string(1, static_cast<char>(c + 64));
    } else {
      visible += c;
    }
  }
  return visible;
}

// Empty text passes; a last line without its CR LF does not.
bool wholeSongLines(std::string_view text) {
  static const std::regex kLine(R"([-+.0-9E]+,[-+.0-9E]+,[-+.0-9E]+)");
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return false;
    const std::string line(text.substr(0, end));
    if (!std::regex_match(line, kLine)) return false;
    text.remove_prefix(end + 2);
  }
  return true;
}

double processorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    // Fields 14 and 15 are user and system time in clock ticks; at 100 ticks a second, 3 and 2
    // give 0.05 s.
    if (number == 14 || number == 15) ticks += std::stoull(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace tunedeck::e2e
