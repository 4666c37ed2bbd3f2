#include "terminal/terminal_kind.h"

#include <cctype>

// Last: the terminfo header defines macros with everyday names.
#include <term.h>

namespace tunedeck {

CursorAddressing cursorAddressingOf(std::string_view term) {
  if (term.empty() || term == "dumb") return CursorAddressing::Absent;
  const std::string name(term);
  int found = 0;
  // The entry is only read: no output goes to the terminal.
  if (setupterm(name.c_str(), -1, &found) != 0 || found != 1) return CursorAddressing::Unknown;
  const char* cursorAddress = tigetstr("cup");
  const bool present = cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return present ? CursorAddressing::Present : CursorAddressing::Absent;
}

std::string vtTerminalNeeded(std::string_view programName, std::string_view term) {
  std::string line(programName);
  line += ": ";
  for (const char c : programName) line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  line += " needs a terminal that understands VT/xterm sequences (";
  line += term.empty() ? "TERM is not set" : "TERM=" + std::string(term);
  line += ").";
  return line;
}

}  // namespace tunedeck
