#pragma once
// The Console: the one service through which the programs draw, read keys,
// wait and run command lines. The screen model lives here; the platform sits
// behind a ConsoleBackend.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_backend.h"
#include "console/keys.h"
#include "console/screen.h"

namespace tunedeck {

// The keys typed and not yet read that the key queue holds, as many as the
// PC's keyboard buffer; keys typed beyond them are lost (unless the key
// intake lets a key jump the queue).
inline constexpr std::size_t kKeyQueueCapacity = 15;

// What ends a wait besides its deadline.
enum class WakeOn {
  Deadline,          // only the deadline (tone waits, timed pauses)
  KeyDown,           // any key going down during the wait, Shift, Ctrl or Alt alone included
  QueuedKey,         // a key or a note queued, one queued before the wait included
  QueuedKeyOrClose,  // the same, or the user closed the window (OnClose::Ask)
  QueuedKeyOrDrop,   // the same, or a dropped file waits to be taken
};

// How a key is read from the queue.
enum class KeyReading {
  ByCharacter,  // the character typed, as the keyboard layout makes it
  ByPosition,   // the key at its place on a US keyboard where the keyboard tells it, else the character
};

// A key as it was typed: its code page 437 character ("" when it typed nothing
// code page 437 can show) and its place, the unshifted US key there ("" when
// the keyboard does not tell). Or instead a note played on a musical
// keyboard: its MIDI note number, with neither character nor place. Notes
// have a queue of their own (kNotesAhead) and are taken after every key
// typed, so a stream of notes never delays or drops a key.
struct TypedKey {
  std::string character;
  std::string position;
  std::optional<int> note = std::nullopt;
  // The auto-repeat of a held key, where the keyboard tells repeats apart.
  bool repeat = false;
};

// What the key queue does with a key that arrives.
enum class KeyTake {
  Queue,      // behind the keys waiting, while there is room
  Drop,       // not at all (it still went down)
  JumpQueue,  // the keys and notes that waited before it came are dropped and this one is queued
};
// How an activity has the keys taken in; none queues every key.
using KeyIntake = std::function<KeyTake(const TypedKey& key)>;

// Whether blinking cells blink, or stand steady in their colours (for users
// to whom blinking is a strain or a barrier).
enum class Blinking : bool { Off, On };

class Console {
 public:
  explicit Console(ConsoleBackend& backend);

  // Every operation that is given an argument out of range raises
  // "Illegal function call" through the error hook and changes nothing.
  void setTextMode();
  void cls();
  void locate(std::optional<int> row, std::optional<int> column);
  void setCursor(int visible, int startLine, int stopLine);
  void setColor(std::optional<int> foreground, std::optional<int> background);
  void print(std::string_view text);
  void printLine(std::string_view text = {});
  void printSpaces(int count);
  void tabTo(int column);
  // The column in which the next character will be written: 1 while a wrap is pending.
  int cursorColumn() const;
  void setPalette(int attribute, int colour);
  void resetPalette();
  // Off: cells with the blink flag show their character steadily, and no
  // wait wakes for a blink phase.
  void setBlinking(Blinking blinking) { blinking_ = blinking; }

