// Lifecycle, buses, arrangements and processing set-up, through the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "component/core.h"
#include "component/fakes.h"
#include "component/host_component.h"

namespace componenttest {
namespace {

// Fixture that drives one component in two ways: through the call:: functions on the handle h_, as
// a host would, or straight on the core, whose errors carry a message where the bridge returns
// only a result code. SetUp does not initialise the component, so a test that needs
// ComponentInitialize or a process set-up has to call it itself.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component_ = std::make_unique<HostComponent>([this] {
      // The flag is read when this factory runs during SetUp, so changing with_notes_ in a test
      // body comes too late to affect the processor.
      auto p = std::make_unique<RecordingProcessor>(with_notes_);
      // The raw pointer is taken before ownership moves on. It lets tests steer and inspect the
      // processor, and it must not be used once component_ is gone.
      proc_ = p.get();
      return p;
    });
    h_ = component_->object;
    ASSERT_NE(h_, nullptr);
  }

  // The core behind the handle, for looking at what set-up built.
  tavrok::component::Core& ComponentCore() { return *h_->component; }
  // The change array is sized from the block size at set-up, so its capacity shows which set-up
  // the published state was built for.
  size_t ChangeCapacity() { return ComponentCore().PublishedState()->context.ParameterChanges().Capacity(); }

  bool with_notes_ = false;
  RecordingProcessor* proc_ = nullptr;
  std::unique_ptr<HostComponent> component_;
  tavrok::component::ComponentObject* h_ = nullptr;
};

TEST_F(LifecycleTest, InitializeAndSetupInitialiseTheProcessor) {
  ASSERT_EQ(call::ComponentInitialize(h_, nullptr), abi::kResultOk);
  // Before the host has sent a set-up, the component runs on its defaults, a block size of 8192 at
  // 48000 Hz.
  EXPECT_EQ(ChangeCapacity(), 8192u);
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  EXPECT_EQ(ChangeCapacity(), 512u);
  // The capacity follows the block size only between 128 and 16384: 512 gives 512, 64 is raised to
  // 128 and 100000 is cut to 16384.
  setup.maxSamplesPerBlock = 64;
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  EXPECT_EQ(ChangeCapacity(), 128u);
  setup.maxSamplesPerBlock = 100000;
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  EXPECT_EQ(ChangeCapacity(), 16384u);
  setup.maxSamplesPerBlock = 0;  // keeps the previous block size
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  using Init = std::pair<double, int32_t>;
  // One entry comes from ComponentInitialize and four from the set-ups. The processor is told the
  // block size without the capacity's limits, hence 100000 beside a capacity of 16384, and the
  // last entry repeats 100000 because a block size of 0 changed nothing.
  EXPECT_THAT(proc_->initializations,
              ::testing::ElementsAre(Init{48000.0, 8192}, Init{44100.0, 512}, Init{44100.0, 64},
                                     Init{44100.0, 100000}, Init{44100.0, 100000}));
  EXPECT_EQ(call::AudioSetupProcessing(h_, nullptr), abi::kResultFalse);
}

