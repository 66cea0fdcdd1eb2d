// Lifecycle, buses and arrangements as a host configures the effect.
#include <gtest/gtest.h>

#include <cstring>

#include "integration/bundle.h"
#include "vsthost/strings.h"

namespace quirnel::integration {
namespace {

// Drives the component and processor interfaces through the calls a host makes while it configures
// the effect: bus queries, arrangement proposals, activation and shutdown. The fixture makes an
// initialized instance for each test and borrows both pointers from it. The tests expect one
// stereo main bus in each direction, no event buses and a refusal of other layouts. The last test
// follows the host's order, which is setupProcessing, setActive, then setProcessing, with the last
// two switched off in reverse.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    c_ = instance_->Component();
    p_ = instance_->Processor();
  }
  // Owns the object behind c_ and p_, so both are valid only while it lives.
  std::unique_ptr<vsthost::Instance> instance_;
  abi::IComponent* c_ = nullptr;
  abi::IAudioProcessor* p_ = nullptr;
};

TEST_F(LifecycleTest, SingleObjectEffectAnswersTheFixedSlots) {
  char cid[16] = {1};
  // One object is both component and controller, so there is no separate controller class to name.
  EXPECT_EQ(c_->vtbl->getControllerClassId(c_, cid), abi::kNotImplemented);
  abi::RoutingInfo in{}, out{};
  EXPECT_EQ(c_->vtbl->getRoutingInfo(c_, &in, &out), abi::kNotImplemented);
  EXPECT_EQ(c_->vtbl->setIoMode(c_, 1), abi::kResultOk);
  abi::IEditController* e = instance_->Controller();
  // The component is already initialized, yet this pair on the controller face succeeds, and the
  // processor calls after it still get their answers.
  EXPECT_EQ(e->vtbl->initialize(e, nullptr), abi::kResultOk);
  EXPECT_EQ(e->vtbl->terminate(e), abi::kResultOk);
  // No script has been loaded, so nothing declares a latency or a tail.
  EXPECT_EQ(p_->vtbl->getLatencySamples(p_), 0u);
  EXPECT_EQ(p_->vtbl->getTailSamples(p_), 0u);
  EXPECT_EQ(p_->vtbl->canProcessSampleSize(p_, abi::kSample32), abi::kResultTrue);
  EXPECT_EQ(p_->vtbl->canProcessSampleSize(p_, abi::kSample64), abi::kResultTrue);
  // The two sample sizes are numbered 0 and 1, so 2 is the first unknown one.
  EXPECT_EQ(p_->vtbl->canProcessSampleSize(p_, 2), abi::kResultFalse);
}

TEST_F(LifecycleTest, BusCountsPerMediaTypeAndDirection) {
  struct Case {
    abi::MediaType type;
    abi::BusDirection dir;
    abi::int32 count;
  };
  // The last two cases pass a media type and a direction outside the known values, which must
  // count as zero buses rather than fail.
  for (const Case& c : {Case{abi::kAudio, abi::kInput, 1}, Case{abi::kAudio, abi::kOutput, 1},
                        Case{abi::kEvent, abi::kInput, 0}, Case{abi::kEvent, abi::kOutput, 0},
                        Case{2, abi::kInput, 0}, Case{abi::kAudio, 5, 0}}) {
    EXPECT_EQ(c_->vtbl->getBusCount(c_, c.type, c.dir), c.count) << c.type << "/" << c.dir;
  }
}

TEST_F(LifecycleTest, BusInfoDescribesTheStereoBuses) {
  struct Case {
    abi::BusDirection dir;
    const char* name;
  };
  for (const Case& c : {Case{abi::kInput, "Stereo In"}, Case{abi::kOutput, "Stereo Out"}}) {
    abi::BusInfo bus;
    // Junk fill, so that a field the call does not write cannot match by chance.
    std::memset(&bus, 0x55, sizeof bus);
    ASSERT_EQ(c_->vtbl->getBusInfo(c_, abi::kAudio, c.dir, 0, &bus), abi::kResultOk);
    EXPECT_EQ(bus.mediaType, abi::kAudio);
    EXPECT_EQ(bus.direction, c.dir);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(vsthost::FromString128(bus.name), c.name);
    EXPECT_EQ(bus.busType, abi::kMain);
    EXPECT_EQ(bus.flags, abi::kDefaultActive);
  }
  abi::BusInfo bus{};
  // With one bus per direction only index 0 exists. The event query fails even at index 0, because
  // that type has no buses.
  EXPECT_EQ(c_->vtbl->getBusInfo(c_, abi::kAudio, abi::kOutput, 1, &bus), abi::kResultFalse);
  EXPECT_EQ(c_->vtbl->getBusInfo(c_, abi::kEvent, abi::kInput, 0, &bus), abi::kResultFalse);
  EXPECT_EQ(c_->vtbl->getBusInfo(c_, abi::kAudio, abi::kOutput, -1, &bus), abi::kResultFalse);
  // Rules out success only and leaves open which refusal code a null record gets.
  EXPECT_NE(c_->vtbl->getBusInfo(c_, abi::kAudio, abi::kOutput, 0, nullptr), abi::kResultOk);
}

