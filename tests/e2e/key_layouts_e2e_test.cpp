// The built tunedeck in a pseudo-terminal that answers the keyboard-protocol
// query as kitty does, typed at with the bytes kitty sends for an AZERTY
// keyboard once flags 1|2|4|8|16 are pushed (press, then release): the
// instrument plays its notes by the keys' places and takes its commands by
// their letters, the Main menu reads characters, and TUNEDECK_KEYS chooses
// characters for the instrument's notes too.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

// What kitty 0.26 answers to the protocol query and the device attributes.
constexpr std::string_view kKittyAnswers = "\x1b[?0u\x1b[?62;c";
constexpr std::string_view kPushedFlags = "\x1b[>31u";

// One AZERTY key as kitty reports it: key code, base-layout key (the US key
// at that place, left out where it is the same) and the typed text.
struct KittyKey {
  std::string_view press;
  std::string_view release;
};
// clang-format off
constexpr KittyKey kAzertyR          {"\x1b[114;;114u",      "\x1b[114;1:3u"};      // r, as on US
constexpr KittyKey kAzertyF          {"\x1b[102;;102u",      "\x1b[102;1:3u"};      // f, as on US
constexpr KittyKey kAzertyApostrophe {"\x1b[39::52;;39u",    "\x1b[39::52;1:3u"};   // ' at US 4
constexpr KittyKey kAzertyQ          {"\x1b[113::97;;113u",  "\x1b[113::97;1:3u"};  // q at US a
constexpr KittyKey kAzertyM          {"\x1b[109::59;;109u",  "\x1b[109::59;1:3u"};  // m at US ;
constexpr KittyKey kAzertyUGrave     {"\x1b[249::39;;249u",  "\x1b[249::39;1:3u"};  // u grave at US '
constexpr KittyKey kAzertyA          {"\x1b[97::113;;97u",   "\x1b[97::113;1:3u"};  // a at US q
constexpr KittyKey kLeftShift        {"\x1b[57441u",         "\x1b[57441;2:3u"};    // alone
// clang-format on

// Where row 18 names C and the upper C; a note's name is lit (yellow) while it sounds.
constexpr int kCName = 17;
constexpr int kUpperCName = 65;
constexpr int kDName = 25;

bool nameLit(const PtySession& session, int column) { return session.cell(18, column).foreground == programColour(14); }

void type(PtySession& session, const KittyKey& key) {
  session.send(key.press);
  session.send(key.release);
}

bool keyboardScreenShown(const PtySession& session) {
  return session.rowText(1, 27, 55) == " Press (Q) to quit this mode ";
}

class KeyLayouts : public ProgramTest {
 protected:
  // tunedeck at its Main menu, having told it that the terminal speaks the protocol.
  std::unique_ptr<PtySession> startInKitty(std::vector<std::pair<std::string, std::string>> environment = {}) {
    LaunchOptions options = program("tunedeck");
    options.answerQueries = false;
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    auto session = std::make_unique<PtySession>(options);
    if (!session->waitForOutput("\x1b[c", 0, kPatience)) {
      ADD_FAILURE() << "no start-up queries";
      return nullptr;
    }
    session->send(kKittyAnswers);
    if (!waitForMenu(*session, kStartupPatience)) {
      ADD_FAILURE() << "no Main menu\n" << session->screenText();
      return nullptr;
    }
    return session;
  }

  // Records the keys, then, once the last note (its name in that column of
  // row 18) sounds, quits: a Q among notes still waiting would drop them.
  void recordOnAzerty(PtySession& session, std::initializer_list<const KittyKey*> keys, int lastNoteColumn) {
    type(session, kAzertyR);
    ASSERT_TRUE(session.waitForText(11, 56, " CURRENT.SNG ", kPatience)) << session.screenText();
    for (const KittyKey* key : keys) type(session, *key);
    ASSERT_TRUE(session.waitUntil([&] { return nameLit(session, lastNoteColumn); }, kPatience)) << session.screenText();
    type(session, kAzertyQ);
    ASSERT_TRUE(waitForMenu(session)) << session.screenText();
  }
};

TEST_F(KeyLayouts, AzertyKeysPlayNotesByTheirPlacesAndCommandsByTheirLetters) {
  auto session = startInKitty();
  ASSERT_TRUE(session);
  EXPECT_NE(session->output().find(kPushedFlags), std::string::npos) << "alternate keys were not asked for";

  // The US 4 key gives eighth notes; f plays C, the A key (at the US q)
  // raises the octave, the US ; and ' keys play B and the upper C, the Q key
  // (at the US a) quits, as the screen says.
  ASSERT_NO_FATAL_FAILURE(recordOnAzerty(
      *session, {&kAzertyApostrophe, &kAzertyF, &kLeftShift, &kAzertyA, &kAzertyM, &kAzertyUGrave}, kUpperCName));
  EXPECT_EQ(fileBytes("current.sng"), "32.7,8,4.5\r\n62,16,4.5\r\n32.7,32,4.5\r\n");

  // The menu reads characters: the AZERTY a starts audition, and the AZERTY
  // q ends it there as it does in recording.
  type(*session, kAzertyA);
  ASSERT_TRUE(session->waitUntil([&] { return keyboardScreenShown(*session); }, kPatience)) << session->screenText();
  type(*session, kAzertyQ);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0));
}

TEST_F(KeyLayouts, WithCharactersChosenAzertyKeysPlayWhatTheyType) {
  auto session = startInKitty({{"TUNEDECK_KEYS", "characters"}});
  ASSERT_TRUE(session);
  // ' plays the upper C at the quarter length, f plays C, q (at the US a
  // place) ends the recording.
  ASSERT_NO_FATAL_FAILURE(recordOnAzerty(*session, {&kAzertyApostrophe, &kAzertyF}, kCName));
  EXPECT_EQ(fileBytes("current.sng"), "32.7,16,9\r\n32.7,8,9\r\n");
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0));
}

// A held key as kitty reports it: one press, auto-repeats (event type 2),
// a release. Its repeats queue no notes: F, held, then G record two notes,
// and G sounds right after the one F.
TEST_F(KeyLayouts, AHeldKeysRepeatsQueueNoNotes) {
  auto session = startInKitty();
  ASSERT_TRUE(session);
  type(*session, kAzertyR);
  ASSERT_TRUE(session->waitForText(11, 56, " CURRENT.SNG ", kPatience)) << session->screenText();
  std::string held = std::string(kAzertyF.press);
  for (int i = 0; i < 12; ++i) held += "\x1b[102;1:2;102u";
  held += kAzertyF.release;
  session->send(held + "\x1b[103;;103u\x1b[103;1:3u");  // then g
  ASSERT_TRUE(session->waitUntil([&] { return nameLit(*session, kDName); }, kPatience)) << session->screenText();
  type(*session, kAzertyQ);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("current.sng"), "32.7,8,9\r\n36.7,8,9\r\n");
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0));
}

TEST_F(KeyLayouts, AnUnknownSettingEndsTunedeckBeforeItTakesTheScreen) {
  LaunchOptions options = program("tunedeck");
  options.environment.emplace_back("TUNEDECK_KEYS", "qwerty");
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(2));
  EXPECT_EQ(session.output(), "tunedeck: TUNEDECK_KEYS must be \"positions\" or \"characters\", not \"qwerty\"\r\n");
  EXPECT_FALSE(session.alternateScreen());
}

}  // namespace
}  // namespace tunedeck::e2e
