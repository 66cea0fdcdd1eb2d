// One MIDI message with its sample offset inside a block.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrok::midi {

enum class EventType : uint8_t {
  kNoteOff = 0,
  kNoteOn = 1,
  kPolyPressure = 2,
  kControlChange = 3,
  kProgramChange = 4,
  kChannelPressure = 5,
  kPitchBend = 6,
  kSysEx = 7,
  kClock = 8,
  kStart = 9,
  kStop = 10,
  kContinue = 11,
  kReset = 12,
  kActiveSensing = 13,
};

// [thread-safe] "NoteOn" and so on; "EventType(%d)" for other values. Allocates.
std::string ToString(EventType type);

struct Event {
  // The payload of a system-exclusive message. The bytes belong to whoever
  // made the event (the host's event list, for input) and stay valid for
  // the processing call, which keeps events copyable without allocating.
  std::span<const uint8_t> sys_ex;
  int32_t offset = 0;
  int16_t bend = 0;
  EventType type = EventType::kNoteOff;
  uint8_t channel = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  // [thread-safe]
  uint8_t Note() const;      // Data1 of note-off, note-on and poly pressure; else 0
  uint8_t Velocity() const;  // Data2 of note-off and note-on; else 0
  // [thread-safe] Allocates: "NoteOn{ch:0, note:60, vel:100, offset:12}".
  std::string String() const;
};

}  // namespace tavrok::midi
