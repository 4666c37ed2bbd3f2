/*
 * Keeps a text screen in memory, with its cursor, colours and palette, and turns the backend's
 * input events into queued keys, notes and dropped files. Printing changes only the cells in
 * memory; the backend gets them when present() runs, which the waits and key polls do themselves.
 * Input arrives in events_ and is sorted by takeEvents(), and the blocking reads wait in
 * waitUntil() and then poll the queues. blinkingCells_ must match the cells on the screen, because
 * the wait uses it to decide whether to wake for a blink.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tunedeck {
namespace {

// Blinking cells change phase about twice a second, as on the PC display.
constexpr Nanos kBlinkHalfPeriod = std::chrono::milliseconds(267);

// Values of 131072 or more made the timer's count overflow to "wait for a key".
constexpr long kSleepForeverFrom = 131072;

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// The files the program has open are closed by the system on the way out.
void ConsoleBackend::endAsClosed() { std::_Exit(0); }

Console::Console(ConsoleBackend& backend) : backend_(backend) {}

void Console::setTextMode() {
  screen_ = Screen{};
  blinkingCells_ = 0;
  palette_ = kDefaultPalette;
  row_ = 1;
  column_ = 1;
  foreground_ = 7;
  background_ = 0;
}

// Foregrounds 16-31 are the colours 0-15 with blinking, so 23 clears to colour 7, blinking;
// backgrounds 8-15 fold onto 0-7. Unlike a scroll, this blanks the last row too.
void Console::cls() {
  const Cell blank{32, static_cast<std::uint8_t>(foreground_ % 16), static_cast<std::uint8_t>(background_ % 8),
                   foreground_ >= 16};
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) screen_.at(row, column) = blank;
  blinkingCells_ = blank.blink ? kRows * kColumns : 0;
  row_ = 1;
  column_ = 1;
}

// Both values are checked before either is stored, so a bad column leaves the row as it was. An
// absent value keeps the current one.
void Console::locate(std::optional<int> row, std::optional<int> column) {
  if ((row && !inRange(*row, 1, kRows)) || (column && !inRange(*column, 1, kColumns))) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  if (row) row_ = *row;
  if (column) {
    column_ = *column;
  } else if (column_ > kColumns) {
    column_ = kColumns;  // a pending wrap is cancelled
  }
}

void Console::setCursor(int visible, int startLine, int stopLine) {
  if (!inRange(visible, 0, 1) || !inRange(startLine, 0, 31) || !inRange(stopLine, 0, 31)) {
    raiseError(ErrorKind::IllegalFunctionCall);
  }
  // The programs keep the cursor hidden; its shape has nothing to show.
}

// Affects only cells written from now on. As in locate(), one value out of range leaves both
// unchanged.
void Console::setColor(std::optional<int> foreground, std::optional<int> background) {
  if ((foreground && !inRange(*foreground, 0, 31)) || (background && !inRange(*background, 0, 15))) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
}

void Console::print(std::string_view text) {
  for (const char c : text) putCharacter(static_cast<unsigned char>(c));
}

void Console::printLine(std::string_view text) {
  print(text);
  lineBreak();
}

void Console::printSpaces(int count) {
  if (count < 0) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  // The count wraps at the row's width: kColumns spaces print nothing, and kColumns + 3 print
  // three.
  for (int i = 0; i < count % kColumns; ++i) putCharacter(' ');
}

void Console::tabTo(int column) {
  if (!inRange(column, 1, kColumns)) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  // From column 10, a tab to 5 breaks the line and prints four spaces. A pending wrap reports
  // column 1, so it needs its own test; without it the loop below would print nothing and the
  // cursor would stay past the edge.
  if (cursorColumn() > column || column_ > kColumns) lineBreak();
  while (column_ < column) putCharacter(' ');
}

// After the last column is written, column_ stands at kColumns + 1 until the next character wraps;
// callers see that as column 1.
int Console::cursorColumn() const { return column_ > kColumns ? 1 : column_; }

void Console::setPalette(int attribute, int colour) {
  if (!inRange(attribute, 0, 15) || !inRange(colour, -1, 63) || !backend_.canSetPalette()) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  // A colour of -1 passes the check and leaves the attribute's entry as it is.
  if (colour >= 0) palette_[static_cast<std::size_t>(attribute)] = static_cast<std::uint8_t>(colour);
}

void Console::resetPalette() { palette_ = kDefaultPalette; }

void Console::putCharacter(unsigned char code) {
  // The wrap is put off until another character comes, so filling the last column of the lowest
  // text row does not scroll by itself.
  if (column_ > kColumns) lineBreak();
  Cell& cell = screen_.at(row_, column_);
  // The old cell leaves the count before it is overwritten, then the new one joins it, so no
  // recount of the screen is needed.
  blinkingCells_ -= cell.blink ? 1 : 0;
  cell = Cell{code, static_cast<std::uint8_t>(foreground_ % 16), static_cast<std::uint8_t>(background_ % 8),
              foreground_ >= 16};
  blinkingCells_ += cell.blink ? 1 : 0;
  ++column_;
}

// Text runs in rows 1 to kRows - 1. From the lowest of these, or from the last row reached by
// locate(), a break scrolls the window and leaves the last row untouched.
void Console::lineBreak() {
  column_ = 1;
  if (row_ < kRows - 1) {
    ++row_;
  } else {
    scrollTextWindow();
    row_ = kRows - 1;
  }
}

void Console::scrollTextWindow() {
  for (int row = 1; row < kRows - 1; ++row)
    for (int column = 1; column <= kColumns; ++column) screen_.at(row, column) = screen_.at(row + 1, column);
  const Cell blank{32, static_cast<std::uint8_t>(foreground_ % 16), static_cast<std::uint8_t>(background_ % 8),
                   foreground_ >= 16};
  for (int column = 1; column <= kColumns; ++column) screen_.at(kRows - 1, column) = blank;
  // The top row's cells are gone and the new blanks may blink, so the count is taken afresh.
  blinkingCells_ = screen_.blinkingCellCount();
}

// Keys go before notes, even when the note arrived first. The backend is asked for input only when
// no key is queued.
std::optional<TypedKey> Console::pollTypedKey() {
  if (keyQueue_.empty()) {
    // Pick up what was typed since the last wait, without waiting.
    const Nanos t = backend_.now();
    present();
    backend_.waitForInput(t, t, events_);
    takeEvents();
  }
  if (!keyQueue_.empty()) {
    TypedKey typed = std::move(keyQueue_.front());
    keyQueue_.pop_front();
    return typed;
  }
  if (noteQueue_.empty()) return std::nullopt;
  const int note = noteQueue_.front();
  noteQueue_.pop_front();
  return TypedKey{{}, {}, note};
}

std::string Console::pollKey(KeyReading reading) {
  // A note, like a key that typed nothing, is passed over.
  while (std::optional<TypedKey> typed = pollTypedKey()) {
    // A key without a position falls through to its character, even when read by position.
    if (reading == KeyReading::ByPosition && !typed->position.empty()) return typed->position;
    if (!typed->character.empty()) return typed->character;
  }
  return {};
}

void Console::sleepOrKey(long seconds) {
  if (seconds < 0) {
    raiseError(ErrorKind::IllegalFunctionCall);
    return;
  }
  if (seconds == 0 || seconds >= kSleepForeverFrom) {
    waitUntil(kForever, WakeOn::KeyDown);
    return;
  }
  // Counts 18.2 timer ticks a second, with the fifth rounded: 10 seconds give 180 + 2 = 182 ticks,
  // and 2 seconds give 36 + 0. Keys already queued do not end this wait; only a new key going down
  // does.
  const long ticks = 18 * seconds + std::lround(static_cast<double>(seconds) / 5.0);
  waitUntil(now() + ticksToNanos(static_cast<double>(ticks)), WakeOn::KeyDown);
}

void Console::waitForKey() { waitUntil(kForever, WakeOn::QueuedKey); }

std::optional<std::string> Console::readKeyUnlessClosed() {
  for (;;) {
    waitUntil(kForever, WakeOn::QueuedKeyOrClose);
    // A close request wins over keys already queued, which stay for the next read. The flag is
    // cleared here, so one request is reported once.
    if (closeRequested_) {
      closeRequested_ = false;
      return std::nullopt;
    }
    std::string key = pollKey();
    // A note or a key without a character ends the wait but yields nothing to return, so the wait
    // starts again.
    if (!key.empty()) return key;
  }
}

std::string Console::readKey(KeyReading reading) {
  for (;;) {
    waitForKey();
    std::string key = pollKey(reading);
    if (!key.empty()) return key;
  }
}

TypedKey Console::readTypedKey() {
  for (;;) {
    waitForKey();
    if (std::optional<TypedKey> typed = pollTypedKey()) return *typed;
  }
}

void Console::runCommand(const std::string& line) {
  present();
  if (const std::optional<ErrorKind> error = backend_.runCommand(line)) {
    raiseError(*error);
    return;
  }
  takeEvents();
}

Nanos Console::now() { return backend_.now(); }

BlinkPhase Console::blinkPhase() {
  if (blinking_ == Blinking::Off) return BlinkPhase::Shown;
  // The phase follows from the clock alone: at 300 ms, 300 / 267 is 1, which is odd, so blinking
  // cells are hidden.
  return (backend_.now() / kBlinkHalfPeriod) % 2 == 0 ? BlinkPhase::Shown : BlinkPhase::Hidden;
}

void Console::present() { backend_.present(screen_, palette_, blinkPhase()); }

// Turning drops off also discards a file not yet taken. The former setting is returned, so a
// caller can put it back.
bool Console::setTakesDrops(bool takes) {
  if (!takes) droppedFile_.reset();
  return std::exchange(takesDrops_, takes);
}

std::optional<std::string> Console::takeDroppedFile() {
  if (!droppedFile_) {
    // Pick up what arrived since the last wait, without waiting.
    const Nanos t = backend_.now();
    backend_.waitForInput(t, t, events_);
    takeEvents();
  }
  return std::exchange(droppedFile_, std::nullopt);
}

Console::KeyOrDrop Console::readKeyOrDrop() {
  for (;;) {
    waitUntil(kForever, WakeOn::QueuedKeyOrDrop);
    // A dropped file is handed over before any queued key; the key waits for the next call.
    if (droppedFile_) return {{}, std::exchange(droppedFile_, std::nullopt)};
    std::string key = pollKey();
    if (!key.empty()) return {std::move(key), std::nullopt};
  }
}

void Console::showUntilKey(const std::function<void()>& draw) {
  // An earlier overlay goes first, or its cells would be saved as what lies under the new one.
  putBackOverlay();
  const Screen under = screen_;
  const int row = row_;
  const int column = column_;
  const int foreground = foreground_;
  const int background = background_;
  draw();
  row_ = row;
  column_ = column;
  foreground_ = foreground;
  background_ = background;
  // Holds the screen before and after the drawing. Cursor and colours are already restored, so
  // later printing goes on where it was.
  overlay_ = Overlay{under, screen_};
}

void Console::putBackOverlay() {
  if (!overlay_) return;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& shown = overlay_->shown.at(row, column);
      // Only cells the drawing changed and nobody has rewritten go back: if A was under B and C
      // has since been printed there, C stays.
      if (shown != overlay_->under.at(row, column) && screen_.at(row, column) == shown)
        screen_.at(row, column) = overlay_->under.at(row, column);
    }
  }
  blinkingCells_ = screen_.blinkingCellCount();
  overlay_.reset();
}

KeyIntake Console::setKeyIntake(KeyIntake intake) {
  std::swap(intake, keyIntake_);
  return intake;
}

bool Console::takeEvents() {
  bool wentDown = false;
  // The keys that waited before this delivery: a key that jumps the queue
  // drops those, not the ones that came with it, typed just before it.
  std::size_t waitedBefore = keyQueue_.size();
  for (InputEvent& event : events_) {
    switch (event.kind) {
      case InputEvent::Kind::Key:
        // A full queue drops the key, as the PC's keyboard buffer did; it
        // still went down.
        if (!event.key.empty() || !event.position.empty()) {
          TypedKey typed{std::move(event.key), std::move(event.position), std::nullopt, event.repeat};
          const KeyTake take = keyIntake_ ? keyIntake_(typed) : KeyTake::Queue;
          if (take == KeyTake::JumpQueue) {
            // With three keys waiting and one queued earlier in this delivery, the first three go
            // and the fourth stays. The zero below keeps a second jump in the same delivery from
            // dropping keys that came with it.
            keyQueue_.erase(keyQueue_.begin(),
                            keyQueue_.begin() + static_cast<long>(std::min(waitedBefore, keyQueue_.size())));
            waitedBefore = 0;
            // The notes waiting go with the keys.
            noteQueue_.clear();
          }
          if (take != KeyTake::Drop && keyQueue_.size() < kKeyQueueCapacity) keyQueue_.push_back(std::move(typed));
        }
        // Happens for dropped keys as well, so any key takes the overlay away.
        putBackOverlay();
        wentDown = true;
        break;
      case InputEvent::Kind::KeyDown:
        putBackOverlay();
        wentDown = true;
        break;
      case InputEvent::Kind::FileDropped:
        if (takesDrops_) {
          // A newer file replaces one not yet taken, and counts as a key going down, so it also
          // ends a timed wait.
          droppedFile_ = std::move(event.key);
          wentDown = true;
        } else if (dropNotice_) {
          dropNotice_(event.key);
        }
        break;
      case InputEvent::Kind::Note:
        // In a queue of their own, so that notes never take the keys' room;
        // not a key going down, so a timed wait outside the instrument goes on.
        if (noteQueue_.size() < kNotesAhead) noteQueue_.push_back(event.note);
        break;
      case InputEvent::Kind::Repaint:
        break;
      case InputEvent::Kind::CloseRequested:
        closeRequested_ = true;
        break;
    }
  }
  // The contents may have been moved out, and the next delivery must not handle these events
  // again.
  events_.clear();
  return wentDown;
}

// The queues are tested before the deadline, so input already there returns at once without
// presenting; WakeOn::KeyDown looks only at what a fresh delivery brings.
void Console::waitUntil(Nanos deadline, WakeOn wake) {
  for (;;) {
    const bool queued = !keyQueue_.empty() || !noteQueue_.empty();
    if (wake == WakeOn::QueuedKey && queued) return;
    if (wake == WakeOn::QueuedKeyOrClose && (queued || closeRequested_)) return;
    if (wake == WakeOn::QueuedKeyOrDrop && (queued || droppedFile_)) return;
    const Nanos t = backend_.now();
    if (t >= deadline) return;
    Nanos wakeAt = deadline;
    if (blinkingCells_ > 0 && blinking_ == Blinking::On) {
      // The next multiple of the half period: at 300 ms that is (1 + 1) * 267 = 534 ms. Waking
      // there only repaints; the loop then waits on towards the same deadline.
      const Nanos nextPhase = (t / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod;
      if (nextPhase < wakeAt) wakeAt = nextPhase;
    }
    present();
    backend_.waitForInput(wakeAt, deadline, events_);
    if (takeEvents() && wake == WakeOn::KeyDown) return;
  }
}

}  // namespace tunedeck
