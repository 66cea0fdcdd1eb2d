// One MIDI message with its sample offset inside a block.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrok::midi {

enum class EventType : uint8_t {
  NoteOff = 0,
  NoteOn = 1,
  PolyPressure = 2,
  ControlChange = 3,
  ProgramChange = 4,
  ChannelPressure = 5,
  PitchBend = 6,
  SysEx = 7,
  Clock = 8,
  Start = 9,
  Stop = 10,
  Continue = 11,
  Reset = 12,
  ActiveSensing = 13,
};

// [thread-safe] "NoteOn" and so on; "EventType(%d)" for other values. Allocates.
std::string ToString(EventType type);

struct Event {
  // The payload of a system-exclusive message. The bytes belong to whoever
  // made the event (the host's event list, for input) and stay valid for
  // the processing call, which keeps events copyable without allocating.
  std::span<const uint8_t> SysEx;
  int32_t Offset = 0;
  int16_t Bend = 0;
  EventType Type = EventType::NoteOff;
  uint8_t Channel = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;

  // [thread-safe]
  uint8_t Note() const;      // Data1 of note-off, note-on and poly pressure; else 0
  uint8_t Velocity() const;  // Data2 of note-off and note-on; else 0
  // [thread-safe] Allocates: "NoteOn{ch:0, note:60, vel:100, offset:12}".
  std::string String() const;
};

}  // namespace tavrok::midi
