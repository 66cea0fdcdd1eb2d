// The factory as a host sees it through the bundle's entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "integration/bundle.h"
#include "vsthost/ref.h"

namespace quirnel::integration {
namespace {

TEST(FactoryTest, DescribesTheVendorAndTheOneClass) {
  auto info = Bundle().ReadInfo();
  ASSERT_TRUE(info) << info.error().Message();
  EXPECT_EQ(info->vendor, "Orvane");
  EXPECT_FALSE(info->url.empty());
  EXPECT_EQ(info->email, "");
  EXPECT_EQ(info->flags, abi::kUnicode);

  abi::IPluginFactory* factory = Bundle().Factory();
  EXPECT_EQ(factory->vtbl->countClasses(factory), 1);
  auto classes = Bundle().Classes();
  ASSERT_TRUE(classes) << classes.error().Message();
  ASSERT_EQ(classes->size(), 1u);
  const vsthost::ClassInfo& effect = (*classes)[0];
  EXPECT_EQ(effect.name, "Quirnel Effect Plugin");
  EXPECT_EQ(effect.category, "Audio Module Class");
  EXPECT_EQ(effect.cardinality, abi::kManyInstances);
  EXPECT_NE(effect.cid, abi::TUID{});
}

TEST(FactoryTest, ClassInfoRecordIsZeroFilledBehindTheTexts) {
  abi::IPluginFactory* factory = Bundle().Factory();
  abi::PClassInfo record;
  std::memset(&record, '?', sizeof record);
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &record), abi::kResultOk);
  for (size_t i = std::strlen(record.category); i < sizeof record.category; ++i)
    EXPECT_EQ(record.category[i], 0);
  for (size_t i = std::strlen(record.name); i < sizeof record.name; ++i) EXPECT_EQ(record.name[i], 0);
}

TEST(FactoryTest, OutOfRangeAndNullArgumentsAreRefused) {
  abi::IPluginFactory* factory = Bundle().Factory();
  abi::PClassInfo record{};
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 1, &record), abi::kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, -1, &record), abi::kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, nullptr), abi::kInvalidArgument);

  const abi::TUID cid = (*Bundle().Classes())[0].cid;
  void* obj = &record;
  EXPECT_EQ(factory->vtbl->createInstance(factory, cid.data(), abi::iid::IComponent.data(), nullptr),
            abi::kInvalidArgument);
  EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, abi::iid::IComponent.data(), &obj),
            abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  obj = &record;
  EXPECT_EQ(factory->vtbl->createInstance(factory, cid.data(), nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
}

TEST(FactoryTest, CreateInstanceAnswersOnlyKnownClassesAndInterfaces) {
  abi::IPluginFactory* factory = Bundle().Factory();
  const abi::TUID cid = (*Bundle().Classes())[0].cid;
  struct Case {
    const char* name;
    abi::TUID cid;
    const abi::TUID& iid;
    abi::tresult result;
  };
  const Case cases[] = {
      {"component", cid, abi::iid::IComponent, abi::kResultOk},
      {"processor", cid, abi::iid::IAudioProcessor, abi::kResultOk},
      {"controller", cid, abi::iid::IEditController, abi::kResultOk},
      {"funknown", cid, abi::iid::FUnknown, abi::kResultOk},
      {"view is not a component interface", cid, abi::iid::IPlugView, abi::kNoInterface},
      {"no midi mapping", cid, abi::iid::IMidiMapping, abi::kNoInterface},
      {"zero class", abi::TUID{}, abi::iid::IComponent, abi::kNoInterface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* obj = &obj;
    ASSERT_EQ(factory->vtbl->createInstance(factory, c.cid.data(), c.iid.data(), &obj), c.result);
    if (c.result != abi::kResultOk) {
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    ASSERT_NE(obj, nullptr);
    // The host holds the only reference: one release ends the object.
    auto* unknown = static_cast<abi::FUnknown*>(obj);
    EXPECT_EQ(unknown->vtbl->addRef(unknown), 2u);
    EXPECT_EQ(unknown->vtbl->release(unknown), 1u);
    EXPECT_EQ(unknown->vtbl->release(unknown), 0u);
  }
}

TEST(FactoryTest, FactoryIsSharedAndAnswersOnlyItsOwnInterface) {
  auto get_factory = reinterpret_cast<abi::GetPluginFactoryFn>(Bundle().FindSymbol("GetPluginFactory"));
  ASSERT_NE(get_factory, nullptr);
  abi::IPluginFactory* again = get_factory();
  EXPECT_EQ(again, Bundle().Factory());
  EXPECT_TRUE(vsthost::Query<abi::IPluginFactory>(again));

  void* obj = &obj;
  EXPECT_EQ(again->vtbl->queryInterface(again, abi::iid::IPluginFactory2.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(again->vtbl->queryInterface(again, abi::iid::IPluginFactory3.data(), &obj), abi::kNoInterface);
  ASSERT_EQ(again->vtbl->queryInterface(again, abi::iid::FUnknown.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, again);
  // Ours, the query's and the module's references.
  EXPECT_EQ(again->vtbl->release(again), 2u);
  EXPECT_EQ(again->vtbl->release(again), 1u);
}

}  // namespace
}  // namespace quirnel::integration
