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
  std::array<unsigned, 16> word_order;  // each word most significant byte first
  std::array<unsigned, 16> com_order;   // a COM GUID, as Windows hosts store it
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const ByteOrderCase& c, std::ostream* os) { *os << c.name; }
};

class IdentifierByteOrder : public testing::TestWithParam<ByteOrderCase> {};

// Hosts compare identifiers byte for byte: on Linux and macOS each word is
// stored most significant byte first, on Windows as a COM GUID. The other
// layout would make every query fail.
TEST_P(IdentifierByteOrder, MatchesThePlatformsLayout) {
  EXPECT_EQ(Bytes(GetParam().id), kComByteOrder ? GetParam().com_order : GetParam().word_order);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, IdentifierByteOrder,
    testing::Values(
        ByteOrderCase{
            "FUnknown",
            iid::FUnknown,
            {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46},
            {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
        ByteOrderCase{
            "IPluginFactory",
            iid::IPluginFactory,
            {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F},
            {0x1C, 0x81, 0x4D, 0x7A, 0x11, 0x52, 0x1F, 0x4A, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}},
        ByteOrderCase{
            "IComponent",
            iid::IComponent,
            {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02},
            {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        ByteOrderCase{"DistinctBytes",
                      MakeTUID(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10),
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                      {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}}),
    [](const testing::TestParamInfo<ByteOrderCase>& param) { return std::string(param.param.name); });

// Windows hosts test results against COM's HRESULT values; the others
// against small numbers. Ok, true and false are the same everywhere.
TEST(ResultCodes, AreThePlatformsValues) {
  struct CodeCase {
    const char* name;
    tresult code;
    uint32 posix;
    uint32 com;
  };
  const CodeCase cases[] = {
      {"ok", kResultOk, 0, 0},
      {"true", kResultTrue, 0, 0},
      {"false", kResultFalse, 1, 1},
      {"invalid argument", kInvalidArgument, 2, 0x80070057},
      {"not implemented", kNotImplemented, 3, 0x80004001},
      {"internal error", kInternalError, 4, 0x80004005},
      {"not initialized", kNotInitialized, 5, 0x8000FFFF},
      {"out of memory", kOutOfMemory, 6, 0x8007000E},
      {"no interface", kNoInterface, 0xFFFFFFFF, 0x80004002},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(static_cast<uint32>(c.code), kComByteOrder ? c.com : c.posix) << c.name;
  }
}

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
  TUID last_differs = iid::IComponent;
  last_differs[15] = static_cast<char>(last_differs[15] ^ 1);
  TUID first_differs = iid::IComponent;
  first_differs[0] = static_cast<char>(first_differs[0] ^ 1);

  EXPECT_TRUE(SameTUID(iid::IComponent.data(), iid::IComponent));
  EXPECT_FALSE(SameTUID(last_differs.data(), iid::IComponent));
  EXPECT_FALSE(SameTUID(first_differs.data(), iid::IComponent));
}

}  // namespace
}  // namespace tavrok::vst3::abi
