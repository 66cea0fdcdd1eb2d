// The shared factory object over the class registry.
#include "component/interface/factory_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "component/class_registry.h"
#include "component/fakes.h"
#include "component/host_component.h"
#include "component/interface/component_object.h"

namespace tavrok::component {
namespace {

// Reads the count without changing it, which an addRef and release pair could not do. The cast
// holds only while the interface pointer is the address of the FactoryObject itself.
std::int32_t CountOf(abi::IPluginFactory* factory) {
  return reinterpret_cast<FactoryObject*>(factory)->count.load();
}

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class is registered before the factory is fetched, and the function makes a new
    // processor each time it is called. The count test expects exactly 1 class, so no second
    // registration may be added here.
    cid_ = componenttest::RegisterTestClass(
        [] { return std::make_unique<componenttest::RecordingProcessor>(); });
    factory_ = TavrokGetPluginFactory();
    ASSERT_NE(factory_, nullptr);
  }
  // Drops the one reference taken in SetUp. A test must therefore end with factory_ live and every
  // further reference of its own given back.
  void TearDown() override { factory_->vtbl->release(factory_); }

  abi::IPluginFactory* factory_ = nullptr;
  std::array<uint8_t, 16> cid_{};
  // Points into cid_, so it is valid as long as the fixture. It is 16 raw bytes with no
  // terminating zero, not a C string.
  const char* ClassId() const { return reinterpret_cast<const char*>(cid_.data()); }
};

// The count runs 1 from SetUp, 2 after the second call, then 1 and 0 as both references are
// dropped.
TEST_F(FactoryTest, IsSharedWhileItLivesAndMadeAfreshAfterwards) {
  abi::IPluginFactory* second = TavrokGetPluginFactory();
  EXPECT_EQ(second, factory_);
  EXPECT_EQ(CountOf(factory_), 2);
  EXPECT_EQ(second->vtbl->release(second), 1u);
  // A release answers the references left, so 0 means the object has ended. factory_ dangles from
  // here until it is assigned again, which TearDown also relies on.
  EXPECT_EQ(factory_->vtbl->release(factory_), 0u);
  // The next caller gets a new object with a count of its own.
  factory_ = TavrokGetPluginFactory();
  ASSERT_NE(factory_, nullptr);
  // The test checks the count and not the address, since an allocator may hand out the same memory
  // again.
  EXPECT_EQ(CountOf(factory_), 1);
}

struct FactoryQueryCase {
  const char* name;
  abi::TUID iid;
  bool answers;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FactoryQueryCase& c, std::ostream* os) { *os << c.name; }

class FactoryQuery : public FactoryTest, public ::testing::WithParamInterface<FactoryQueryCase> {};

