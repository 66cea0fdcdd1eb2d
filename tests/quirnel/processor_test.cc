/*
 * Drives the script processor with small audio blocks and compares what it writes with
 * hand-computed values or with a second, separately compiled copy of the same script. A test
 * typically sets a script, fills the input buffers, processes, and then reads the outputs or the
 * script's own reports. Scripts carry globals from sample to sample, so a reference copy has to be
 * called in the processor's order, left then right for each frame. Inputs are copied before
 * processing wherever outputs may lie on top of them. The remaining tests cover script
 * replacement, the host's transport as scripts see it, and how the effect describes itself.
 */
#include "quirnel/processor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/script.h"
#include "processor_fixture.h"

namespace quirnel {
namespace {

using testing::kDefaultScript;
using testing::ScriptWithBody;
using testing::StereoHarness;

// No script is ever set, so the output has to equal the input bit for bit. The two channels differ
// in sign and slope, which would expose a swap.
TEST(ProcessorTest, PassesAudioThroughWithoutAScript) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "separate buffers");
    ScriptProcessor p;
    StereoHarness h(64);
    for (size_t i = 0; i < 64; ++i) {
      h.In()[0][i] = static_cast<float>(i) * 0.01f;
      h.In()[1][i] = -static_cast<float>(i) * 0.02f;
    }
    // A copy, because processing in place writes over h.In() and the comparison would then be of a
    // buffer with itself.
    auto expected = h.In();
    h.Process(p, in_place);
    EXPECT_EQ(in_place ? h.In() : h.Out(), expected);
  }
}

// A working script is loaded first, so the silence comes from the layout and not from a missing
// script. Outputs start at 0.7 to show any sample left untouched, including those of a channel
// that has no matching input.
TEST(ProcessorTest, SilencesLayoutsOtherThanStereo) {
  struct Layout {
    size_t inputs, outputs;
  };
  for (Layout l : {Layout{1, 2}, Layout{2, 3}, Layout{2, 1}, Layout{0, 2}}) {
    SCOPED_TRACE(::testing::Message() << l.inputs << " in, " << l.outputs << " out");
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(kDefaultScript));
    std::vector<std::vector<float>> in(l.inputs, std::vector<float>(16, 0.5f));
    std::vector<std::vector<float>> out(l.outputs, std::vector<float>(16, 0.7f));
    tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(16));
    for (auto& c : in) context.input.Append(c);
    for (auto& c : out) context.output.Append(c);
    context.SetNumSamples(8);  // the whole buffer is silenced, not just the block
    p.ProcessAudio(context);
    for (const auto& c : out) EXPECT_EQ(c, std::vector<float>(16, 0.0f));
  }
}

// Recomputes the script's filter, y = 0.1 * x + 0.9 * y, with a separate history for each channel.
// Left runs 0.1, 0.19, 0.271, 0.3439. The comparison is exact, so the reference works in double
// and narrows only for the check, keeping the unrounded value as history.
TEST(ProcessorTest, RunsTheDefaultScriptLeftThenRightPerSample) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  StereoHarness h(4);
  h.In()[0].assign(4, 1.0f);
  h.In()[1].assign(4, 0.5f);
  h.Process(p);
  double left = 0, right = 0;
  for (size_t i = 0; i < 4; ++i) {
    left = 0.1 * 1.0 + 0.9 * left;
    right = 0.1 * 0.5 + 0.9 * right;
    EXPECT_EQ(h.Out()[0][i], static_cast<float>(left)) << i;
    EXPECT_EQ(h.Out()[1][i], static_cast<float>(right)) << i;
  }
}

