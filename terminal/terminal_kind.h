#pragma once
// Whether the terminal can show the program at all: the program draws with
// VT/xterm sequences and needs cursor addressing. TERM and the terminfo entry
// it names tell most of it; a terminal that answers the start-up queries
// understands the sequences whatever its TERM says.

#include <string>
#include <string_view>

namespace tunedeck {

enum class CursorAddressing {
  Absent,   // TERM unset, empty or "dumb", or its terminfo entry has no cursor addressing
  Unknown,  // TERM names no entry this machine knows
  Present,
};

// From TERM's terminfo entry; "" and "dumb" are Absent without looking it up.
CursorAddressing cursorAddressingOf(std::string_view term);

// The one line a program prints before it refuses the terminal:
// "<program>: <PROGRAM> needs a terminal that understands VT/xterm sequences (TERM=dumb).",
// "(TERM is not set)." for an empty or missing TERM.
std::string vtTerminalNeeded(std::string_view programName, std::string_view term);

}  // namespace tunedeck