// Only the basic factory: hosts then read the basic class record only.
TEST_P(FactoryQuery, AnswersTheThreeFactoryInterfaces) {
  // Starts as its own address, a non-null value, so the null check below proves that a refused
  // query wrote to it.
  void* obj = &obj;
  const abi::tresult result = factory_->vtbl->queryInterface(factory_, GetParam().iid.data(), &obj);
  if (GetParam().answers) {
    EXPECT_EQ(result, abi::kResultOk);
    // All answered identifiers give the same pointer, with one reference added for the caller.
    EXPECT_EQ(obj, factory_);
    EXPECT_EQ(CountOf(factory_), 2);
    // Gives back the query's reference, so that the release in TearDown is the last one.
    factory_->vtbl->release(factory_);
  } else {
    EXPECT_EQ(result, abi::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(CountOf(factory_), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, FactoryQuery,
    ::testing::Values(FactoryQueryCase{"FUnknown", abi::iid::FUnknown, true},
                      FactoryQueryCase{"IPluginFactory", abi::iid::IPluginFactory, true},
                      FactoryQueryCase{"IPluginFactory2", abi::iid::IPluginFactory2, true},
                      FactoryQueryCase{"IPluginFactory3", abi::iid::IPluginFactory3, true},
                      FactoryQueryCase{"IComponent", abi::iid::IComponent, false}),
    [](const ::testing::TestParamInfo<FactoryQueryCase>& param) { return std::string(param.param.name); });

TEST_F(FactoryTest, FactoryInfoFillsTheRecord) {
  abi::PFactoryInfo info{};
  EXPECT_EQ(factory_->vtbl->getFactoryInfo(factory_, &info), abi::kResultOk);
  EXPECT_EQ(std::string(info.vendor), kDefaultVendor) << "no product replaced the framework's own";
  EXPECT_EQ(std::string(info.url), kDefaultUrl);
  EXPECT_EQ(std::string(info.email), kDefaultEmail);
  EXPECT_EQ(info.flags, abi::kUnicode);
  EXPECT_EQ(factory_->vtbl->getFactoryInfo(factory_, nullptr), abi::kInvalidArgument);
}

TEST_F(FactoryTest, ClassInfoClearsTheWholeRecordFirst) {
  abi::PClassInfo info;
  // Fills the record with non-zero bytes, so any byte the call leaves alone shows up in the loop.
  // Index 3 is out of range, as only index 0 is registered.
  std::memset(static_cast<void*>(&info), 0xEE, sizeof(info));
  EXPECT_EQ(factory_->vtbl->getClassInfo(factory_, 3, &info), abi::kResultFalse);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  // ASSERT stops at the first byte left over and prints its offset, instead of one failure per
  // byte.
  for (size_t i = 0; i < sizeof(info); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(FactoryTest, ClassInfoWithoutRecordAnswersInvalidArgument) {
  // Index 0 is valid here, so the null record is the only reason to refuse.
  EXPECT_EQ(factory_->vtbl->getClassInfo(factory_, 0, nullptr), abi::kInvalidArgument);
}

TEST_F(FactoryTest, CountClassesIsTheRegisteredCount) {
  EXPECT_EQ(factory_->vtbl->countClasses(factory_), 1);
}

TEST_F(FactoryTest, CreateInstanceLeavesTheHostWithTheOnlyReference) {
  void* obj = nullptr;
  ASSERT_EQ(factory_->vtbl->createInstance(factory_, ClassId(), abi::iid::IAudioProcessor.data(), &obj),
            abi::kResultOk);
  // The pointer handed out is an interface part inside the object, and its owner field leads back
  // to the whole object.
  auto* object = static_cast<InterfacePart<abi::IAudioProcessorVtbl>*>(obj)->owner;
  EXPECT_EQ(obj, &object->audio_processor);
  EXPECT_EQ(object->count.load(), 1);
  // A weak pointer watches the component without keeping it alive. It has to be taken before the
  // release, after which object may no longer be read.
  const std::weak_ptr<Core> component = object->component;
  // Releasing what the factory handed out ends the whole object.
  auto* audio = static_cast<abi::IAudioProcessor*>(obj);
  EXPECT_EQ(audio->vtbl->release(audio), 0u);
  EXPECT_TRUE(component.expired());
}

TEST_F(FactoryTest, CreateInstanceForAnUnansweredInterfaceDestroysTheComponent) {
  // The test class has no programs, so no IUnitInfo; nothing of the
  // component stays behind (the sanitizer build would see it).
  void* obj = &obj;
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, ClassId(), abi::iid::IUnitInfo.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreateInstanceOfAnUnknownClassAnswersNoInterface) {
  constexpr abi::TUID kUnknown = abi::MakeTUID(1, 2, 3, 4);
  void* obj = &obj;
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, kUnknown.data(), abi::iid::IComponent.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreateInstanceRefusesNullArguments) {
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, ClassId(), abi::iid::IComponent.data(), nullptr),
            abi::kInvalidArgument);
  void* obj = &obj;
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, nullptr, abi::iid::IComponent.data(), &obj),
            abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // The call before set obj to null, so it is made non-null again; otherwise the last check would
  // pass even if nothing was written.
  obj = &obj;
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, ClassId(), nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
}  // namespace tavrok::component
