#include "framework/bus/configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrok::bus {
namespace {

TEST(StereoTest, TwoActiveMainStereoBusesAndNoEventBuses) {
  Configuration c = Stereo();
  ASSERT_EQ(c.AudioBuses().size(), 2u);
  EXPECT_TRUE(c.EventBuses().empty());
  const Info& in = c.AudioBuses()[0];
  const Info& out = c.AudioBuses()[1];
  EXPECT_EQ(in.Name, "Stereo In");
  EXPECT_EQ(in.Direction, Direction::Input);
  EXPECT_EQ(out.Name, "Stereo Out");
  EXPECT_EQ(out.Direction, Direction::Output);
  for (const Info& info : c.AudioBuses()) {
    EXPECT_EQ(info.MediaType, MediaType::Audio);
    EXPECT_EQ(info.ChannelCount, 2);
    EXPECT_EQ(info.BusType, Type::Main);
    EXPECT_TRUE(info.Active());
    EXPECT_TRUE(info.DefaultActive());
  }
}

struct LookupCase {
  const char* name;
  MediaType mediaType;
  Direction direction;
  int32_t index;
  const char* want;  // nullptr: absent
};

class GetBusInfoTest : public testing::TestWithParam<LookupCase> {};

TEST_P(GetBusInfoTest, FindsTheIndexedBusOfThatKindAndDirection) {
  const LookupCase& c = GetParam();
  std::optional<Info> info = Stereo().GetBusInfo(c.mediaType, c.direction, c.index);
  if (!c.want) {
    EXPECT_FALSE(info.has_value());
  } else {
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Name, c.want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetBusInfoTest,
    testing::Values(LookupCase{"AudioOutput0", MediaType::Audio, Direction::Output, 0, "Stereo Out"},
                    LookupCase{"AudioInput0", MediaType::Audio, Direction::Input, 0, "Stereo In"},
                    LookupCase{"AudioOutput1", MediaType::Audio, Direction::Output, 1, nullptr},
                    LookupCase{"NegativeIndex", MediaType::Audio, Direction::Output, -1, nullptr},
                    LookupCase{"EventInput0", MediaType::Event, Direction::Input, 0, nullptr},
                    LookupCase{"UnknownMediaType", static_cast<MediaType>(5), Direction::Input, 0, nullptr},
                    LookupCase{"UnknownDirection", MediaType::Audio, static_cast<Direction>(2), 0, nullptr}),
    [](const auto& c) { return c.param.name; });

TEST(ConfigurationTest, IndexCountsOnlyBusesOfTheDirection) {
  Configuration c({Info::New(MediaType::Audio, Direction::Input, 2, "Main In", Type::Main, true),
                   Info::New(MediaType::Audio, Direction::Output, 2, "Main Out", Type::Main, true),
                   Info::New(MediaType::Audio, Direction::Input, 1, "Side", Type::Aux, false)},
                  {Info::New(MediaType::Event, Direction::Input, 16, "MIDI In", Type::Main, true)});
  EXPECT_EQ(c.GetBusInfo(MediaType::Audio, Direction::Input, 1)->Name, "Side");
  EXPECT_EQ(c.GetBusInfo(MediaType::Event, Direction::Input, 0)->Name, "MIDI In");
  EXPECT_FALSE(c.HasSidechain());
  ASSERT_FALSE(c.SetBusActive(MediaType::Audio, Direction::Input, 1, true));
  EXPECT_TRUE(c.HasSidechain());
  EXPECT_EQ(c.GetActiveInputChannelCount(), 2);
  EXPECT_EQ(c.GetActiveOutputChannelCount(), 2);
}

TEST(SetBusActiveTest, SwitchesTheLiveStateSeenByCopies) {
  Configuration c = Stereo();
  Info earlierCopy = c.AudioBuses()[0];
  ASSERT_FALSE(c.SetBusActive(MediaType::Audio, Direction::Input, 0, false));
  std::optional<Info> info = c.GetBusInfo(MediaType::Audio, Direction::Input, 0);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->IsActive);
  EXPECT_FALSE(info->Active());
  EXPECT_FALSE(earlierCopy.Active());
  EXPECT_TRUE(info->DefaultActive());
  EXPECT_TRUE(c.GetBusInfo(MediaType::Audio, Direction::Output, 0)->IsActive);
}

TEST(SetBusActiveTest, BusWithoutSharedFlagUsesIsActive) {
  Info plain;
  plain.MediaType = MediaType::Audio;
  plain.Direction = Direction::Output;
  plain.Name = "Plain";
  Configuration c({plain}, {});
  EXPECT_FALSE(c.GetBusInfo(MediaType::Audio, Direction::Output, 0)->IsActive);
  ASSERT_FALSE(c.SetBusActive(MediaType::Audio, Direction::Output, 0, true));
  EXPECT_TRUE(c.GetBusInfo(MediaType::Audio, Direction::Output, 0)->IsActive);
}

TEST(SetBusActiveTest, MissingBusWrapsBusNotFound) {
  Configuration c = Stereo();
  base::Error err = c.SetBusActive(MediaType::Audio, Direction::Output, 2, true);
  EXPECT_EQ(err.Message(), "bus not found: mediaType=0, direction=1, index=2");
  EXPECT_TRUE(err.Is(ErrBusNotFound));
  EXPECT_EQ(c.SetBusActive(MediaType::Event, Direction::Input, 0, true).Message(),
            "bus not found: mediaType=1, direction=0, index=0");
}

}  // namespace
}  // namespace tavrok::bus
