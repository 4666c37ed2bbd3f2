/*
 * Classifies a key going down by a fixed order of checks: extended keys, Shift-Tab, Ctrl with a
 * letter, keys that bring their own code, and last the keys left to the text event. The first
 * check that matches appends its event and ends the search. Keys for the text event leave their
 * place and repeat mark in the reader, where text() picks them up and then clears them, so both
 * calls must go to the same reader, key-down first.
 */
#include "window/sdl_keys.h"

#include <array>
#include <optional>

#include "console/console.h"
#include "base/cp437.h"

namespace tunedeck {
namespace {

// Keys that bring their code themselves, by their SDL key code.
struct QueuedKey {
  // Compared with the key's sym, so these keys follow the keyboard layout, while the extended keys
  // below are found by their place.
  SDL_Keycode key;
  char code;
};
constexpr std::array kQueuedKeys{
    QueuedKey{SDLK_ESCAPE, 27},   QueuedKey{SDLK_RETURN, 13}, QueuedKey{SDLK_KP_ENTER, 13},
    QueuedKey{SDLK_BACKSPACE, 8}, QueuedKey{SDLK_TAB, 9},
};

// The extended keys: code 0 and the PC's scan code.
struct ExtendedKey {
  SDL_Scancode scancode;
  // 133 and 134 do not fit a signed char, so F11 and F12 need the cast inside the braces; readers
  // must go back through unsigned char to get the number.
  char scan;
};
// clang-format off
constexpr std::array kExtendedKeys{
  ExtendedKey{SDL_SCANCODE_F1, 59},     ExtendedKey{SDL_SCANCODE_F2, 60},     ExtendedKey{SDL_SCANCODE_F3, 61},
  ExtendedKey{SDL_SCANCODE_F4, 62},     ExtendedKey{SDL_SCANCODE_F5, 63},     ExtendedKey{SDL_SCANCODE_F6, 64},
  ExtendedKey{SDL_SCANCODE_F7, 65},     ExtendedKey{SDL_SCANCODE_F8, 66},     ExtendedKey{SDL_SCANCODE_F9, 67},
  ExtendedKey{SDL_SCANCODE_F10, 68},    ExtendedKey{SDL_SCANCODE_F11, static_cast<char>(133)},
  ExtendedKey{SDL_SCANCODE_F12, static_cast<char>(134)},
  ExtendedKey{SDL_SCANCODE_HOME, 71},   ExtendedKey{SDL_SCANCODE_UP, 72},     ExtendedKey{SDL_SCANCODE_PAGEUP, 73},
  ExtendedKey{SDL_SCANCODE_LEFT, 75},   ExtendedKey{SDL_SCANCODE_RIGHT, 77},  ExtendedKey{SDL_SCANCODE_END, 79},
  ExtendedKey{SDL_SCANCODE_DOWN, 80},   ExtendedKey{SDL_SCANCODE_PAGEDOWN, 81}, ExtendedKey{SDL_SCANCODE_INSERT, 82},
  ExtendedKey{SDL_SCANCODE_DELETE, 83},
};
// The keypad's keys without Num Lock are the cursor and editing keys.
constexpr std::array kKeypadKeys{
  ExtendedKey{SDL_SCANCODE_KP_7, 71},   ExtendedKey{SDL_SCANCODE_KP_8, 72},   ExtendedKey{SDL_SCANCODE_KP_9, 73},
  ExtendedKey{SDL_SCANCODE_KP_4, 75},   ExtendedKey{SDL_SCANCODE_KP_6, 77},   ExtendedKey{SDL_SCANCODE_KP_1, 79},
  ExtendedKey{SDL_SCANCODE_KP_2, 80},   ExtendedKey{SDL_SCANCODE_KP_3, 81},   ExtendedKey{SDL_SCANCODE_KP_0, 82},
  ExtendedKey{SDL_SCANCODE_KP_PERIOD, 83},
};

// The keys of a US keyboard's typing area, unshifted, by their place.
struct PlacedKey {
  SDL_Scancode scancode;
  char key;
};
// Letters are left out because usKeyAt computes them. Two scan codes share the backslash, so a
// place does not always name a single physical key.
constexpr std::array kUsKeys{
  PlacedKey{SDL_SCANCODE_GRAVE, '`'}, PlacedKey{SDL_SCANCODE_1, '1'}, PlacedKey{SDL_SCANCODE_2, '2'},
  PlacedKey{SDL_SCANCODE_3, '3'},     PlacedKey{SDL_SCANCODE_4, '4'}, PlacedKey{SDL_SCANCODE_5, '5'},
  PlacedKey{SDL_SCANCODE_6, '6'},     PlacedKey{SDL_SCANCODE_7, '7'}, PlacedKey{SDL_SCANCODE_8, '8'},
  PlacedKey{SDL_SCANCODE_9, '9'},     PlacedKey{SDL_SCANCODE_0, '0'}, PlacedKey{SDL_SCANCODE_MINUS, '-'},
  PlacedKey{SDL_SCANCODE_EQUALS, '='},
  PlacedKey{SDL_SCANCODE_LEFTBRACKET, '['}, PlacedKey{SDL_SCANCODE_RIGHTBRACKET, ']'},
  PlacedKey{SDL_SCANCODE_BACKSLASH, '\\'},  PlacedKey{SDL_SCANCODE_NONUSHASH, '\\'},
  PlacedKey{SDL_SCANCODE_SEMICOLON, ';'},   PlacedKey{SDL_SCANCODE_APOSTROPHE, '\''},
  PlacedKey{SDL_SCANCODE_COMMA, ','},       PlacedKey{SDL_SCANCODE_PERIOD, '.'}, PlacedKey{SDL_SCANCODE_SLASH, '/'},
  PlacedKey{SDL_SCANCODE_SPACE, ' '},
};
// clang-format on

std::optional<char> scanCodeOf(const SDL_Keysym& key) {
  // No modifier is looked at here, so Ctrl-Up or Shift-F1 gives the same code as the key alone.
  for (const ExtendedKey& extended : kExtendedKeys)
    if (extended.scancode == key.scancode) return extended.scan;
  // With Num Lock on, the keypad falls through to the later checks, and the text event brings its
  // digit.
  if (!(key.mod & KMOD_NUM)) {
    for (const ExtendedKey& keypad : kKeypadKeys)
      if (keypad.scancode == key.scancode) return keypad.scan;
  }
  return std::nullopt;
}

std::optional<char> queuedCodeOf(const SDL_Keysym& key) {
  if (key.sym == SDLK_TAB && (key.mod & KMOD_SHIFT)) return std::nullopt;  // back-tab is extended
  for (const QueuedKey& queued : kQueuedKeys)
    if (queued.key == key.sym) return queued.code;
  return std::nullopt;
}

// The letter of Ctrl with a letter: the letter typed, or where the layout
// types none of a-z (Cyrillic) the US letter at that place, so Ctrl-C works
// on every layout as on a terminal.
std::optional<char> controlLetterOf(const SDL_Keysym& key) {
  if (!(key.mod & KMOD_CTRL)) return std::nullopt;
  // SDL's codes for a to z are their ASCII values, so the cast gives the letter itself.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return static_cast<char>(key.sym);
  // An ASCII key that is no letter keeps its own meaning. On AZERTY the comma sits at the US M,
  // and without this line Ctrl with comma would type Ctrl-M, which is code 13, the same as Enter.
  if (key.sym < 0x80) return std::nullopt;
  const std::string place = usKeyAt(key.scancode);
  if (place.size() == 1 && place[0] >= 'a' && place[0] <= 'z') return place[0];
  return std::nullopt;
}

// Modifiers alone, and keys that type nothing on any layout.
bool typesNoText(const SDL_Keysym& key) {
  // Alt is not in this mask, since Alt or AltGr with a key may still type a character.
  if (key.mod & (KMOD_CTRL | KMOD_GUI)) return true;
  const SDL_Keycode sym = key.sym;
  return sym == SDLK_LSHIFT || sym == SDLK_RSHIFT || sym == SDLK_LCTRL || sym == SDLK_RCTRL || sym == SDLK_LALT ||
         sym == SDLK_RALT || sym == SDLK_LGUI || sym == SDLK_RGUI || sym == SDLK_CAPSLOCK || sym == SDLK_NUMLOCKCLEAR ||
         sym == SDLK_SCROLLLOCK || sym == SDLK_MODE || sym == SDLK_APPLICATION || sym == SDLK_UNKNOWN;
}

}  // namespace

std::string usKeyAt(SDL_Scancode scancode) {
  // Relies on SDL numbering the scan codes A to Z without a gap: F lies 5 after A, so it gives 'a'
  // + 5, which is 'f'.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return std::string(1, static_cast<char>('a' + (scancode - SDL_SCANCODE_A)));
  for (const PlacedKey& placed : kUsKeys)
    if (placed.scancode == scancode) return std::string(1, placed.key);
  return {};
}

bool togglesFullScreen(const SDL_Keysym& key) {
  // Num Lock and Caps Lock are not counted as modifiers, so a lock left on does not disable the
  // shortcut.
  const bool modified = (key.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
  if (key.scancode == SDL_SCANCODE_F11) return !modified;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (key.mod & KMOD_ALT) && !(key.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_GUI));
}

KeyMeaning SdlKeyReader::keyDown(const SDL_KeyboardEvent& event, std::vector<InputEvent>& events) {
  const SDL_Keysym& key = event.keysym;
  const std::string position = usKeyAt(key.scancode);
  const bool repeat = event.repeat != 0;
  // Cleared before any return, so that a key which types no text cannot leave the place of an
  // earlier key for text that comes later.
  lastPosition_.clear();
  lastRepeat_ = false;
  if (const std::optional<char> scan = scanCodeOf(key)) {
    events.push_back({InputEvent::Kind::Key, extendedKey(*scan), position, 0, repeat});
    return KeyMeaning::Queued;
  }
  if (key.sym == SDLK_TAB && (key.mod & KMOD_SHIFT)) {
    events.push_back({InputEvent::Kind::Key, extendedKey(15), position, 0, repeat});
    return KeyMeaning::Queued;
  }
  if (const std::optional<char> letter = controlLetterOf(key)) {
    // Ctrl-C interrupts; Ctrl-Z, which suspends a terminal's program, has
    // nothing to suspend in a window; the others type their control codes.
    if (*letter == 'c') return KeyMeaning::Interrupt;
    // Only the key-down is reported, without a place, and no code 26 reaches the queue.
    if (*letter == 'z') {
      events.push_back({InputEvent::Kind::KeyDown, {}, {}});
      return KeyMeaning::DownOnly;
    }
    // 'a' gives 1 and 'y' gives 25. The place stays empty, so the key is not also taken as a key
    // of the instrument.
    events.push_back({InputEvent::Kind::Key, std::string(1, static_cast<char>(*letter - 'a' + 1)), {}, 0, repeat});
    return KeyMeaning::Queued;
  }
  if (const std::optional<char> code = queuedCodeOf(key)) {
    events.push_back({InputEvent::Kind::Key, std::string(1, *code), position, 0, repeat});
    return KeyMeaning::Queued;
  }
  // Sent before it is known whether text follows, so a lone modifier is seen too. The repeat mark
  // is not set here; it travels with the Key that text() makes.
  events.push_back({InputEvent::Kind::KeyDown, {}, position});
  if (typesNoText(key)) return KeyMeaning::DownOnly;
  lastPosition_ = position;
  lastRepeat_ = repeat;
  return KeyMeaning::Text;
}

void SdlKeyReader::text(const char* utf8, std::vector<InputEvent>& events) {
  // Unsigned bytes are needed for the comparisons below: as signed chars, lead bytes such as 0xC3
  // would be negative and be taken for single characters.
  const auto* at = reinterpret_cast<const unsigned char*>(utf8);
  while (*at) {
    char32_t codePoint = *at;
    int extra = 0;
    if (*at >= 0xF0)
      extra = 3, codePoint = *at & 0x07;
    else if (*at >= 0xE0)
      extra = 2, codePoint = *at & 0x0F;
    else if (*at >= 0xC0)
      extra = 1, codePoint = *at & 0x1F;
    ++at;
    // Stops at the first byte that is not a continuation, which includes the final zero, so a
    // sequence cut short never reads past the end. For é, 0xC3 leaves 3 and 0xA9 adds 0x29: 3 << 6
    // | 0x29 is 0xE9.
    for (int i = 0; i < extra && (*at & 0xC0) == 0x80; ++i, ++at) codePoint = codePoint << 6 | (*at & 0x3F);
    if (const std::optional<std::uint8_t> code = cp437FromUnicode(codePoint)) {
      events.push_back(
          {InputEvent::Kind::Key, std::string(1, static_cast<char>(*code)), lastPosition_, 0, lastRepeat_});
    } else if (!lastPosition_.empty()) {
      // A character code page 437 lacks (Cyrillic, Greek): the instrument
      // still plays the key by its place.
      events.push_back({InputEvent::Kind::Key, {}, lastPosition_, 0, lastRepeat_});
    }
  }
  // Cleared after the whole string, not after each character, so all characters of one text share
  // the place, and a later text without a key-down has none.
  lastPosition_.clear();
  lastRepeat_ = false;
}

}  // namespace tunedeck
