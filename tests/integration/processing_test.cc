// Real blocks through the effect: pass-through without a script, the
// default script's low-pass per channel, and the guards of process.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "engine/script.h"
#include "integration/bundle.h"

namespace quirnel::integration {
namespace {

// The largest block announced at set-up. Longer signals are cut by RunBlocks, so 1500 frames run
// as 512, 512 and 476.
constexpr int32_t kMaxBlock = 512;

// The sizes are compared first, as a fatal check, so the loop cannot index past the shorter
// vector.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 4 allows
    // 4e-6.
    ASSERT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::fabs(expected[i])))
        << what << " sample " << i;
  }
}

// Holds one instance and a host-side Processing for it. Tests load a script through the
// component's state, start processing, push signals through and compare the result with the input
// or with a low-pass computed on the side. Processing is not started in SetUp, since some tests
// must act on the instance before that or go through the start step by step.
class ProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    processing_ = std::make_unique<vsthost::Processing>(*instance_);
  }
  // processing_ was built on *instance_, so it goes first. The members' order gives the same
  // result, as the later one is destroyed first; keep instance_ declared above it.
  void TearDown() override { processing_.reset(); }

  std::unique_ptr<vsthost::Instance> instance_;
  std::unique_ptr<vsthost::Processing> processing_;
};

// A new instance has no script, and the samples must then come out bit for bit, hence the exact
// comparison.
TEST_F(ProcessingTest, WithoutAScriptTheSignalPassesUnchanged) {
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  const Stereo input{Signal(1500, 1), Signal(1500, 2)};
  const Stereo output = RunBlocks(*processing_, input, kMaxBlock);
  EXPECT_EQ(output.left, input.left);
  EXPECT_EQ(output.right, input.right);
}

TEST_F(ProcessingTest, DefaultScriptFiltersEachChannelOnItsOwn) {
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  ASSERT_FALSE(processing_->Start(44100, kMaxBlock));
  // Odd block sizes too: the filter state must carry across blocks.
  const Stereo input{Signal(2000, 3), Signal(2000, 4)};
  double left = 0, right = 0;  // carried from the first pass into the second
  // The second pass feeds the same signal again without a reset, in 20 blocks of 100. It matches
  // only if the filter goes on from where the first pass ended, which is why left and right are
  // declared outside the loop.
  for (int32_t block : {kMaxBlock, 100}) {
    SCOPED_TRACE(block);
    const Stereo output = RunBlocks(*processing_, input, block);
    ExpectNear(output.left, ExpectedLowpass(input.left, left), "left");
    ExpectNear(output.right, ExpectedLowpass(input.right, right), "right");
  }
}

// A host that sends a rate or a tempo that is no finite positive number:
// the rate is refused at set-up, and the script hears the default tempo
// instead of faulting into pass-through on infinity.
TEST_F(ProcessingTest, RatesAndTemposThatAreNoNumbersNeverReachTheScript) {
  // Makes the values the script sees audible: the first channel puts out the tempo and the second
  // the sample rate in kHz. The input is ignored.
  const std::string script =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
      "  if Channel = 0 then Data := Tempo else Data := SampleRate / 1000;\nend;";
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(script)), abi::kResultOk);
  for (double rate :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0}) {
    SCOPED_TRACE(rate);
    // A true result is an error, so here the refusal is the expected outcome.
    EXPECT_TRUE(processing_->SetupProcessing(rate, kMaxBlock));
  }
  // A refused rate must not block a later good one; the 44.1 below shows that this rate is the one
  // in force.
  ASSERT_FALSE(processing_->Start(44100, kMaxBlock));
  struct Case {
    const char* name;
    double tempo;
    float heard;
  };
  // The first row proves that a proper tempo from the host gets through; without it, a script that
  // heard 120 all the time would pass the rest.
  const Case cases[] = {
      {"Good", 90, 90},
      {"Infinite", std::numeric_limits<double>::infinity(), 120},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 120},
      {"Zero", 0, 120},
      {"Negative", -140, 120},
  };
  std::vector<float> in(32, 0.25f), left(32), right(32);
  const std::span<const float> inputs[] = {in, in};
  // The spans point into left and right, so each case overwrites the results of the one before.
  const std::span<float> outputs[] = {left, right};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag tells the plug-in that the host supplies a tempo at all. It stays set for the bad
    // values too, so it is the value itself that gets rejected.
    processing_->Context().state = abi::kTempoValid;
    processing_->Context().tempo = c.tempo;
    ASSERT_FALSE(processing_->Process(32, inputs, outputs));
    EXPECT_EQ(left, std::vector<float>(32, c.heard));
    EXPECT_EQ(right, std::vector<float>(32, 44.1f));
  }
}