TEST_F(LifecycleTest, ActivateBusOnlyForExistingBuses) {
  EXPECT_EQ(c_->vtbl->activateBus(c_, abi::kAudio, abi::kOutput, 0, abi::kTrue), abi::kResultOk);
  // Activation keeps to the bounds that getBusCount reports: one audio output makes index 1
  // invalid, and no event input makes index 0 invalid.
  EXPECT_EQ(c_->vtbl->activateBus(c_, abi::kAudio, abi::kOutput, 1, abi::kTrue), abi::kResultFalse);
  EXPECT_EQ(c_->vtbl->activateBus(c_, abi::kEvent, abi::kInput, 0, abi::kTrue), abi::kResultFalse);
}

TEST_F(LifecycleTest, OnlyItsOwnArrangementIsAccepted) {
  // Two elements, so that the case with two inputs stays inside the array.
  abi::SpeakerArrangement stereo[2] = {abi::kStereo, abi::kStereo};
  abi::SpeakerArrangement mono[1] = {abi::kMono};
  // Pointers and counts are separate fields, so a row can pair a null pointer with a count of 1 or
  // a valid array with a negative count.
  struct Case {
    const char* name;
    abi::SpeakerArrangement* ins;
    abi::int32 num_ins;
    abi::SpeakerArrangement* outs;
    abi::int32 num_outs;
    abi::tresult result;
  };
  // The first row is the accepted layout. Each row after it changes one side only, so a failure
  // points at a single check.
  const Case cases[] = {
      {"stereo in and out", stereo, 1, stereo, 1, abi::kResultOk},
      {"mono input", mono, 1, stereo, 1, abi::kResultFalse},
      {"mono output", stereo, 1, mono, 1, abi::kResultFalse},
      {"two inputs", stereo, 2, stereo, 1, abi::kResultFalse},
      {"no outputs", stereo, 1, stereo, 0, abi::kResultFalse},
      {"negative count", stereo, -1, stereo, 1, abi::kResultFalse},
      {"null inputs with a count", nullptr, 1, stereo, 1, abi::kResultFalse},
      {"null outputs with a count", stereo, 1, nullptr, 1, abi::kResultFalse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p_->vtbl->setBusArrangements(p_, c.ins, c.num_ins, c.outs, c.num_outs), c.result) << c.name;
  }
  // Read after all the refused proposals, so the stereo answers also show that none of them
  // changed the layout. The zero start proves that the first call writes.
  abi::SpeakerArrangement arrangement = 0;
  ASSERT_EQ(p_->vtbl->getBusArrangement(p_, abi::kOutput, 0, &arrangement), abi::kResultOk);
  EXPECT_EQ(arrangement, abi::kStereo);
  ASSERT_EQ(p_->vtbl->getBusArrangement(p_, abi::kInput, 0, &arrangement), abi::kResultOk);
  EXPECT_EQ(arrangement, abi::kStereo);
  EXPECT_EQ(p_->vtbl->getBusArrangement(p_, abi::kOutput, 1, &arrangement), abi::kResultFalse);
  EXPECT_NE(p_->vtbl->getBusArrangement(p_, abi::kOutput, 0, nullptr), abi::kResultOk);
}

TEST_F(LifecycleTest, HostOrderOfCallsSucceedsAndRepeats) {
  abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 512, 44100.0};
  // The second round shows that a component which was stopped and deactivated can be set up and
  // started again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(p_->vtbl->setupProcessing(p_, &setup), abi::kResultOk);
    ASSERT_EQ(c_->vtbl->setActive(c_, abi::kTrue), abi::kResultOk);
    ASSERT_EQ(p_->vtbl->setProcessing(p_, abi::kTrue), abi::kResultOk);
    ASSERT_EQ(p_->vtbl->setProcessing(p_, abi::kFalse), abi::kResultOk);
    ASSERT_EQ(c_->vtbl->setActive(c_, abi::kFalse), abi::kResultOk);
  }
  setup.maxSamplesPerBlock = 0;  // keeps the previous block size
  EXPECT_EQ(p_->vtbl->setupProcessing(p_, &setup), abi::kResultOk);
  // A null set-up is refused with a result code, and the calls after it still succeed.
  EXPECT_EQ(p_->vtbl->setupProcessing(p_, nullptr), abi::kResultFalse);
  EXPECT_EQ(c_->vtbl->terminate(c_), abi::kResultOk);
  // Terminating twice in a row is allowed, and the component can be initialized again afterwards.
  EXPECT_EQ(c_->vtbl->terminate(c_), abi::kResultOk);
  EXPECT_EQ(c_->vtbl->initialize(c_, nullptr), abi::kResultOk);
}

}  // namespace
}  // namespace quirnel::integration
