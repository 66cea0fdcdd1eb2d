/*
 * Checks how a bus configuration is described, searched and switched. Lookups take a media type, a
 * direction and an index that counts within that pair, and yield an empty optional when nothing
 * matches. Switching a bus goes through the configuration and returns an error that is false on
 * success. The state is shared with Info copies handed out earlier, so the tests take copies
 * before and after a switch and compare what each one reports.
 */
#include "framework/bus/configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrok::bus {
namespace {

TEST(StereoTest, TwoActiveMainStereoBusesAndNoEventBuses) {
  Configuration c = Stereo();
  // An assertion that stops the test, since the references below index both elements.
  ASSERT_EQ(c.AudioBuses().size(), 2u);
  EXPECT_TRUE(c.EventBuses().empty());
  const Info& in = c.AudioBuses()[0];
  const Info& out = c.AudioBuses()[1];
  EXPECT_EQ(in.name, "Stereo In");
  EXPECT_EQ(in.direction, Direction::kInput);
  EXPECT_EQ(out.name, "Stereo Out");
  EXPECT_EQ(out.direction, Direction::kOutput);
  for (const Info& info : c.AudioBuses()) {
    EXPECT_EQ(info.media_type, MediaType::kAudio);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_EQ(info.bus_type, Type::kMain);
    EXPECT_TRUE(info.Active());
    EXPECT_TRUE(info.DefaultActive());
  }
}

// One lookup in the stereo configuration and the bus name it should find.
struct LookupCase {
  const char* name;
  MediaType media_type;
  Direction direction;
  int32_t index;
  const char* want;  // nullptr: absent
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class GetBusInfoTest : public testing::TestWithParam<LookupCase> {};

TEST_P(GetBusInfoTest, FindsTheIndexedBusOfThatKindAndDirection) {
  const LookupCase& c = GetParam();
  // The result holds its own Info, so it stays valid after the temporary configuration is gone.
  std::optional<Info> info = Stereo().GetBusInfo(c.media_type, c.direction, c.index);
  if (!c.want) {
    EXPECT_FALSE(info.has_value());
  } else {
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, c.want);
  }
}

// AudioOutput1 is absent although the configuration has two audio buses, because only one of them
// is an output. Negative indexes and enum values cast from other numbers must also find nothing
// rather than fall back to some bus.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetBusInfoTest,
    testing::Values(LookupCase{"AudioOutput0", MediaType::kAudio, Direction::kOutput, 0, "Stereo Out"},
                    LookupCase{"AudioInput0", MediaType::kAudio, Direction::kInput, 0, "Stereo In"},
                    LookupCase{"AudioOutput1", MediaType::kAudio, Direction::kOutput, 1, nullptr},
                    LookupCase{"NegativeIndex", MediaType::kAudio, Direction::kOutput, -1, nullptr},
                    LookupCase{"EventInput0", MediaType::kEvent, Direction::kInput, 0, nullptr},
                    LookupCase{"UnknownMediaType", static_cast<MediaType>(5), Direction::kInput, 0, nullptr},
                    LookupCase{"UnknownDirection", MediaType::kAudio, static_cast<Direction>(2), 0, nullptr}),
    [](const auto& c) { return c.param.name; });

TEST(ConfigurationTest, IndexCountsOnlyBusesOfTheDirection) {
  // The output stands between the two inputs, so position and index differ: Side is third in the
  // list but input number 1.
  Configuration c({Info::New(MediaType::kAudio, Direction::kInput, 2, "Main In", Type::kMain, true),
                   Info::New(MediaType::kAudio, Direction::kOutput, 2, "Main Out", Type::kMain, true),
                   Info::New(MediaType::kAudio, Direction::kInput, 1, "Side", Type::kAux, false)},
                  {Info::New(MediaType::kEvent, Direction::kInput, 16, "MIDI In", Type::kMain, true)});
  EXPECT_EQ(c.GetBusInfo(MediaType::kAudio, Direction::kInput, 1)->name, "Side");
  EXPECT_EQ(c.GetBusInfo(MediaType::kEvent, Direction::kInput, 0)->name, "MIDI In");
  // Side exists as an auxiliary input but starts inactive, and presence alone does not make a
  // sidechain.
  EXPECT_FALSE(c.HasSidechain());
  ASSERT_FALSE(c.SetBusActive(MediaType::kAudio, Direction::kInput, 1, true));
  EXPECT_TRUE(c.HasSidechain());
  // Side is active now with one channel, yet the count stays at 2 instead of 3: the auxiliary
  // input is not added to it.
  EXPECT_EQ(c.GetActiveInputChannelCount(), 2);
  EXPECT_EQ(c.GetActiveOutputChannelCount(), 2);
}

TEST(SetBusActiveTest, SwitchesTheLiveStateSeenByCopies) {
  Configuration c = Stereo();
  // Taken before the switch, to show that a copy already handed out follows the change.
  Info earlier_copy = c.AudioBuses()[0];
  ASSERT_FALSE(c.SetBusActive(MediaType::kAudio, Direction::kInput, 0, false));
  std::optional<Info> info = c.GetBusInfo(MediaType::kAudio, Direction::kInput, 0);
  ASSERT_TRUE(info.has_value());
  // The field in a freshly fetched Info must agree with Active(). For the earlier copy only
  // Active() is checked, as the call that reads the live state.
  EXPECT_FALSE(info->is_active);
  EXPECT_FALSE(info->Active());
  EXPECT_FALSE(earlier_copy.Active());
  // Switching leaves the default state alone, and the output bus below keeps its own state.
  EXPECT_TRUE(info->DefaultActive());
  EXPECT_TRUE(c.GetBusInfo(MediaType::kAudio, Direction::kOutput, 0)->is_active);
}

TEST(SetBusActiveTest, BusWithoutSharedFlagUsesIsActive) {
  // Built field by field instead of through Info::New, so there is no shared flag and is_active
  // starts false.
  Info plain;
  plain.media_type = MediaType::kAudio;
  plain.direction = Direction::kOutput;
  plain.name = "Plain";
  Configuration c({plain}, {});
  EXPECT_FALSE(c.GetBusInfo(MediaType::kAudio, Direction::kOutput, 0)->is_active);
  ASSERT_FALSE(c.SetBusActive(MediaType::kAudio, Direction::kOutput, 0, true));
  // Without a flag the new state has to be kept in the configuration's own is_active, where the
  // next lookup finds it.
  EXPECT_TRUE(c.GetBusInfo(MediaType::kAudio, Direction::kOutput, 0)->is_active);
}

TEST(SetBusActiveTest, MissingBusWrapsBusNotFound) {
  Configuration c = Stereo();
  base::Error err = c.SetBusActive(MediaType::kAudio, Direction::kOutput, 2, true);
  // The text gives the enum values as numbers, here 0 for audio and 1 for output, followed by the
  // index asked for.
  EXPECT_EQ(err.Message(), "bus not found: mediaType=0, direction=1, index=2");
  // The detailed error still matches the general one, so callers can test for the kind without
  // parsing the text.
  EXPECT_TRUE(err.Is(err_bus_not_found));
  EXPECT_EQ(c.SetBusActive(MediaType::kEvent, Direction::kInput, 0, true).Message(),
            "bus not found: mediaType=1, direction=0, index=0");
}

}  // namespace
}  // namespace tavrok::bus
