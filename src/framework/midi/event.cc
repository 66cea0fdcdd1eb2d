/*
 * Names event types, reads note and velocity out of the two data bytes, and renders events as
 * text. What data1 and data2 mean depends on the type, so the type is checked before either is
 * used. String() wraps the fields it formats in the name that ToString gives.
 */
#include "framework/midi/event.h"

#include "base/format.h"

namespace tavrok::midi {

std::string ToString(EventType type) {
  // Indexed by the enumerator's number, so the order here must follow EventType.
  static constexpr const char* kNames[] = {
      "NoteOff",   "NoteOn",       "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure",
      "PitchBend", "SysEx",        "Clock",        "Start",         "Stop",          "Continue",
      "Reset",     "ActiveSensing"};
  size_t index = static_cast<uint8_t>(type);
  // The bound catches numbers cast into the enum: 13 gives "ActiveSensing", 14 falls through to
  // "EventType(14)".
  if (index < std::size(kNames)) return kNames[index];
  return base::Sprintf("EventType(%d)", static_cast<int>(type));
}

uint8_t Event::Note() const {
  switch (type) {
    case EventType::kNoteOff:
    case EventType::kNoteOn:
    case EventType::kPolyPressure: return data1;
    default: return 0;
  }
}

uint8_t Event::Velocity() const {
  return type == EventType::kNoteOff || type == EventType::kNoteOn ? data2 : 0;
}

std::string Event::String() const {
  // Each detail ends in ", " because the offset follows it; types without details leave this
  // empty, as in "Clock{offset:5}".
  std::string details;
  switch (type) {
    case EventType::kNoteOff:
    case EventType::kNoteOn:
      details = base::Sprintf("ch:%d, note:%d, vel:%d, ", channel, data1, data2);
      break;
    case EventType::kPolyPressure:
      details = base::Sprintf("ch:%d, note:%d, pressure:%d, ", channel, data1, data2);
      break;
    case EventType::kControlChange:
      details = base::Sprintf("ch:%d, ctrl:%d, val:%d, ", channel, data1, data2);
      break;
    case EventType::kProgramChange: details = base::Sprintf("ch:%d, prog:%d, ", channel, data1); break;
    case EventType::kChannelPressure: details = base::Sprintf("ch:%d, pressure:%d, ", channel, data1); break;
    case EventType::kPitchBend: details = base::Sprintf("ch:%d, val:%d, ", channel, bend); break;
    case EventType::kSysEx: details = base::Sprintf("bytes:%d, ", sys_ex.size()); break;
    default: break;
  }
  return base::Sprintf("%s{%soffset:%d}", ToString(type), details, offset);
}

}  // namespace tavrok::midi
