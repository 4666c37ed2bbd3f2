// handbook.com: the TUNEDECK handbook, one page at a time on the plain
// terminal. On a pipe it prints every page and ends.

#include <string>

#include "apps/commands/handbook_pages.h"
#include "apps/commands/helper_keys.h"
#include "apps/commands/helper_terminal.h"

namespace {

using namespace tunedeck::helpers;

constexpr int kPageCount = static_cast<int>(kHandbookPages.size());

// One row in reverse video, 79 columns wide so that nothing wraps or scrolls.
std::string bar(const std::string& left, const std::string& right) {
  constexpr std::size_t kWidth = 79;
  const std::size_t used = left.size() + right.size();
  return "\x1B[7m" + left + std::string(used < kWidth ? kWidth - used : 1, ' ') + right + "\x1B[0m";
}

// Title on row 1, the page from row 3, the keys on row 25.
std::string pageScreen(int page) {
  const HandbookPage& shown = kHandbookPages[static_cast<std::size_t>(page)];
  return bar(" TUNEDECK handbook - " + std::string(shown.title),
             "page " + std::to_string(page + 1) + " of " + std::to_string(kPageCount) + " ") +
         "\n\n" + std::string(shown.text) + "\x1B[25;1H" +
         bar(" Space/PgDn/Enter: next page    b/PgUp: back    q/Esc: back to TUNEDECK", "");
}

}  // namespace

int main() {
  HelperTerminal terminal;
  if (!terminal.interactive()) {
    for (const HandbookPage& page : kHandbookPages) {
      terminal.show(std::string(page.title) + "\n\n" + std::string(page.text) + "\n\n");
    }
    return 0;
  }
  int page = 0;
  while (page >= 0) {
    terminal.show(pageScreen(page));
    const std::string key = terminal.readKey();
    page = key.empty() ? -1 : pageAfter(page, kPageCount, pagerKeyOf(key));
  }
  return 0;
}