TEST(ProcessorTest, InterleavesChannelsSoGlobalsSeeLeftRightLeft) {
  // A counter shared by both channels counts left and right samples alike.
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(ScriptWithBody("N := N + 1; Data := N", "var N : Integer;\n")));
  StereoHarness h(3);
  h.Process(p);
  // Running one whole channel before the other would give 1, 2, 3 and 4, 5, 6 instead.
  EXPECT_EQ(h.Out()[0], (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(h.Out()[1], (std::vector<float>{2, 4, 6}));
}

// A frame script runs once per frame and sees both inputs of it; a fault
// passes the whole frame through, and the script reports it once per frame.
TEST(ProcessorTest, RunsAFrameScriptOncePerFrameAndPassesFaultedFrames) {
  // In frame one N is 1, so Left becomes 1 + 0.5 and Right becomes 1; in frame two they become
  // 2.25 and 2. The fault comes before Left and Right are assigned, and both come out as they went
  // in.
  ScriptProcessor p;
  ASSERT_FALSE(
      p.SetScript("var N : Integer; T : Array [0..2] of Double;\n"
                  "procedure VSTProcessFrame(var Left, Right : Double);\n"
                  "begin\n  N := N + 1;\n  T[N] := Left;\n  Left := Left + Right;\n  Right := N\nend;"));
  StereoHarness h(4);
  h.In()[0] = {1.0f, 2.0f, 3.0f, 4.0f};
  h.In()[1] = {0.5f, 0.25f, 0.125f, 8.0f};
  h.Process(p);
  // N counts frames; T[3] is outside, so the third frame onwards passes through.
  EXPECT_EQ(h.Out()[0], (std::vector<float>{1.5f, 2.25f, 3.0f, 4.0f}));
  EXPECT_EQ(h.Out()[1], (std::vector<float>{1.0f, 2.0f, 0.125f, 8.0f}));
  // Position 5:3 is the statement T[N] := Left, on the fifth line of the script text at column 3.
  // The report keeps the details of the first fault and a count of the faulted frames.
  EXPECT_EQ(p.Active()->ReportFaults().Text(), "2 frames faulted; first at 5:3, array index 3 outside 0..2");
}

// Three frames of two channels run the body six times, hence N = 6. Left input stays 0 and right
// is 0.25, so Last shows that the right channel ran last. Trail[1] holds 6 and Trail[0] holds -6,
// which tells the first element from its neighbour. The two flags mark an array and an integer, in
// that order.
TEST(ProcessorTest, TheWatchListShowsTheGlobalsTheAudioThreadLeft) {
  ScriptProcessor p;
  ASSERT_FALSE(
      p.SetScript(ScriptWithBody("N := N + 1; Last := Data; Trail[1] := N; Trail[0] := -N",
                                 "var N : Integer; Last : Double; Trail : array[0..3] of Double;\n")));
  EXPECT_TRUE(p.WatchValues().empty()) << "nothing before the first block";
  StereoHarness h(3);
  h.In()[1].assign(3, 0.25f);
  h.Process(p);
  const std::vector<WatchValue> expected = {
      {"n", 6, false, true}, {"last", 0.25, false, false}, {"trail", -6, true, false}};
  EXPECT_EQ(p.WatchValues(), expected) << "declaration order, an array's first element, names as the "
                                          "language reads them";
  h.Process(p);
  // The second block continues from the globals of the first: 6 + 6 runs.
  EXPECT_EQ(p.WatchValues().at(0).value, 12);
  // A new script shows nothing until it has run.
  ASSERT_FALSE(p.SetScript(ScriptWithBody("M := 7", "var M : Double;\n")));
  EXPECT_TRUE(p.WatchValues().empty());
  h.Process(p);
  EXPECT_EQ(p.WatchValues(), (std::vector<WatchValue>{{"m", 7, false, false}}));
}

// The division by zero falls on every seventh run. Since seven is odd, it alternates between
// channels: run 7 is the left sample of frame 3, run 14 the right sample of frame 6. A piece
// boundary that lost or repeated a run would shift N for the rest of the block.
TEST(ProcessorTest, LongBlocksRunSampleBySampleInPlaceOrNot) {
  // Longer than the block the processor hands the script at a time, with
  // state carried between samples and faults among them.
  const std::string source = ScriptWithBody(
      "N := N + 1; if N mod 7 = 0 then Data := Data / 0 else Data := Data * 0.5 + N", "var N : Integer;\n");
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "separate buffers");
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(source));
    // A separate compile gives the reference its own N. Sharing the processor's script would
    // advance one counter from both sides.
    base::Result<Script> expected = Compile(source);
    ASSERT_TRUE(expected.Ok());
    StereoHarness h(300);
    for (size_t i = 0; i < 300; ++i) {
      h.In()[0][i] = static_cast<float>(i) * 0.25f;
      h.In()[1][i] = -static_cast<float>(i);
    }
    const std::array<std::vector<float>, 2> in = h.In();
    h.Process(p, in_place);
    const std::array<std::vector<float>, 2>& out = in_place ? h.In() : h.Out();
    // Left before right within each frame, as the processor runs them; any other order would give
    // the reference different values of N. The reference result is used as it is, so Sample itself
    // has to return the input where the division faults.
    for (size_t i = 0; i < 300; ++i) {
      ASSERT_EQ(out[0][i], static_cast<float>(expected->Sample(0, static_cast<double>(in[0][i])))) << i;
      ASSERT_EQ(out[1][i], static_cast<float>(expected->Sample(1, static_cast<double>(in[1][i])))) << i;
    }
  }
}