// Every rate and time rests on the sample rate: one that is no finite
// positive number is refused and the set-up before it stays.
TEST_F(LifecycleTest, SetupRefusesSampleRatesThatAreNoFinitePositiveNumber) {
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  // A successful set-up publishes a state, so an unchanged pointer later shows that a refused one
  // replaced nothing.
  const auto* before = ComponentCore().PublishedState();
  const size_t initializations = proc_->initializations.size();
  struct Case {
    const char* name;
    double rate;
    const char* message;
  };
  // The two zeros compare equal as numbers, so only the sign in the message tells their rows
  // apart. NaN fails every ordered comparison, which is why a bare check for rate <= 0 would let
  // it through.
  const Case cases[] = {
      {"Zero", 0.0, "setup processing: sample rate 0 is not a finite positive number"},
      {"NegativeZero", -0.0, "setup processing: sample rate -0 is not a finite positive number"},
      {"Negative", -48000.0, "setup processing: sample rate -48000 is not a finite positive number"},
      {"Infinite", std::numeric_limits<double>::infinity(),
       "setup processing: sample rate +Inf is not a finite positive number"},
      {"NegativeInfinite", -std::numeric_limits<double>::infinity(),
       "setup processing: sample rate -Inf is not a finite positive number"},
      {"NotANumber", std::numeric_limits<double>::quiet_NaN(),
       "setup processing: sample rate NaN is not a finite positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block size of 64 differs from the 512 already in force, so a set-up that was taken over
    // in part would not match the earlier state.
    abi::ProcessSetup bad{abi::kRealtime, abi::kSample32, 64, c.rate};
    EXPECT_EQ(call::AudioSetupProcessing(h_, &bad), abi::kResultFalse);
    abi::ProcessSetup mine{0, 0, 64, c.rate};
    // The bridge answers with a bare result code, so the same rate goes to the core directly to
    // check the wording of the error.
    EXPECT_EQ(ComponentCore().SetupProcessing(&mine).Message(), c.message);
    EXPECT_EQ(ComponentCore().PublishedState(), before);
  }
  // Twelve refused calls, two for each of the six rates, must not have reached the processor: the
  // rate is checked before it is initialised.
  EXPECT_EQ(proc_->initializations.size(), initializations);
}

TEST_F(LifecycleTest, FailedSetupKeepsThePreviousContext) {
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
  const auto* before = ComponentCore().PublishedState();
  // The failure is switched on only after one good set-up, so that there is a working state to
  // keep.
  proc_->fail_initialize = true;
  setup.maxSamplesPerBlock = 64;
  EXPECT_EQ(ComponentCore().SetupProcessing(nullptr).Message(), "setup processing: nil process setup");
  abi::ProcessSetup mine{0, 0, 64, 44100.0};
  // Here the rate is valid and the processor itself refuses. Its initialisation has to succeed
  // before a new state is published, otherwise the old context would be lost for one that cannot
  // run.
  EXPECT_EQ(ComponentCore().SetupProcessing(&mine).Message(),
            "setup processing: initialize processor: no initialise");
  EXPECT_EQ(ComponentCore().PublishedState(), before);
  // ComponentInitialize initialises the processor too, so it fails for as long as fail_initialize
  // is set.
  EXPECT_EQ(call::ComponentInitialize(h_, nullptr), abi::kResultFalse);
}

TEST_F(LifecycleTest, BusCountsAndInfo) {
  ASSERT_EQ(call::ComponentInitialize(h_, nullptr), abi::kResultOk);
  EXPECT_EQ(call::ComponentGetBusCount(h_, abi::kAudio, abi::kInput), 1);
  EXPECT_EQ(call::ComponentGetBusCount(h_, abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(call::ComponentGetBusCount(h_, abi::kEvent, abi::kInput), 0);
  // A media type that is neither audio nor event counts as having no buses. The call returns a
  // count, so 0 stands in for an error.
  EXPECT_EQ(call::ComponentGetBusCount(h_, 2, abi::kInput), 0);

  abi::BusInfo info;
  // Filling the struct with non-zero bytes makes a field that the call forgets to write show up,
  // above all busType, whose expected value is 0.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::ComponentGetBusInfo(h_, abi::kAudio, abi::kOutput, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.mediaType, abi::kAudio);
  EXPECT_EQ(info.direction, abi::kOutput);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(tavrok::component::TakeUtf16(info.name), "Stereo Out");
  EXPECT_EQ(info.busType, 0);
  EXPECT_EQ(info.flags, 1u);
  // The processor has one audio output, so index 1 is the first one out of range.
  EXPECT_EQ(call::ComponentGetBusInfo(h_, abi::kAudio, abi::kOutput, 1, &info), abi::kResultFalse);
  EXPECT_EQ(call::ComponentGetBusInfo(h_, abi::kAudio, abi::kOutput, 0, nullptr), abi::kResultFalse);

  // The flag reports the bus's default, not what the host switched.
  ASSERT_EQ(call::ComponentActivateBus(h_, abi::kAudio, abi::kOutput, 0, 0), abi::kResultOk);
  ASSERT_EQ(call::ComponentGetBusInfo(h_, abi::kAudio, abi::kOutput, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(call::ComponentActivateBus(h_, abi::kAudio, abi::kOutput, 3, 1), abi::kResultFalse);
}

TEST_F(LifecycleTest, ActivateBusBeforeInitializeFindsNoBus) {
  // Activation has no fallback to the processor's configuration, unlike the count below: the buses
  // it switches exist only after Initialize or SetupProcessing.
  EXPECT_EQ(ComponentCore().ActivateBus(abi::kAudio, abi::kInput, 0, true).Message(), "bus not found");
  // The bus queries fall back to the processor's buses.
  EXPECT_EQ(call::ComponentGetBusCount(h_, abi::kAudio, abi::kInput), 1);
}

TEST_F(LifecycleTest, Arrangements) {
  // An arrangement is a mask with one bit per speaker: 3 sets the two lowest bits for stereo, and
  // 0x80000 is the single bit used for mono.
  abi::SpeakerArrangement stereo = 3, mono = 0x80000;
  abi::SpeakerArrangement two[2] = {3, 3};
  struct Case {
    abi::SpeakerArrangement* in;
    int32_t num_ins;
    abi::SpeakerArrangement* out;
    int32_t num_outs;
    abi::tresult answer;
  };
  // Only one stereo input with one stereo output is accepted (0). Other layouts, wrong or negative
  // counts and a null array with a count of 1 are refused (1), and so is an empty request, since
  // it does not match the buses there are.
  const Case cases[] = {
      {&stereo, 1, &stereo, 1, 0},  {&mono, 1, &stereo, 1, 1},   {two, 2, &stereo, 1, 1},
      {&stereo, -1, &stereo, 1, 1}, {nullptr, 1, &stereo, 1, 1}, {&stereo, 1, nullptr, 0, 1},
      {nullptr, 0, nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call::AudioSetBusArrangements(h_, c.in, c.num_ins, c.out, c.num_outs), c.answer)
        << c.num_ins << " " << c.num_outs;
  }
  // Read after the refused requests above, so it also shows that they left the output at stereo.
  abi::SpeakerArrangement arr = 0;
  ASSERT_EQ(call::AudioGetBusArrangement(h_, abi::kOutput, 0, &arr), abi::kResultOk);
  EXPECT_EQ(arr, 3u);
  EXPECT_EQ(call::AudioGetBusArrangement(h_, abi::kOutput, 1, &arr), abi::kResultFalse);
  EXPECT_EQ(call::AudioGetBusArrangement(h_, abi::kOutput, 0, nullptr), abi::kResultFalse);
}

TEST(ArrangementTest, ByChannelCount) {
  // Up to 64 channels the mask has as many bits set as there are channels. Counts 1 to 8 have
  // fixed layouts, such as 51 = 0b110011 for 4, while 9, 63 and 64 fill the lowest bits, as in 511
  // for 9. Above 64 the mask stays full, because shifting a 64-bit value by 64 or more is
  // undefined.
  const std::pair<int32_t, uint64_t> cases[] = {
      {0, 0},    {1, 0x80000}, {2, 3},   {3, 7},           {4, 51},     {5, 55},     {6, 63},
      {7, 1591}, {8, 1599},    {9, 511}, {63, ~0ull >> 1}, {64, ~0ull}, {100, ~0ull}};
  for (const auto& [channels, expected] : cases) {
    auto owned = std::make_unique<RecordingProcessor>();
    // The configuration has to be in place before the core takes ownership of the processor, so
    // each row builds a new pair.
    owned->config = bus::Configuration({bus::Info::New(bus::MediaType::kAudio, bus::Direction::kOutput,
                                                       channels, "Out", bus::Type::kMain, true)},
                                       {});
    tavrok::component::Core core(std::move(owned));
    const auto arrangement = core.GetBusArrangement(abi::kOutput, 0);
    ASSERT_TRUE(arrangement.Ok());
    EXPECT_EQ(arrangement.value(), expected) << channels << " channels";
  }
}

TEST_F(LifecycleTest, SampleSizesLatencyTailAndClassId) {
  EXPECT_EQ(call::AudioCanProcessSampleSize(h_, abi::kSample32), abi::kResultOk);
  EXPECT_EQ(call::AudioCanProcessSampleSize(h_, abi::kSample64), abi::kResultFalse);
  // Set after the component was built: the latency is asked of the processor at the time of the
  // call.
  proc_->latency = 33;
  EXPECT_EQ(call::AudioGetLatencySamples(h_), 33u);
  EXPECT_EQ(call::AudioGetTailSamples(h_), 7u);
  // The controller is the same object: there is no class to name.
  char cid[16];
  // The buffer is filled with a known letter so that a write to it would be noticed even though
  // the call reports failure.
  std::memset(cid, 'x', sizeof cid);
  EXPECT_EQ(h_->vtbl->getControllerClassId(h_, cid), abi::kNotImplemented);
  EXPECT_THAT(cid, ::testing::Each('x'));
  EXPECT_EQ(call::ComponentSetIoMode(h_, 5), abi::kResultOk);
}

TEST_F(LifecycleTest, DeactivationDropsPendingChangesAndEvents) {
  // The published state is const to its readers, and the cast lets the test queue a change and an
  // event without running a block. The pointer is used across both SetActive calls, so the test
  // relies on them keeping this same state.
  auto* ps = const_cast<tavrok::component::ProcessState*>(ComponentCore().PublishedState());
  ps->context.RecordParameterChange({kParamA, 0.5, 3});
  ps->context.Events().Input().Add(midi::Event{});
  ASSERT_EQ(call::ComponentSetActive(h_, 1), abi::kResultOk);
  EXPECT_TRUE(ps->context.HasParameterChanges()) << "activation keeps them";
  ASSERT_EQ(call::ComponentSetActive(h_, 0), abi::kResultOk);
  EXPECT_FALSE(ps->context.HasParameterChanges());
  EXPECT_TRUE(ps->context.Events().Input().Empty());
  EXPECT_THAT(proc_->activations, ::testing::ElementsAre(true, false));
}

// A recording processor that also implements the optional terminate and processing-state
// interfaces, with failures the test can set.
class CountingTerminator : public RecordingProcessor,
                           public plugin::TerminatingProcessor,
                           public plugin::ProcessingStateProcessor {
 public:
  // Fails as many times as failures says and then succeeds. With failures = 1 the first call sees
  // 1 > 0 and answers busy, and the second sees 0 and succeeds. Failed calls are counted too.
  base::Error Terminate() override {
    ++terminations;
    return failures-- > 0 ? base::Error::New("busy") : base::Error();
  }
  // The switch is recorded before the answer, so refused requests appear in the list as well.
  base::Error SetProcessing(bool on) override {
    switches.push_back(on);
    return refuse_processing ? base::Error::New("refused") : base::Error();
  }
  int terminations = 0;
  int failures = 0;
  bool refuse_processing = false;
  std::vector<bool> switches;
};

TEST(TerminateTest, RetriesUntilOneSucceedsThenNeverAgain) {
  auto owned = std::make_unique<CountingTerminator>();
  CountingTerminator* proc = owned.get();
  proc->failures = 1;
  tavrok::component::Core core(std::move(owned));
  EXPECT_EQ(core.Terminate().Message(), "busy");
  // An Error converts to false when it holds no error, so EXPECT_FALSE means success here.
  EXPECT_FALSE(core.Terminate());
  EXPECT_FALSE(core.Terminate());
  // Three calls to the core but two to the processor: the failed one is retried, and after a
  // success the core answers by itself.
  EXPECT_EQ(proc->terminations, 2);
}

TEST(SetProcessingTest, ARefusingProcessorKeepsTheFlag) {
  auto owned = std::make_unique<CountingTerminator>();
  CountingTerminator* proc = owned.get();
  tavrok::component::Core core(std::move(owned));
  abi::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_FALSE(core.SetupProcessing(&setup));
  proc->refuse_processing = true;
  EXPECT_EQ(core.SetProcessing(true).Message(), "refused");
  StereoBlock block(16);
  // While processing is off, Process succeeds without running the processor, so only the empty
  // piece list reveals that the flag was not set.
  ASSERT_FALSE(core.Process(&block.data));
  EXPECT_TRUE(proc->pieces.empty()) << "processing stayed off";
  proc->refuse_processing = false;
  ASSERT_FALSE(core.SetProcessing(true));
  ASSERT_FALSE(core.Process(&block.data));
  EXPECT_EQ(proc->pieces.size(), 1u);
}

TEST(ProcessBeforeSetupTest, UsesTheInitialContextWithoutBuses) {
  auto owned = std::make_unique<RecordingProcessor>();
  RecordingProcessor* proc = owned.get();
  tavrok::component::Core core(std::move(owned));
  // No set-up has run, yet processing can be switched on and a block goes through.
  ASSERT_FALSE(core.SetProcessing(true));
  StereoBlock block(16);
  ASSERT_FALSE(core.Process(&block.data));
  ASSERT_EQ(proc->pieces.size(), 1u);
  // The host block does carry channels, but without a set-up the context has no buses to map them
  // to, so the processor sees the 16 samples and no input.
  EXPECT_EQ(proc->pieces[0].input_channels, 0u);
  EXPECT_EQ(proc->pieces[0].num_samples, 16);
}

}  // namespace
}  // namespace componenttest

namespace componenttest {
namespace {

TEST(BusFlagsTest, DefaultStateOfSharedAndPlainBuses) {
  auto owned = std::make_unique<RecordingProcessor>();
  // Filled in field by field rather than through Info::New, which is what makes this bus a plain
  // one in the checks below.
  bus::Info plain_on;
  plain_on.media_type = bus::MediaType::kAudio;
  plain_on.direction = bus::Direction::kInput;
  plain_on.channel_count = 1;
  plain_on.name = "Plain";
  plain_on.is_active = true;
  owned->config = bus::Configuration({plain_on, bus::Info::New(bus::MediaType::kAudio, bus::Direction::kInput,
                                                               2, "Side", bus::Type::kAux, false)},
                                     {});
  tavrok::component::Core core(std::move(owned));
  ASSERT_FALSE(core.Initialize(nullptr));
  // Index 1 is the aux bus, whose default is off. Switching it on makes its current state differ
  // from its default, and the flag check depends on that difference.
  ASSERT_FALSE(core.ActivateBus(abi::kAudio, abi::kInput, 1, true));
  const auto plain = core.GetBusInfo(abi::kAudio, abi::kInput, 0);
  const auto side = core.GetBusInfo(abi::kAudio, abi::kInput, 1);
  ASSERT_TRUE(plain.Ok() && side.Ok());
  EXPECT_TRUE(tavrok::component::ReportedActive(*plain)) << "a plain bus reports its own state";
  EXPECT_FALSE(tavrok::component::ReportedActive(*side))
      << "a shared bus reports its default, though the host switched it on";
  EXPECT_EQ(side->bus_type, bus::Type::kAux);
  EXPECT_EQ(core.GetBusInfo(abi::kAudio, abi::kInput, 2).error().Message(), "not implemented");
}

}  // namespace
}  // namespace componenttest
