#include "framework/midi/event.h"

#include "base/format.h"

namespace tavrok::midi {

std::string ToString(EventType type) {
  static constexpr const char* kNames[] = {
      "NoteOff",   "NoteOn",       "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure",
      "PitchBend", "SysEx",        "Clock",        "Start",         "Stop",          "Continue",
      "Reset",     "ActiveSensing"};
  size_t index = static_cast<uint8_t>(type);
  if (index < std::size(kNames)) return kNames[index];
  return base::Sprintf("EventType(%d)", static_cast<int>(type));
}

uint8_t Event::Note() const {
  switch (Type) {
    case EventType::NoteOff:
    case EventType::NoteOn:
    case EventType::PolyPressure: return Data1;
    default: return 0;
  }
}

uint8_t Event::Velocity() const {
  return Type == EventType::NoteOff || Type == EventType::NoteOn ? Data2 : 0;
}

std::string Event::String() const {
  std::string details;
  switch (Type) {
    case EventType::NoteOff:
    case EventType::NoteOn: details = base::Sprintf("ch:%d, note:%d, vel:%d, ", Channel, Data1, Data2); break;
    case EventType::PolyPressure:
      details = base::Sprintf("ch:%d, note:%d, pressure:%d, ", Channel, Data1, Data2);
      break;
    case EventType::ControlChange:
      details = base::Sprintf("ch:%d, ctrl:%d, val:%d, ", Channel, Data1, Data2);
      break;
    case EventType::ProgramChange: details = base::Sprintf("ch:%d, prog:%d, ", Channel, Data1); break;
    case EventType::ChannelPressure: details = base::Sprintf("ch:%d, pressure:%d, ", Channel, Data1); break;
    case EventType::PitchBend: details = base::Sprintf("ch:%d, val:%d, ", Channel, Bend); break;
    case EventType::SysEx: details = base::Sprintf("bytes:%d, ", SysEx.size()); break;
    default: break;
  }
  return base::Sprintf("%s{%soffset:%d}", ToString(Type), details, Offset);
}

}  // namespace tavrok::midi
