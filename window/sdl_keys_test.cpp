// SDL key events as the PC's keys: a table of key-downs with the events they
// give, the text that follows them, and the places the keys are read from.
#include "window/sdl_keys.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

using Kind = InputEvent::Kind;

// The event starts zeroed, so repeat is 0 and the key counts as a first press. The scan code and
// the sym are given separately, which lets a case put any layout's letter at any place.
SDL_KeyboardEvent keyDown(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.keysym.scancode = scancode;
  event.keysym.sym = sym;
  event.keysym.mod = mod;
  return event;
}

// The same key-down as SDL reports it for a held key's auto-repeat.
SDL_KeyboardEvent repeatOf(SDL_KeyboardEvent event) {
  // The event is a copy, so the case that was passed in stays a first press.
  event.repeat = 1;
  return event;
}

// Spells out all five fields because repeat is the last one; the shorter lists in the table leave
// it at its default.
InputEvent repeatedKey(std::string key, std::string position) {
  return {Kind::Key, std::move(key), std::move(position), 0, true};
}

// One row of the table: a key-down, the text SDL would send after it, and what the reader must
// make of the two together.
struct KeyCase {
  const char* name;
  SDL_KeyboardEvent event;
  const char* text;  // the text event that follows, or nullptr
  KeyMeaning meaning;
  // The events of keyDown() and text() in one list, in the order they are appended, so a typed
  // letter has its KeyDown first and its Key second.
  std::vector<InputEvent> expected;
};

