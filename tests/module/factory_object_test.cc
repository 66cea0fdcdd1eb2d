// The shared factory object against a fake core.
#include "host/interface/factory_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "host/interface/component_object.h"
#include "module/fake_bridge.h"

namespace tavrok::host {
namespace {

using testing::Core;

std::int32_t countOf(abi::IPluginFactory* factory) {
  return reinterpret_cast<FactoryObject*>(factory)->count.load();
}

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core().Reset();
    factory = tavrokGetPluginFactory();
    ASSERT_NE(factory, nullptr);
  }
  void TearDown() override { factory->vtbl->release(factory); }

  abi::IPluginFactory* factory = nullptr;
};

TEST_F(FactoryTest, IsSharedWhileItLivesAndMadeAfreshAfterwards) {
  abi::IPluginFactory* second = tavrokGetPluginFactory();
  EXPECT_EQ(second, factory);
  EXPECT_EQ(countOf(factory), 2);
  EXPECT_EQ(second->vtbl->release(second), 1u);
  EXPECT_EQ(factory->vtbl->release(factory), 0u);
  // The next caller gets a new object with a count of its own.
  factory = tavrokGetPluginFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(countOf(factory), 1);
}

struct FactoryQueryCase {
  const char* name;
  abi::TUID iid;
  bool answers;
};

void PrintTo(const FactoryQueryCase& c, std::ostream* os) { *os << c.name; }

class FactoryQuery : public FactoryTest, public ::testing::WithParamInterface<FactoryQueryCase> {};

// Only the basic factory: hosts then read the basic class record only.
TEST_P(FactoryQuery, AnswersOnlyTheBasicFactory) {
  void* obj = &obj;
  const abi::tresult result = factory->vtbl->queryInterface(factory, GetParam().iid.data(), &obj);
  if (GetParam().answers) {
    EXPECT_EQ(result, abi::kResultOk);
    EXPECT_EQ(obj, factory);
    EXPECT_EQ(countOf(factory), 2);
    factory->vtbl->release(factory);
  } else {
    EXPECT_EQ(result, abi::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(countOf(factory), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, FactoryQuery,
    ::testing::Values(FactoryQueryCase{"FUnknown", abi::iid::FUnknown, true},
                      FactoryQueryCase{"IPluginFactory", abi::iid::IPluginFactory, true},
                      FactoryQueryCase{"IPluginFactory2", abi::iid::IPluginFactory2, false},
                      FactoryQueryCase{"IPluginFactory3", abi::iid::IPluginFactory3, false},
                      FactoryQueryCase{"IComponent", abi::iid::IComponent, false}),
    [](const ::testing::TestParamInfo<FactoryQueryCase>& param) { return std::string(param.param.name); });

TEST_F(FactoryTest, FactoryInfoHandsTheRecordsFieldsToTheCore) {
  abi::PFactoryInfo info{};
  EXPECT_EQ(factory->vtbl->getFactoryInfo(factory, &info), abi::kResultOk);
  ASSERT_EQ(Core().calls.size(), 1u);
  EXPECT_EQ(Core().calls[0].pointers,
            (std::vector<const void*>{info.vendor, info.url, info.email, &info.flags}));
  EXPECT_EQ(std::string(info.vendor), "Vendor");
  EXPECT_EQ(info.flags, abi::kUnicode);
  EXPECT_EQ(factory->vtbl->getFactoryInfo(factory, nullptr), abi::kInvalidArgument);
}

TEST_F(FactoryTest, ClassInfoClearsTheWholeRecordFirst) {
  Core().result = abi::kResultFalse;
  abi::PClassInfo info;
  std::memset(static_cast<void*>(&info), 0xEE, sizeof(info));
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 3, &info), abi::kResultFalse);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  for (size_t i = 0; i < sizeof(info); ++i) ASSERT_EQ(bytes[i], 0) << i;
  ASSERT_EQ(Core().calls.size(), 1u);
  EXPECT_EQ(Core().calls[0].args, std::vector<double>{3});
  EXPECT_EQ(Core().calls[0].pointers,
            (std::vector<const void*>{info.cid.data(), &info.cardinality, info.category, info.name}));
}

TEST_F(FactoryTest, ClassInfoWithoutRecordAnswersInvalidArgument) {
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, nullptr), abi::kInvalidArgument);
  EXPECT_TRUE(Core().calls.empty());
}

TEST_F(FactoryTest, CountClassesIsTheCoresCount) {
  Core().result = 3;
  EXPECT_EQ(factory->vtbl->countClasses(factory), 3);
}

constexpr abi::TUID kClass = abi::MakeTUID(1, 2, 3, 4);

TEST_F(FactoryTest, CreateInstanceLeavesTheHostWithTheOnlyReference) {
  void* obj = nullptr;
  ASSERT_EQ(factory->vtbl->createInstance(factory, kClass.data(), abi::iid::IAudioProcessor.data(), &obj),
            abi::kResultOk);
  auto* object = static_cast<interfacePart<abi::IAudioProcessorVtbl>*>(obj)->owner;
  EXPECT_EQ(obj, &object->audioProcessor);
  EXPECT_EQ(object->count.load(), 1);
  EXPECT_TRUE(Core().released.empty());
  // Releasing what the factory handed out ends the whole object.
  auto* audio = static_cast<abi::IAudioProcessor*>(obj);
  EXPECT_EQ(audio->vtbl->release(audio), 0u);
  EXPECT_EQ(Core().released, std::vector<std::int32_t>{1});
}

TEST_F(FactoryTest, CreateInstanceForAnUnansweredInterfaceDestroysTheComponent) {
  Core().programListCount = 0;
  void* obj = &obj;
  EXPECT_EQ(factory->vtbl->createInstance(factory, kClass.data(), abi::iid::IUnitInfo.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Core().released, std::vector<std::int32_t>{1});
}

TEST_F(FactoryTest, CreateInstanceOfAnUnknownClassAnswersNoInterface) {
  Core().createFails = true;
  void* obj = &obj;
  EXPECT_EQ(factory->vtbl->createInstance(factory, kClass.data(), abi::iid::IComponent.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreateInstanceRefusesNullArguments) {
  EXPECT_EQ(factory->vtbl->createInstance(factory, kClass.data(), abi::iid::IComponent.data(), nullptr),
            abi::kInvalidArgument);
  void* obj = &obj;
  EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, abi::iid::IComponent.data(), &obj),
            abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  obj = &obj;
  EXPECT_EQ(factory->vtbl->createInstance(factory, kClass.data(), nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_TRUE(Core().calls.empty());
}

}  // namespace
}  // namespace tavrok::host
