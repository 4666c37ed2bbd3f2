// infopage.exe: what TUNEDECK is, its version and its credits, on one
// screen of the plain terminal; any key returns to the program.

#include <string>
#include <string_view>

#include "apps/commands/helper_terminal.h"

namespace {

// clang-format off
constexpr std::string_view kInformation = R"(
   ======================================================================
           TUNEDECK  -  the PC music keyboard        version )" TUNEDECK_VERSION R"(
   ======================================================================

   TUNEDECK is a music program for the terminal: an 80x25 colour text
   screen and one square-wave voice with the sound of a PC loudspeaker.

   Play the computer keyboard like a piano, with sustain, tremolo and vibrato;
   record what you play; play songs back faster or slower; write songs of up
   to 100 notes in the editor. M in the Main menu opens the handbook, which
   explains every key. Preferences are kept in ~/.config/tunedeck/tunedeck.conf.
   Songs are kept in the folder TUNEDECK is started in; from the desktop
   menu, in TUNEDECK in your music folder (xdg-user-dir MUSIC, else ~/Music).

   Credits
     Program, screens and songs by the TUNEDECK authors.
     The melodies are traditional tunes and works in the public domain,
     among them Beethoven's Ode to Joy and Fur Elise.
     Copyright (c) 2026 The TUNEDECK authors. Free software under the
     MIT licence: you may use, study, share and change it, keeping the
     copyright notice and the licence with it.

                     Press any key to return to TUNEDECK.
)";
// clang-format on

}  // namespace

// Returns 0 whether the page was read on a terminal or went down a pipe, and even when input ends
// before a key comes.
int main() {
  tunedeck::helpers::HelperTerminal terminal;
  // The text opens with a line break and its last line falls on row 24, so the final line break
  // leaves the cursor on row 25. One more line would make a 25-row terminal scroll.
  terminal.show(kInformation);
  // Leaving main destroys the terminal object, which clears the page, so without this wait it
  // would vanish at once. On a pipe nobody can press a key, so the program ends directly.
  if (terminal.interactive()) terminal.readKey();
  return 0;
}
