#include "framework/process/transport.h"

#include <gtest/gtest.h>

namespace tavrok::process {
namespace {

HostTransport everything() {
  HostTransport h;
  h.projectTimeSamples = 1000;
  h.continuousTimeSamples = 2000;
  h.projectTimeMusic = 9.5;
  h.barPositionMusic = 8;
  h.cycleStartMusic = 4;
  h.cycleEndMusic = 12;
  h.tempo = 120;
  h.timeSigNumerator = 3;
  h.timeSigDenominator = 4;
  h.samplesToNextClock = 17;
  return h;
}

TEST(TransportTest, NoHostContextLeavesEverythingZero) {
  TransportInfo t;
  HostTransport h = everything();
  h.state = 0xFFFFFFFF;
  t.Update(&h);
  t.Update(nullptr);
  EXPECT_FALSE(t.IsPlaying);
  EXPECT_FALSE(t.HasTempo);
  EXPECT_EQ(t.Tempo, 0);
  EXPECT_EQ(t.ProjectTimeSamples, 0);
}

TEST(TransportTest, OnlyValidFieldsAreCopiedButProjectSamplesAlways) {
  TransportInfo t;
  HostTransport h = everything();
  t.Update(&h);
  EXPECT_EQ(t.ProjectTimeSamples, 1000);
  EXPECT_EQ(t.Tempo, 0);
  EXPECT_EQ(t.TimeSigNumerator, 0);
  EXPECT_EQ(t.ContinuousTimeSamples, 0);
  EXPECT_EQ(t.SamplesToNextClock, 0);
  EXPECT_FALSE(t.HasTempo || t.HasTimeSignature || t.HasMusicalTime || t.HasBarPosition || t.HasCycle ||
               t.HasContinuousTime);
}

TEST(TransportTest, EachStateBitEnablesItsFields) {
  struct Case {
    uint32_t bit;
    bool (*check)(const TransportInfo&);
  } cases[] = {
      {1u << 1, [](const TransportInfo& t) { return t.IsPlaying; }},
      {1u << 2, [](const TransportInfo& t) { return t.IsCycling; }},
      {1u << 3, [](const TransportInfo& t) { return t.IsRecording; }},
      {1u << 9, [](const TransportInfo& t) { return t.HasMusicalTime && t.ProjectTimeMusic == 9.5; }},
      {1u << 10, [](const TransportInfo& t) { return t.HasTempo && t.Tempo == 120; }},
      {1u << 11, [](const TransportInfo& t) { return t.HasBarPosition && t.BarPositionMusic == 8; }},
      {1u << 12,
       [](const TransportInfo& t) { return t.HasCycle && t.CycleStartMusic == 4 && t.CycleEndMusic == 12; }},
      {1u << 13,
       [](const TransportInfo& t) {
         return t.HasTimeSignature && t.TimeSigNumerator == 3 && t.TimeSigDenominator == 4;
       }},
      {1u << 15, [](const TransportInfo& t) { return t.SamplesToNextClock == 17; }},
      {1u << 17,
       [](const TransportInfo& t) { return t.HasContinuousTime && t.ContinuousTimeSamples == 2000; }},
  };
  for (const Case& c : cases) {
    TransportInfo t;
    HostTransport h = everything();
    h.state = c.bit;
    t.Update(&h);
    EXPECT_TRUE(c.check(t)) << "bit " << c.bit;
  }
}

TEST(TransportTest, BeatPositionNeedsMusicalTimeAndBar) {
  TransportInfo t;
  HostTransport h = everything();
  h.state = kStateProjectTimeMusicValid;
  t.Update(&h);
  EXPECT_EQ(t.GetBeatPosition(), 0);
  h.state |= kStateBarPositionValid;
  t.Update(&h);
  EXPECT_DOUBLE_EQ(t.GetBeatPosition(), 1.5);
}

}  // namespace
}  // namespace tavrok::process
