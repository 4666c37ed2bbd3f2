/*
 * Runs the Console against a scripted backend: a test schedules keys, notes and dropped files at
 * clock times, calls the Console method under test, and then compares what came back, the screen
 * model and the backend's clock. The clock belongs to the backend, so the length of a wait is
 * compared exactly. Input has to be scheduled before the call that waits for it, because nothing
 * else can end an open wait. The tests of the NoteInbox at the end need no Console and post from a
 * real thread, which they join before they look at the result.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/testing/error_hook_scope.h"
#include "console/testing/test_backend.h"
#include "console/testing/console_probe.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// Holds one Console with its backend and collects the errors it raises. googletest builds a new
// fixture for each test, so the clock, the queues and the screen start afresh every time.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console.setTextMode(); }

  // Declared before the console, which keeps a reference to it: members are built in this order
  // and destroyed in reverse, so the backend outlives its user.
  TestBackend backend;
  Console console{backend};
  std::vector<ErrorKind> errors;
  // Declared after the vector its lambda writes to, so the hook is gone before the vector is
  // destroyed.
  const testing::ErrorHookScope hooks{[this](ErrorKind kind) {
    errors.push_back(kind);
    // Lets the test run on after an error, so one test can make several bad calls in a row and
    // compare the whole list.
    return Resolution::Continue;
  }};
};

// Eighty characters fill row 25 exactly and leave the wrap pending, so the column reads 1 but
// nothing has scrolled and "top" is still in row 1. The locate that follows cancels the pending
// wrap: "y" lands at row 2, column 5, and row 25 keeps its text.
TEST_F(ConsoleTest, PrintToColumn80OfRow25LeavesEveryRowInPlace) {
  console.locate(1, 1);
  console.print("top");
  console.locate(25, 1);
  console.print(std::string(80, 'x'));
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.screen().rowCodes(1, 1, 3), "top");
  console.locate(2, 5);
  console.print("y");
  EXPECT_EQ(console.screen().rowCodes(25), std::string(80, 'x'));
  EXPECT_EQ(console.screen().at(2, 5).code, 'y');
}

// A line break on row 25 moves the rows above it up by one, so "two" goes from row 2 to row 1,
// while row 25 itself stays. The cursor ends on row 24, the last row that scrolls.
TEST_F(ConsoleTest, PrintLineOnRow25ScrollsTextWindowOnly) {
  console.locate(1, 1);
  console.print("one");
  console.locate(2, 1);
  console.print("two");
  console.locate(25, 1);
  console.printLine("bottom");
  EXPECT_EQ(console.screen().rowCodes(1, 1, 3), "two");
  EXPECT_EQ(console.screen().rowCodes(25, 1, 6), "bottom");
  EXPECT_EQ(ConsoleProbe::cursorRow(console), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
}

// The counterpart to the row 25 case: from row 23 there is still a row to move to, so the break
// must not scroll row 1 away.
TEST_F(ConsoleTest, PrintLineOnRow23OnlyMovesDown) {
  console.locate(1, 1);
  console.print("keep");
  console.locate(23, 1);
  console.printLine("x");
  EXPECT_EQ(ConsoleProbe::cursorRow(console), 24);
  EXPECT_EQ(console.screen().rowCodes(1, 1, 4), "keep");
}

// "ab" fills columns 79 and 80. The raw column 81 is the pending wrap, which cursorColumn reports
// as 1; only the next character, "c", carries out the break to row 4.
TEST_F(ConsoleTest, PendingWrapBreaksBeforeNextCharacter) {
  console.locate(3, 79);
  console.print("ab");
  EXPECT_EQ(ConsoleProbe::rawCursorColumn(console), 81);
  EXPECT_EQ(console.cursorColumn(), 1);
  console.print("c");
  EXPECT_EQ(console.screen().at(4, 1).code, 'c');
}

// A foreground of 16 or more means blinking, with the colour 16 lower: 20 gives 4 and blink. A
// background counts modulo 8: 13 gives 5 and 8 gives 0.
TEST_F(ConsoleTest, ColoursWrapIntoAttributesAndBlink) {
  struct Case {
    std::optional<int> fg, bg;
    int cellFg, cellBg;
    bool blink;
  };
  // The order of the cases matters, because an omitted colour keeps the one set before: the second
  // case still has background 5 from the first, and the third keeps foreground 4 and its blink
  // from the second.
  const Case cases[] = {
      {3, 13, 3, 5, false},
      {20, std::nullopt, 4, 5, true},
      {std::nullopt, 2, 4, 2, true},
      {15, 8, 15, 0, false},
  };
  for (const Case& c : cases) {
    console.setColor(c.fg, c.bg);
    console.locate(1, 1);
    console.print("x");
    const Cell& cell = console.screen().at(1, 1);
    EXPECT_EQ(cell.foreground, c.cellFg);
    EXPECT_EQ(cell.background, c.cellBg);
    EXPECT_EQ(cell.blink, c.blink);
  }
  EXPECT_TRUE(errors.empty());
}

// Each call breaks one limit, mostly by a single step: row 0 or 26, column 81, foreground 32,
// background 16, attribute 16, palette colour 64.
TEST_F(ConsoleTest, OutOfRangeArgumentsRaiseIllegalFunctionCall) {
  console.locate(0, 1);
  console.locate(26, 1);
  console.locate(1, 81);
  console.setColor(32, std::nullopt);
  console.setColor(std::nullopt, 16);
  console.setPalette(16, 0);
  console.setPalette(0, 64);
  console.setCursor(2, 7, 7);
  console.tabTo(0);
  EXPECT_EQ(errors, std::vector<ErrorKind>(9, ErrorKind::IllegalFunctionCall));
  // A colour of -1 is accepted, unlike 64, so the count stays at nine.
  console.setPalette(3, -1);
  EXPECT_EQ(errors.size(), 9u);
}

// Attribute 0 and colour 8 are both in range, so the error can come only from the display's
// refusal.
TEST_F(ConsoleTest, PaletteOnDisplayThatCannotSetItFails) {
  backend.setCanSetPalette(false);
  console.setPalette(0, 8);
  EXPECT_EQ(errors, std::vector<ErrorKind>{ErrorKind::IllegalFunctionCall});
}

// Column 67 lies behind the cursor at 70, so the tab goes to it on the next row instead of moving
// back.
TEST_F(ConsoleTest, TabToFromBeyondBreaksLineFirst) {
  console.locate(5, 70);
  console.tabTo(67);
  EXPECT_EQ(ConsoleProbe::cursorRow(console), 6);
  EXPECT_EQ(console.cursorColumn(), 67);
}

// 81 spaces count as 1 and move the cursor from column 1 to 2; 80 count as 0 and leave it there.
TEST_F(ConsoleTest, PrintSpacesCountsModulo80) {
  console.locate(1, 1);
  console.printSpaces(81);
  EXPECT_EQ(console.cursorColumn(), 2);
  console.printSpaces(80);
  EXPECT_EQ(console.cursorColumn(), 2);
}

TEST_F(ConsoleTest, PollKeyReturnsQueuedKeysInOrder) {
  EXPECT_EQ(console.pollKey(), "");
  backend.pressKeyAt(backend.now(), extendedKey(scan::kUp));
  backend.pressKeyAt(backend.now(), "a");
  // The length is needed because the first byte is zero: without it the string would end before
  // the scan code and come out empty.
  EXPECT_EQ(console.pollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(console.pollKey(), "a");
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ConsoleTest, KeyQueueHoldsFifteenKeysAndDropsTheRest) {
  // Twenty keys typed while the program is busy, then Esc.
  backend.typeText("abcdefghijklmnopqrst\x1b", milliseconds(1));
  // A wait for the deadline alone queues what arrives but is not ended by it, so all 21 keys have
  // come in before the first is read.
  console.waitUntil(backend.lastScriptedTime(), WakeOn::Deadline);
  std::string read;
  for (std::string key = console.pollKey(); !key.empty(); key = console.pollKey()) read += key;
  // The first fifteen, a to o, are kept; the later p to t and Esc are lost, so a full queue
  // refuses new keys rather than pushing out old ones.
  EXPECT_EQ(read, "abcdefghijklmno");
  // Room again once keys are read.
  backend.typeText("x\x1b");
  EXPECT_EQ(console.readKey(), "x");
  EXPECT_EQ(console.readKey(), "\x1b");
}

// The fifteen keys fill the queue, so "z" finds no room. It still went down, and that is what ends
// the sleep, after 100 ms instead of five seconds.
TEST_F(ConsoleTest, AKeyDroppedFromAFullQueueStillEndsSleepOrKey) {
  backend.typeText("abcdefghijklmno", milliseconds(1));
  console.waitUntil(backend.lastScriptedTime(), WakeOn::Deadline);
  backend.pressKeyAt(backend.now() + milliseconds(100), "z");
  const Nanos start = backend.now();
  console.sleepOrKey(5);
  EXPECT_EQ(backend.now() - start, milliseconds(100));
}

TEST_F(ConsoleTest, SleepOrKeyWaitsItsTicks) {
  struct Case {
    long seconds;
    long ticks;
  };
  // Ticks are 18 n + round(n / 5): 2 seconds give 36 + 0, 3 give 54 + 1, 5 give 90 + 1 and 10 give
  // 180 + 2. The cases share one running clock, so each measures from its own start.
  for (const Case c : {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{5, 91}, Case{10, 182}}) {
    const Nanos start = backend.now();
    console.sleepOrKey(c.seconds);
    EXPECT_EQ(backend.now() - start, ticksToNanos(static_cast<double>(c.ticks))) << c.seconds;
  }
}

// The sleep only notices the key and does not take it, so a later poll still finds it.
TEST_F(ConsoleTest, SleepOrKeyEndsOnKeyDownAndLeavesKeyQueued) {
  backend.pressKeyAt(milliseconds(300), "q");
  console.sleepOrKey(1);
  EXPECT_EQ(backend.now(), milliseconds(300));
  EXPECT_EQ(console.pollKey(), "q");
}

// A modifier alone counts as a key going down but puts nothing into the queue, so the sleep ends
// early and the poll is empty.
TEST_F(ConsoleTest, SleepOrKeyEndsOnLoneModifier) {
  backend.pressModifierAt(milliseconds(100));
  console.sleepOrKey(1);
  EXPECT_EQ(backend.now(), milliseconds(100));
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ConsoleTest, SleepOrKeyIgnoresKeysQueuedBefore) {
  backend.pressKeyAt(milliseconds(0), "x");
  console.waitUntil(milliseconds(1), WakeOn::Deadline);
  // Without a key already waiting the full sleep below would prove nothing, so the test stops here
  // if there is none.
  ASSERT_TRUE(ConsoleProbe::keyQueued(console));
  const Nanos start = backend.now();
  console.sleepOrKey(1);
  EXPECT_EQ(backend.now() - start, ticksToNanos(18));
  EXPECT_EQ(console.pollKey(), "x");
}

TEST_F(ConsoleTest, SleepOrKeyZeroAndHugeWaitForAKey) {
  // 131072 seconds are more than 36 hours, so the key five hours in must come first; a count that
  // wrapped round to a short sleep would end before it.
  for (long n : {0L, 131072L, 200000L}) {
    const Nanos at = backend.now() + std::chrono::hours(5);
    backend.pressKeyAt(at, "k");
    console.sleepOrKey(n);
    EXPECT_EQ(backend.now(), at) << n;
    EXPECT_EQ(console.pollKey(), "k");
  }
}

TEST_F(ConsoleTest, UpperCaseKeyChangesOnlyLetters) {
  EXPECT_EQ(upperCaseKey("a"), "A");
  EXPECT_EQ(upperCaseKey("z"), "Z");
  EXPECT_EQ(upperCaseKey("1"), "1");
  EXPECT_EQ(upperCaseKey(""), "");
  // A zero first byte marks an extended key, whose second byte is a scan code and must not be
  // changed even where it equals a letter.
  EXPECT_EQ(upperCaseKey(std::string("\0a", 2)), std::string("\0a", 2));
  EXPECT_EQ(upperCaseKey("\x84"), "\x84");
}

TEST_F(ConsoleTest, WaitsWakeForBlinkingOnlyWhileSomethingBlinks) {
  // Counts how often the screen is shown during a second's wait. A steady screen is shown once;
  // more than that means the wait woke for blink phases.
  auto showsDuringOneSecond = [this] {
    const int before = backend.presentCount();
    console.waitUntil(backend.now() + std::chrono::seconds(1), WakeOn::Deadline);
    return backend.presentCount() - before;
  };
  EXPECT_EQ(showsDuringOneSecond(), 1);
  console.setColor(20, 1);
  console.locate(3, 3);
  console.print("ab");
  EXPECT_GE(showsDuringOneSecond(), 3);
  // Overwrites the two blinking cells one at a time with the same letters in a steady colour, so
  // the Console's count of blinking cells has to fall from 2 to 1 to 0 and waits grow quiet only
  // at 0.
  console.setColor(4, 1);
  console.locate(3, 3);
  console.print("a");
  EXPECT_GE(showsDuringOneSecond(), 3) << "one cell still blinks";
  console.print("b");
  EXPECT_EQ(showsDuringOneSecond(), 1);
  // Clearing in a blinking colour makes the blank cells blink too, so cls has to set the count
  // afresh, in both directions.
  console.setColor(20, 1);
  console.cls();
  EXPECT_GE(showsDuringOneSecond(), 3);
  console.setColor(7, 0);
  console.cls();
  EXPECT_EQ(showsDuringOneSecond(), 1);
}

// A steady display still shows the blinking cells, in their colours, and
// has nothing to wake for while the cells wait.
TEST_F(ConsoleTest, BlinkingOffKeepsBlinkingCellsShownAndWakesForNothing) {
  struct Case {
    Blinking blinking;
    bool hiddenPhasesShown;
    bool wakesForPhases;
  };
  constexpr Case kCases[] = {{Blinking::On, true, true}, {Blinking::Off, false, false}};
  for (const Case& c : kCases) {
    console.setBlinking(c.blinking);
    console.setColor(20, 1);
    console.locate(3, 3);
    console.print("ab");
    const int presents = backend.presentCount();
    const int hidden = backend.hiddenPresentCount();
    console.waitUntil(backend.now() + std::chrono::seconds(2), WakeOn::Deadline);
    EXPECT_EQ(backend.hiddenPresentCount() > hidden, c.hiddenPhasesShown) << static_cast<int>(c.blinking);
    // One showing belongs to the wait itself, so only more than one tells of waking for a phase.
    EXPECT_EQ(backend.presentCount() - presents > 1, c.wakesForPhases) << static_cast<int>(c.blinking);
    EXPECT_TRUE(console.screen().at(3, 3).blink) << "the cell keeps its attribute";
  }
}

// The wait ends at the moment the key arrives, and the key is gone from the queue afterwards,
// unlike with waitForKey.
TEST_F(ConsoleTest, ReadKeyWaitsForTheNextKeyAndTakesIt) {
  backend.pressKeyAt(milliseconds(700), extendedKey(scan::kF1));
  EXPECT_EQ(console.readKey(), extendedKey(scan::kF1));
  EXPECT_EQ(backend.now(), milliseconds(700));
  EXPECT_FALSE(ConsoleProbe::keyQueued(console));
}

// AZERTY keys as a keyboard that tells places delivers them, then a key of a
// keyboard that does not: read by position each gives its US place where
// known, read by character what it typed.
TEST_F(ConsoleTest, KeysAreReadByCharacterOrByTheirPlace) {
  struct Typed {
    const char* key;
    const char* position;
    const char* byCharacter;
    const char* byPosition;
  };
  const Typed typed[] = {
      {"m", ";", "m", ";"},         {"&", "1", "&", "1"},
      {"", "f", nullptr, "f"},  // a Cyrillic letter: nothing to read by character
      {"\x1b", "", "\x1b", "\x1b"}, {"x", "", "x", "x"},
  };
  for (const KeyReading reading : {KeyReading::ByCharacter, KeyReading::ByPosition}) {
    for (const Typed& t : typed) backend.pressKeyAt(backend.now(), t.key, t.position);
    std::vector<std::string> got;
    // The loop ends at the first "", so a key that typed nothing must be passed over inside
    // pollKey; returned as "", it would hide the keys behind it.
    for (std::string key = console.pollKey(reading); !key.empty(); key = console.pollKey(reading)) got.push_back(key);
    std::vector<std::string> want;
    for (const Typed& t : typed) {
      const char* expected = reading == KeyReading::ByPosition ? t.byPosition : t.byCharacter;
      // A null entry is a key the reading skips: by character the five keys give four results, by
      // position all five.
      if (expected) want.emplace_back(expected);
    }
    EXPECT_EQ(got, want) << (reading == KeyReading::ByPosition ? "by position" : "by character");
  }
}

// By character the key at 100 ms cannot be read, so the wait goes on to 400 ms. By position the
// same kind of key is enough to end it.
TEST_F(ConsoleTest, ReadingByCharacterWaitsPastAKeyThatTypedNothing) {
  backend.pressKeyAt(milliseconds(100), "", "f");
  backend.pressKeyAt(milliseconds(400), "q", "a");
  EXPECT_EQ(console.readKey(), "q");
  EXPECT_EQ(backend.now(), milliseconds(400));
  backend.pressKeyAt(milliseconds(500), "", "f");
  EXPECT_EQ(console.readKey(KeyReading::ByPosition), "f");
  EXPECT_EQ(backend.now(), milliseconds(500));
}

// Notes from a musical keyboard wait behind every key typed, so a key is
// never held up by notes; every reader but the instrument passes them over.
TEST_F(ConsoleTest, NotesAreTakenAfterTheKeysAndPassedOverByKeyReaders) {
  backend.pressKeyAt(milliseconds(100), "f", "g");
  backend.playNoteAt(milliseconds(200), 60);
  backend.pressKeyAt(milliseconds(300), "", "g");  // typed nothing by character
  backend.playNoteAt(milliseconds(400), 127);
  backend.pressKeyAt(milliseconds(500), "q");
  // Moves the clock past all five inputs, so the first poll finds both queues filled and the order
  // shows which is taken first.
  backend.setNow(milliseconds(600));
  std::vector<std::string> got;
  while (const std::optional<TypedKey> typed = console.pollTypedKey())
    got.push_back(typed->note ? "note " + std::to_string(*typed->note) : typed->character + "/" + typed->position);
  // The keys typed at 300 and 500 ms come before the note played at 200 ms; within each queue the
  // order of arrival holds.
  EXPECT_EQ(got, (std::vector<std::string>{"f/g", "/g", "q/", "note 60", "note 127"}));

  backend.playNoteAt(milliseconds(700), 60);
  backend.pressKeyAt(milliseconds(800), "x");
  EXPECT_EQ(console.readKey(), "x");
  EXPECT_EQ(backend.now(), milliseconds(800));
  backend.playNoteAt(milliseconds(900), 61);
  backend.pressKeyAt(milliseconds(950), "", "h");
  EXPECT_EQ(console.readKey(KeyReading::ByPosition), "h");
}

TEST_F(ConsoleTest, ReadTypedKeyWaitsForANoteAndANoteDoesNotEndSleepOrKey) {
  backend.playNoteAt(milliseconds(300), 64);
  const TypedKey typed = console.readTypedKey();
  EXPECT_EQ(typed.note, 64);
  EXPECT_EQ(typed.character, "");
  EXPECT_EQ(typed.position, "");
  EXPECT_EQ(backend.now(), milliseconds(300));

  // This note falls inside the sleep, which still lasts its 18 ticks, and it waits in the queue to
  // be polled afterwards.
  backend.playNoteAt(milliseconds(500), 65);
  console.sleepOrKey(1);
  EXPECT_EQ(backend.now(), milliseconds(300) + ticksToNanos(18));
  const std::optional<TypedKey> later = console.pollTypedKey();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->note, 65);
}

// The receiving thread posts; the doorbell ends the backend's wait, also for
// notes posted before the backend listened, once for the notes between two
// takes, and rings nothing once cleared.
TEST(NoteInbox, HandsNotesOverInOrderAndRingsOnceUntilTaken) {
  NoteInbox inbox;
  inbox.post(60);
  int rings = 0;
  inbox.setDoorbell([&rings] { ++rings; });
  // The note posted earlier had nobody to ring for, so setting the doorbell rings at once.
  EXPECT_EQ(rings, 1);
  // Joining before going on fixes the order of the notes and lets the plain counter be read
  // without a race.
  std::thread([&inbox] {
    inbox.post(62);
    inbox.post(64);
  }).join();
  EXPECT_EQ(rings, 1);
  std::vector<InputEvent> events;
  inbox.takeInto(events);
  std::vector<int> notes;
  for (const InputEvent& event : events) {
    EXPECT_EQ(event.kind, InputEvent::Kind::Note);
    notes.push_back(event.note);
  }
  EXPECT_EQ(notes, (std::vector<int>{60, 62, 64}));
  // The first take emptied the inbox, so this one appends nothing and the three events stay as
  // they are.
  inbox.takeInto(events);
  EXPECT_EQ(events.size(), 3u);
  inbox.post(66);
  EXPECT_EQ(rings, 2);
  // Empties the inbox so that the next post would ring again if the doorbell were still set;
  // otherwise the unchanged count would prove nothing.
  inbox.takeInto(events);
  inbox.setDoorbell({});
  inbox.post(65);
  EXPECT_EQ(rings, 2);
}

// A flood from another thread keeps the first kNotesAhead notes in order
// and drops the rest; once taken, the inbox has room again.
TEST(NoteInbox, AFloodKeepsTheNotesAheadAndDropsTheRest) {
  NoteInbox inbox;
  int rings = 0;
  inbox.setDoorbell([&rings] { ++rings; });
  std::thread([&inbox] {
    // The remainder keeps the numbers within MIDI's 0 to 127. The first notes are 0, 1, 2 and so
    // on, so a kept note must equal its index.
    for (int note = 0; note < 1000; ++note) inbox.post(note % 128);
  }).join();
  EXPECT_EQ(rings, 1);
  std::vector<InputEvent> events;
  inbox.takeInto(events);
  ASSERT_EQ(events.size(), kNotesAhead);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].note, static_cast<int>(i));
  inbox.post(100);
  events.clear();
  inbox.takeInto(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].note, 100);
}

// A thousand notes a second while the instrument plays each for a tick:
// every key is taken, in the order typed, by the end of the note that was
// sounding when it was typed, and after the flood no more notes are left to
// play than the note queue holds.
TEST_F(ConsoleTest, AFloodOfNotesNeitherDropsNorDelaysAKey) {
  const Nanos flood = std::chrono::seconds(3);
  for (Nanos t = milliseconds(1); t <= flood; t += milliseconds(1)) backend.playNoteAt(t, 60);
  // More keys than the key queue holds, typed while notes pile up.
  std::vector<std::pair<Nanos, std::string>> typed;
  // The keys come every 137 ms from 100 ms on, the last at 2703 ms, so all of them are typed
  // during the flood.
  for (int i = 0; i < 20; ++i) {
    const Nanos at = milliseconds(100) + milliseconds(137) * i;
    typed.emplace_back(at, std::string(1, static_cast<char>('a' + i)));
    backend.pressKeyAt(at, typed.back().second);
  }
  const Nanos tick = ticksToNanos(1);
  std::vector<std::pair<Nanos, std::string>> taken;
  int notesAfterFlood = 0;
  for (;;) {
    const std::optional<TypedKey> input = console.pollTypedKey();
    if (!input) {
      // An empty queue ends the loop only when the script is finished too; waiting for a key after
      // that would throw ScriptEnded.
      if (backend.scriptDone()) break;
      console.waitForKey();
      continue;
    }
    if (input->note) {
      if (backend.now() > flood) ++notesAfterFlood;
      // The voice plays the note for a tick; keys and notes pile up meanwhile.
      console.waitUntil(backend.now() + tick, WakeOn::Deadline);
    } else {
      taken.emplace_back(backend.now(), input->character);
    }
  }
  // Stops here when a key was lost, since the loop below indexes both lists together.
  ASSERT_EQ(taken.size(), typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(taken[i].second, typed[i].second);
    EXPECT_GE(taken[i].first, typed[i].first);
    // A key typed while a note sounds is polled as soon as that tick is over, ahead of the notes
    // waiting, so one tick is the longest delay.
    EXPECT_LE(taken[i].first, typed[i].first + tick) << "key " << typed[i].second << " waited behind notes";
  }
  // At least one note left over shows that notes really did pile up, so the upper limit was put to
  // the test.
  EXPECT_GT(notesAfterFlood, 0);
  EXPECT_LE(notesAfterFlood, static_cast<int>(kNotesAhead));
}

// With nothing scripted the wait could not end, so the backend throws rather than letting the test
// hang.
TEST_F(ConsoleTest, WaitingForAKeyThatNeverComesEndsTheScript) { EXPECT_THROW(console.waitForKey(), ScriptEnded); }

// A dropped file waits to be taken only while drops are taken, and ends the
// waits for a key there; elsewhere the drop notice has it at once.
TEST_F(ConsoleTest, DropsAreTakenWhereTakenAndNoticedElsewhere) {
  std::vector<std::string> noticed;
  console.setDropNotice([&noticed](const std::string& path) { noticed.push_back(path); });
  backend.dropFileAt(milliseconds(10), "/a/one.sng");
  console.sleepOrKey(1);
  EXPECT_EQ(noticed, std::vector<std::string>{"/a/one.sng"});
  EXPECT_EQ(console.now(), ticksToNanos(18)) << "a drop nobody takes is no key";
  EXPECT_FALSE(console.takeDroppedFile());
  {
    // Drops are taken only to the end of this block, where its destructor restores the earlier
    // setting.
    const TakingDrops drops(console);
    const Nanos start = console.now();
    backend.dropFileAt(start + milliseconds(10), "/a/two.sng");
    console.sleepOrKey(1);
    EXPECT_EQ(console.now(), start + milliseconds(10));
    EXPECT_EQ(console.takeDroppedFile(), "/a/two.sng");
    EXPECT_FALSE(console.takeDroppedFile());
    backend.dropFileAt(start + milliseconds(20), "/a/three.sng");
    backend.pressKeyAt(start + milliseconds(30), "x");
    // The drop at 20 ms ends the first read before the key at 30 ms arrives, so the key is left
    // for the second read, which reports no file.
    EXPECT_EQ(console.readKeyOrDrop().dropped, "/a/three.sng");
    const Console::KeyOrDrop next = console.readKeyOrDrop();
    EXPECT_EQ(next.key, "x");
    EXPECT_FALSE(next.dropped);
    backend.dropFileAt(start + milliseconds(40), "/a/four.sng");
    // Lets the last file arrive without taking it, so it is still waiting when the block ends.
    console.waitUntil(start + milliseconds(50), WakeOn::Deadline);
  }
  EXPECT_FALSE(console.takeDroppedFile()) << "forgotten when drops are no longer taken";
  // Still one notice: the three files dropped inside the block never went to it.
  EXPECT_EQ(noticed.size(), 1u);
}

// What is shown until a key goes back when a key goes down, where it still
// shows; the cursor and the colour are as before it.
TEST_F(ConsoleTest, WhatIsShownUntilAKeyIsPutBackAtTheKey) {
  console.setColor(7, 0);
  console.locate(21, 1);
  console.print(std::string(80, 'a'));
  console.setColor(2, 3);
  console.locate(5, 5);
  // The drawing moves the cursor and changes the colour; the "Z" printed later at row 5, column 5
  // in colours 2 and 3 shows that both were restored.
  console.showUntilKey([this] {
    console.setColor(14, 1);
    console.locate(21, 10);
    console.print("NOTICE");
  });
  EXPECT_TRUE(console.showingUntilKey());
  EXPECT_EQ(console.screen().rowCodes(21, 9, 16), "aNOTICEa");
  console.print("Z");
  EXPECT_EQ(console.screen().at(5, 5).code, 'Z');
  EXPECT_EQ(console.screen().at(5, 5).foreground, 2);
  EXPECT_EQ(console.screen().at(5, 5).background, 3);
  // The program draws over a part of it meanwhile; that part stays.
  console.locate(21, 10);
  // Replaces the "N" of the notice. That cell no longer shows what the notice drew, so the key
  // leaves the "X" and puts back only the other five.
  console.print("X");
  // A modifier alone is enough, because the notice ends when a key goes down, not when one is
  // queued.
  backend.pressModifierAt(console.now() + milliseconds(10));
  console.sleepOrKey(1);
  EXPECT_FALSE(console.showingUntilKey());
  EXPECT_EQ(console.screen().rowCodes(21, 9, 16), "aXaaaaaa");
  EXPECT_EQ(console.screen().at(21, 12).foreground, 7);
  EXPECT_EQ(console.screen().at(21, 12).background, 0);
}

// The key intake: a dropped key is not queued; a key that jumps the queue
// drops the keys that waited before it came, not those that came with it.
TEST_F(ConsoleTest, AKeyThatJumpsTheQueueDropsWhatWaitedBeforeIt) {
  // Repeats are refused before the character is looked at, so a held "q" would not jump the queue
  // again and again.
  console.setKeyIntake([](const TypedKey& key) {
    if (key.repeat) return KeyTake::Drop;
    return key.character == "q" ? KeyTake::JumpQueue : KeyTake::Queue;
  });
  backend.pressKeyAt(milliseconds(10), "a");
  backend.pressKeyAt(milliseconds(20), "b");
  backend.repeatKeyAt(milliseconds(25), "b");
  backend.pressKeyAt(milliseconds(30), "c");
  // "c" and "q" arrive at the same moment. The jump drops "a" and "b", which were already waiting,
  // but keeps "c"; "d" then queues behind as usual, giving "cqd".
  backend.pressKeyAt(milliseconds(30), "q");
  backend.pressKeyAt(milliseconds(40), "d");
  console.waitUntil(milliseconds(50), WakeOn::Deadline);
  std::string read;
  while (const std::optional<TypedKey> key = console.pollTypedKey()) read += key->character;
  EXPECT_EQ(read, "cqd");

  // Without an intake every key is queued, repeats too.
  console.setKeyIntake({});
  backend.pressKeyAt(milliseconds(60), "q");
  backend.repeatKeyAt(milliseconds(70), "q");
  console.waitUntil(milliseconds(80), WakeOn::Deadline);
  read.clear();
  while (const std::optional<TypedKey> key = console.pollTypedKey()) read += key->character;
  // The first "q" survives the second, so neither the jump nor the refusal of repeats outlives the
  // intake.
  EXPECT_EQ(read, "qq");
}

}  // namespace
}  // namespace tunedeck
