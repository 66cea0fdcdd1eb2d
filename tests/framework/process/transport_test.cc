#include "framework/process/transport.h"

#include <gtest/gtest.h>

namespace tavrok::process {
namespace {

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
  EXPECT_EQ(t.GetBeatPosition(), 0);
  h.state |= kStateBarPositionValid;
  t.Update(&h);
  EXPECT_DOUBLE_EQ(t.GetBeatPosition(), 1.5);
}

}  // namespace
}  // namespace tavrok::process
