// The factory as a host sees it through the bundle's entry points.
#include <gtest/gtest.h>

#include <cstring>

#include "integration/bundle.h"
#include "project_version.h"
#include "vsthost/ref.h"
#include "vsthost/strings.h"

namespace quirnel::integration {
namespace {

// Reads the plug-in factory through the loaded bundle, first with the host helper's parsed info
// and then with raw calls on the factory's three interface generations. The class id taken from
// the class list feeds the creation tests, so they follow whatever id the bundle reports. The
// factory is one shared object, so a test must give back the references it gains, or the exact
// counts in the last test no longer hold. Records are prefilled with junk where the tests check
// what the factory writes into them.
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

// What hosts list the plug-in by: the same texts through the second factory
// (bytes) and the third (UTF-16 in this platform's byte order).
TEST(FactoryTest, TheLaterFactoriesTellCategoryVendorAndVersion) {
  abi::IPluginFactory* factory = Bundle().Factory();
  void* obj = nullptr;
  // The query adds a reference to the shared factory, which the release at the end of this test
  // gives back.
  ASSERT_EQ(factory->vtbl->queryInterface(factory, abi::iid::IPluginFactory3.data(), &obj), abi::kResultOk);
  auto* third = static_cast<abi::IPluginFactory3*>(obj);
  // The third interface extends the second, so its table begins with the same entries and one
  // pointer can serve as both.
  auto* second = reinterpret_cast<abi::IPluginFactory2*>(third);
  const abi::TUID cid = (*Bundle().Classes())[0].cid;

  abi::PClassInfo2 info2;
  // With every byte set to '?', a missing terminator or an unwritten field cannot pass as an empty
  // text or a zero.
  std::memset(&info2, '?', sizeof info2);
  ASSERT_EQ(second->vtbl->getClassInfo2(second, 0, &info2), abi::kResultOk);
  EXPECT_EQ(info2.cid, cid);
  EXPECT_EQ(info2.cardinality, abi::kManyInstances);
  EXPECT_EQ(std::string(info2.category), "Audio Module Class");
  EXPECT_EQ(std::string(info2.name), "Quirnel Effect Plugin");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_EQ(std::string(info2.subCategories), "Fx|Tools");
  EXPECT_EQ(std::string(info2.vendor), "Orvane");
  EXPECT_EQ(std::string(info2.version), kProjectVersion);
  EXPECT_EQ(std::string(info2.sdkVersion), "VST 3.7.0");
  // Starts at the terminator and runs to the end of the array, so the space behind the version
  // must hold zeros, not the fill.
  for (size_t i = std::strlen(info2.version); i < sizeof info2.version; ++i) ASSERT_EQ(info2.version[i], 0);

  abi::PClassInfoW info_w;
  std::memset(&info_w, '?', sizeof info_w);
  ASSERT_EQ(third->vtbl->getClassInfoUnicode(third, 0, &info_w), abi::kResultOk);
  EXPECT_EQ(info_w.cid, cid);
  EXPECT_EQ(info_w.cardinality, abi::kManyInstances);
  EXPECT_EQ(std::string(info_w.category), "Audio Module Class");
  EXPECT_EQ(std::string(info_w.subCategories), "Fx|Tools");
  EXPECT_EQ(info_w.name[0], u'Q');  // one unit per character, in the machine's order
  EXPECT_EQ(vsthost::FromString128(info_w.name), "Quirnel Effect Plugin");
  EXPECT_EQ(vsthost::FromString128(info_w.vendor), "Orvane");
  EXPECT_EQ(vsthost::FromString128(info_w.version), kProjectVersion);
  EXPECT_EQ(vsthost::FromString128(info_w.sdkVersion), "VST 3.7.0");

  // With one class only index 0 exists, so 1 and -1 are both out of range. A null record at a
  // valid index gets a different code.
  EXPECT_EQ(second->vtbl->getClassInfo2(second, 1, &info2), abi::kResultFalse);
  EXPECT_EQ(third->vtbl->getClassInfoUnicode(third, -1, &info_w), abi::kResultFalse);
  EXPECT_EQ(third->vtbl->getClassInfoUnicode(third, 0, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(third->vtbl->setHostContext(third, nullptr), abi::kResultOk);
  // The table nests its base interfaces, so release is reached through two levels of base.
  third->vtbl->base.base.release(third);
}

TEST(FactoryTest, ClassInfoRecordIsZeroFilledBehindTheTexts) {
  abi::IPluginFactory* factory = Bundle().Factory();
  abi::PClassInfo record;
  std::memset(&record, '?', sizeof record);
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &record), abi::kResultOk);
  // The category has 18 characters, so this checks from index 18 to the end of the field.
  for (size_t i = std::strlen(record.category); i < sizeof record.category; ++i)
    EXPECT_EQ(record.category[i], 0);
  // The name has 21 characters, so the zeros must begin at index 21.
  for (size_t i = std::strlen(record.name); i < sizeof record.name; ++i) EXPECT_EQ(record.name[i], 0);
}

TEST(FactoryTest, OutOfRangeAndNullArgumentsAreRefused) {
  abi::IPluginFactory* factory = Bundle().Factory();
  abi::PClassInfo record{};
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 1, &record), abi::kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, -1, &record), abi::kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, nullptr), abi::kInvalidArgument);

  const abi::TUID cid = (*Bundle().Classes())[0].cid;
  // Any non-null start value will do: a refused call has to replace it with null.
  void* obj = &record;
  // Without an output pointer there is nothing to clear, so only the result code can be checked.
  EXPECT_EQ(factory->vtbl->createInstance(factory, cid.data(), abi::iid::IComponent.data(), nullptr),
            abi::kInvalidArgument);
  EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, abi::iid::IComponent.data(), &obj),
            abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // Set again because the call before has cleared it; otherwise the next null check would prove
  // nothing.
  obj = &record;
  EXPECT_EQ(factory->vtbl->createInstance(factory, cid.data(), nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
}

TEST(FactoryTest, CreateInstanceAnswersOnlyKnownClassesAndInterfaces) {
  abi::IPluginFactory* factory = Bundle().Factory();
  const abi::TUID cid = (*Bundle().Classes())[0].cid;
  // One createInstance call and its expected result. The class id is a copy, but iid is a
  // reference, so it must name a constant that outlives the table.
  struct Case {
    const char* name;
    abi::TUID cid;
    const abi::TUID& iid;
    abi::tresult result;
  };
  // An unsupported interface and an unknown class both give kNoInterface, so a caller cannot tell
  // the two apart by the code.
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
    // A refused call hands out no object, so there is nothing to release and the loop moves on.
    if (c.result != abi::kResultOk) {
      EXPECT_EQ(obj, nullptr);
      continue;
    }
    ASSERT_NE(obj, nullptr);
    // The host holds the only reference: one release ends the object.
    auto* unknown = static_cast<abi::FUnknown*>(obj);
    // Both calls return the new count, so it runs from 1 to 2, back to 1, then to 0. After that
    // last release the pointer must not be used.
    EXPECT_EQ(unknown->vtbl->addRef(unknown), 2u);
    EXPECT_EQ(unknown->vtbl->release(unknown), 1u);
    EXPECT_EQ(unknown->vtbl->release(unknown), 0u);
  }
}