TEST(ProcessorTest, PassesTheInputWhereTheResultCannotBeWritten) {
  struct Row {
    const char* body;
  };
  // 1e300 and 3.5e38 are finite doubles beyond the largest single, about 3.4028e38. The division
  // row meets both a nonzero value over zero and, in the second left sample, zero over zero.
  for (Row r : {Row{"Data := 1e300"}, Row{"Data := Data / 0"}, Row{"Data := 3.5e38"}}) {
    SCOPED_TRACE(r.body);
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(ScriptWithBody(r.body)));
    StereoHarness h(2);
    h.In()[0] = {0.25f, 0.0f};
    h.In()[1] = {-0.5f, 1.0f};
    h.Process(p);
    EXPECT_EQ(h.Out(), h.In());
  }
}

// With an input of 1.25 the script yields 1.25e38 / 0.25 = 5e38, too large for a single, while 2
// yields 2e38, which fits. The cycles of 11, 5, 3 and 7 move the cases across positions and make
// the channels differ within a frame.
TEST(ProcessorTest, PassesTheInputSampleBySampleWhereResultsDoNotFitInLongBlocks) {
  // Results that fit, overflow the single format or are not a number, side
  // by side in every position of a block longer than the processor's pieces.
  const std::string source = ScriptWithBody("Data := Data * 1e38 / (Data - 1)");
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "separate buffers");
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(source));
    base::Result<Script> expected = Compile(source);
    ASSERT_TRUE(expected.Ok());
    StereoHarness h(301);
    for (size_t i = 0; i < 301; ++i) {
      // 1.25 overflows, 1 divides by zero, a NaN stays one; the rest fits.
      h.In()[0][i] =
          i % 11 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i % 5) * 0.75f - 1.0f;
      h.In()[1][i] = i % 3 == 0 ? 1.0f : static_cast<float>(i % 7) * 3.0f;
    }
    const std::array<std::vector<float>, 2> in = h.In();
    h.Process(p, in_place);
    const std::array<std::vector<float>, 2>& out = in_place ? h.In() : h.Out();
    // Whole channels can be checked one after the other here because the script has no globals; a
    // result depends on its own input alone.
    for (size_t ch = 0; ch < 2; ++ch) {
      for (size_t i = 0; i < 301; ++i) {
        const double y = expected->Sample(static_cast<int>(ch), static_cast<double>(in[ch][i]));
        // The limit is the largest finite single written as a double. A NaN fails the comparison
        // too, so it takes the input branch without a test of its own.
        const float want = std::fabs(y) <= 3.4028234663852886e38 ? static_cast<float>(y) : in[ch][i];
        // Bits are compared because a NaN never equals itself, and because an input of 0 gives 0 /
        // -1 = -0.0, which == would accept as 0.0.
        ASSERT_EQ(std::bit_cast<uint32_t>(out[ch][i]), std::bit_cast<uint32_t>(want)) << ch << " " << i;
      }
    }
  }
}

