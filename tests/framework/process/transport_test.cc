/*
 * Checks how TransportInfo::Update turns a host's transport record into the plugin's own view. The
 * host marks its fields valid through bits in a state word, and a field is taken over when its bit
 * is set and its number is usable. Project time in samples needs no bit. Everything supplies a
 * record full of distinct values without touching the state word, so each test decides what counts
 * as valid.
 */
#include "framework/process/transport.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrok::process {
namespace {

// The values are nonzero, so a field copied without its bit shows up against the expected zero.
HostTransport Everything() {
  HostTransport h;
  h.project_time_samples = 1000;
  h.continuous_time_samples = 2000;
  h.project_time_music = 9.5;
  h.bar_position_music = 8;
  h.cycle_start_music = 4;
  h.cycle_end_music = 12;
  h.tempo = 120;
  h.time_sig_numerator = 3;
  h.time_sig_denominator = 4;
  h.samples_to_next_clock = 17;
  return h;
}

TEST(TransportTest, NoHostContextLeavesEverythingZero) {
  TransportInfo t;
  HostTransport h = Everything();
  // With all bits set the first Update fills the fields; the null Update must then clear them, not
  // merely leave a fresh object alone.
  h.state = 0xFFFFFFFF;
  t.Update(&h);
  t.Update(nullptr);
  EXPECT_FALSE(t.is_playing);
  EXPECT_FALSE(t.has_tempo);
  EXPECT_EQ(t.tempo, 0);
  EXPECT_EQ(t.project_time_samples, 0);
}

TEST(TransportTest, OnlyValidFieldsAreCopiedButProjectSamplesAlways) {
  TransportInfo t;
  HostTransport h = Everything();
  t.Update(&h);
  EXPECT_EQ(t.project_time_samples, 1000);
  EXPECT_EQ(t.tempo, 0);
  EXPECT_EQ(t.time_sig_numerator, 0);
  EXPECT_EQ(t.continuous_time_samples, 0);
  EXPECT_EQ(t.samples_to_next_clock, 0);
  EXPECT_FALSE(t.has_tempo || t.has_time_signature || t.has_musical_time || t.has_bar_position ||
               t.has_cycle || t.has_continuous_time);
}

TEST(TransportTest, EachStateBitEnablesItsFields) {
  struct Case {
    uint32_t bit;
    // A plain function pointer is enough because the checks capture nothing.
    bool (*check)(const TransportInfo&);
  } cases[] = {
      {1u << 1, [](const TransportInfo& t) { return t.is_playing; }},
      {1u << 2, [](const TransportInfo& t) { return t.is_cycling; }},
      {1u << 3, [](const TransportInfo& t) { return t.is_recording; }},
      {1u << 9, [](const TransportInfo& t) { return t.has_musical_time && t.project_time_music == 9.5; }},
      {1u << 10, [](const TransportInfo& t) { return t.has_tempo && t.tempo == 120; }},
      {1u << 11, [](const TransportInfo& t) { return t.has_bar_position && t.bar_position_music == 8; }},
      {1u << 12,
       [](const TransportInfo& t) {
         // The cycle range has its own bit, 12, apart from bit 2, which says that cycling is on.
         return t.has_cycle && t.cycle_start_music == 4 && t.cycle_end_music == 12;
       }},
      {1u << 13,
       [](const TransportInfo& t) {
         return t.has_time_signature && t.time_sig_numerator == 3 && t.time_sig_denominator == 4;
       }},
      {1u << 15, [](const TransportInfo& t) { return t.samples_to_next_clock == 17; }},
      {1u << 17,
       [](const TransportInfo& t) { return t.has_continuous_time && t.continuous_time_samples == 2000; }},
  };
  for (const Case& c : cases) {
    // A new object for each bit, so a field set by an earlier case cannot satisfy a later check.
    TransportInfo t;
    HostTransport h = Everything();
    h.state = c.bit;
    t.Update(&h);
    EXPECT_TRUE(c.check(t)) << "bit " << c.bit;
  }
}

TEST(TransportTest, BeatPositionNeedsMusicalTimeAndBar) {
  TransportInfo t;
  HostTransport h = Everything();
  h.state = kStateProjectTimeMusicValid;
  t.Update(&h);
  // Musical time alone gives no position within the bar, so the result falls back to 0.
  EXPECT_EQ(t.GetBeatPosition(), 0);
  h.state |= kStateBarPositionValid;
  t.Update(&h);
  // Musical time minus the start of the bar: 9.5 - 8 = 1.5.
  EXPECT_DOUBLE_EQ(t.GetBeatPosition(), 1.5);
}

// A host that marks a field valid and sends no usable number: the field
// counts as not given, so nothing downstream divides by it or counts at it.
TEST(TransportTest, FieldsThatAreNoNumbersCountAsNotGiven) {
  // Static, so the lambdas below can use them without a capture and still convert to function
  // pointers.
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    void (*damage)(HostTransport&);
    // The flags expected after the damage. One bad number takes away its own field and leaves the
    // others valid; an infinite cycle end invalidates the cycle as a whole. Tempo must also be
    // above zero, so 0 and -120 are refused although they are finite.
    bool tempo, musical_time, bar_position, cycle;
  };
  const Case cases[] = {
      {"AllGood", [](HostTransport&) {}, true, true, true, true},
      {"TempoInfinite", [](HostTransport& h) { h.tempo = kInf; }, false, true, true, true},
      {"TempoNaN", [](HostTransport& h) { h.tempo = kNaN; }, false, true, true, true},
      {"TempoZero", [](HostTransport& h) { h.tempo = 0; }, false, true, true, true},
      {"TempoNegative", [](HostTransport& h) { h.tempo = -120; }, false, true, true, true},
      {"TempoNegativeInfinite", [](HostTransport& h) { h.tempo = -kInf; }, false, true, true, true},
      {"MusicalTimeInfinite", [](HostTransport& h) { h.project_time_music = kInf; }, true, false, true, true},
      {"MusicalTimeNaN", [](HostTransport& h) { h.project_time_music = kNaN; }, true, false, true, true},
      {"BarNaN", [](HostTransport& h) { h.bar_position_music = kNaN; }, true, true, false, true},
      {"CycleEndInfinite", [](HostTransport& h) { h.cycle_end_music = kInf; }, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostTransport h = Everything();
    h.state = kStateTempoValid | kStateProjectTimeMusicValid | kStateBarPositionValid | kStateCycleValid;
    // The state bits stay set, so the host still claims that the damaged field is valid.
    c.damage(h);
    TransportInfo t;
    t.Update(&h);
    EXPECT_EQ(t.has_tempo, c.tempo);
    // A refused tempo reads as 0, so the host's bad number is not passed on even to code that
    // ignores the flag.
    EXPECT_EQ(t.tempo, c.tempo ? 120 : 0);
    EXPECT_EQ(t.has_musical_time, c.musical_time);
    EXPECT_EQ(t.project_time_music, c.musical_time ? 9.5 : 0);
    EXPECT_EQ(t.has_bar_position, c.bar_position);
    EXPECT_EQ(t.has_cycle, c.cycle);
  }
}

}  // namespace
}  // namespace tavrok::process
