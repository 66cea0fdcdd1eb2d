#include "quirnel/processor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/script.h"
#include "processor_fixture.h"

namespace quirnel {
namespace {

using testing::kDefaultScript;
using testing::scriptWithBody;
using testing::stereoHarness;

TEST(ProcessorTest, PassesAudioThroughWithoutAScript) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
    processor p;
    stereoHarness h(64);
    for (size_t i = 0; i < 64; ++i) {
      h.in()[0][i] = static_cast<float>(i) * 0.01f;
      h.in()[1][i] = -static_cast<float>(i) * 0.02f;
    }
    auto expected = h.in();
    h.process(p, inPlace);
    EXPECT_EQ(inPlace ? h.in() : h.out(), expected);
  }
}

TEST(ProcessorTest, SilencesLayoutsOtherThanStereo) {
  struct layout {
    size_t inputs, outputs;
  };
  for (layout l : {layout{1, 2}, layout{2, 3}, layout{2, 1}, layout{0, 2}}) {
    SCOPED_TRACE(::testing::Message() << l.inputs << " in, " << l.outputs << " out");
    processor p;
    ASSERT_FALSE(p.setScript(kDefaultScript));
    std::vector<std::vector<float>> in(l.inputs, std::vector<float>(16, 0.5f));
    std::vector<std::vector<float>> out(l.outputs, std::vector<float>(16, 0.7f));
    tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(16));
    for (auto& c : in) context.Input.Append(c);
    for (auto& c : out) context.Output.Append(c);
    context.SetNumSamples(8);  // the whole buffer is silenced, not just the block
    p.ProcessAudio(context);
    for (const auto& c : out) EXPECT_EQ(c, std::vector<float>(16, 0.0f));
  }
}

TEST(ProcessorTest, RunsTheDefaultScriptLeftThenRightPerSample) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  stereoHarness h(4);
  h.in()[0].assign(4, 1.0f);
  h.in()[1].assign(4, 0.5f);
  h.process(p);
  double left = 0, right = 0;
  for (size_t i = 0; i < 4; ++i) {
    left = 0.1 * 1.0 + 0.9 * left;
    right = 0.1 * 0.5 + 0.9 * right;
    EXPECT_EQ(h.out()[0][i], static_cast<float>(left)) << i;
    EXPECT_EQ(h.out()[1][i], static_cast<float>(right)) << i;
  }
}

TEST(ProcessorTest, InterleavesChannelsSoGlobalsSeeLeftRightLeft) {
  // A counter shared by both channels counts left and right samples alike.
  processor p;
  ASSERT_FALSE(p.setScript(scriptWithBody("N := N + 1; Data := N", "var N : Integer;\n")));
  stereoHarness h(3);
  h.process(p);
  EXPECT_EQ(h.out()[0], (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(h.out()[1], (std::vector<float>{2, 4, 6}));
}

TEST(ProcessorTest, LongBlocksRunSampleBySampleInPlaceOrNot) {
  // Longer than the block the processor hands the script at a time, with
  // state carried between samples and faults among them.
  const std::string source = scriptWithBody(
      "N := N + 1; if N mod 7 = 0 then Data := Data / 0 else Data := Data * 0.5 + N", "var N : Integer;\n");
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
    processor p;
    ASSERT_FALSE(p.setScript(source));
    base::Result<script> expected = compile(source);
    ASSERT_TRUE(expected.Ok());
    stereoHarness h(300);
    for (size_t i = 0; i < 300; ++i) {
      h.in()[0][i] = static_cast<float>(i) * 0.25f;
      h.in()[1][i] = -static_cast<float>(i);
    }
    const std::array<std::vector<float>, 2> in = h.in();
    h.process(p, inPlace);
    const std::array<std::vector<float>, 2>& out = inPlace ? h.in() : h.out();
    for (size_t i = 0; i < 300; ++i) {
      ASSERT_EQ(out[0][i], static_cast<float>(expected->sample(0, static_cast<double>(in[0][i])))) << i;
      ASSERT_EQ(out[1][i], static_cast<float>(expected->sample(1, static_cast<double>(in[1][i])))) << i;
    }
  }
}

TEST(ProcessorTest, PassesTheInputWhereTheResultCannotBeWritten) {
  struct row {
    const char* body;
  };
  for (row r : {row{"Data := 1e300"}, row{"Data := Data / 0"}, row{"Data := 3.5e38"}}) {
    SCOPED_TRACE(r.body);
    processor p;
    ASSERT_FALSE(p.setScript(scriptWithBody(r.body)));
    stereoHarness h(2);
    h.in()[0] = {0.25f, 0.0f};
    h.in()[1] = {-0.5f, 1.0f};
    h.process(p);
    EXPECT_EQ(h.out(), h.in());
  }
}

TEST(ProcessorTest, WritesTheLargestSingleValue) {
  processor p;
  ASSERT_FALSE(p.setScript(scriptWithBody("Data := 3.4028234663852886e38")));
  stereoHarness h(1);
  h.process(p);
  EXPECT_EQ(h.out()[0][0], 3.4028234663852886e38f);
}

TEST(ProcessorTest, SameTextKeepsTheRunningFilterAndNewTextResetsIt) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  stereoHarness h(1);
  h.in()[0] = {1.0f};
  h.process(p);
  std::shared_ptr<script> first = p.active();

  ASSERT_FALSE(p.setScript(kDefaultScript));
  EXPECT_EQ(p.active(), first);
  h.process(p);
  EXPECT_FLOAT_EQ(h.out()[0][0], 0.19f);  // history kept

  ASSERT_FALSE(p.setScript(kDefaultScript + "\n"));
  EXPECT_NE(p.active(), first);
  h.process(p);
  EXPECT_FLOAT_EQ(h.out()[0][0], 0.1f);  // globals start at 0 again
}