// A host may hand outputs that overlap other channels than their own
// inputs (crossed over, or shifted by a sample): every input of a piece is
// still read before an output of it is written, as with separate buffers.
TEST(ProcessorTest, OutputsOverlappingOtherChannelsReadEveryInputFirst) {
  const std::string source = ScriptWithBody("Data := Data * 0.5 + Channel", "");
  constexpr size_t kFrames = 300;
  std::vector<float> left(kFrames), right(kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    left[i] = static_cast<float>(i) * 0.25f;
    right[i] = -static_cast<float>(i);
  }
  // Computed from left and right, which stay untouched; a and b are partly overwritten by the
  // outputs.
  auto expected = [&](size_t channel, size_t i) {
    return static_cast<float>(static_cast<double>(channel == 0 ? left[i] : right[i]) * 0.5 +
                              static_cast<double>(channel));
  };
  struct Case {
    const char* name;
    bool crossed;  // else the outputs one sample behind the inputs in one buffer
  };
  for (const Case c : {Case{"crossed", true}, Case{"shifted", false}}) {
    SCOPED_TRACE(c.name);
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(source));
    // One spare element in front, so that the inputs can start at index 1 and the shifted outputs
    // at index 0 of the same buffer.
    std::vector<float> a(kFrames + 1), b(kFrames + 1);
    std::copy(left.begin(), left.end(), a.begin() + 1);
    std::copy(right.begin(), right.end(), b.begin() + 1);
    tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(512));
    context.input.Append(std::span(a).subspan(1));
    context.input.Append(std::span(b).subspan(1));
    // Crossed, the left output lands on the right input. At frame 4 the inputs are 1 and -4,
    // giving 0.5 and -1; had the left result been written before the right input was read, the
    // right would give 0.5 * 0.5 + 1 = 1.25. Shifted, output frame i lies on input frame i - 1.
    if (c.crossed) {
      context.output.Append(std::span(b).subspan(1));
      context.output.Append(std::span(a).subspan(1));
    } else {
      context.output.Append(std::span(a).first(kFrames));
      context.output.Append(std::span(b).first(kFrames));
    }
    context.SetNumSamples(static_cast<int64_t>(kFrames));
    p.ProcessAudio(context);
    for (size_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(context.output[0][i], expected(0, i)) << i;
      ASSERT_EQ(context.output[1][i], expected(1, i)) << i;
    }
  }
}

