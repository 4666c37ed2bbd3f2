/*
 * Plays a scripted session against the program on virtual time. The calls that press, type, drop,
 * play and close file their events by time in one multimap, and waitForInput takes them from its
 * front, moving the clock up to each batch. Frames are counted but not kept, and a command line is
 * logged before the runner, if one is set, decides its result.
 */
#include "console/testing/test_backend.h"

#include <algorithm>

namespace tunedeck {

void TestBackend::pressKeyAt(Nanos time, std::string key, std::string position) {
  script_.emplace(time, InputEvent{InputEvent::Kind::Key, std::move(key), std::move(position)});
}

void TestBackend::repeatKeyAt(Nanos time, std::string key, std::string position) {
  script_.emplace(time, InputEvent{InputEvent::Kind::Key, std::move(key), std::move(position), 0, true});
}

void TestBackend::dropFileAt(Nanos time, std::string path) {
  script_.emplace(time, InputEvent{InputEvent::Kind::FileDropped, std::move(path), {}});
}

// The later of the clock and the last event, so keys typed after the clock has passed the script
// are not filed in the past.
Nanos TestBackend::lastScriptedTime() const { return script_.empty() ? now_ : std::max(now_, script_.rbegin()->first); }

void TestBackend::typeKeys(const std::vector<std::string>& keys, Nanos gap) {
  Nanos t = lastScriptedTime();
  for (const std::string& key : keys) {
    t += gap;
    pressKeyAt(t, key);
  }
}

void TestBackend::typeText(std::string_view text, Nanos gap) {
  std::vector<std::string> keys;
  for (const char c : text) keys.emplace_back(1, c);
  typeKeys(keys, gap);
}

void TestBackend::pressModifierAt(Nanos time) { script_.emplace(time, InputEvent{InputEvent::Kind::KeyDown, {}, {}}); }

void TestBackend::playNoteAt(Nanos time, int note) {
  script_.emplace(time, InputEvent{InputEvent::Kind::Note, {}, {}, note});
}

void TestBackend::closeWindowAt(Nanos time) {
  script_.emplace(time, InputEvent{InputEvent::Kind::CloseRequested, {}, {}});
}

void TestBackend::present(const Screen&, const Palette&, BlinkPhase phase) {
  ++presents_;
  if (phase == BlinkPhase::Hidden) ++hiddenPresents_;
}

void TestBackend::waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) {
  if (script_.empty() && deadline == kForever) throw ScriptEnded{};
  if (!script_.empty() && script_.begin()->first <= wakeAt) {
    // An overdue event arrives at the present time and the clock never runs back here: at 30 with
    // events at 10 and 20, both arrive at 30.
    const Nanos due = std::max(now_, script_.begin()->first);
    now_ = due;
    while (!script_.empty() && script_.begin()->first <= due) {
      InputEvent event = script_.begin()->second;
      script_.erase(script_.begin());
      if (event.kind == InputEvent::Kind::CloseRequested) {
        if (onClose_ == OnClose::End) throw WindowClosed{};
        // Asking holds for one close: unless the program sets it again, the next one throws.
        onClose_ = OnClose::End;
      }
      events.push_back(std::move(event));
    }
    return;
  }
  if (wakeAt > now_) now_ = wakeAt;
}

std::optional<ErrorKind> TestBackend::runCommand(const std::string& line) {
  commands_.push_back(line);
  return runner_ ? runner_(line) : std::nullopt;
}

}  // namespace tunedeck