TEST(FactoryTest, FactoryIsSharedAndAnswersItsOwnInterfaces) {
  // Looks the entry point up by its exported name, as a host does. Calling it adds a reference
  // that the caller has to release.
  auto get_factory = reinterpret_cast<abi::GetPluginFactoryFn>(Bundle().FindSymbol("GetPluginFactory"));
  ASSERT_NE(get_factory, nullptr);
  abi::IPluginFactory* again = get_factory();
  EXPECT_EQ(again, Bundle().Factory());
  // The temporary gives its own reference back by the end of the statement; otherwise the final
  // counts would be one higher.
  EXPECT_TRUE(vsthost::Query<abi::IPluginFactory>(again));

  void* obj = &obj;
  for (const abi::TUID& iid : {abi::iid::IPluginFactory2, abi::iid::IPluginFactory3}) {
    ASSERT_EQ(again->vtbl->queryInterface(again, iid.data(), &obj), abi::kResultOk);
    // The query returns the same address, so releasing through again drops the reference it just
    // added.
    EXPECT_EQ(obj, again);
    again->vtbl->release(again);
  }
  // A failed query adds no reference, hence no release after it.
  EXPECT_EQ(again->vtbl->queryInterface(again, abi::iid::IComponent.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(again->vtbl->queryInterface(again, abi::iid::FUnknown.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, again);
  // Ours, the query's and the module's references.
  EXPECT_EQ(again->vtbl->release(again), 2u);
  // The reference left over is the module's own and must stay, since other tests use the same
  // factory through Bundle().
  EXPECT_EQ(again->vtbl->release(again), 1u);
}

}  // namespace
}  // namespace quirnel::integration