// 64-bit blocks reach the engine's doubles unconverted: the results are the
// engine's own, the bypass crossfade included, in pieces of odd sizes.
TEST(ProcessorTest, SixtyFourBitBlocksCarryTheEnginesDoubles) {
  // The sum of the four block sizes used below, 3 + 500 + 1 + 197; the check on `at` holds the two
  // together.
  constexpr size_t kFrames = 701;
  std::vector<double> left(kFrames), right(kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    // The factor changes digits far below single precision, and the 1e300 values would not survive
    // a single at all, so a detour through float on either channel fails the exact comparison.
    left[i] = std::sin(0.01 * static_cast<double>(i)) * (1.0 + 1e-13);
    right[i] = i % 9 == 0 ? 1e300 : 1.0 / (1.0 + static_cast<double>(i));
  }
  for (bool bypassed : {false, true}) {
    SCOPED_TRACE(bypassed ? "bypassed" : "running");
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(kDefaultScript));
    // Set before the first block, so the expected output is the plain input from frame 0 on, with
    // no fade from the script's result.
    if (bypassed) p.GetParameters()->GetOk(kBypassId)->SetNormalized(1.0);
    base::Result<Script> engine = Compile(kDefaultScript);
    ASSERT_TRUE(engine.Ok());
    std::vector<double> out_left(kFrames), out_right(kFrames);
    tavrok::process::Context context(tavrok::process::Capacities::ForMaxBlockSize(512));
    // Selects the 64-bit buffer lists; the 32-bit ones stay empty.
    context.sample_size = tavrok::process::SampleSize::k64;
    size_t at = 0;
    // The filter's history has to carry over from block to block, since the reference runs through
    // all frames without a break.
    for (size_t block : {size_t{3}, size_t{500}, size_t{1}, size_t{197}}) {
      context.input64.Clear();
      context.output64.Clear();
      context.input64.Append(std::span(left).subspan(at, block));
      context.input64.Append(std::span(right).subspan(at, block));
      context.output64.Append(std::span(out_left).subspan(at, block));
      context.output64.Append(std::span(out_right).subspan(at, block));
      context.SetNumSamples(static_cast<int64_t>(block));
      p.ProcessAudio(context);
      at += block;
    }
    ASSERT_EQ(at, kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
      const double l = engine->Sample(0, left[i]);
      const double r = engine->Sample(1, right[i]);
      ASSERT_EQ(out_left[i], bypassed ? left[i] : l) << i;
      ASSERT_EQ(out_right[i], bypassed ? right[i] : r) << i;
    }
  }
}

// The limit itself still counts as writable. The input is 0, so passing it through instead would
// be seen at once.
TEST(ProcessorTest, WritesTheLargestSingleValue) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(ScriptWithBody("Data := 3.4028234663852886e38")));
  StereoHarness h(1);
  h.Process(p);
  EXPECT_EQ(h.Out()[0][0], 3.4028234663852886e38f);
}

TEST(ProcessorTest, SameTextKeepsTheRunningFilterAndNewTextResetsIt) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  StereoHarness h(1);
  h.In()[0] = {1.0f};
  h.Process(p);
  // Holding this reference also keeps the first script alive, so a later one cannot reuse its
  // address and make the inequality below meaningless.
  std::shared_ptr<Script> first = p.Active();

  ASSERT_FALSE(p.SetScript(kDefaultScript));
  EXPECT_EQ(p.Active(), first);
  h.Process(p);
  // The second sample of the same filter: 0.1 * 1 + 0.9 * 0.1. A restart would give 0.1 again.
  EXPECT_FLOAT_EQ(h.Out()[0][0], 0.19f);  // history kept

  // Texts are compared as they are: one extra newline leaves the program's meaning alone, yet
  // makes it a new script with fresh globals.
  ASSERT_FALSE(p.SetScript(kDefaultScript + "\n"));
  EXPECT_NE(p.Active(), first);
  h.Process(p);
  EXPECT_FLOAT_EQ(h.Out()[0][0], 0.1f);  // globals start at 0 again
}

// An error that converts to true means the compile failed. The active script must then be the very
// same object, not merely an equal one, because a recompiled copy would have lost its filter
// history.
TEST(ProcessorTest, AFailingScriptLeavesTheOldOneRunning) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  std::shared_ptr<Script> running = p.Active();
  base::Error err = p.SetScript(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
      "  x := 1\nend;");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "3:3: unknown variable \"x\"");
  EXPECT_EQ(p.Active(), running);
}

