/*
 * Holds the handbook as compile-time data, a title and a body for each page, in the order the
 * reader turns them. The pager derives its page count from the array, draws the title in a bar on
 * row 1 and the body from row 3, and on a pipe prints title and body one after the other. Nothing
 * wraps or cuts a page at run time, so the limits below hold only because the HandbookPages tests
 * walk the texts and compare them. Those tests also search the texts for certain key names, spaces
 * included, so realigning a column can fail them.
 */
#pragma once
// The pages of the TUNEDECK handbook. Each page fits the 80x25 terminal
// with a title row above and a key row below it: at most kPageLines lines
// of at most kPageWidth characters.

#include <array>
#include <string_view>

namespace tunedeck::helpers {

// The body starts on row 3, so 21 lines fill rows 3 to 23 and row 24 stays blank above the key bar
// on row 25. A 23rd line would land on row 25 and be overwritten by the bar, and a 24th would
// scroll the title off the screen. The Welcome page already uses all 21, so a line added there
// must replace another. Raising this number moves nothing on the screen; it only loosens the test.
inline constexpr int kPageLines = 21;
// With 78 characters a line ends two columns short of the edge of an 80-column terminal. A longer
// line, say of 81 characters, would wrap and take two rows while still counting as one line, which
// pushes the rest of the page down towards the key bar. The test measures bytes, and they equal
// columns only because it also demands printable ASCII: a tab or an accented letter in a page
// fails it.
inline constexpr int kPageWidth = 78;

// Both members are views, so the struct owns no text. The pages point at string literals, which
// live as long as the program; a page built from a temporary string would be left dangling. The
// array below states its size as 10: an eleventh page does not compile until that number is
// raised, while a number too large leaves pages with empty title and text, which the test reports
// because each page must have at least one line. Page index 0 is shown to the reader as page 1.
struct HandbookPage {
  // Shares the 79-column top bar with 21 characters of fixed text on its left and the page number
  // on its right, such as "page 8 of 10 " with 13. The longest title here has 40 characters: 21 +
  // 40 + 13 = 74, which leaves 5 spaces of padding. From 46 characters on, that bar would be wider
  // than 80 columns and wrap, moving the body down. The tests do not measure titles, so check this
  // sum when changing one.
  std::string_view title;
  // Written as raw strings, so the line breaks in the source are the line breaks on the screen and
  // a backslash would show as itself. A closing parenthesis directly followed by a double quote
  // ends the literal, so that pair cannot appear inside a page. The text begins right after the
  // opening parenthesis, since a line break there would use up one of the 21 lines.
  std::string_view text;  // lines separated by "\n"
};

// clang-format off
inline constexpr std::array<HandbookPage, 10> kHandbookPages{{
{"Welcome", R"(TUNEDECK turns the computer keyboard into a small musical instrument with
one square-wave voice, like the loudspeaker of an old PC. You can play it
like a piano, record what you play, play songs back and write songs note
by note in an editor.

The Main menu
  A   Audition: play the keyboard like a piano.
  R   Record: play as in Audition and keep everything in "current.sng".
  P   Playback: play song files, faster or slower.
  E   Editor: write and change songs of up to 100 notes.
  M   Mini Manual: this handbook.
  I   Information about TUNEDECK.
  Esc Leave TUNEDECK.

Letters work in either case. Each activity ends back in the Main menu.
In its own window (tunedeck --window) F11 or Alt+Enter switch full screen.

Songs are files whose names end in ".sng" in the folder you started
TUNEDECK from; from the desktop menu, in TUNEDECK in your music folder.
You always type a song's name without ".sng", at most 8 characters;
upper and lower case name the same song.)"},

{"Audition: playing the keyboard", R"(The middle row of letters is a piano keyboard, the row above it holds
the black keys. The key you play lights up on the piano on screen.

      T   Y       I   O   P             C#  D#      F#  G#  A#
    F   G   H   J   K   L   ;   '     C   D   E   F   G   A   B   C

  ' plays the C above the octave.
  Space    a rest of the current length.
  A / Z    one octave up / down (octaves 1 to 5, 3 at the start).
  1 - 0    the length of the notes:
             1 whole      2 half       3 quarter    4 eighth
             5 1/16       6 1/32       7 1/64
             8 dotted half   9 dotted quarter   0 dotted eighth
  S        sustain mode (next page).
  Q, Esc   back to the Main menu.

Keys typed during a note wait their turn, up to 15 (more are lost); Q and
Esc go first and drop them. Held keys play once (window, kitty terminals).

A MIDI keyboard plays too, here, in sustain mode and in recordings: each
key sounds its note at its own octave (middle C is C of octave 3).)"},

{"Sustain mode", R"(In sustain mode (S in Audition) a note keeps sounding until you press
another key: hold a melody, slide between notes, add effects.

  Note keys  start holding that note (the same keys as in Audition).
  Space      pause: the sound stops until you press Space again.
  A / Z      one octave up / down; the held note stops.
  W          tremolo on or off: the note flutters with short silences.
  X          vibrato on or off: the note wavers slightly in pitch.
  1 - 9      the note length Audition uses after sustain mode
             (here 8 is 1/3 and 9 is 1/6 of a whole note).
  S          back to Audition.
  Q          back to the Main menu.

The screen shows whether sustain, tremolo and vibrato are on.)"},

{"Recording", R"(R in the Main menu starts a new recording in the song file "current.sng";
an older "current.sng" is replaced.

You play exactly as in Audition and in sustain mode, with the same keys.
Every note and rest is written down as you play it; in sustain mode every
tick of a held note, its effects and its silences is kept, so the
recording plays back as you played it. The time you spend in a pause is
not kept.

Q (or Esc in Audition) ends the recording and returns to the Main menu.

To hear it, choose P in the Main menu and type current as the name.
To change it, choose E and type current.)"},

{"Playback", R"(P in the Main menu plays song files. A box asks for the name:

  Letters, digits   type the name, at most 8 characters, without ".sng".
  Backspace         take back the character being typed and the one before
                    it; each further Backspace takes back one more.
  Tab               the first song (yours or TUNEDECK's) whose name starts
                    with what is typed; Tab again, the next one.
  Up / Down         scroll the list of songs that come with TUNEDECK.
  Enter             play the song.
  Esc               back to the Main menu.

While a song plays:
  .       faster (each press by a tenth).
  ,       slower.
  Space   the normal tempo again.
  Esc     stop the song.

When the song has ended the box asks for the next name.

A name that cannot be played brings a blinking warning and a low buzz;
press any key, and TUNEDECK plays the silent song "DEFAULT.sng" instead.)"},

{"The songs that come with TUNEDECK", R"(Type these names in the Playback box (or in the Editor's) to play them:

  odejoy     Ode to Joy
  twinkle    Twinkle, Twinkle, Little Star
  jacques    Frere Jacques
  greenslv   Greensleeves
  amazing    Amazing Grace
  saints     When the Saints Go Marching In
  mary       Mary Had a Little Lamb
  yankee     Yankee Doodle
  jingle     Jingle Bells
  elise      Fur Elise, the opening
  effects    sound effects: siren, bouncing ball, laser, telephone,
             alarm and a fanfare

A song of your own with the same name in your folder is played instead.
Saving one of these songs from the Editor saves your own copy.)"},

{"The song editor: writing notes", R"(E in the Main menu asks for a song name. Enter with an empty name, or a
name that does not exist, starts a new song of 100 quarter rests.

The song is a grid of up to 100 notes in five rows of 20. Each note has
three cells: note name, octave and length. The highlighted cell is the
cursor.

  Arrow keys    move the cursor; Down from a length goes to the next row.
  Backspace     one note to the left.
  Home / End    the first / the last note.

In a note cell:
  C D E F G A B the note name.      R   a rest.
  3 or #        makes the note sharp (E becomes F).
  Ins           inserts a rest before the note.   Del   deletes the note.
In an octave cell:
  1 - 5         the octave (3 holds middle C).
In a length cell:
  1 Wn whole   2 Hn half   3 Qn quarter   4 En eighth   5 16   6 32   7 64
  8 H. dotted half   9 Q. dotted quarter   0 E. dotted eighth)"},

{"The song editor: blocks and note by note", R"(Runs of notes can be copied, cut and put in again:

  V       marks notes from the cursor; the cursor keys stretch the mark.
          V again, or Esc, clears it. Marked notes show yellow on purple.
  Y       copies the marked notes (without a mark, the note at the cursor).
  X       cuts them and the song closes up; cut to the end, the song is
          shorter, and saving writes only the notes left.
  I       puts the copied notes in before the cursor. A song holds at most
          100 notes: more is refused, and the line below the grid says so.
  U and Ctrl-R take back and put back a cut or a put-in like any change.

  N       note by note on or off ("Note by note" shows at the top): a note
          letter or R sets the note and goes on to the next one.

A * beside the file name shows changes not yet saved. After S the line
below the grid says which file was saved, with how many notes.

A song left in "default.sng" is never lost: before a new song, or a name
that cannot be opened, writes "default.sng" anew, a song found there is
moved to "default1.sng" (or the next free number), and the editor says so.
Playback's fallback to the silent "DEFAULT.sng" keeps it the same way.)"},

{"The song editor: listening and saving", R"(Changed notes sound at once, so you hear what you write.

  Enter   plays the note under the cursor.
  P       plays the song from the cursor on (in a note cell); any key stops.
  F1      a short help about the cell under the cursor.
  U       takes back the last change; Ctrl-R puts it back.

  S       saves the song and goes on editing.
  Q       saves the song and returns to the Main menu.
  Esc     returns to the Main menu; over unsaved changes it asks first:
          S saves, Esc again leaves without saving, any other key stays.
  W, M    write the song as NAME.wav or NAME.mid beside NAME.sng.

In the Editor's name boxes Tab completes your songs' names, then ours.
A new song asks for a name the first time it is saved. If a song of that
name exists already, TUNEDECK asks before it replaces it: Y replaces it,
any other key keeps the old song and saves the new one as "default.sng".
Esc or an empty name also keeps the new song in "default.sng". A name that
cannot be a song file ("/" in it, a folder's) is refused with a buzz. A
failed save is said, keeps the song, and the next S or Q asks for a name.
A song of more than 100 notes shows its first 100; saving asks a name.)"},

{"Two small programs", R"(tunerun plays one song file from the command line, without a menu:

    tunerun MYSONG.SNG

The ".sng" may be left out; a song that ships plays by its name alone
(tunerun odejoy). Any key stops the song. When the file cannot be played,
tunerun shows an error screen with an example and waits for a key. It
plays a MIDI file's melody too, and makes a song of one:

    tunerun -o MYSONG.SNG TUNE.MID

crtmode puts the terminal back into a plain 80x25 text screen, should a
program have left it in disorder:

    crtmode

Song files are plain text: one note per line, three numbers separated by
commas: frequency, octave factor and length in clock ticks (18.2 ticks a
second). 55,8,9 is a quarter note A of 440 Hz; 0,0,9 a quarter rest.)"},
}};
// clang-format on

}  // namespace tunedeck::helpers
