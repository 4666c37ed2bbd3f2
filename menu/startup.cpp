#include "menu/startup.h"

#include <string>

#include "shell/dropped_songs.h"
#include "shell/furniture.h"
#include "shell/palette.h"
#include "songfile/song_file.h"
#include "menu/song_titles.h"
#include "menu/startup_tune.h"

namespace tunedeck {

int runTunedeck(Shell& shell, const MenuActivities& activities, const ActivityEntry& first, StartupTune tune) {
  for (std::size_t i = 0; i < kSongTitles.size(); ++i) shell.state.songTitles[i] = std::string(kSongTitles[i]);
  Console& console = shell.console;
  showDropNoticesFromNowOn(console);
  console.setTextMode();
  console.cls();
  loadProgramPalette(console);
  drawScreenFrame(console);
  drawTitleBanner(console);
  // Keys typed while the tune plays stay queued for the first menu pass.
  if (tune == StartupTune::Played) playStartupTune(shell.tones);
  drawPianoDecoration(console);
  // A save cut off by a crash is undone before anything reads the song; the menu tells of it.
  tidyWorkingFolder();
  if (first) first(shell);
  return runMainMenu(shell, activities);
}

}  // namespace tunedeck