// What the host's context says, and what a script sees of it.
TEST(HostStateOf, TakesTheContextOrTheDefaults) {
  // The expected state lists sample rate, tempo, playing, sample position, beat position, and the
  // signature's numerator and denominator. The setters capture nothing, which lets them convert to
  // plain function pointers.
  struct Case {
    const char* name;
    void (*set)(tavrok::process::Context&);
    HostState want;
  };
  const Case cases[] = {
      {"NothingGiven", [](tavrok::process::Context&) {}, HostState{}},
      {"RateTempoSignature",
       [](tavrok::process::Context& c) {
         c.sample_rate = 96000;
         c.transport.has_tempo = true;
         c.transport.tempo = 90;
         c.transport.has_time_signature = true;
         c.transport.time_sig_numerator = 7;
         c.transport.time_sig_denominator = 8;
       },
       HostState{96000, 90, false, 0, 0, 7, 8}},
      {"PlayingWithMusicalTime",
       [](tavrok::process::Context& c) {
         // The host's beat wins over one worked out from samples: 88200 samples at 44100 Hz are 2
         // seconds, or 4 beats at the default 120, but 3.5 is expected.
         c.sample_rate = 44100;
         c.transport.is_playing = true;
         c.transport.project_time_samples = 88200;
         c.transport.has_musical_time = true;
         c.transport.project_time_music = 3.5;
       },
       HostState{44100, 120, true, 88200, 3.5, 4, 4}},
      {"BeatFromSamplesAtTheTempo",
       [](tavrok::process::Context& c) {
         // Without musical time the beat is derived: 96000 / 48000 = 2 seconds, times 150 / 60
         // beats per second, gives 5.
         c.sample_rate = 48000;
         c.transport.has_tempo = true;
         c.transport.tempo = 150;
         c.transport.project_time_samples = 96000;
       },
       HostState{48000, 150, false, 96000, 5, 4, 4}},
      {"NonsenseIsIgnored",
       [](tavrok::process::Context& c) {
         // A flag that says a value is present does not make it usable. The signature has a valid
         // denominator but a numerator of 0, and the result is the default 4/4.
         c.sample_rate = -1;
         c.transport.has_tempo = true;
         c.transport.tempo = 0;
         c.transport.has_time_signature = true;
         c.transport.time_sig_numerator = 0;
         c.transport.time_sig_denominator = 4;
       },
       HostState{}},
      // Values that are no finite positive number count as none given: the
      // script sees the defaults (48000 Hz, 120 beats per minute, the beat
      // from the sample position) rather than faulting on infinity.
      {"InfiniteRateAndTempo",
       [](tavrok::process::Context& c) {
         c.sample_rate = std::numeric_limits<double>::infinity();
         c.transport.has_tempo = true;
         c.transport.tempo = std::numeric_limits<double>::infinity();
         // Half a second at the default rate, so 1 beat at the default tempo. Both fallbacks have
         // to be in place before the beat is derived.
         c.transport.project_time_samples = 24000;
       },
       HostState{48000, 120, false, 24000, 1, 4, 4}},
      {"NotANumber",
       [](tavrok::process::Context& c) {
         c.sample_rate = std::numeric_limits<double>::quiet_NaN();
         c.transport.has_tempo = true;
         c.transport.tempo = std::numeric_limits<double>::quiet_NaN();
         c.transport.has_musical_time = true;
         // Musical time that is not finite counts as absent as well, and the beat falls back to
         // the sample position, here 0.
         c.transport.project_time_music = std::numeric_limits<double>::quiet_NaN();
       },
       HostState{}},
      {"NegativeAndZero",
       [](tavrok::process::Context& c) {
         c.sample_rate = 0;
         c.transport.has_tempo = true;
         c.transport.tempo = -90;
         c.transport.has_musical_time = true;
         c.transport.project_time_music = -std::numeric_limits<double>::infinity();
       },
       HostState{}},
      {"GoodRateBadTempo",
       [](tavrok::process::Context& c) {
         // Fields fall back one by one: the valid rate stays while the tempo becomes 120, so 44100
         // samples are 1 second and 2 beats.
         c.sample_rate = 44100;
         c.transport.has_tempo = true;
         c.transport.tempo = -std::numeric_limits<double>::infinity();
         c.transport.project_time_samples = 44100;
       },
       HostState{44100, 120, false, 44100, 2, 4, 4}},
  };
  for (const Case& c : cases) {
    // A fresh context for each case, so nothing set by an earlier one leaks into the next.
    tavrok::process::Context context;
    c.set(context);
    const HostState got = HostStateOf(context);
    EXPECT_EQ(got.sample_rate, c.want.sample_rate) << c.name;
    EXPECT_EQ(got.tempo, c.want.tempo) << c.name;
    EXPECT_EQ(got.playing, c.want.playing) << c.name;
    EXPECT_EQ(got.sample_position, c.want.sample_position) << c.name;
    EXPECT_EQ(got.beat_position, c.want.beat_position) << c.name;
    EXPECT_EQ(got.time_sig_numerator, c.want.time_sig_numerator) << c.name;
    EXPECT_EQ(got.time_sig_denominator, c.want.time_sig_denominator) << c.name;
  }
}