// GoogleTest finds this by its name and the argument's namespace, and prints the row's name for
// the parameter instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Built from a list of chars because a string literal starting with a zero byte would give an
// empty string. Up is extended(72), the two bytes 0 and 72.
std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// An empty last string means the key has no place in the US typing area, as with the arrows, or
// that the place is withheld, as with Ctrl-A. Cyrillic keys have no SDLK name, so their sym is the
// letter's Unicode code point: 0x430 and 0x441. Ctrl alone and Alt alone carry no modifier bit, so
// they are recognised by their sym and not by the modifier mask. For é, the sym and the place both
// say 2 and only the text decides the code, 0x82, which is 130.
const KeyCase kKeyCases[] = {
    {"Esc at once", keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), nullptr, KeyMeaning::Queued, {{Kind::Key, "\x1b", ""}}},
    {"Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), nullptr, KeyMeaning::Queued, {{Kind::Key, "\r", ""}}},
    {"Backspace",
     keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE),
     nullptr,
     KeyMeaning::Queued,
     {{Kind::Key, "\b", ""}}},
    {"Up", keyDown(SDL_SCANCODE_UP, SDLK_UP), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(72), ""}}},
    {"Down", keyDown(SDL_SCANCODE_DOWN, SDLK_DOWN), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(80), ""}}},
    {"Left", keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(75), ""}}},
    {"Right", keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(77), ""}}},
    {"Home", keyDown(SDL_SCANCODE_HOME, SDLK_HOME), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(71), ""}}},
    {"End", keyDown(SDL_SCANCODE_END, SDLK_END), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(79), ""}}},
    {"Insert", keyDown(SDL_SCANCODE_INSERT, SDLK_INSERT), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(82), ""}}},
    {"Delete", keyDown(SDL_SCANCODE_DELETE, SDLK_DELETE), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(83), ""}}},
    {"F1", keyDown(SDL_SCANCODE_F1, SDLK_F1), nullptr, KeyMeaning::Queued, {{Kind::Key, extended(59), ""}}},
    {"keypad 8 without Num Lock is Up",
     keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8),
     nullptr,
     KeyMeaning::Queued,
     {{Kind::Key, extended(72), ""}}},
    {"keypad 8 with Num Lock types 8",
     keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM),
     "8",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", ""}, {Kind::Key, "8", ""}}},
    {"Shift alone",
     keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
     nullptr,
     KeyMeaning::DownOnly,
     {{Kind::KeyDown, "", ""}}},
    {"Ctrl alone", keyDown(SDL_SCANCODE_RCTRL, SDLK_RCTRL), nullptr, KeyMeaning::DownOnly, {{Kind::KeyDown, "", ""}}},
    {"Alt alone", keyDown(SDL_SCANCODE_LALT, SDLK_LALT), nullptr, KeyMeaning::DownOnly, {{Kind::KeyDown, "", ""}}},
    {"a letter on US",
     keyDown(SDL_SCANCODE_F, SDLK_f),
     "f",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "f"}, {Kind::Key, "f", "f"}}},
    {"shifted letter",
     keyDown(SDL_SCANCODE_F, SDLK_f, KMOD_LSHIFT),
     "F",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "f"}, {Kind::Key, "F", "f"}}},
    {"space",
     keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE),
     " ",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", " "}, {Kind::Key, " ", " "}}},
    {"AZERTY m where US ; sits",
     keyDown(SDL_SCANCODE_SEMICOLON, SDLK_m),
     "m",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", ";"}, {Kind::Key, "m", ";"}}},
    {"AZERTY & where US 1 sits",
     keyDown(SDL_SCANCODE_1, SDLK_AMPERSAND),
     "&",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "1"}, {Kind::Key, "&", "1"}}},
    {"QWERTZ z where US y sits",
     keyDown(SDL_SCANCODE_Y, SDLK_z),
     "z",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "y"}, {Kind::Key, "z", "y"}}},
    {"e acute is code 130",
     keyDown(SDL_SCANCODE_2, SDLK_2),
     "\xC3\xA9",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "2"}, {Kind::Key, "\x82", "2"}}},
    {"Cyrillic a has no code page 437 code, only its place",
     keyDown(SDL_SCANCODE_F, 0x430),
     "\xD0\xB0",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "f"}, {Kind::Key, "", "f"}}},
    {"Ctrl-A types code 1, no piano key",
     keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL),
     nullptr,
     KeyMeaning::Queued,
     {{Kind::Key, "\x01", ""}}},
    {"Ctrl-C interrupts", keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), nullptr, KeyMeaning::Interrupt, {}},
    {"Ctrl-C by its place on a Cyrillic layout",
     keyDown(SDL_SCANCODE_C, 0x441, KMOD_LCTRL),
     nullptr,
     KeyMeaning::Interrupt,
     {}},
    {"Ctrl-Z only goes down",
     keyDown(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL),
     nullptr,
     KeyMeaning::DownOnly,
     {{Kind::KeyDown, "", ""}}},
    {"Ctrl with a digit only goes down",
     keyDown(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL),
     nullptr,
     KeyMeaning::DownOnly,
     {{Kind::KeyDown, "", "1"}}},
    {"Shift-Tab is extended 15",
     keyDown(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT),
     nullptr,
     KeyMeaning::Queued,
     {{Kind::Key, extended(15), ""}}},
    {"a held letter's repeat, and its text",
     repeatOf(keyDown(SDL_SCANCODE_F, SDLK_f)),
     "f",
     KeyMeaning::Text,
     {{Kind::KeyDown, "", "f"}, repeatedKey("f", "f")}},
    {"a held Right's repeat",
     repeatOf(keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT)),
     nullptr,
     KeyMeaning::Queued,
     {repeatedKey(extended(77), "")}},
    {"a held Esc's repeat",
     repeatOf(keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)),
     nullptr,
     KeyMeaning::Queued,
     {repeatedKey("\x1b", "")}},
};

// Holds no state of its own; it only ties the rows to the test body below.
class SdlKeyCases : public ::testing::TestWithParam<KeyCase> {};

// Compares the kind, key, place and repeat mark; the field between the place and the repeat mark,
// which the reader sets to 0, is left out. The sizes are checked first because the loop indexes
// both lists by the length of the first.
bool sameEvents(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].key != b[i].key || a[i].position != b[i].position || a[i].repeat != b[i].repeat)
      return false;
  return true;
}

