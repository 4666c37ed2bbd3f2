// The hand-over of notes from a musical keyboard's thread to the Console's waits.

#include "console/console_backend.h"

namespace tunedeck {

void NoteInbox::post(int note) {
  const std::lock_guard lock(mutex_);
  if (notes_.size() >= kNotesAhead) return;
  notes_.push_back(note);
  // The earlier notes rang already, and their wake-up has not been taken.
  if (doorbell_ && notes_.size() == 1) doorbell_();
}

void NoteInbox::takeInto(std::vector<InputEvent>& events) {
  const std::lock_guard lock(mutex_);
  for (const int note : notes_) events.push_back({InputEvent::Kind::Note, {}, {}, note});
  notes_.clear();
}

void NoteInbox::setDoorbell(std::function<void()> doorbell) {
  const std::lock_guard lock(mutex_);
  doorbell_ = std::move(doorbell);
  // Notes posted before anyone listened still end the next wait.
  if (doorbell_ && !notes_.empty()) doorbell_();
}

}  // namespace tunedeck
