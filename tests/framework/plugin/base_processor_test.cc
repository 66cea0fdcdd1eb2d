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
    p.onInitialize = [this](double rate, int32_t maxBlock) {
      calls.push_back(base::Sprintf("init %v %d", rate, maxBlock));
      return initResult;
    };
    p.onSetActive = [this](bool on) {
      calls.push_back(on ? "active on" : "active off");
      return activeResult;
    };
    p.OnReset([this] { calls.push_back("reset"); });
  }

  BaseProcessor p;
  std::vector<std::string> calls;
  base::Error initResult;
  base::Error activeResult;
};

TEST_F(BaseProcessorTest, SwitchingOffResetsBeforeReportingInactive) {
  ASSERT_FALSE(p.SetActive(false));
  EXPECT_THAT(calls, ElementsAre("reset", "active off"));
}

TEST_F(BaseProcessorTest, SwitchingOnDoesNotReset) {
  ASSERT_FALSE(p.SetActive(true));
  EXPECT_THAT(calls, ElementsAre("active on"));
}

TEST_F(BaseProcessorTest, CallbackErrorsAreTheResult) {
  initResult = base::Error::New("no init");
  activeResult = base::Error::New("no activate");
  EXPECT_EQ(p.Initialize(48000, 512), initResult);
  EXPECT_EQ(p.SetActive(false), activeResult);
  EXPECT_THAT(calls, ElementsAre("init 48000 512", "reset", "active off"));
}

TEST_F(BaseProcessorTest, InitializeStoresTheRateEvenWhenItsCallbackFails) {
  initResult = base::Error::New("no init");
  (void)p.Initialize(96000, 64);
  EXPECT_EQ(p.SampleRate(), 96000);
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
  EXPECT_EQ(&p.Parameters(), p.GetParameters());
}

TEST(BaseProcessorDefaultsTest, ResetAloneRunsOnSwitchOff) {
  BaseProcessor p;
  int resets = 0;
  p.OnReset([&] { ++resets; });
  EXPECT_FALSE(p.SetActive(true));
  EXPECT_EQ(resets, 0);
  EXPECT_FALSE(p.SetActive(false));
  EXPECT_EQ(resets, 1);
}

TEST(BaseProcessorDefaultsTest, DefaultBusesAreStereoInAndOut) {
  BaseProcessor p;
  const std::vector<bus::Info>& audio = p.GetBuses()->AudioBuses();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].Name, "Stereo In");
  EXPECT_EQ(audio[0].Direction, bus::Direction::Input);
  EXPECT_EQ(audio[0].ChannelCount, 2);
  EXPECT_EQ(audio[1].Name, "Stereo Out");
  EXPECT_EQ(audio[1].Direction, bus::Direction::Output);
  EXPECT_EQ(audio[1].ChannelCount, 2);
  EXPECT_TRUE(p.GetBuses()->EventBuses().empty());
}

TEST(BaseProcessorDefaultsTest, GivenBusesReplaceTheDefault) {
  bus::Configuration mono(
      {bus::Info::New(bus::MediaType::Audio, bus::Direction::Output, 1, "Mono Out", bus::Type::Main, true)},
      {});
  BaseProcessor p(std::move(mono));
  ASSERT_EQ(p.GetBuses()->AudioBuses().size(), 1u);
  EXPECT_EQ(p.GetBuses()->AudioBuses()[0].Name, "Mono Out");
}

}  // namespace
}  // namespace tavrok::plugin