TEST(ProcessorTest, ScriptsSeeTheTransportAdvancePerSampleFromEachBlock) {
  ScriptProcessor p;
  // Left reports the position and right the sum of tempo, the playing flag as 1, and the rate in
  // kilohertz. The position moves once per frame although the body runs twice in it: left reads
  // 1000, 1001, 1002.
  ASSERT_FALSE(p.SetScript(ScriptWithBody(
      "if Channel = 0 then Data := SamplePosition else Data := Tempo + Playing + SampleRate / 1000")));
  StereoHarness h(3);
  h.Context().sample_rate = 44100;
  h.Context().transport.is_playing = true;
  h.Context().transport.has_tempo = true;
  h.Context().transport.tempo = 100;
  h.Context().transport.project_time_samples = 1000;
  h.Process(p);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.Out()[0][i], 1000.0f + static_cast<float>(i)) << i;
    EXPECT_EQ(h.Out()[1][i], 100.0f + 1.0f + 44.1f) << i;
  }
  // The next block starts where the host says, not where the last one ended.
  h.Context().transport.project_time_samples = 5000;
  h.Process(p);
  // Counting on from the previous block would give 1003 here.
  EXPECT_EQ(h.Out()[0][0], 5000.0f);
  EXPECT_EQ(h.Out()[0][2], 5002.0f);
}

TEST(ProcessorTest, ListsOneFactoryProgramThatChangesNothing) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  tavrok::plugin::FactoryProgramList list = p.FactoryPrograms();
  EXPECT_EQ(list.id, 0);
  EXPECT_EQ(list.name, "Quirnel");
  EXPECT_EQ(list.parameter_id, 0u);
  EXPECT_EQ(list.names, std::vector<std::string>{"Default"});
  EXPECT_EQ(list.default_index, 0);
  std::shared_ptr<Script> running = p.Active();
  // Index 0 is the single program, while 1 and -1 lie outside the list. None of them may replace
  // the running script, so the pointer has to stay the same.
  for (int32_t index : {0, 1, -1}) p.ApplyFactoryProgram(index);
  EXPECT_EQ(p.Active(), running);
}

TEST(ProcessorTest, DescribesTheEffect) {
  Effect e;
  tavrok::plugin::Info info = e.GetInfo();
  EXPECT_EQ(info.name, "Quirnel Effect Plugin");
  EXPECT_EQ(info.version, "1.0.0");
  EXPECT_EQ(info.vendor, "Orvane");
  EXPECT_EQ(info.category, "Fx|Tools");
  EXPECT_FALSE(info.id.empty());
  std::unique_ptr<tavrok::plugin::Processor> made = e.CreateProcessor();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLatencySamples(), 0);
  EXPECT_EQ(made->GetTailSamples(), 0);
  // The effect hands out the base type; the cast both proves which processor was made and gives
  // access to the script-specific state, which must be blank before any script is set.
  auto* script = dynamic_cast<ScriptProcessor*>(made.get());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->Active(), nullptr);
  EXPECT_EQ(script->Diagnostic(), nullptr);
  EXPECT_EQ(script->StateVersion(), 0u);
}

}  // namespace
}  // namespace quirnel
