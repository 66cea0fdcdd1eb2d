// Lifecycle, buses, arrangements and processing set-up, through the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/component_impl.h"
#include "host/fakes.h"
#include "host/host_component.h"

namespace hosttest {
namespace {

// Drives the component by two routes. Most tests go through the call:: bridge on the handle and
// check result codes, while core() reaches the componentImpl behind it when a test needs error
// texts or the published processing state. The recording processor is owned by the component, and
// proc is a borrowed pointer through which tests script it and read what it was told. Tests
// without this fixture build a componentImpl directly around their own processor, so that its
// buses or extra interfaces can be chosen before construction.
class LifecycleTest : public ::testing::Test {
 protected:
  // The factory takes the raw pointer before ownership moves out with the return, so proc is
  // usable only while component is alive.
  void SetUp() override {
    component = std::make_unique<HostComponent>([this] {
      auto p = std::make_unique<RecordingProcessor>(withNotes);
      proc = p.get();
      return p;
    });
    h = component->object;
    ASSERT_NE(h, nullptr);
  }

  // The core behind the handle, for looking at what set-up built.
  tavrok::host::componentImpl& core() {
    // An unchecked downcast: it holds only as long as the handle's component really is a
    // componentImpl.
    return static_cast<tavrok::host::componentImpl&>(h->component->component());
  }
  // Read from the published state on every call, because a successful set-up can replace that
  // state and its change list.
  size_t changeCapacity() { return core().publishedState()->context.ParameterChanges().Capacity(); }

