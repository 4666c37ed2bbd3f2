/*
 * Checks the classification of TERM values against the machine's real terminfo database, and the
 * exact wording of the refusal line.
 */
#include "terminal/terminal_kind.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

// The first two cases return before any terminfo lookup; the unknown name makes setupterm fail and
// return, as it is given an error pointer.
TEST(TerminalKind, CursorAddressingFromTermAndItsTerminfoEntry) {
  struct Case {
    const char* term;
    CursorAddressing addressing;
  };
  // Debian's ncurses-base always holds dumb, vt100 and the xterm entries.
  const Case cases[] = {
      {"", CursorAddressing::Absent},
      {"dumb", CursorAddressing::Absent},
      {"xterm-256color", CursorAddressing::Present},
      {"vt100", CursorAddressing::Present},
      {"no-such-terminal-anywhere", CursorAddressing::Unknown},
  };
  // The quotes keep the empty TERM visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(cursorAddressingOf(c.term), c.addressing) << '"' << c.term << '"';
}

TEST(TerminalKind, TheRefusalIsOneLineNamingTheProgramAndTerm) {
  EXPECT_EQ(vtTerminalNeeded("tunedeck", "dumb"),
            "tunedeck: TUNEDECK needs a terminal that understands VT/xterm sequences (TERM=dumb).");
  // An empty term replaces the whole "TERM=" text.
  EXPECT_EQ(vtTerminalNeeded("tunerun", ""),
            "tunerun: TUNERUN needs a terminal that understands VT/xterm sequences (TERM is not set).");
}

}  // namespace
}  // namespace tunedeck
