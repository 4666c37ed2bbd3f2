/*
 * Drives the built program through its screens for the fault tests: keys go in, and each step
 * waits for the text that proves the next screen is up. A failed step records a test failure with
 * the screen's text and returns false or null, so callers only need to stop. The steps that open
 * the editor or start a recording expect the Main menu to be showing.
 */
#include "tests/faults/tunedeck_steps.h"

#include <gtest/gtest.h>

#include <array>

namespace tunedeck::faults {

pty::LaunchOptions tunedeckIn(const std::filesystem::path& folder, std::string_view shellPrefix) {
  pty::LaunchOptions options;
  options.program = pty::builtProgram("tunedeck");
  options.workingFolder = folder;
  if (!shellPrefix.empty()) {
    // The shell takes the argument after the script as $0, so the program's path needs no quoting
    // inside it. With exec the program replaces the shell and keeps its process id and limits; if
    // the prefix fails, it is not started.
    options.arguments = {"-c", std::string(shellPrefix) + " && exec \"$0\"", options.program.string()};
    options.program = "/bin/sh";
  }
  return options;
}

std::unique_ptr<PtySession> startAtMenu(const pty::LaunchOptions& options) {
  auto session = std::make_unique<PtySession>(options);
  if (!waitForMenu(*session, kStartupPatience)) {
    ADD_FAILURE() << "no Main menu\n" << session->screenText();
    return nullptr;
  }
  return session;
}

bool openInEditor(PtySession& session, std::string_view songName) {
  session.send("e");
  if (!session.waitForTextAnywhere(" Enter file name to ", kPatience)) {
    ADD_FAILURE() << "no File-name prompt\n" << session.screenText();
    return false;
  }
  session.send(songName);
  session.send(pty::keys::kEnter);
  if (!session.waitForText(2, 27, "Editing: " + std::string(songName) + ".sng", kPatience)) {
    ADD_FAILURE() << "the editor did not open " << songName << "\n" << session.screenText();
    return false;
  }
  return true;
}

bool startRecording(PtySession& session) {
  session.send("r");
  if (!session.waitForText(11, 56, " CURRENT.SNG ", kPatience)) {
    ADD_FAILURE() << "no recording screen\n" << session.screenText();
    return false;
  }
  return true;
}

void expectEndedWithMessage(PtySession& session, std::string_view message) {
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(1)) << session.screenText();
  EXPECT_FALSE(session.alternateScreen()) << "the terminal is given back";
  const std::string& output = session.output();
  // If the sequence that leaves the alternate screen is missing, this is npos, and the comparison
  // below fails as it should.
  const std::size_t screenLeft = output.rfind("\x1b[?1049l");
  const std::size_t said = output.rfind("tunedeck: " + std::string(message));
  EXPECT_NE(said, std::string::npos) << "no message \"" << message << "\"";
  if (said != std::string::npos) {
    EXPECT_GT(said, screenLeft) << "the message is shown on the normal screen";
  }
}

std::string songOfRecords(int count) {
  constexpr std::array<std::string_view, 4> kLines{"55,8,9\r\n", "62,16,18\r\n", "0,0,4.5\r\n", "41.2,4,36\r\n"};
  std::string song;
  // The lines repeat in order: five records are the four lines and then the first again, 46 bytes;
  // a count of 0 gives an empty song.
  for (int i = 0; i < count; ++i) song += kLines[static_cast<std::size_t>(i) % kLines.size()];
  return song;
}

}  // namespace tunedeck::faults
