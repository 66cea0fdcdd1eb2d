// Note events and the event list that carries them into and out of a block.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct NoteOnEvent {
  int16 channel;
  int16 pitch;  // 0..127
  float tuning;
  float velocity;  // 0..1
  int32 length;
  int32 noteId;  // -1 when the host gives none
};

static_assert(sizeof(NoteOnEvent) == 20);
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

static_assert(sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
static_assert(offsetof(NoteOffEvent, tuning) == 12);

struct Event {
  int32 busIndex;
  int32 sampleOffset;  // within the block
  double ppqPosition;
  uint16 flags;
  uint16 type;  // kNoteOnEvent, kNoteOffEvent, ...
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    // The other event kinds hold pointers, which give the payload its size
    // and 8-byte alignment.
    uint64 payload[3];
  };
};

static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);

// [audio-thread] during process.
struct IEventListVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32 (*getEventCount)(void* self);
  tresult (*getEvent)(void* self, int32 index, Event* e);
  tresult (*addEvent)(void* self, Event* e);
};

struct IEventList {
  const IEventListVtbl* vtbl;
};

static_assert(sizeof(IEventListVtbl) == 6 * kSlot);
static_assert(offsetof(IEventListVtbl, getEventCount) == 3 * kSlot);
static_assert(offsetof(IEventListVtbl, addEvent) == 5 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
