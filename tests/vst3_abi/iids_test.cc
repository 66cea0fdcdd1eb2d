#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "vst3/abi/abi.h"

namespace tavrok::vst3::abi {
namespace {

std::array<unsigned, 16> Bytes(const TUID& id) {
  std::array<unsigned, 16> bytes{};
  for (size_t i = 0; i < id.size(); ++i) bytes[i] = static_cast<unsigned char>(id[i]);
  return bytes;
}

struct ByteOrderCase {
  const char* name;
  TUID id;
  std::array<unsigned, 16> bytes;
};

class IdentifierByteOrder : public testing::TestWithParam<ByteOrderCase> {};

// Hosts compare identifiers byte for byte, so each word must be stored most
// significant byte first; a COM-style or little-endian layout would make
// every query fail.
TEST_P(IdentifierByteOrder, WordsAreStoredMostSignificantByteFirst) {
  EXPECT_EQ(Bytes(GetParam().id), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, IdentifierByteOrder,
    testing::Values(ByteOrderCase{"FUnknown",
                                  iid::FUnknown,
                                  {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x46}},
                    ByteOrderCase{"IPluginFactory",
                                  iid::IPluginFactory,
                                  {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE,
                                   0x0B, 0x43, 0xBF, 0x9F}},
                    ByteOrderCase{"DistinctBytes",
                                  MakeTUID(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10),
                                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}),
    [](const testing::TestParamInfo<ByteOrderCase>& param) { return std::string(param.param.name); });

// A copy-pasted identifier would make two interfaces answer each other's queries.
TEST(Identifiers, AreAllDistinct) {
  const std::vector<TUID> all = {
      iid::FUnknown,          iid::IPluginFactory,
      iid::IPluginFactory2,   iid::IPluginFactory3,
      iid::IPluginBase,       iid::IComponent,
      iid::IAudioProcessor,   iid::IConnectionPoint,
      iid::IEditController,   iid::IUnitInfo,
      iid::IMidiMapping,      iid::IHostApplication,
      iid::IComponentHandler, iid::IComponentHandler2,
      iid::IBStream,          iid::IEventList,
      iid::IParameterChanges, iid::IParamValueQueue,
      iid::IPlugView,         iid::IPlugViewContentScaleSupport,
      iid::IPlugFrame,        iid::IRunLoop,
      iid::ITimerHandler,     iid::IEventHandler,
  };
  EXPECT_EQ(std::set<TUID>(all.begin(), all.end()).size(), all.size());
}

TEST(SameTUID, ComparesAllSixteenBytes) {
  TUID lastDiffers = iid::IComponent;
  lastDiffers[15] = static_cast<char>(lastDiffers[15] ^ 1);
  TUID firstDiffers = iid::IComponent;
  firstDiffers[0] = static_cast<char>(firstDiffers[0] ^ 1);

  EXPECT_TRUE(SameTUID(iid::IComponent.data(), iid::IComponent));
  EXPECT_FALSE(SameTUID(lastDiffers.data(), iid::IComponent));
  EXPECT_FALSE(SameTUID(firstDiffers.data(), iid::IComponent));
}

}  // namespace
}  // namespace tavrok::vst3::abi
