/*
 * Keeps events sorted by offset in storage reserved beforehand, refusing and counting what does
 * not fit.
 */
#include "framework/midi/event_queue.h"

namespace tavrok::midi {

void EventQueue::Reserve(size_t capacity) {
  if (capacity > events_.capacity()) events_.reserve(capacity);
}

bool EventQueue::Add(const Event& event) {
  // Checked first so that the insert below never has to reallocate.
  if (events_.size() == events_.capacity()) {
    ++dropped_;
    return false;
  }
  // With offsets 0, 5, 5, 9 queued, a new 5 moves `at` from 4 to 3 and lands before the 9.
  size_t at = events_.size();
  while (at > 0 && events_[at - 1].offset > event.offset) --at;
  events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), event);
  return true;
}

void EventQueue::Clear() {
  events_.clear();
  dropped_ = 0;
}

void EventQueue::AppendAllEvents(std::vector<Event>& list) const {
  list.insert(list.end(), events_.begin(), events_.end());
}

void EventBuffer::ClearAll() {
  input_queue_.Clear();
  output_queue_.Clear();
}

}  // namespace tavrok::midi
