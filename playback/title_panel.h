#pragma once
// Playback's title panel: the dark yellow block behind the File-name prompt,
// six of the song titles in it, scrolled by Up and Down, and the scroll bar
// at column 44 whose marker follows the list.

#include <array>
#include <string>

#include "console/console.h"
#include "shell/name_prompts.h"
#include "shell/shared_state.h"

namespace tunedeck {

// The panel with its scroll bar and shadow: rows 8-16, columns 31-48.
void drawTitlePanel(Console& console);

// The titles on the panel, as the File-name prompt shows them beside its box.
class TitleList final : public PromptCompanion {
 public:
  TitleList(Console& console, const std::array<std::string, kSongTitleCount>& titles)
      : console_(console), titles_(titles) {}

  // The first six titles and the marker at the top of the bar.
  void draw() override;
  // The list moves at once and stops at either end; the marker shows where
  // it was before the key.
  void arrow(Arrow direction) override;

 private:
  void drawTitles();

  Console& console_;
  const std::array<std::string, kSongTitleCount>& titles_;
  int top_ = 1;  // the number of the first title shown
};

}  // namespace tunedeck