TEST(ProcessorTest, AFailingScriptLeavesTheOldOneRunning) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  std::shared_ptr<script> running = p.active();
  base::Error err = p.setScript(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
      "  x := 1\nend;");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "3:5: unknown variable \"x\"");
  EXPECT_EQ(p.active(), running);
}

// What the host's context says, and what a script sees of it.
TEST(HostStateOf, TakesTheContextOrTheDefaults) {
  struct Case {
    const char* name;
    void (*set)(tavrok::process::Context&);
    hostState want;
  };
  const Case cases[] = {
      {"NothingGiven", [](tavrok::process::Context&) {}, hostState{}},
      {"RateTempoSignature",
       [](tavrok::process::Context& c) {
         c.SampleRate = 96000;
         c.Transport.HasTempo = true;
         c.Transport.Tempo = 90;
         c.Transport.HasTimeSignature = true;
         c.Transport.TimeSigNumerator = 7;
         c.Transport.TimeSigDenominator = 8;
       },
       hostState{96000, 90, false, 0, 0, 7, 8}},
      {"PlayingWithMusicalTime",
       [](tavrok::process::Context& c) {
         c.SampleRate = 44100;
         c.Transport.IsPlaying = true;
         c.Transport.ProjectTimeSamples = 88200;
         c.Transport.HasMusicalTime = true;
         c.Transport.ProjectTimeMusic = 3.5;
       },
       hostState{44100, 120, true, 88200, 3.5, 4, 4}},
      {"BeatFromSamplesAtTheTempo",
       [](tavrok::process::Context& c) {
         c.SampleRate = 48000;
         c.Transport.HasTempo = true;
         c.Transport.Tempo = 150;
         c.Transport.ProjectTimeSamples = 96000;
       },
       hostState{48000, 150, false, 96000, 5, 4, 4}},
      {"NonsenseIsIgnored",
       [](tavrok::process::Context& c) {
         c.SampleRate = -1;
         c.Transport.HasTempo = true;
         c.Transport.Tempo = 0;
         c.Transport.HasTimeSignature = true;
         c.Transport.TimeSigNumerator = 0;
         c.Transport.TimeSigDenominator = 4;
       },
       hostState{}},
  };
  for (const Case& c : cases) {
    tavrok::process::Context context;
    c.set(context);
    const hostState got = hostStateOf(context);
    EXPECT_EQ(got.sampleRate, c.want.sampleRate) << c.name;
    EXPECT_EQ(got.tempo, c.want.tempo) << c.name;
    EXPECT_EQ(got.playing, c.want.playing) << c.name;
    EXPECT_EQ(got.samplePosition, c.want.samplePosition) << c.name;
    EXPECT_EQ(got.beatPosition, c.want.beatPosition) << c.name;
    EXPECT_EQ(got.timeSigNumerator, c.want.timeSigNumerator) << c.name;
    EXPECT_EQ(got.timeSigDenominator, c.want.timeSigDenominator) << c.name;
  }
}

TEST(ProcessorTest, ScriptsSeeTheTransportAdvancePerSampleFromEachBlock) {
  processor p;
  ASSERT_FALSE(p.setScript(scriptWithBody(
      "if Channel = 0 then Data := SamplePosition else Data := Tempo + Playing + SampleRate / 1000")));
  stereoHarness h(3);
  h.context().SampleRate = 44100;
  h.context().Transport.IsPlaying = true;
  h.context().Transport.HasTempo = true;
  h.context().Transport.Tempo = 100;
  h.context().Transport.ProjectTimeSamples = 1000;
  h.process(p);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.out()[0][i], 1000.0f + static_cast<float>(i)) << i;
    EXPECT_EQ(h.out()[1][i], 100.0f + 1.0f + 44.1f) << i;
  }
  // The next block starts where the host says, not where the last one ended.
  h.context().Transport.ProjectTimeSamples = 5000;
  h.process(p);
  EXPECT_EQ(h.out()[0][0], 5000.0f);
  EXPECT_EQ(h.out()[0][2], 5002.0f);
}

TEST(ProcessorTest, ListsOneFactoryProgramThatChangesNothing) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  tavrok::plugin::FactoryProgramList list = p.FactoryPrograms();
  EXPECT_EQ(list.ID, 0);
  EXPECT_EQ(list.Name, "Quirnel");
  EXPECT_EQ(list.ParameterID, 0u);
  EXPECT_EQ(list.Names, std::vector<std::string>{"Default"});
  EXPECT_EQ(list.DefaultIndex, 0);
  std::shared_ptr<script> running = p.active();
  for (int32_t index : {0, 1, -1}) p.ApplyFactoryProgram(index);
  EXPECT_EQ(p.active(), running);
}

TEST(ProcessorTest, DescribesTheEffect) {
  effect e;
  tavrok::plugin::Info info = e.GetInfo();
  EXPECT_EQ(info.Name, "Quirnel Effect Plugin");
  EXPECT_EQ(info.Version, "1.0.0");
  EXPECT_EQ(info.Vendor, "Orvane");
  EXPECT_EQ(info.Category, "Fx|Tools");
  EXPECT_FALSE(info.ID.empty());
  std::unique_ptr<tavrok::plugin::Processor> made = e.CreateProcessor();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLatencySamples(), 0);
  EXPECT_EQ(made->GetTailSamples(), 0);
  auto* script = dynamic_cast<processor*>(made.get());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->active(), nullptr);
  EXPECT_EQ(script->diagnostic(), nullptr);
  EXPECT_EQ(script->stateVersion(), 0u);
}

}  // namespace
}  // namespace quirnel
