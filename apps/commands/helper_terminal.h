#pragma once
// The plain terminal as the outside programs use it: single keys without
// echo while the program runs, the terminal's own settings back afterwards.

#include <string>
#include <string_view>

namespace tunedeck::helpers {

class HelperTerminal {
 public:
  // Takes single keys without echo when standard input and output are a
  // terminal; otherwise the program only prints its text.
  HelperTerminal();
  ~HelperTerminal();
  HelperTerminal(const HelperTerminal&) = delete;
  HelperTerminal& operator=(const HelperTerminal&) = delete;

  bool interactive() const { return interactive_; }

  // Clears the screen and shows the text (lines separated by "\n").
  void show(std::string_view text);

  // Waits for one key and returns what the terminal sent for it; "" at the
  // end of input.
  std::string readKey();

 private:
  bool interactive_ = false;
};

}  // namespace tunedeck::helpers
