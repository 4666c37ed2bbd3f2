/*
 * Turns the bytes of one key press into a page move for the handbook: escapeSequenceComplete tells
 * HelperTerminal::readKey when to stop collecting, pagerKeyOf names the action, and pageAfter
 * works out the next page, all without any state.
 */
#include "apps/commands/helper_keys.h"

namespace tunedeck::helpers {

PagerKey pagerKeyOf(std::string_view bytes) {
  if (bytes == " " || bytes == "\r" || bytes == "\n" || bytes == "\x1B[6~" || bytes == "\x1B[B") return PagerKey::Next;
  if (bytes == "b" || bytes == "B" || bytes == "\x1B[5~" || bytes == "\x1B[A") return PagerKey::Back;
  if (bytes == "q" || bytes == "Q" || bytes == "\x1B") return PagerKey::Quit;
  return PagerKey::Other;
}

int pageAfter(int page, int pageCount, PagerKey key) {
  switch (key) {
    case PagerKey::Next:
      // Of 9 pages the last has index 8: 8 + 1 is not below 9, so the result is -1, which ends the
      // loop in main.
      return page + 1 < pageCount ? page + 1 : -1;
    case PagerKey::Back:
      return page > 0 ? page - 1 : 0;
    case PagerKey::Quit:
      return -1;
    case PagerKey::Other:
      return page;
  }
  return page;
}

bool escapeSequenceComplete(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[0] != '\x1B') return bytes.size() == 1 && bytes[0] != '\x1B';
  if (bytes[1] == '[') {
    // The '[' is 0x5B and lies in the range of final bytes below, so without this check "ESC ["
    // would already count as complete.
    if (bytes.size() < 3) return false;
    const unsigned char last = static_cast<unsigned char>(bytes.back());
    // In "ESC [ 6 ~" the '6' (0x36) is below the range and collecting goes on; the '~' (0x7E) ends
    // it.
    return last >= 0x40 && last <= 0x7E;
  }
  if (bytes[1] == 'O') return bytes.size() >= 3;
  return true;  // Alt and a key
}

}  // namespace tunedeck::helpers