TEST_F(ProcessingTest, LoadingTheScriptAgainRestartsItsState) {
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  const Stereo input{Signal(300, 5), Signal(300, 6)};
  (void)RunBlocks(*processing_, input, kMaxBlock);
  // Same source, and processing is still running, yet the filter begins again from zero. The run
  // above left it with a history that would otherwise colour the first samples.
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  const Stereo output = RunBlocks(*processing_, input, kMaxBlock);
  double left = 0, right = 0;
  ExpectNear(output.left, ExpectedLowpass(input.left, left), "left");
  ExpectNear(output.right, ExpectedLowpass(input.right, right), "right");
}

TEST_F(ProcessingTest, ParameterChangesCutTheBlockWithoutChangingTheSound) {
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  const Stereo input{Signal(kMaxBlock, 7), Signal(kMaxBlock, 8)};
  // Id 0 is the program, and 0.0 is the value it already has, so the changes carry no audible
  // meaning. Offsets 64 and 300 divide the 512 frames into 64, 236 and 212, and the result must
  // equal one unbroken run of the filter.
  processing_->InputChanges().AddChange(0, 64, 0.0);
  processing_->InputChanges().AddChange(0, 300, 0.0);
  processing_->InputChanges().AddChange(0, 900, 0.0);  // beyond the block
  const Stereo output = RunBlocks(*processing_, input, kMaxBlock);
  double left = 0, right = 0;
  ExpectNear(output.left, ExpectedLowpass(input.left, left), "left");
  ExpectNear(output.right, ExpectedLowpass(input.right, right), "right");
}

TEST_F(ProcessingTest, GuardsOfProcess) {
  ASSERT_FALSE(processing_->SetupProcessing(48000, kMaxBlock));
  // The steps are taken one at a time instead of through Start, to reach the state where the
  // effect is active but processing is still off.
  ASSERT_FALSE(processing_->SetActive(true));
  vsthost::ProcessBuffers& buffers = *processing_->Buffers();
  abi::IAudioProcessor* p = instance_->Processor();
  std::fill(buffers.Input(0).begin(), buffers.Input(0).end(), 0.5f);

  // Processing off: nothing is touched and the answer is ok.
  buffers.FillOutputs(-7.0);
  EXPECT_EQ(p->vtbl->process(p, &buffers.Prepare(64)), abi::kResultOk);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);

  ASSERT_FALSE(processing_->SetProcessing(true));
  EXPECT_EQ(p->vtbl->process(p, nullptr), abi::kResultFalse);

  abi::ProcessData& unknown = buffers.Prepare(64);
  // Neither of the two known sample sizes. The call is refused before any sample is written, as
  // the mark shows.
  unknown.symbolicSampleSize = 2;
  EXPECT_EQ(p->vtbl->process(p, &unknown), abi::kResultFalse);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);

  // A block without frames is an ordinary call and answers ok, and a negative count is treated the
  // same way.
  for (int32_t frames : {0, -5}) {
    SCOPED_TRACE(frames);
    EXPECT_EQ(p->vtbl->process(p, &buffers.Prepare(frames)), abi::kResultOk);
    EXPECT_EQ(buffers.Output(0)[0], -7.0f);
  }

  // A bus whose channel count differs gets no channels: no crash, output untouched.
  abi::ProcessData& odd = buffers.Prepare(64);
  buffers.OutputBus().numChannels = 1;
  EXPECT_EQ(p->vtbl->process(p, &odd), abi::kResultOk);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);
  // The channel count is changed on the bus itself, so it is put back by hand before the next call
  // data is prepared.
  buffers.OutputBus().numChannels = 2;

  // No buses at all.
  abi::ProcessData& none = buffers.Prepare(64);
  none.numInputs = 0;
  none.inputs = nullptr;
  none.numOutputs = 0;
  none.outputs = nullptr;
  EXPECT_EQ(p->vtbl->process(p, &none), abi::kResultOk);

  abi::ProcessData& ok = buffers.Prepare(64);
  EXPECT_EQ(p->vtbl->process(p, &ok), abi::kResultOk);
  // After all the refused and empty calls a normal block still runs, so none of them left the
  // effect in a bad state.
  EXPECT_EQ(buffers.Output(0)[0], 0.5f);  // pass-through
}

