#include "terminal/key_decoder.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "base/cp437.h"

namespace tunedeck {
namespace {

using Kind = DecodedInput::Kind;
using Events = std::vector<DecodedInput>;

constexpr char kEsc = '\x1b';
// A parameter string longer than this is no key sequence: it is dropped.
constexpr std::size_t kLongestSequence = 64;

// Scan codes beyond those the programs test.
constexpr char kScanBackTab = 15;
constexpr char kScanPageUp = 73;
constexpr char kScanPageDown = 81;
constexpr std::array<char, 12> kScanFunction{
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, static_cast<char>(133), static_cast<char>(134)};

// Kitty's codes for keys that have no Unicode code point live in the private use area.
constexpr int kFirstPrivateKey = 57344;
constexpr int kKeypadFirstDigit = 57399;   // keypad 0-9: 57399-57408
constexpr int kFirstLoneModifier = 57441;  // left Shift; the modifiers run to 57454
constexpr int kLastLoneModifier = 57454;

constexpr int kShiftBit = 1;
constexpr int kCtrlBit = 4;
constexpr int kReleaseEvent = 3;
constexpr int kRepeatEvent = 2;

void pushKey(Events& out, std::string_view key) { out.push_back({Kind::Key, std::string(key), {}}); }
void pushExtended(Events& out, char scan) { pushKey(out, extendedKey(scan)); }
void pushKind(Events& out, Kind kind) { out.push_back({kind, {}, {}}); }

// A control byte as the PC keyboard gives it: Ctrl+letter is 1-26.
void pushControl(Events& out, unsigned char byte) {
  switch (byte) {
    case 0:
      return;  // Ctrl-Space has no code of its own
    case 3:
      return pushKind(out, Kind::Interrupt);
    case 26:
      return pushKind(out, Kind::Suspend);
    case '\r':
    case '\n':
      return pushKey(out, keys::kEnter);
    case 8:
    case 127:
      return pushKey(out, keys::kBackspace);
    default:
      return pushKey(out, std::string(1, static_cast<char>(byte)));
  }
}

void pushGlyph(Events& out, char32_t glyph) {
  if (glyph < 0x20 || glyph == 0x7F) return pushControl(out, static_cast<unsigned char>(glyph));
  if (const std::optional<std::uint8_t> code = cp437FromUnicode(glyph)) {
    pushKey(out, std::string(1, static_cast<char>(*code)));
  }
  // A glyph code page 437 lacks cannot be typed into the program.
}

// The parameters of a CSI sequence: fields split by ';', parts by ':'.
class Parameters {
 public:
  explicit Parameters(std::string_view text) {
    std::size_t field = 0;
    std::size_t part = 0;
    for (const char c : text) {
      if (c == ';') {
        ++field;
        part = 0;
      } else if (c == ':') {
        ++part;
      } else if (c >= '0' && c <= '9' && field < kFields && part < kParts) {
        int& value = values_[field][part];
        value = value < 0 ? 0 : value;
        if (value < 10'000'000) value = value * 10 + (c - '0');
      }
    }
  }
  int at(std::size_t field, std::size_t part, int fallback) const {
    if (field >= kFields || part >= kParts || values_[field][part] < 0) return fallback;
    return values_[field][part];
  }
  int modifierBits() const { return at(1, 0, 1) - 1; }
  bool released() const { return at(1, 1, 1) == kReleaseEvent; }
  bool repeated() const { return at(1, 1, 1) == kRepeatEvent; }
  // The associated text of a kitty key event: code points in field 3.
  std::vector<char32_t> text() const {
    std::vector<char32_t> glyphs;
    for (std::size_t part = 0; part < kParts; ++part) {
      const int value = at(2, part, -1);
      if (value > 0) glyphs.push_back(static_cast<char32_t>(value));
    }
    return glyphs;
  }

