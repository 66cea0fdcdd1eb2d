/*
 * Keeps the events of a block in a bounded vector that C++ code and a plug-in can both fill and
 * read. C++ callers build events with NoteOn or NoteOff and use Add, while the plug-in calls
 * through a function table whose entries recover the EventList from `self`. Both ways of adding
 * end in Add, so they share one limit.
 */
#include "vsthost/event_list.h"

#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"

namespace vsthost {
namespace {

EventList* Self(void* self) { return OwnerOf<EventList, abi::IEventList>(self); }

abi::Event NoteEvent(int32_t sample_offset, uint16_t type) {
  // The braces initialise the record, so header fields not assigned here hold no stack garbage.
  abi::Event event{};
  event.busIndex = 0;
  event.sampleOffset = sample_offset;
  event.type = type;
  return event;
}

}  // namespace

abi::Event NoteOn(int32_t sample_offset, int16_t channel, int16_t pitch, float velocity, int32_t note_id) {
  abi::Event event = NoteEvent(sample_offset, abi::kNoteOnEvent);
  event.noteOn.channel = channel;
  event.noteOn.pitch = pitch;
  event.noteOn.velocity = velocity;
  event.noteOn.noteId = note_id;
  return event;
}

abi::Event NoteOff(int32_t sample_offset, int16_t channel, int16_t pitch, float velocity, int32_t note_id) {
  abi::Event event = NoteEvent(sample_offset, abi::kNoteOffEvent);
  event.noteOff.channel = channel;
  event.noteOff.pitch = pitch;
  event.noteOff.velocity = velocity;
  event.noteOff.noteId = note_id;
  return event;
}

// The entries are matched to the table's slots by position, so their order must follow
// IEventListVtbl. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const abi::IEventListVtbl EventList::kVtbl = {
    [](void* self, const char* iid, void** obj) { return Self(self)->QueryInterface(iid, obj); },
    [](void* self) { return Self(self)->refs_.AddRef(); },
    [](void* self) { return Self(self)->refs_.Release(); },
    [](void* self) { return static_cast<abi::int32>(Self(self)->events_.size()); },
    [](void* self, abi::int32 index, abi::Event* event) { return Self(self)->GetEvent(index, event); },
    [](void* self, abi::Event* event) { return Self(self)->AddEvent(event); },
};

EventList::EventList(size_t capacity) : capacity_(capacity) {
  face_.vtbl = &kVtbl;
  face_.owner = this;
  events_.reserve(capacity);
}

bool EventList::Add(const abi::Event& event) {
  // Stopping at the reserved capacity keeps push_back from reallocating. With a capacity of 2, the
  // third Add returns false and the first two events stay as they were.
  if (events_.size() >= capacity_) return false;
  events_.push_back(event);
  return true;
}

abi::tresult EventList::QueryInterface(const char* iid, void** obj) {
  return AnswerQuery(refs_, iid, obj, {{abi::iid::FUnknown, List()}, {abi::iid::IEventList, List()}});
}

abi::tresult EventList::GetEvent(int32_t index, abi::Event* event) {
  if (event == nullptr || index < 0 || static_cast<size_t>(index) >= events_.size()) {
    return abi::kInvalidArgument;
  }
  // An empty optional equals no index, so nothing fails by default. The range check comes first: a
  // failing index of 5 in a list of 3 still answers kInvalidArgument.
  if (failing_index_ == index) return abi::kResultFalse;
  *event = events_[static_cast<size_t>(index)];
  return abi::kResultOk;
}

abi::tresult EventList::AddEvent(const abi::Event* event) {
  if (event == nullptr) return abi::kInvalidArgument;
  return Add(*event) ? abi::kResultOk : abi::kOutOfMemory;
}

}  // namespace vsthost