// A host in 64-bit samples: set up for them, blocks of them, odd sizes and
// parameter changes inside blocks included. Without a script every double
// passes unchanged, even those no float holds; with one, the results are
// the engine's own doubles.
TEST_F(ProcessingTest, SixtyFourBitBlocksReachTheScriptInDoublePrecision) {
  abi::IAudioProcessor* p = instance_->Processor();
  EXPECT_EQ(p->vtbl->canProcessSampleSize(p, abi::kSample64), abi::kResultTrue);
  EXPECT_EQ(p->vtbl->canProcessSampleSize(p, 2), abi::kResultFalse);
  const size_t frames = 1500;
  std::vector<double> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    // The added 1e-12 steps are far too fine for a float near 1, and 1e300 on every seventh right
    // sample lies beyond a float's range. A detour through float anywhere would break the exact
    // comparison.
    left[i] = std::sin(0.001 * static_cast<double>(i)) + 1e-12 * static_cast<double>(i);
    right[i] = i % 7 == 0 ? 1e300 : -std::cos(0.003 * static_cast<double>(i)) / 3.0;
  }
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {{"Empty", ""}, {"Default", DefaultScript()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an instance of its own, because the fixture's Processing was made without
    // asking for 64-bit samples.
    auto instance = NewInitializedInstance();
    ASSERT_TRUE(instance);
    if (!c.script.empty()) {
      ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(c.script)), abi::kResultOk);
    }
    vsthost::Processing wide(*instance, {2, 2, abi::kSample64});
    ASSERT_FALSE(wide.Start(48000, kMaxBlock));
    std::vector<double> expected_left = left, expected_right = right;
    if (!c.script.empty()) {
      // A second copy of the script, run directly without the plug-in around it, supplies the
      // reference.
      base::Result<Script> engine = Compile(c.script);
      ASSERT_TRUE(engine.Ok());
      std::vector<double> frames_in(2 * frames);
      for (size_t i = 0; i < frames; ++i) {
        // The engine takes interleaved frames: left sample i sits at 2 * i and right sample i at 2
        // * i + 1.
        frames_in[2 * i] = left[i];
        frames_in[2 * i + 1] = right[i];
      }
      // Works in place, input and output being the same array, and takes all 1500 frames in one
      // call. The plug-in gets them in six blocks, so equal results mean that the state carries
      // over between blocks.
      engine->SampleBlock(frames_in.data(), frames_in.data(), frames);
      for (size_t i = 0; i < frames; ++i) {
        expected_left[i] = frames_in[2 * i];
        expected_right[i] = frames_in[2 * i + 1];
      }
    }
    std::vector<double> out_left(frames), out_right(frames);
    size_t at = 0;
    // The sizes add up to exactly 1500; the assertion after the loop catches a changed list that
    // no longer covers the signal.
    for (const size_t block : {size_t{1}, size_t{333}, size_t{512}, size_t{7}, size_t{512}, size_t{135}}) {
      const size_t n = std::min(block, frames - at);
      // A program change inside this block, at frame 100 of 333. The reference knows nothing of
      // it, so it must not alter the sound.
      if (block == 333) wide.InputChanges().AddChange(0, 100, 0.5);
      const std::span<const double> in[] = {std::span(left).subspan(at, n), std::span(right).subspan(at, n)};
      const std::span<double> out[] = {std::span(out_left).subspan(at, n),
                                       std::span(out_right).subspan(at, n)};
      ASSERT_FALSE(wide.Process(static_cast<int32_t>(n), in, out));
      at += n;
    }
    ASSERT_EQ(at, frames);
    EXPECT_EQ(out_left, expected_left);
    EXPECT_EQ(out_right, expected_right);
  }
}