// Makes the failure message readable, since keys may hold control codes and zero bytes. Up comes
// out as Key(0 72 at '').
std::string describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& event : events) {
    out += event.kind == Kind::Key ? "Key(" : event.kind == Kind::KeyDown ? "KeyDown(" : "Repaint(";
    // Through unsigned char, so the code of é prints as 130 and not as -126 where char is signed.
    for (const char c : event.key) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    out += "at '" + event.position + "'" + (event.repeat ? " repeat) " : ") ");
  }
  return out;
}

// Runs one row as the window does: the key-down first, then the text if the row has one.
TEST_P(SdlKeyCases, GiveTheirKeys) {
  const KeyCase& c = GetParam();
  // A new reader for each row, so no place or repeat mark is carried over from another.
  SdlKeyReader reader;
  std::vector<InputEvent> events;
  // Not an ASSERT, so when the meaning is wrong the events are still compared and printed.
  EXPECT_EQ(reader.keyDown(c.event, events), c.meaning);
  if (c.text) reader.text(c.text, events);
  EXPECT_TRUE(sameEvents(events, c.expected)) << describe(events);
}

// Makes one test of each row, numbered from 0 in the order of the table, so a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Keys, SdlKeyCases, ::testing::ValuesIn(kKeyCases));

// Covers text that no key-down announced. It must not inherit the place of the last key, or an
// input method's text would play notes.
TEST(SdlKeyReader, TextWithoutAKeyBeforeItHasNoPlace) {
  SdlKeyReader reader;
  std::vector<InputEvent> events;
  // Gives event 0, a KeyDown at "g", and leaves that place in the reader. The text on the next
  // line uses it for event 1 and clears it.
  reader.keyDown(keyDown(SDL_SCANCODE_G, SDLK_g), events);
  reader.text("g", events);
  reader.text(
      "\xC3\xBC"
      "x\xD0\xB0",
      events);  // an input method's text: ü, x and а
  // The fifth character adds no event: а is 0x430, which code page 437 lacks, and there is no
  // place left to report in its stead. This must be an ASSERT because the lines below index up to
  // events[3].
  ASSERT_EQ(events.size(), 4u) << "а without a place gives nothing";
  EXPECT_EQ(events[1].position, "g");
  EXPECT_EQ(events[2].key, "\x81");
  EXPECT_EQ(events[2].position, "");
  EXPECT_EQ(events[3].key, "x");
}

// A and Z check both ends of the computed letter range, the digit and the signs check the table,
// and Left Shift and Up check that other keys give an empty string.
TEST(UsKeyAt, NamesTheUnshiftedUsKeyOfEachPlace) {
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_A), "a");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_Z), "z");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_0), "0");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_APOSTROPHE), "'");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_SLASH), "/");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_LSHIFT), "");
  EXPECT_EQ(usKeyAt(SDL_SCANCODE_UP), "");
}

// The window's own keys, and the keys beside them that stay the program's.
TEST(FullScreenKeys, AreF11AndAltEnterAlone) {
  // Each shortcut stands beside near misses: the same key with one modifier more or less, or a
  // neighbouring function key. The keypad case has Num Lock on, which must not count as a
  // modifier, and Alt alone shows that the modifier without Enter does nothing.
  const struct {
    const char* name;
    SDL_KeyboardEvent event;
    bool toggles;
  } cases[] = {
      {"F11", keyDown(SDL_SCANCODE_F11, SDLK_F11), true},
      {"Alt+Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), true},
      {"AltGr+Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT), true},
      {"Alt+keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT | KMOD_NUM), true},
      {"Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), false},
      {"Ctrl+Alt+Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT | KMOD_LCTRL), false},
      {"Shift+F11", keyDown(SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT), false},
      {"F1", keyDown(SDL_SCANCODE_F1, SDLK_F1), false},
      {"F12", keyDown(SDL_SCANCODE_F12, SDLK_F12), false},
      {"Alt alone", keyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), false},
  };
  // The loop goes on after a failure, so the name is added to tell which case it was.
  for (const auto& c : cases) EXPECT_EQ(togglesFullScreen(c.event.keysym), c.toggles) << c.name;
}

}  // namespace
}  // namespace tunedeck
