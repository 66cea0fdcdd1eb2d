// Real blocks through the effect: pass-through without a script, the
// default script's low-pass per channel, and the guards of process.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "integration/bundle.h"

namespace quirnel::integration {
namespace {

constexpr int32_t kMaxBlock = 512;

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::fabs(expected[i])))
        << what << " sample " << i;
  }
}

class ProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    processing_ = std::make_unique<vsthost::Processing>(*instance_);
  }
  void TearDown() override { processing_.reset(); }

  std::unique_ptr<vsthost::Instance> instance_;
  std::unique_ptr<vsthost::Processing> processing_;
};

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
  const std::string script =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
      "  if Channel = 0 then Data := Tempo else Data := SampleRate / 1000;\nend;";
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(script)), abi::kResultOk);
  for (double rate :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0}) {
    SCOPED_TRACE(rate);
    EXPECT_TRUE(processing_->SetupProcessing(rate, kMaxBlock));
  }
  ASSERT_FALSE(processing_->Start(44100, kMaxBlock));
  struct Case {
    const char* name;
    double tempo;
    float heard;
  };
  const Case cases[] = {
      {"Good", 90, 90},
      {"Infinite", std::numeric_limits<double>::infinity(), 120},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 120},
      {"Zero", 0, 120},
      {"Negative", -140, 120},
  };
  std::vector<float> in(32, 0.25f), left(32), right(32);
  const std::span<const float> inputs[] = {in, in};
  const std::span<float> outputs[] = {left, right};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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

  abi::ProcessData& wide = buffers.Prepare(64);
  wide.symbolicSampleSize = abi::kSample64;
  EXPECT_EQ(p->vtbl->process(p, &wide), abi::kResultFalse);
  EXPECT_EQ(buffers.Output(0)[0], -7.0f);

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
  EXPECT_EQ(buffers.Output(0)[0], 0.5f);  // pass-through
}

TEST_F(ProcessingTest, SixtyFourBitBuffersAreLeftAlone) {
  ASSERT_FALSE(processing_->Start(48000, kMaxBlock));
  vsthost::ProcessBuffers wide(64, {2, 2, abi::kSample64});
  std::fill(wide.Input64(0).begin(), wide.Input64(0).end(), 0.25);
  wide.FillOutputs(-3.0);
  abi::IAudioProcessor* p = instance_->Processor();
  EXPECT_EQ(p->vtbl->process(p, &wide.Prepare(64)), abi::kResultFalse);
  EXPECT_EQ(wide.Output64(0)[0], -3.0);
  EXPECT_EQ(wide.Output64(1)[63], -3.0);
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
  std::vector<abi::AudioBusBuffers> one_in{buffers.InputBus()}, one_out{buffers.OutputBus()};
  many.inputs = one_in.data();
  many.outputs = one_out.data();
  many.numInputs = 8;
  many.numOutputs = 8;
  EXPECT_EQ(p->vtbl->process(p, &many), abi::kResultOk);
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
  EXPECT_EQ(processing_->OutputEvents().size(), 0u);
  double left = 0, right = 0;
  ExpectNear(output.left, ExpectedLowpass(input.left, left), "left");
  ExpectNear(output.right, ExpectedLowpass(input.right, right), "right");
}

}  // namespace
}  // namespace quirnel::integration
