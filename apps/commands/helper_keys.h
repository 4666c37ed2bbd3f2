#pragma once
// Keys of the outside programs that tunedeck runs on the plain terminal:
// the handbook pages on with Space, Enter or PgDn, back with b or PgUp, and
// ends with q or Esc; the information page ends on any key.

#include <string_view>

namespace tunedeck::helpers {

enum class PagerKey { Next, Back, Quit, Other };

// What one key, as the terminal sent it (a byte or an escape sequence), does in the handbook.
PagerKey pagerKeyOf(std::string_view bytes);

// The page shown after the key on page `page` of `pageCount` (0-based), or
// -1 when the handbook ends: Next on the last page ends it, Back on the first stays.
int pageAfter(int page, int pageCount, PagerKey key);

// Whether an escape sequence collected so far is complete: a lone Esc is
// not (more may follow), "ESC [ ... final" and "ESC O x" are.
bool escapeSequenceComplete(std::string_view bytes);

}  // namespace tunedeck::helpers
