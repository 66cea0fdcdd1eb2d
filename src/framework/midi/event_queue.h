// Per-block event queues kept in sample-offset order, and the input/output
// pair of a processing context.
//
// A queue belongs to one thread at a time: the main thread reserves its
// storage while processing is stopped, the audio thread fills, reads and
// clears it during a processing call. It takes no lock and, once reserved,
// never allocates: an event that finds the queue full is dropped and
// counted, so the audio thread never waits on a lock or the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/midi/event.h"

namespace tavrok::midi {

class EventQueue {
 public:
  // [main-thread] Grows the storage to at least `capacity` events, keeping them.
  void Reserve(size_t capacity);
  size_t Capacity() const { return events_.capacity(); }

  // [audio-thread] Inserts after every queued event with an offset not
  // above its own, so equal offsets keep their order of arrival; the search
  // runs from the back, which makes appending in offset order cheap. False
  // (and the event counted as dropped) when the queue is full.
  bool Add(const Event& event);
  // [audio-thread] Empties the queue, keeping its storage; resets Dropped().
  void Clear();

  // [audio-thread]
  std::span<const Event> Events() const { return events_; }
  size_t Size() const { return events_.size(); }
  bool Empty() const { return events_.empty(); }
  int64_t Dropped() const { return dropped_; }
  // Appends the queued events to `list` in queue order; allocates only when
  // `list` lacks the room.
  void AppendAllEvents(std::vector<Event>& list) const;

 private:
  std::vector<Event> events_;
  int64_t dropped_ = 0;
};

class EventBuffer {
 public:
  EventQueue& Input() { return input_queue_; }
  EventQueue& Output() { return output_queue_; }
  const EventQueue& Input() const { return input_queue_; }
  const EventQueue& Output() const { return output_queue_; }

  // [main-thread]
  void ReserveInputEvents(size_t capacity) { input_queue_.Reserve(capacity); }
  void ReserveOutputEvents(size_t capacity) { output_queue_.Reserve(capacity); }
  // [audio-thread] Clears the input queue, then the output queue.
  void ClearAll();

 private:
  EventQueue input_queue_;
  EventQueue output_queue_;
};

}  // namespace tavrok::midi
