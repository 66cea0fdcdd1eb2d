/*
 * Checks how an Event describes itself: the name of its type, the Note and Velocity accessors, and
 * the text from String. Make fills the plain fields, and tables of cases then compare each kind
 * with its expected result. The data bytes mean different things for different kinds, so many
 * cases set bytes that the result must leave out.
 */
#include "framework/midi/event.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrok::midi {
namespace {

Event Make(EventType type, uint8_t channel = 0, uint8_t data1 = 0, uint8_t data2 = 0, int32_t offset = 0) {
  Event e;
  e.type = type;
  e.channel = channel;
  e.data1 = data1;
  e.data2 = data2;
  e.offset = offset;
  return e;
}

TEST(EventTypeTest, Names) {
  // The order must follow the numeric values of EventType, since the loop uses the same number as
  // enum value and as index.
  const char* names[] = {"NoteOff",       "NoteOn",          "PolyPressure", "ControlChange",
                         "ProgramChange", "ChannelPressure", "PitchBend",    "SysEx",
                         "Clock",         "Start",           "Stop",         "Continue",
                         "Reset",         "ActiveSensing"};
  for (int v = 0; v < 14; ++v) EXPECT_EQ(ToString(static_cast<EventType>(v)), names[v]);
  // 14 is the first value past the named ones; such values print their number instead of failing.
  EXPECT_EQ(ToString(static_cast<EventType>(14)), "EventType(14)");
  EXPECT_EQ(ToString(static_cast<EventType>(255)), "EventType(255)");
}

TEST(EventTest, NoteAndVelocityOnlyWhereTheKindHasThem) {
  struct Case {
    EventType type;
    uint8_t note;
    uint8_t velocity;
  };
  // PolyPressure has a note but no velocity, because its second data byte is the pressure. The
  // value 42 has no name and must give zeros too.
  const Case cases[] = {
      {EventType::kNoteOff, 60, 100},    {EventType::kNoteOn, 60, 100},
      {EventType::kPolyPressure, 60, 0}, {EventType::kControlChange, 0, 0},
      {EventType::kProgramChange, 0, 0}, {EventType::kChannelPressure, 0, 0},
      {EventType::kPitchBend, 0, 0},     {EventType::kSysEx, 0, 0},
      {EventType::kClock, 0, 0},         {static_cast<EventType>(42), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.type));
    // Each kind gets the same nonzero bytes, so an expected 0 shows that the accessor looked at
    // the type and not at an empty field.
    Event e = Make(c.type, 1, 60, 100);
    EXPECT_EQ(e.Note(), c.note);
    EXPECT_EQ(e.Velocity(), c.velocity);
  }
}

TEST(EventTest, StringShowsTheDetailsOfEachKind) {
  Event bend = Make(EventType::kPitchBend, 2, 0, 0, 7);
  // The bend value has its own signed field, which Make does not set.
  bend.bend = -8192;
  const std::vector<uint8_t> payload = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  Event sysex = Make(EventType::kSysEx, 0, 0, 0, 1);
  sysex.sys_ex = payload;
  struct Case {
    Event event;
    const char* text;
  };
  // The 99 in ProgramChange and ChannelPressure is a second data byte that must not appear in the
  // text. Clock likewise drops its channel and data, and SysEx shows the payload's length of 6,
  // not its bytes.
  const Case cases[] = {
      {Make(EventType::kNoteOn, 0, 60, 100, 12), "NoteOn{ch:0, note:60, vel:100, offset:12}"},
      {Make(EventType::kNoteOff, 15, 127, 0, 0), "NoteOff{ch:15, note:127, vel:0, offset:0}"},
      {Make(EventType::kPolyPressure, 3, 64, 90, 5), "PolyPressure{ch:3, note:64, pressure:90, offset:5}"},
      {Make(EventType::kControlChange, 1, 7, 127, 2), "ControlChange{ch:1, ctrl:7, val:127, offset:2}"},
      {Make(EventType::kProgramChange, 4, 12, 99, 0), "ProgramChange{ch:4, prog:12, offset:0}"},
      {Make(EventType::kChannelPressure, 5, 80, 99, 3), "ChannelPressure{ch:5, pressure:80, offset:3}"},
      {bend, "PitchBend{ch:2, val:-8192, offset:7}"},
      {sysex, "SysEx{bytes:6, offset:1}"},
      {Make(EventType::kClock, 9, 1, 2, 3), "Clock{offset:3}"},
      {Make(EventType::kActiveSensing, 0, 0, 0, -1), "ActiveSensing{offset:-1}"},
      {Make(static_cast<EventType>(42)), "EventType(42){offset:0}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.event.String(), c.text);
}

}  // namespace
}  // namespace tavrok::midi
