// IEventList with a fixed capacity, for the input and output events of a
// block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3/abi/event.h"
#include "vsthost/host_object.h"

namespace vsthost {

// A note-on or note-off event for bus 0.
abi::Event NoteOn(int32_t sample_offset, int16_t channel, int16_t pitch, float velocity,
                  int32_t note_id = -1);
abi::Event NoteOff(int32_t sample_offset, int16_t channel, int16_t pitch, float velocity,
                   int32_t note_id = -1);

// Semantics of the table:
// - getEvent copies the event at the index; an index out of range or a null event
//   answers kInvalidArgument; the index chosen with FailEventAt answers kResultFalse;
// - addEvent appends; a full list answers kOutOfMemory, a null event kInvalidArgument;
// - queryInterface answers FUnknown and IEventList.
//
// [audio-thread] during process, [main-thread] otherwise; one thread at a
// time. Adding never allocates once constructed.
class EventList {
 public:
  explicit EventList(size_t capacity = 128);
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  abi::IEventList* List() { return &face_; }

  // False when the list is full.
  bool Add(const abi::Event& event);
  void Clear() { events_.clear(); }
  std::span<const abi::Event> Events() const { return events_; }
  size_t size() const { return events_.size(); }
  size_t Capacity() const { return capacity_; }

  // Makes getEvent at `index` answer kResultFalse (nullopt: none).
  void FailEventAt(std::optional<int32_t> index) { failing_index_ = index; }

  const RefCount& Refs() const { return refs_; }

 private:
  abi::tresult QueryInterface(const char* iid, void** obj);
  abi::tresult GetEvent(int32_t index, abi::Event* event);
  abi::tresult AddEvent(const abi::Event* event);

  static const abi::IEventListVtbl kVtbl;

  Face<abi::IEventList, EventList> face_;
  RefCount refs_;
  size_t capacity_;
  std::vector<abi::Event> events_;
  std::optional<int32_t> failing_index_;
};

}  // namespace vsthost
