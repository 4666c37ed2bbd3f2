// The programs started in the background, as a shell's `&` starts them:
// tunedeck waits stopped for the foreground, and an ending signal ends it
// there; tunerun plays without a screen and never stops.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

using pty::exitedWith;
using pty::killedBy;

class BackgroundJobs : public ProgramTest {};

// Continued in the background (bg) it stops again without touching the
// terminal; a shell's `kill %1` (the signal, then SIGCONT) ends it.
TEST_F(BackgroundJobs, TunedeckWaitsStoppedAndAnEndingSignalEndsItThere) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    LaunchOptions options = program("tunedeck");
    options.arguments = {"--terminal"};
    options.background = true;
    PtySession session(options);
    ASSERT_TRUE(session.waitForStop(kPatience)) << session.screenText();
    EXPECT_EQ(session.stopSignal(), SIGTTOU);
    ASSERT_TRUE(session.continueInBackground());
    ASSERT_TRUE(session.waitForStopAfter(1, kPatience)) << session.screenText();
    EXPECT_EQ(session.stopSignal(), SIGTTOU);
    session.sendSignal(signal);
    session.sendSignal(SIGCONT);
    EXPECT_EQ(session.waitForExit(kPatience), killedBy(signal));
    // It never took the terminal: nothing to give back.
    EXPECT_FALSE(session.alternateScreen());
    EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
  }
}

// Ctrl-Z, then bg: continued behind the shell it stops again before it
// takes the terminal back, and a shell's kill ends it there; fg would have
// brought the screen back.
TEST_F(BackgroundJobs, TunedeckSuspendedAndSentToTheBackgroundEndsByAKill) {
  LaunchOptions options = program("tunedeck");
  options.arguments = {"--terminal"};
  const auto session = e2e::startAtMenu(options);
  ASSERT_TRUE(session);
  session->send(pty::keys::kCtrlZ);
  ASSERT_TRUE(session->waitForStop(kPatience)) << session->screenText();
  EXPECT_EQ(session->stopSignal(), SIGTSTP);
  ASSERT_TRUE(session->continueInBackground());
  ASSERT_TRUE(session->waitForStopAfter(1, kPatience)) << session->screenText();
  EXPECT_EQ(session->stopSignal(), SIGTTOU);
  EXPECT_FALSE(session->alternateScreen());
  session->sendSignal(SIGTERM);
  session->sendSignal(SIGCONT);
  EXPECT_EQ(session->waitForExit(kPatience), killedBy(SIGTERM));
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes()));
}

TEST_F(BackgroundJobs, TunerunPlaysWithoutAScreenAndDoesNotStop) {
  writeFile("tune.sng", "55,8,2\r\n0,8,1\r\n110,8,2\r\n");
  LaunchOptions options = program("tunerun");
  options.arguments = {"tune.sng"};
  options.background = true;
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kPatience), exitedWith(0)) << session.output();
  EXPECT_EQ(session.stopSignal(), 0) << "stopped by signal " << session.stopSignal();
  EXPECT_FALSE(session.alternateScreen());
  EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
}

}  // namespace
}  // namespace tunedeck::e2e