 private:
  static constexpr std::size_t kFields = 4;
  static constexpr std::size_t kParts = 8;
  std::array<std::array<int, kParts>, kFields> values_ = [] {
    std::array<std::array<int, kParts>, kFields> empty{};
    for (auto& field : empty) field.fill(-1);
    return empty;
  }();
};

// The keys that end in a letter: cursor keys, Home, End, F1-F4.
void pushLetterKey(Events& out, char final) {
  switch (final) {
    case 'A':
      return pushExtended(out, scan::kUp);
    case 'B':
      return pushExtended(out, scan::kDown);
    case 'C':
      return pushExtended(out, scan::kRight);
    case 'D':
      return pushExtended(out, scan::kLeft);
    case 'H':
      return pushExtended(out, scan::kHome);
    case 'F':
      return pushExtended(out, scan::kEnd);
    case 'P':
      return pushExtended(out, kScanFunction[0]);
    case 'Q':
      return pushExtended(out, kScanFunction[1]);
    case 'R':
      return pushExtended(out, kScanFunction[2]);
    case 'S':
      return pushExtended(out, kScanFunction[3]);
    case 'Z':
      return pushExtended(out, kScanBackTab);
    case 'M':
      return pushKey(out, keys::kEnter);  // keypad Enter in application mode
    default:
      return pushKind(out, Kind::KeyDown);
  }
}

// The keys of the form CSI number ~ (editing keys and function keys).
void pushTildeKey(Events& out, int number) {
  switch (number) {
    case 1:
    case 7:
      return pushExtended(out, scan::kHome);
    case 2:
      return pushExtended(out, scan::kInsert);
    case 3:
      return pushExtended(out, scan::kDelete);
    case 4:
    case 8:
      return pushExtended(out, scan::kEnd);
    case 5:
      return pushExtended(out, kScanPageUp);
    case 6:
      return pushExtended(out, kScanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return pushExtended(out, kScanFunction[static_cast<std::size_t>(number - 11)]);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return pushExtended(out, kScanFunction[static_cast<std::size_t>(number - 12)]);
    case 23:
      return pushExtended(out, kScanFunction[10]);
    case 24:
      return pushExtended(out, kScanFunction[11]);
    case 200:
    case 201:
      return;  // paste brackets
    default:
      return pushKind(out, Kind::KeyDown);
  }
}

// Keypad keys in kitty's private range, 57399-57427.
void pushKeypadKey(Events& out, int code, const std::vector<char32_t>& text) {
  if (!text.empty()) {
    for (const char32_t glyph : text) pushGlyph(out, glyph);
    return;
  }
  constexpr std::string_view kKeypadSymbols = "0123456789./*-+\r=,";
  const int index = code - kKeypadFirstDigit;
  if (index >= 0 && index < static_cast<int>(kKeypadSymbols.size())) {
    return pushKey(out, std::string(1, kKeypadSymbols[static_cast<std::size_t>(index)]));
  }
  // 57417-57427: Left, Right, Up, Down, PgUp, PgDn, Home, End, Ins, Del, Begin.
  constexpr std::array<char, 10> kNavigation{scan::kLeft,   scan::kRight, scan::kUp,  scan::kDown,   kScanPageUp,
                                             kScanPageDown, scan::kHome,  scan::kEnd, scan::kInsert, scan::kDelete};
  const int nav = code - 57417;
  if (nav >= 0 && nav < static_cast<int>(kNavigation.size())) {
    return pushExtended(out, kNavigation[static_cast<std::size_t>(nav)]);
  }
  pushKind(out, Kind::KeyDown);
}

// The keys of a US keyboard's main block, by what each types unshifted.
constexpr std::string_view kUsLayoutKeys = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ";

// The place on a US keyboard that a kitty base-layout key names, as the text
// that key types there unshifted; "" for a code that names no such place.
std::string usPosition(int code) {
  if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  if (code <= 0 || code >= 0x7F || kUsLayoutKeys.find(static_cast<char>(code)) == std::string_view::npos) return {};
  return std::string(1, static_cast<char>(code));
}

// What a text key of a kitty event types: its associated text, else the key
// code (or its shifted key with Shift).
void pushTypedText(Events& out, int code, int shifted, int modifiers, const std::vector<char32_t>& text) {
  if (!text.empty()) {
    for (const char32_t glyph : text) pushGlyph(out, glyph);
    return;
  }
  if (modifiers & kCtrlBit) return pushKind(out, Kind::KeyDown);
  char32_t glyph = static_cast<char32_t>(code);
  if (modifiers & kShiftBit) {
    if (shifted > 0)
      glyph = static_cast<char32_t>(shifted);
    else if (glyph >= U'a' && glyph <= U'z')
      glyph = glyph - U'a' + U'A';
  }
  pushGlyph(out, glyph);
}

// A kitty key event: CSI code[:shifted:base] ; modifiers[:event] ; text u.
void pushKittyKey(Events& out, const Parameters& parameters) {
  const int code = parameters.at(0, 0, 0);
  const int modifiers = parameters.modifierBits();
  const std::vector<char32_t> text = parameters.text();
  switch (code) {
    case 27:
      return pushKey(out, keys::kEscape);
    case 13:
      return pushKey(out, keys::kEnter);
    case 9:
      return (modifiers & kShiftBit) ? pushExtended(out, kScanBackTab) : pushKey(out, "\t");
    case 8:
    case 127:
      return pushKey(out, keys::kBackspace);
    default:
      break;
  }
  if (code >= kFirstLoneModifier && code <= kLastLoneModifier) {
    // A held modifier repeats; only its going down counts.
    if (!parameters.repeated()) pushKind(out, Kind::KeyDown);
    return;
  }
  if (code >= kKeypadFirstDigit && code <= 57427) return pushKeypadKey(out, code, text);
  if (code >= kFirstPrivateKey || code <= 0) return pushKind(out, Kind::KeyDown);
  // The terminal leaves the base-layout key out where it is the key code itself.
  const int base = parameters.at(0, 2, code);
  // A letter beyond ASCII (a Cyrillic layout) makes its control code by its
  // place, so Ctrl-C and Ctrl-Z work on every layout.
  const int controlled = code < 0x80 ? code : base;
  if ((modifiers & kCtrlBit) && controlled >= 0x40 && controlled < 0x7F) {
    return pushControl(out, static_cast<unsigned char>(controlled & 0x1F));
  }
  const std::size_t first = out.size();
  pushTypedText(out, code, parameters.at(0, 1, 0), modifiers, text);
  const std::string position = usPosition(base);
  if (out.size() == first) {
    // Nothing code page 437 can show was typed; the key still went down.
    if (position.empty()) return pushKind(out, Kind::KeyDown);
    return out.push_back({Kind::Key, {}, position});
  }
  if (out[first].kind == Kind::Key) out[first].position = position;
}

void dispatchCsi(Events& out, std::string_view parameterText, std::string_view intermediates, char final) {
  if (!parameterText.empty() && parameterText[0] == '?') {
    if (final == 'u') pushKind(out, Kind::KeyboardProtocolReply);
    if (final == 'c') pushKind(out, Kind::DeviceAttributesReply);
    return;
  }
  // Other private forms (<, =, >) and intermediates are answers and mouse reports, no keys.
  if (!intermediates.empty() || (!parameterText.empty() && parameterText[0] >= '<')) return;
  const Parameters parameters(parameterText);
  if (parameters.released()) return;
  const std::size_t first = out.size();
  if (final == 'u') {
    pushKittyKey(out, parameters);
  } else if (final == '~') {
    pushTildeKey(out, parameters.at(0, 0, 0));
  } else if (final >= 'A' && final <= 'Z') {
    pushLetterKey(out, final);
  }
  if (parameters.repeated()) {
    for (std::size_t i = first; i < out.size(); ++i) out[i].repeat = out[i].kind == Kind::Key;
  }
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Decodes one key from the start of the input and returns the bytes it used,
// or nothing when the input stops in the middle of a sequence. With `force`
// the input is complete: a lone Esc is the Esc key, a cut-off sequence is dropped.
std::optional<std::size_t> decodeOne(std::string_view in, bool force, Events& out) {
  const auto lead = static_cast<unsigned char>(in[0]);
  if (lead == kEsc) {
    if (in.size() == 1) {
      if (!force) return std::nullopt;
      pushKey(out, keys::kEscape);
      return 1;
    }
    if (in[1] == kEsc) {
      pushKey(out, keys::kEscape);
      return 1;
    }
    if (in[1] == 'O') {
      if (in.size() < 3) {
        if (!force) return std::nullopt;
        pushKey(out, keys::kEscape);  // Esc, then O typed quickly
        return 1;
      }
      pushLetterKey(out, in[2]);
      return 3;
    }
    if (in[1] != '[') return 1;  // Alt with a key: the key alone
    std::size_t i = 2;
    if (i < in.size() && in[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
      if (in.size() < 4) {
        if (!force) return std::nullopt;
        return in.size();
      }
      if (in[3] >= 'A' && in[3] <= 'E') pushExtended(out, kScanFunction[static_cast<std::size_t>(in[3] - 'A')]);
      return 4;
    }
    while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
    const std::size_t parametersEnd = i;
    while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
    if (i >= kLongestSequence) return i;
    if (i == in.size()) {
      if (!force) return std::nullopt;
      if (in.size() > 2) return in.size();
      pushKey(out, keys::kEscape);  // Esc, then [ typed quickly
      return 1;
    }
    const char final = in[i];
    if (final < 0x40 || final > 0x7E) return i;  // broken off: the byte after it is a key of its own
    dispatchCsi(out, in.substr(2, parametersEnd - 2), in.substr(parametersEnd, i - parametersEnd), final);
    return i + 1;
  }
  if (lead < 0x20 || lead == 0x7F) {
    pushControl(out, lead);
    return 1;
  }
  if (lead < 0x80) {
    pushKey(out, std::string(1, static_cast<char>(lead)));
    return 1;
  }
  const std::size_t length = utf8Length(lead);
  if (length == 0) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) {
      if (!force) return std::nullopt;
      return i;
    }
    if (!isContinuation(in[i])) return i;
  }
  char32_t glyph = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) glyph = (glyph << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
  constexpr std::array<char32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
  const bool valid = glyph >= kSmallest[length] && glyph <= 0x10FFFF && (glyph < 0xD800 || glyph > 0xDFFF);
  if (valid) pushGlyph(out, glyph);
  return length;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Nanos now, std::vector<DecodedInput>& out) {
  held_.append(bytes);
  decode(out, false);
  if (!held_.empty()) heldSince_ = now;
}

void KeyDecoder::expire(Nanos now, std::vector<DecodedInput>& out) {
  if (!held_.empty() && now - heldSince_ >= kEscapeTimeout) decode(out, true);
}

std::optional<Nanos> KeyDecoder::heldUntil() const {
  if (held_.empty()) return std::nullopt;
  return heldSince_ + kEscapeTimeout;
}

void KeyDecoder::decode(std::vector<DecodedInput>& out, bool force) {
  std::size_t position = 0;
  while (position < held_.size()) {
    const std::optional<std::size_t> used = decodeOne(std::string_view(held_).substr(position), force, out);
    if (!used) break;
    position += *used;
  }
  held_.erase(0, position);
}

}  // namespace tunedeck
