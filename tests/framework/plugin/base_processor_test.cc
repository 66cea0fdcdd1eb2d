/*
 * Drives a BaseProcessor through Initialize and SetActive and checks which optional callbacks run,
 * in what order, and whose error comes back. The fixture's callbacks write to one shared log, so a
 * test can assert order across different callbacks. The later tests start from a bare processor
 * and pin what it offers with no callback or bus layout given.
 */
#include "framework/plugin/base_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"

namespace tavrok::plugin {
namespace {

using testing::ElementsAre;

// Records every callback, in order.
class BaseProcessorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The lambdas read the result members when they run, so a test can choose a failure after
    // SetUp and still see it returned.
    p_.on_initialize = [this](double rate, int32_t max_block) {
      calls_.push_back(base::Sprintf("init %v %d", rate, max_block));
      return init_result_;
    };
    p_.on_set_active = [this](bool on) {
      calls_.push_back(on ? "active on" : "active off");
      return active_result_;
    };
    p_.OnReset([this] { calls_.push_back("reset"); });
  }

  BaseProcessor p_;
  std::vector<std::string> calls_;
  base::Error init_result_;
  base::Error active_result_;
};

TEST_F(BaseProcessorTest, SwitchingOffResetsBeforeReportingInactive) {
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here means that the call
  // succeeded.
  ASSERT_FALSE(p_.SetActive(false));
  EXPECT_THAT(calls_, ElementsAre("reset", "active off"));
}

TEST_F(BaseProcessorTest, SwitchingOnDoesNotReset) {
  ASSERT_FALSE(p_.SetActive(true));
  EXPECT_THAT(calls_, ElementsAre("active on"));
}

TEST_F(BaseProcessorTest, CallbackErrorsAreTheResult) {
  init_result_ = base::Error::New("no init");
  active_result_ = base::Error::New("no activate");
  EXPECT_EQ(p_.Initialize(48000, 512), init_result_);
  EXPECT_EQ(p_.SetActive(false), active_result_);
  // The failed Initialize does not block SetActive, and the reset is logged although the callback
  // after it fails.
  EXPECT_THAT(calls_, ElementsAre("init 48000 512", "reset", "active off"));
}

TEST_F(BaseProcessorTest, InitializeStoresTheRateEvenWhenItsCallbackFails) {
  init_result_ = base::Error::New("no init");
  (void)p_.Initialize(96000, 64);
  EXPECT_EQ(p_.SampleRate(), 96000);
}

TEST(BaseProcessorDefaultsTest, WithoutCallbacksEverythingSucceeds) {
  BaseProcessor p;
  EXPECT_EQ(p.SampleRate(), 0.0);
  EXPECT_FALSE(p.Initialize(44100, 128));
  EXPECT_EQ(p.SampleRate(), 44100);
  EXPECT_FALSE(p.SetActive(true));
  EXPECT_FALSE(p.SetActive(false));
  EXPECT_EQ(p.GetLatencySamples(), 0);
  EXPECT_EQ(p.GetTailSamples(), 0);
  EXPECT_EQ(p.GetParameters()->Count(), 0);
  // Both accessors lead to the same object, so parameters added through one are visible through
  // the other.
  EXPECT_EQ(&p.Parameters(), p.GetParameters());
}

TEST(BaseProcessorDefaultsTest, ResetAloneRunsOnSwitchOff) {
  BaseProcessor p;
  int resets = 0;
  p.OnReset([&] { ++resets; });
  EXPECT_FALSE(p.SetActive(true));
  // Switching on leaves the counter at 0; the single reset belongs to switching off.
  EXPECT_EQ(resets, 0);
  EXPECT_FALSE(p.SetActive(false));
  EXPECT_EQ(resets, 1);
}

TEST(BaseProcessorDefaultsTest, DefaultBusesAreStereoInAndOut) {
  BaseProcessor p;
  const std::vector<bus::Info>& audio = p.GetBuses()->AudioBuses();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].name, "Stereo In");
  EXPECT_EQ(audio[0].direction, bus::Direction::kInput);
  EXPECT_EQ(audio[0].channel_count, 2);
  EXPECT_EQ(audio[1].name, "Stereo Out");
  EXPECT_EQ(audio[1].direction, bus::Direction::kOutput);
  EXPECT_EQ(audio[1].channel_count, 2);
  EXPECT_TRUE(p.GetBuses()->EventBuses().empty());
}

TEST(BaseProcessorDefaultsTest, GivenBusesReplaceTheDefault) {
  bus::Configuration mono({bus::Info::New(bus::MediaType::kAudio, bus::Direction::kOutput, 1, "Mono Out",
                                          bus::Type::kMain, true)},
                          {});
  BaseProcessor p(std::move(mono));
  // One bus, not three: a given configuration is used instead of the stereo pair and is not added
  // to it.
  ASSERT_EQ(p.GetBuses()->AudioBuses().size(), 1u);
  EXPECT_EQ(p.GetBuses()->AudioBuses()[0].name, "Mono Out");
}

}  // namespace
}  // namespace tavrok::plugin