  // The oldest key, or "" when the queue is empty; never waits. Read by
  // character, a key that typed nothing code page 437 can show is passed over.
  std::string pollKey(KeyReading reading = KeyReading::ByCharacter);
  // Waits the seconds (18 n + round(n / 5) ticks) or until a key goes down; 0 waits for a key.
  void sleepOrKey(long seconds);
  // Waits until a key or a note is queued; it stays queued.
  void waitForKey();
  // Waits for a key and takes it from the queue; notes are passed over.
  std::string readKey(KeyReading reading = KeyReading::ByCharacter);
  // The oldest key with both its character and its place, for a reader that
  // weighs them itself, or, when no key waits, the oldest note; nothing when
  // both queues are empty. Never waits.
  std::optional<TypedKey> pollTypedKey();
  // Waits for a key or a note and takes it, a key with its character and place.
  TypedKey readTypedKey();
  // Waits for a key and takes it (by character); nothing when instead the
  // user closed the window while the program asked to be told.
  std::optional<std::string> readKeyUnlessClosed();
  // The user closed the window while the program asked to be told, and
  // readKeyUnlessClosed has not yet told it: a long wait can end early.
  bool closeRequested() const { return closeRequested_; }
  // What closing the window does from now on (see OnClose).
  void setOnClose(OnClose onClose) { backend_.setOnClose(onClose); }
  // What the program keeps when its window is lost (see ConsoleBackend).
  void setOnWindowLost(const std::function<void()>& keep) { backend_.setOnWindowLost(keep); }
  // Ends the program as closing its window does (a test backend only says so).
  void endAsClosed() { backend_.endAsClosed(); }
  // Runs a command line as the command interpreter would and waits for it.
  void runCommand(const std::string& line);
  // Files dropped on the window. While drops are taken (the Main menu, a
  // File-name prompt) the last one waits for takeDroppedFile and ends the
  // waits for a key going down or a key or drop; otherwise the drop notice
  // is shown. Taking no more drops forgets one not taken.
  bool setTakesDrops(bool takes);
  std::optional<std::string> takeDroppedFile();
  void setDropNotice(std::function<void(const std::string& path)> notice) { dropNotice_ = std::move(notice); }
  // Waits for a key and takes it (by character), or for a dropped file
  // while drops are taken.
  struct KeyOrDrop {
    std::string key;
    std::optional<std::string> dropped;
  };
  KeyOrDrop readKeyOrDrop();

  // Draws what `draw` draws until the next key goes down: then every cell
  // it changed that still shows it is put back. The cursor and the colour
  // stay as they were.
  void showUntilKey(const std::function<void()>& draw);
  bool showingUntilKey() const { return overlay_.has_value(); }

  // How keys that arrive from now on are queued (an empty intake queues
  // every key); returns the intake it replaces. Keys already queued stay.
  KeyIntake setKeyIntake(KeyIntake intake);

  // The one wait primitive: until the deadline or the wake condition. Keys
  // that arrive are queued and blinking cells keep blinking meanwhile.
  void waitUntil(Nanos deadline, WakeOn wake);
  Nanos now();

  // Shows the screen now (a wait does this itself).
  void present();

  // The screen model and the palette as they stand: what the display shows.
  const Screen& screen() const { return screen_; }
  const Palette& palette() const { return palette_; }

  // The tests read the cursor, the colour and the key queue through this
  // (console/testing/console_probe.h).
  friend struct ConsoleProbe;

 private:
  void putCharacter(unsigned char code);
  void lineBreak();
  void scrollTextWindow();
  // Takes the events the backend delivered; returns whether a key went down.
  bool takeEvents();
  void putBackOverlay();
  BlinkPhase blinkPhase();

  ConsoleBackend& backend_;
  Screen screen_;
  Palette palette_ = kDefaultPalette;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  // Kept as cells change, so a wait knows at once whether anything blinks.
  int blinkingCells_ = 0;
  Blinking blinking_ = Blinking::On;
  // A CloseRequested arrived and readKeyUnlessClosed has not yet told it.
  bool closeRequested_ = false;
  std::deque<TypedKey> keyQueue_;
  std::deque<int> noteQueue_;
  KeyIntake keyIntake_;
  bool takesDrops_ = false;
  std::optional<std::string> droppedFile_;
  std::function<void(const std::string& path)> dropNotice_;
  // What showUntilKey covered, and what it showed.
  struct Overlay {
    Screen under;
    Screen shown;
  };
  std::optional<Overlay> overlay_;
  std::vector<InputEvent> events_;
};

// The Console takes drops while this lives; as before after it.
class TakingDrops {
 public:
  explicit TakingDrops(Console& console) : console_(console), before_(console.setTakesDrops(true)) {}
  ~TakingDrops() { console_.setTakesDrops(before_); }
  TakingDrops(const TakingDrops&) = delete;
  TakingDrops& operator=(const TakingDrops&) = delete;

 private:
  Console& console_;
  bool before_;
};

}  // namespace tunedeck
