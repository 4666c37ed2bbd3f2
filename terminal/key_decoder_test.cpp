/*
 * Checks the byte-to-key decoding with tables: a row holds timed reads, the exact events they must
 * give and, where wanted, a moment at which the escape timeout is let run. checkCases takes the
 * rows in turn through decodeCase, which feeds a fresh KeyDecoder, so no bytes carry over from one
 * row to the next. Whole event lists are compared, so a missing, extra or reordered event fails
 * its row. Time is passed in as numbers of milliseconds, so no test sleeps. One test drives a
 * decoder directly, because it looks at the decoder between calls.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "console/console.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;
using Kind = DecodedInput::Kind;

// Leaves position empty and repeat false. Equality covers those fields too, so expecting such a
// key also demands that no place and no auto-repeat were reported.
DecodedInput key(std::string text) { return {Kind::Key, std::move(text), {}}; }
// Takes an int so that codes above 127 can be written plainly: code(0x82) is a key whose text is
// the one byte 0x82.
DecodedInput code(int value) { return key(std::string(1, static_cast<char>(value))); }
// The text is two bytes, 0 and the scan code. F11 and F12 (133, 134) do not fit a signed char, so
// the cast must match the one in the decoder's function key table.
DecodedInput extended(int scanCode) { return key(extendedKey(static_cast<char>(scanCode))); }
// Kinds other than Key carry neither text nor place, and the comparison holds the decoder to that.
DecodedInput event(Kind kind) { return {kind, {}, {}}; }
// A key with its place on a US keyboard; "" for a key that typed nothing code page 437 shows.
DecodedInput placed(std::string text, std::string position) {
  return {Kind::Key, std::move(text), std::move(position)};
}
// For placed(), which takes text, not a number: e acute on the US 2 key is placed(codeText(0x82),
// "2").
std::string codeText(int value) { return std::string(1, static_cast<char>(value)); }
// The same key reported as the auto-repeat of a held key.
DecodedInput repeated(DecodedInput input) {
  // The flag is part of equality, so a repeat delivered as a fresh press fails the row.
  input.repeat = true;
  return input;
}

// One read: the bytes arrive together at atMs. A zero byte needs an explicit std::string, since
// one built from a literal ends at the first zero.
struct Chunk {
  int atMs;
  std::string bytes;
};

// A row without expireAtMs never calls expire and sees just what feed gives at once; in the first
// Esc Esc row the second Esc is therefore still held and not expected. The time is absolute, not a
// delay after the last chunk.
struct DecoderCase {
  const char* name;
  std::vector<Chunk> chunks;
  std::vector<DecodedInput> expected;
  std::optional<int> expireAtMs = std::nullopt;  // when the test lets the escape timeout run
};

std::vector<DecodedInput> decodeCase(const DecoderCase& c) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  // feed does not look at the timeout itself, so chunks join into one sequence however far apart
  // their times are. Only the expire call below tests elapsed time, counted from the last chunk.
  for (const Chunk& chunk : c.chunks) decoder.feed(chunk.bytes, milliseconds(chunk.atMs), out);
  if (c.expireAtMs) decoder.expire(milliseconds(*c.expireAtMs), out);
  return out;
}

// Key texts may hold zero and control bytes, so they are printed as numbers after the kind: Up
// comes out as {0 0 72}, an a with its place as {0 97 at 'a'}.
std::string describe(const std::vector<DecodedInput>& events) {
  std::string text;
  for (const DecodedInput& e : events) {
    text += "{" + std::to_string(static_cast<int>(e.kind));
    // Without the unsigned cast a code such as 0x82 would print as a negative number where char is
    // signed, instead of 130.
    for (const char c : e.key) text += " " + std::to_string(static_cast<unsigned char>(c));
    if (!e.position.empty()) text += " at '" + e.position + "'";
    text += "}";
  }
  return text;
}

void checkCases(const std::vector<DecoderCase>& cases) {
  for (const DecoderCase& c : cases) {
    const std::vector<DecodedInput> got = decodeCase(c);
    // EXPECT rather than ASSERT, so a failing row does not keep the later ones from running.
    EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got) << ", want " << describe(c.expected);
  }
}

TEST(KeyDecoder, OrdinaryAndControlKeys) {
  checkCases({
      {"letter", {{0, "a"}}, {code('a')}},
      {"several keys in one read", {{0, "aZ1 "}}, {code('a'), code('Z'), code('1'), code(' ')}},
      {"Enter as CR", {{0, "\r"}}, {code(13)}},
      {"Enter as LF", {{0, "\n"}}, {code(13)}},
      {"Backspace as DEL", {{0, "\x7f"}}, {code(8)}},
      {"Backspace as BS", {{0, "\b"}}, {code(8)}},
      {"Tab", {{0, "\t"}}, {code(9)}},
      {"Ctrl-A is code 1", {{0, "\x01"}}, {code(1)}},
      {"Ctrl-C interrupts", {{0, "\x03"}}, {event(Kind::Interrupt)}},
      {"Ctrl-Z suspends", {{0, "\x1a"}}, {event(Kind::Suspend)}},
      {"Ctrl-Space has no code", {{0, std::string(1, '\0')}}, {}},
  });
}

// Worked example: C3 A9 gives (3 << 6) | 0x29 = 0xE9, e acute, which is code 0x82. Some literals
// are split in two because a hex escape takes in all hex digits that follow: "\xc3c" would be one
// escape, not a byte and a letter. The overlong form goes byte by byte, as neither C0 nor AF can
// start a character.
TEST(KeyDecoder, Utf8IsMappedToCodePage437) {
  checkCases({
      {"e acute", {{0, "\xc3\xa9"}}, {code(0x82)}},
      {"n tilde", {{0, "\xc3\xb1"}}, {code(0xA4)}},
      {"sharp s", {{0, "\xc3\x9f"}}, {code(0xE1)}},
      {"pound", {{0, "\xc2\xa3"}}, {code(0x9C)}},
      {"middle dot", {{0, "\xc2\xb7"}}, {code(0xFA)}},
      {"euro has no code: dropped",
       {{0,
         "\xe2\x82\xac"
         "a"}},
       {code('a')}},
      {"split over two reads", {{0, "\xc3"}, {3, "\xa9"}}, {code(0x82)}},
      {"stray continuation byte dropped",
       {{0,
         "\xa9"
         "b"}},
       {code('b')}},
      {"broken sequence keeps the next key",
       {{0,
         "\xc3"
         "c"}},
       {code('c')}},
      {"overlong form dropped",
       {{0,
         "\xc0\xaf"
         "d"}},
       {code('d')}},
      {"cut-off character dropped after the timeout", {{0, "\xe2\x82"}}, {}, 60},
  });
}

// Modifiers do not change these keys: the final letter or the number before ~ picks the scan code.
// The function key numbers have gaps, so 15 maps to index 4 (F5) and 17 to index 5 (F6). The mouse
// report ends in M, which would otherwise count as keypad Enter; its leading < is what rules it
// out.
TEST(KeyDecoder, ExtendedKeysFromXtermAndVtSequences) {
  checkCases({
      {"Up CSI", {{0, "\x1b[A"}}, {extended(72)}},
      {"Down CSI", {{0, "\x1b[B"}}, {extended(80)}},
      {"Right CSI", {{0, "\x1b[C"}}, {extended(77)}},
      {"Left CSI", {{0, "\x1b[D"}}, {extended(75)}},
      {"Up SS3", {{0, "\x1bOA"}}, {extended(72)}},
      {"Left SS3", {{0, "\x1bOD"}}, {extended(75)}},
      {"Ctrl-Up: modifiers ignored", {{0, "\x1b[1;5A"}}, {extended(72)}},
      {"Home CSI H", {{0, "\x1b[H"}}, {extended(71)}},
      {"Home SS3 H", {{0, "\x1bOH"}}, {extended(71)}},
      {"Home 1~", {{0, "\x1b[1~"}}, {extended(71)}},
      {"Home 7~", {{0, "\x1b[7~"}}, {extended(71)}},
      {"End CSI F", {{0, "\x1b[F"}}, {extended(79)}},
      {"End SS3 F", {{0, "\x1bOF"}}, {extended(79)}},
      {"End 4~", {{0, "\x1b[4~"}}, {extended(79)}},
      {"End 8~", {{0, "\x1b[8~"}}, {extended(79)}},
      {"Insert", {{0, "\x1b[2~"}}, {extended(82)}},
      {"Delete", {{0, "\x1b[3~"}}, {extended(83)}},
      {"Shift-Delete", {{0, "\x1b[3;2~"}}, {extended(83)}},
      {"PgUp", {{0, "\x1b[5~"}}, {extended(73)}},
      {"PgDn", {{0, "\x1b[6~"}}, {extended(81)}},
      {"F1 SS3", {{0, "\x1bOP"}}, {extended(59)}},
      {"F1 11~", {{0, "\x1b[11~"}}, {extended(59)}},
      {"F1 Linux console", {{0, "\x1b[[A"}}, {extended(59)}},
      {"F2 with Shift", {{0, "\x1b[1;2Q"}}, {extended(60)}},
      {"F3 SS3", {{0, "\x1bOR"}}, {extended(61)}},
      {"F4 SS3", {{0, "\x1bOS"}}, {extended(62)}},
      {"F5", {{0, "\x1b[15~"}}, {extended(63)}},
      {"F6", {{0, "\x1b[17~"}}, {extended(64)}},
      {"F10", {{0, "\x1b[21~"}}, {extended(68)}},
      {"F11", {{0, "\x1b[23~"}}, {extended(133)}},
      {"F12", {{0, "\x1b[24~"}}, {extended(134)}},
      {"keys around a sequence", {{0, "a\x1b[Ab"}}, {code('a'), extended(72), code('b')}},
      {"Alt-x gives x", {{0, "\x1bx"}}, {code('x')}},
      {"paste brackets are no keys", {{0, "\x1b[200~q\x1b[201~"}}, {code('q')}},
      {"unknown sequence: a key went down", {{0, "\x1b[25~"}}, {event(Kind::KeyDown)}},
      {"mouse report is no key", {{0, "\x1b[<0;10;5M"}}, {}},
      {"broken-off sequence keeps the key after it", {{0, "\x1b[12\rq"}}, {code(13), code('q')}},
  });
}

// The limit is 50 ms, counted from the latest read that left bytes held: with reads at 0 and 40,
// expiry at 80 sees only 40 ms. When forced, ESC [ gives up just the Esc and the bracket is then
// decoded as an ordinary key, while a sequence that already has parameters is dropped whole.
TEST(KeyDecoder, LoneEscIsToldApartByTheTimeout) {
  checkCases({
      {"held back before the timeout", {{0, "\x1b"}}, {}, 49},
      {"Esc after the timeout", {{0, "\x1b"}}, {code(27)}, 51},
      {"sequence split over reads", {{0, "\x1b"}, {30, "[A"}}, {extended(72)}, 200},
      {"sequence split in its parameters", {{0, "\x1b[1;"}, {20, "5"}, {40, "A"}}, {extended(72)}, 200},
      {"timeout counts from the last bytes", {{0, "\x1b["}, {40, "1"}}, {}, 80},
      {"Esc Esc: the first is a key at once", {{0, "\x1b\x1b"}}, {code(27)}},
      {"Esc Esc: the second after the timeout", {{0, "\x1b\x1b"}}, {code(27), code(27)}, 60},
      {"Esc then [ typed quickly", {{0, "\x1b["}}, {code(27), code('[')}, 60},
      {"Esc then O typed quickly", {{0, "\x1bO"}}, {code(27), code('O')}, 60},
      {"cut-off sequence is dropped", {{0, "\x1b[1;5"}}, {}, 60},
  });
}

TEST(KeyDecoder, HeldBytesReportWhenTheyBecomeKeys) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  EXPECT_FALSE(decoder.heldUntil());
  decoder.feed("\x1b", milliseconds(100), out);
  EXPECT_EQ(decoder.heldUntil(), milliseconds(100) + kEscapeTimeout);
  decoder.reset();
  EXPECT_FALSE(decoder.heldUntil());
  // 500 is far past the deadline of 150, so an Esc that survived reset would show up here as a
  // key.
  decoder.expire(milliseconds(500), out);
  EXPECT_TRUE(out.empty());
}

// The modifier field is one more than its bits: 5 means Ctrl, so 99;5 becomes 99 & 0x1F = 3, the
// interrupt. An event part of 2 marks a repeat and 3 a release, which is dropped before the key is
// looked at. Esc, Enter, Tab and Backspace carry no place, since they return before one is set.
// Keypad Enter is 57414 - 57399 = 15, the index of the carriage return among the keypad symbols.
TEST(KeyDecoder, KittyKeyboardEvents) {
  checkCases({
      {"letter with text", {{0, "\x1b[97;1;97u"}}, {placed("a", "a")}},
      {"letter without text", {{0, "\x1b[97u"}}, {placed("a", "a")}},
      {"text with the modifiers left out", {{0, "\x1b[97;;97u"}}, {placed("a", "a")}},
      {"shifted letter by its text", {{0, "\x1b[97;2;65u"}}, {placed("A", "a")}},
      {"shifted letter without text", {{0, "\x1b[97;2u"}}, {placed("A", "a")}},
      {"accented letter, no US key", {{0, "\x1b[233;1;233u"}}, {code(0x82)}},
      {"repeat is a key told as a repeat", {{0, "\x1b[97;1:2;97u"}}, {repeated(placed("a", "a"))}},
      {"press told as a press", {{0, "\x1b[102;1:1;102u"}}, {placed("f", "f")}},
      {"held key: a press, repeats, no release",
       {{0, "\x1b[102;;102u\x1b[102;1:2;102u\x1b[102;1:2;102u\x1b[102;1:3u"}},
       {placed("f", "f"), repeated(placed("f", "f")), repeated(placed("f", "f"))}},
      {"repeat at another layout's place", {{0, "\x1b[113::97;1:2;113u"}}, {repeated(placed("q", "a"))}},
      {"held Esc repeating", {{0, "\x1b[27;1:2u"}}, {repeated(code(27))}},
      {"held Right repeating", {{0, "\x1b[1;1:2C"}}, {repeated(extended(77))}},
      {"held Delete repeating", {{0, "\x1b[3;1:2~"}}, {repeated(extended(83))}},
      {"release is nothing", {{0, "\x1b[97;1:3u"}}, {}},
      {"Esc unambiguous", {{0, "\x1b[27u"}}, {code(27)}},
      {"Enter", {{0, "\x1b[13u"}}, {code(13)}},
      {"Enter release", {{0, "\x1b[13;1:3u"}}, {}},
      {"Tab", {{0, "\x1b[9u"}}, {code(9)}},
      {"Backspace", {{0, "\x1b[127u"}}, {code(8)}},
      {"Backspace release", {{0, "\x1b[127;1:3u"}}, {}},
      {"Ctrl-C interrupts", {{0, "\x1b[99;5u"}}, {event(Kind::Interrupt)}},
      {"Ctrl-Z suspends", {{0, "\x1b[122;5u"}}, {event(Kind::Suspend)}},
      {"Ctrl-A is code 1", {{0, "\x1b[97;5u"}}, {code(1)}},
      {"left Shift alone goes down", {{0, "\x1b[57441;2u"}}, {event(Kind::KeyDown)}},
      {"left Ctrl alone goes down", {{0, "\x1b[57442;5u"}}, {event(Kind::KeyDown)}},
      {"right Alt alone goes down", {{0, "\x1b[57449;3u"}}, {event(Kind::KeyDown)}},
      {"Shift release", {{0, "\x1b[57441;1:3u"}}, {}},
      {"held Ctrl repeating", {{0, "\x1b[57442;5:2u"}}, {}},
      {"F13 has no code", {{0, "\x1b[57376u"}}, {event(Kind::KeyDown)}},
      {"keypad Enter", {{0, "\x1b[57414u"}}, {code(13)}},
      {"keypad digit", {{0, "\x1b[57399;1;48u"}}, {code('0')}},
      {"keypad Left", {{0, "\x1b[57417u"}}, {extended(75)}},
      {"Up press", {{0, "\x1b[1;1:1A"}}, {extended(72)}},
      {"Up release", {{0, "\x1b[1;1:3A"}}, {}},
      {"Delete release", {{0, "\x1b[3;1:3~"}}, {}},
      {"F1 press", {{0, "\x1b[1;1:1P"}}, {extended(59)}},
  });
}

// With alternate keys reported (flag 4) kitty adds the base-layout key, the
// key at that place on a US keyboard, and leaves it out where it is the key
// code itself: CSI code:shifted:base ; modifiers ; text u.
TEST(KeyDecoder, KittyBaseLayoutKeysGiveTheirPlaceOnAUsKeyboard) {
  // In 109::59;;109 the empty second part means no shifted key, 59 is the place and the last 109
  // the text. Ctrl uses the base key only for codes from 0x80 up: 1089::99 gives 3, but 109::59
  // stays with m and gives 13.
  checkCases({
      {"AZERTY m at US ;", {{0, "\x1b[109::59;;109u"}}, {placed("m", ";")}},
      {"AZERTY & at US 1", {{0, "\x1b[38::49;;38u"}}, {placed("&", "1")}},
      {"AZERTY Shift-& types 1", {{0, "\x1b[38:49:49;2;49u"}}, {placed("1", "1")}},
      {"AZERTY e acute at US 2", {{0, "\x1b[233::50;;233u"}}, {placed(codeText(0x82), "2")}},
      {"AZERTY u grave at US '", {{0, "\x1b[249::39;;249u"}}, {placed(codeText(0x97), "'")}},
      {"AZERTY a at US q", {{0, "\x1b[97::113;;97u"}}, {placed("a", "q")}},
      {"AZERTY f in the US place: no base field", {{0, "\x1b[102;;102u"}}, {placed("f", "f")}},
      {"QWERTZ z at US y", {{0, "\x1b[122::121;;122u"}}, {placed("z", "y")}},
      {"QWERTZ o umlaut at US ;", {{0, "\x1b[246::59;;246u"}}, {placed(codeText(0x94), ";")}},
      {"Cyrillic a at US f: no code page 437 text", {{0, "\x1b[1072::102;;1072u"}}, {placed("", "f")}},
      {"Cyrillic capital A at US f", {{0, "\x1b[1072:1040:102;2;1040u"}}, {placed("", "f")}},
      {"Cyrillic without a base field: a key went down", {{0, "\x1b[1072;;1072u"}}, {event(Kind::KeyDown)}},
      {"Cyrillic Ctrl-C interrupts by its place", {{0, "\x1b[1089::99;5u"}}, {event(Kind::Interrupt)}},
      {"US Shift-7: shifted key, no base field", {{0, "\x1b[55:38;2;38u"}}, {placed("&", "7")}},
      {"shifted key without text", {{0, "\x1b[55:38;2u"}}, {placed("&", "7")}},
      {"space", {{0, "\x1b[32;;32u"}}, {placed(" ", " ")}},
      {"Ctrl with a letter gives its control code only", {{0, "\x1b[109::59;5u"}}, {code(13)}},
      {"release with a base field", {{0, "\x1b[109::59;1:3u"}}, {}},
      {"base key of no US main-block key", {{0, "\x1b[233::57399;;233u"}}, {code(0x82)}},
      {"several keys in one read",
       {{0, "\x1b[122::121;;122u\x1b[122::121;1:3u\x1b[121::122;;121u"}},
       {placed("z", "y"), placed("y", "z")}},
  });
}

// The question mark sets a reply apart from a key event that also ends in u. Replies become events
// of their own so that they never reach the program as typed text, and keys read along with them
// keep their order.
TEST(KeyDecoder, TerminalRepliesAreTakenOutOfTheInput) {
  checkCases({
      {"keyboard protocol flags", {{0, "\x1b[?1u"}}, {event(Kind::KeyboardProtocolReply)}},
      {"device attributes", {{0, "\x1b[?62;22c"}}, {event(Kind::DeviceAttributesReply)}},
      {"secondary device attributes", {{0, "\x1b[>1;10;0c"}}, {}},
      {"mixed with typed keys",
       {{0, "a\x1b[?0u\x1b[?64;1;2cb"}},
       {code('a'), event(Kind::KeyboardProtocolReply), event(Kind::DeviceAttributesReply), code('b')}},
      {"reply split over reads", {{0, "\x1b[?6"}, {5, "2c"}}, {event(Kind::DeviceAttributesReply)}},
  });
}

}  // namespace
}  // namespace tunedeck
