#include "framework/midi/event_queue.h"

namespace tavrok::midi {

void EventQueue::Reserve(size_t capacity) {
  if (capacity > events.capacity()) events.reserve(capacity);
}

bool EventQueue::Add(const Event& event) {
  if (events.size() == events.capacity()) {
    ++dropped;
    return false;
  }
  size_t at = events.size();
  while (at > 0 && events[at - 1].Offset > event.Offset) --at;
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), event);
  return true;
}

void EventQueue::Clear() {
  events.clear();
  dropped = 0;
}

void EventQueue::AppendAllEvents(std::vector<Event>& list) const {
  list.insert(list.end(), events.begin(), events.end());
}

void EventBuffer::ClearAll() {
  inputQueue.Clear();
  outputQueue.Clear();
}

}  // namespace tavrok::midi