TEST_F(ProcessingTest, HostBusesThatDoNotFitAreSkipped) {
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  vsthost::ProcessBuffers& buffers = *processing_->Buffers();
  abi::IAudioProcessor* p = instance_->Processor();
  std::fill(buffers.Input(0).begin(), buffers.Input(0).end(), 0.5f);
  std::fill(buffers.Input(1).begin(), buffers.Input(1).end(), 0.5f);

  // The host claims more buses than its arrays hold: only the plug-in's
  // one bus per direction may be read.
  // (Heap arrays of exactly one bus, so an over-read shows under the
  // address sanitizer.)
  buffers.FillOutputs(-7.0);
  abi::ProcessData& many = buffers.Prepare(64);
  // The copies hold the same channel pointers as the originals, so the result still lands in the
  // buffers' own outputs.
  std::vector<abi::AudioBusBuffers> one_in{buffers.InputBus()}, one_out{buffers.OutputBus()};
  many.inputs = one_in.data();
  many.outputs = one_out.data();
  many.numInputs = 8;
  many.numOutputs = 8;
  EXPECT_EQ(p->vtbl->process(p, &many), abi::kResultOk);
  // The last frame of the second channel, to show that the one real bus was processed in full.
  EXPECT_EQ(buffers.Output(1)[63], 0.5f);

  // A missing channel pointer or a missing pointer array: that bus gets no
  // channels, nothing is written through it.
  float* channels[2] = {buffers.Output(0).data(), nullptr};
  buffers.FillOutputs(-7.0);
  abi::ProcessData& holey = buffers.Prepare(64);
  abi::AudioBusBuffers output = buffers.OutputBus();
  output.channelBuffers32 = channels;
  holey.outputs = &output;
  EXPECT_EQ(p->vtbl->process(p, &holey), abi::kResultOk);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);
  // holey.outputs points at this local, so the change takes effect in the next call without
  // preparing the data again.
  output.channelBuffers32 = nullptr;
  EXPECT_EQ(p->vtbl->process(p, &holey), abi::kResultOk);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);
}

TEST_F(ProcessingTest, NoteEventsPassWithoutAnEventBus) {
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  processing_->InputEvents().Add(vsthost::NoteOn(3, 0, 60, 0.5f));
  processing_->InputEvents().Add(vsthost::NoteOff(700, 0, 60, 0.0f));  // beyond the block
  const Stereo input{Signal(kMaxBlock, 9), Signal(kMaxBlock, 10)};
  const Stereo output = RunBlocks(*processing_, input, kMaxBlock);
  // The notes are not echoed to the host, and the filter output below must be the same as without
  // them.
  EXPECT_EQ(processing_->OutputEvents().size(), 0u);
  double left = 0, right = 0;
  ExpectNear(output.left, ExpectedLowpass(input.left, left), "left");
  ExpectNear(output.right, ExpectedLowpass(input.right, right), "right");
}

}  // namespace
}  // namespace quirnel::integration