  bool withNotes = false;
  RecordingProcessor* proc = nullptr;
  std::unique_ptr<HostComponent> component;
  tavrok::host::ComponentObject* h = nullptr;
};

// Follows the size of the change list and what the processor is told through one initialize and
// four set-ups. Initialize alone uses 48000 Hz and 8192 samples; each later set-up initialises the
// processor once more.
TEST_F(LifecycleTest, InitializeAndSetupInitialiseTheProcessor) {
  ASSERT_EQ(call::componentInitialize(h, nullptr), abi::kResultOk);
  EXPECT_EQ(changeCapacity(), 8192u);
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
  EXPECT_EQ(changeCapacity(), 512u);
  // The list does not shrink with the block: 64 samples still give room for 128 changes.
  setup.maxSamplesPerBlock = 64;
  ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
  EXPECT_EQ(changeCapacity(), 128u);
  // The list stops growing at 16384, yet the processor is still told the full 100000 samples, as
  // the recorded calls below show.
  setup.maxSamplesPerBlock = 100000;
  ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
  EXPECT_EQ(changeCapacity(), 16384u);
  setup.maxSamplesPerBlock = 0;  // keeps the previous block size
  ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
  using Init = std::pair<double, int32_t>;
  // Five entries for five successful calls. The last repeats 100000 because the zero block size
  // fell back to the previous one, and the processor was initialised again all the same.
  EXPECT_THAT(proc->initializations,
              ::testing::ElementsAre(Init{48000.0, 8192}, Init{44100.0, 512}, Init{44100.0, 64},
                                     Init{44100.0, 100000}, Init{44100.0, 100000}));
  EXPECT_EQ(call::audioSetupProcessing(h, nullptr), abi::kResultFalse);
}

// A set-up that fails must not publish anything, so the state pointer taken before the failures
// has to compare equal afterwards.
TEST_F(LifecycleTest, FailedSetupKeepsThePreviousContext) {
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
  const auto* before = core().publishedState();
  proc->failInitialize = true;
  setup.maxSamplesPerBlock = 64;
  // The processor is already told to fail here, so this message shows that the null check comes
  // before the processor is asked.
  EXPECT_EQ(core().SetupProcessing(nullptr).Message(), "setup processing: nil process setup");
  tavrok::host::ProcessSetup mine{0, 0, 64, 44100.0};
  // Each layer puts its own prefix before the processor's error, so the text reads from the outer
  // step to the inner cause.
  EXPECT_EQ(core().SetupProcessing(&mine).Message(), "setup processing: initialize processor: no initialise");
  EXPECT_EQ(core().publishedState(), before);
  // Initialize also initialises the processor, so the same failure reaches the host as a plain
  // false result.
  EXPECT_EQ(call::componentInitialize(h, nullptr), abi::kResultFalse);
}

TEST_F(LifecycleTest, BusCountsAndInfo) {
  ASSERT_EQ(call::componentInitialize(h, nullptr), abi::kResultOk);
  EXPECT_EQ(call::componentGetBusCount(h, abi::kAudio, abi::kInput), 1);
  EXPECT_EQ(call::componentGetBusCount(h, abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(call::componentGetBusCount(h, abi::kEvent, abi::kInput), 0);
  // Media type 2 is neither audio nor event; an unknown type counts zero buses rather than
  // failing.
  EXPECT_EQ(call::componentGetBusCount(h, 2, abi::kInput), 0);

  abi::BusInfo info;
  // Filled with a non-zero pattern so that a field the call forgets to write, or a name without
  // its terminator, shows up in the checks below.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::componentGetBusInfo(h, abi::kAudio, abi::kOutput, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.mediaType, abi::kAudio);
  EXPECT_EQ(info.direction, abi::kOutput);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(tavrok::host::takeUTF16(info.name), "Stereo Out");
  EXPECT_EQ(info.busType, 0);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(call::componentGetBusInfo(h, abi::kAudio, abi::kOutput, 1, &info), abi::kResultFalse);
  EXPECT_EQ(call::componentGetBusInfo(h, abi::kAudio, abi::kOutput, 0, nullptr), abi::kResultFalse);

  // The flag reports the bus's default, not what the host switched.
  ASSERT_EQ(call::componentActivateBus(h, abi::kAudio, abi::kOutput, 0, 0), abi::kResultOk);
  ASSERT_EQ(call::componentGetBusInfo(h, abi::kAudio, abi::kOutput, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(call::componentActivateBus(h, abi::kAudio, abi::kOutput, 3, 1), abi::kResultFalse);
}

// Switching a bus needs the buses that Initialize sets up, so it fails here even though the count
// query already finds one.
TEST_F(LifecycleTest, ActivateBusBeforeInitializeFindsNoBus) {
  EXPECT_EQ(core().ActivateBus(abi::kAudio, abi::kInput, 0, true).Message(), "bus not found");
  // The bus queries fall back to the processor's buses.
  EXPECT_EQ(call::componentGetBusCount(h, abi::kAudio, abi::kInput), 1);
}

TEST_F(LifecycleTest, Arrangements) {
  // A mask has one bit per speaker: 3 has two bits set and 0x80000 has one.
  abi::SpeakerArrangement stereo = 3, mono = 0x80000;
  abi::SpeakerArrangement two[2] = {3, 3};
  struct Case {
    abi::SpeakerArrangement* in;
    int32_t numIns;
    abi::SpeakerArrangement* out;
    int32_t numOuts;
    abi::tresult answer;
  };
  // Only one stereo input with one stereo output is accepted (answer 0). The refused rows are a
  // mono input, two inputs, a negative count, a null array with a count of one, a missing output,
  // and no buses at all.
  const Case cases[] = {
      {&stereo, 1, &stereo, 1, 0},  {&mono, 1, &stereo, 1, 1},   {two, 2, &stereo, 1, 1},
      {&stereo, -1, &stereo, 1, 1}, {nullptr, 1, &stereo, 1, 1}, {&stereo, 1, nullptr, 0, 1},
      {nullptr, 0, nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call::audioSetBusArrangements(h, c.in, c.numIns, c.out, c.numOuts), c.answer)
        << c.numIns << " " << c.numOuts;
  }
  abi::SpeakerArrangement arr = 0;
  ASSERT_EQ(call::audioGetBusArrangement(h, abi::kOutput, 0, &arr), abi::kResultOk);
  EXPECT_EQ(arr, 3u);
  EXPECT_EQ(call::audioGetBusArrangement(h, abi::kOutput, 1, &arr), abi::kResultFalse);
  EXPECT_EQ(call::audioGetBusArrangement(h, abi::kOutput, 0, nullptr), abi::kResultFalse);
}

// Each expected mask has as many bits set as there are channels. For example 1591 is
// 1024+512+32+16+4+2+1, seven bits for seven channels. The mask holds 64 bits, so 64 channels fill
// it and 100 channels give the same full mask.
TEST(ArrangementTest, ByChannelCount) {
  const std::pair<int32_t, uint64_t> cases[] = {
      {0, 0},    {1, 0x80000}, {2, 3},   {3, 7},           {4, 51},     {5, 55},     {6, 63},
      {7, 1591}, {8, 1599},    {9, 511}, {63, ~0ull >> 1}, {64, ~0ull}, {100, ~0ull}};
  for (const auto& [channels, expected] : cases) {
    auto owned = std::make_unique<RecordingProcessor>();
    // The configuration has to be replaced before the processor is moved into the core, which is
    // why each case builds a new pair. The first list holds the audio buses, the second the event
    // buses.
    owned->config = bus::Configuration({bus::Info::New(bus::MediaType::Audio, bus::Direction::Output,
                                                       channels, "Out", bus::Type::Main, true)},
                                       {});
    tavrok::host::componentImpl core(std::move(owned));
    const auto arrangement = core.GetBusArrangement(abi::kOutput, 0);
    ASSERT_TRUE(arrangement.Ok());
    EXPECT_EQ(arrangement.value(), expected) << channels << " channels";
  }
}

TEST_F(LifecycleTest, SampleSizesLatencyTailAndClassId) {
  EXPECT_EQ(call::audioCanProcessSampleSize(h, abi::kSample32), abi::kResultOk);
  EXPECT_EQ(call::audioCanProcessSampleSize(h, abi::kSample64), abi::kResultFalse);
  // Changed after the component was created, so the answer below cannot be a value remembered from
  // creation.
  proc->latency = 33;
  EXPECT_EQ(call::audioGetLatencySamples(h), 33u);
  EXPECT_EQ(call::audioGetTailSamples(h), 7u);
  // The controller is the same object: there is no class to name.
  char cid[16];
  // The fill shows that a "not implemented" answer leaves the caller's buffer untouched.
  std::memset(cid, 'x', sizeof cid);
  EXPECT_EQ(h->vtbl->getControllerClassId(h, cid), abi::kNotImplemented);
  EXPECT_THAT(cid, ::testing::Each('x'));
  EXPECT_EQ(call::componentSetIoMode(h, 5), abi::kResultOk);
}

TEST_F(LifecycleTest, DeactivationDropsPendingChangesAndEvents) {
  // The published state is read-only to callers; the cast lets the test plant a change and an
  // event without running a block. The same pointer is read after both switches, so activation
  // must not replace the state.
  auto* ps = const_cast<tavrok::host::processState*>(core().publishedState());
  ps->context.RecordParameterChange({kParamA, 0.5, 3});
  ps->context.Events().Input().Add(midi::Event{});
  ASSERT_EQ(call::componentSetActive(h, 1), abi::kResultOk);
  EXPECT_TRUE(ps->context.HasParameterChanges()) << "activation keeps them";
  ASSERT_EQ(call::componentSetActive(h, 0), abi::kResultOk);
  EXPECT_FALSE(ps->context.HasParameterChanges());
  EXPECT_TRUE(ps->context.Events().Input().Empty());
  EXPECT_THAT(proc->activations, ::testing::ElementsAre(true, false));
}

// Adds two optional interfaces to the recorder, with switches that make each of them fail on
// demand.
class CountingTerminator : public RecordingProcessor,
                           public plugin::TerminatingProcessor,
                           public plugin::ProcessingStateProcessor {
 public:
  base::Error Terminate() override {
    ++terminations;
    // The post-decrement makes the first calls fail and later ones succeed: with failures at 1,
    // the first call returns "busy" and leaves 0, the second succeeds and leaves -1.
    return failures-- > 0 ? base::Error::New("busy") : base::Error();
  }
  base::Error SetProcessing(bool on) override {
    // Recorded before the refusal is decided, so refused attempts are listed too.
    switches.push_back(on);
    return refuseProcessing ? base::Error::New("refused") : base::Error();
  }
  int terminations = 0;
  int failures = 0;
  // Refuses until it is cleared, unlike failures, which runs out by itself.
  bool refuseProcessing = false;
  std::vector<bool> switches;
};

TEST(TerminateTest, RetriesUntilOneSucceedsThenNeverAgain) {
  auto owned = std::make_unique<CountingTerminator>();
  CountingTerminator* proc = owned.get();
  proc->failures = 1;
  tavrok::host::componentImpl core(std::move(owned));
  EXPECT_EQ(core.Terminate().Message(), "busy");
  // An Error converts to true when it holds an error, so EXPECT_FALSE here means success.
  EXPECT_FALSE(core.Terminate());
  EXPECT_FALSE(core.Terminate());
  // Three calls but two terminations: after the one that succeeded, the core answers without
  // asking the processor again.
  EXPECT_EQ(proc->terminations, 2);
}

TEST(SetProcessingTest, ARefusingProcessorKeepsTheFlag) {
  auto owned = std::make_unique<CountingTerminator>();
  CountingTerminator* proc = owned.get();
  tavrok::host::componentImpl core(std::move(owned));
  tavrok::host::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_FALSE(core.SetupProcessing(&setup));
  proc->refuseProcessing = true;
  EXPECT_EQ(core.SetProcessing(true).Message(), "refused");
  StereoBlock block(16);
  // With processing off a block is not an error; the core returns success and hands nothing to the
  // processor.
  ASSERT_FALSE(core.Process(&block.data));
  EXPECT_TRUE(proc->pieces.empty()) << "processing stayed off";
  proc->refuseProcessing = false;
  ASSERT_FALSE(core.SetProcessing(true));
  ASSERT_FALSE(core.Process(&block.data));
  EXPECT_EQ(proc->pieces.size(), 1u);
}

// Neither Initialize nor SetupProcessing has run. The block still reaches the processor with its
// 16 samples, but with no input channels, although the host's block is stereo.
TEST(ProcessBeforeSetupTest, UsesTheInitialContextWithoutBuses) {
  auto owned = std::make_unique<RecordingProcessor>();
  RecordingProcessor* proc = owned.get();
  tavrok::host::componentImpl core(std::move(owned));
  ASSERT_FALSE(core.SetProcessing(true));
  StereoBlock block(16);
  ASSERT_FALSE(core.Process(&block.data));
  ASSERT_EQ(proc->pieces.size(), 1u);
  EXPECT_EQ(proc->pieces[0].inputChannels, 0u);
  EXPECT_EQ(proc->pieces[0].numSamples, 16);
}

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

TEST(BusFlagsTest, DefaultStateOfSharedAndPlainBuses) {
  auto owned = std::make_unique<RecordingProcessor>();
  // Filled in field by field instead of through Info::New, which is what makes it a plain bus
  // rather than a shared one.
  bus::Info plainOn;
  plainOn.MediaType = bus::MediaType::Audio;
  plainOn.Direction = bus::Direction::Input;
  plainOn.ChannelCount = 1;
  plainOn.Name = "Plain";
  plainOn.IsActive = true;
  owned->config = bus::Configuration({plainOn, bus::Info::New(bus::MediaType::Audio, bus::Direction::Input, 2,
                                                              "Side", bus::Type::Aux, false)},
                                     {});
  tavrok::host::componentImpl core(std::move(owned));
  ASSERT_FALSE(core.Initialize(nullptr));
  // Switches on the bus whose default is off, so default and current state differ when the flags
  // are read.
  ASSERT_FALSE(core.ActivateBus(abi::kAudio, abi::kInput, 1, true));
  const auto plain = core.GetBusInfo(abi::kAudio, abi::kInput, 0);
  const auto side = core.GetBusInfo(abi::kAudio, abi::kInput, 1);
  ASSERT_TRUE(plain.Ok() && side.Ok());
  EXPECT_EQ(plain->Flags, 1u) << "a plain bus reports its own state";
  EXPECT_EQ(side->Flags, 0u) << "a shared bus reports its default, though the host switched it on";
  EXPECT_EQ(side->BusType, 1);
  // An index past the last bus gives an error with this text, not an empty description.
  EXPECT_EQ(core.GetBusInfo(abi::kAudio, abi::kInput, 2).error().Message(), "not implemented");
}

}  // namespace
}  // namespace hosttest
