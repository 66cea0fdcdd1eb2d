// The built bundle as a host sees it: the code library at its place in the
// bundle, its exported symbols, and the objects of the real core behind the
// factory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "vst3/abi/abi.h"

namespace tavrok::vst3::abi {
namespace {

constexpr char kLibrary[] = QUIRNEL_BUNDLE_LIBRARY;

// The names in the library's dynamic symbol table that it defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  const std::string command = std::string(QUIRNEL_NM) + " -D --defined-only '" + library + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Bundle, ExportsOnlyTheEntryPoints) {
  EXPECT_EQ(
      DefinedDynamicSymbols(kLibrary),
      (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"}));
}

// What the library makes at load (the class registry) goes when it is
// unloaded: loading and unloading it again and again leaves the heap as it
// was (the loader itself may keep a few bytes now and then).
TEST(Bundle, UnloadingGivesBackWhatLoadingTook) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "needs the C library's own heap accounting";
#else
  const auto load_and_unload = [](int times) {
    for (int i = 0; i < times; ++i) {
      void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(library, nullptr) << dlerror();
      auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(library, kModuleEntryName));
      auto exit = reinterpret_cast<ModuleExitFn>(dlsym(library, kModuleExitName));
      ASSERT_TRUE(entry != nullptr && exit != nullptr);
      ASSERT_TRUE(entry(library));
      ASSERT_TRUE(exit());
      ASSERT_EQ(dlclose(library), 0);
    }
  };
  load_and_unload(5);  // the loader's own caches settle
  const size_t before = mallinfo2().uordblks;
  load_and_unload(300);
  const size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 32 * 1024) << "bytes in use grew from " << before << " to " << after;
#endif
}

// Loads the code library the way a host does (every symbol resolved now).
class BundleLoaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(library, kModuleEntryName));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry(library));
    auto get = reinterpret_cast<GetPluginFactoryFn>(dlsym(library, kGetPluginFactoryName));
    ASSERT_NE(get, nullptr);
    factory_ = get();
    ASSERT_NE(factory_, nullptr);
  }
  void TearDown() override {
    if (factory_ != nullptr) factory_->vtbl->release(factory_);
    auto exit = reinterpret_cast<ModuleExitFn>(dlsym(library, kModuleExitName));
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit());
  }

  // A new component's IComponent pointer.
  IComponent* Create() {
    PClassInfo info{};
    if (factory_->vtbl->getClassInfo(factory_, 0, &info) != kResultOk) return nullptr;
    void* obj = nullptr;
    if (factory_->vtbl->createInstance(factory_, info.cid.data(), iid::IComponent.data(), &obj) !=
        kResultOk) {
      return nullptr;
    }
    return static_cast<IComponent*>(obj);
  }

  static void* library;
  IPluginFactory* factory_ = nullptr;
};

void* BundleLoaded::library = nullptr;

TEST_F(BundleLoaded, ResolvesEveryEntryPoint) {
  for (const char* name :
       {kGetPluginFactoryName, kModuleEntryName, kModuleExitName, kBundleEntryName, kBundleExitName}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  auto entry = reinterpret_cast<BundleEntryFn>(dlsym(library, kBundleEntryName));
  auto exit = reinterpret_cast<BundleExitFn>(dlsym(library, kBundleExitName));
  EXPECT_TRUE(entry(nullptr));
  EXPECT_TRUE(exit());
}

TEST_F(BundleLoaded, FactoryDescribesTheProduct) {
  PFactoryInfo info{};
  ASSERT_EQ(factory_->vtbl->getFactoryInfo(factory_, &info), kResultOk);
  EXPECT_STREQ(info.vendor, "Orvane");
  EXPECT_STRNE(info.url, "");
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.flags, kUnicode);

  ASSERT_EQ(factory_->vtbl->countClasses(factory_), 1);
  PClassInfo cls{};
  ASSERT_EQ(factory_->vtbl->getClassInfo(factory_, 0, &cls), kResultOk);
  EXPECT_EQ(cls.cardinality, kManyInstances);
  EXPECT_STREQ(cls.category, "Audio Module Class");
  EXPECT_STREQ(cls.name, "Quirnel Effect Plugin");
  EXPECT_EQ(factory_->vtbl->getClassInfo(factory_, 1, &cls), kResultFalse);
  EXPECT_EQ(factory_->vtbl->getClassInfo(factory_, -1, &cls), kResultFalse);
}

TEST_F(BundleLoaded, CreateInstanceOfAnUnknownClassAnswersNoInterface) {
  const TUID zero{};
  void* obj = &obj;
  EXPECT_EQ(factory_->vtbl->createInstance(factory_, zero.data(), iid::IComponent.data(), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

// The script effect offers a factory program list and no MIDI controller
// mapping: the object answers IUnitInfo and refuses IMidiMapping.
TEST_F(BundleLoaded, EffectAnswersUnitInfoButNoMidiMapping) {
  IComponent* component = Create();
  ASSERT_NE(component, nullptr);
  void* controller = nullptr;
  ASSERT_EQ(component->vtbl->queryInterface(component, iid::IEditController.data(), &controller), kResultOk);
  auto* edit = static_cast<IEditController*>(controller);

  // FUnknown through the controller is the object's own address.
  void* unknown = nullptr;
  ASSERT_EQ(edit->vtbl->queryInterface(edit, iid::FUnknown.data(), &unknown), kResultOk);
  EXPECT_EQ(unknown, component);
  EXPECT_EQ(component->vtbl->release(component), 2u);

  void* units = nullptr;
  ASSERT_EQ(edit->vtbl->queryInterface(edit, iid::IUnitInfo.data(), &units), kResultOk);
  auto* unit_info = static_cast<IUnitInfo*>(units);
  EXPECT_EQ(unit_info->vtbl->getUnitCount(unit_info), 1);
  UnitInfo unit{};
  ASSERT_EQ(unit_info->vtbl->getUnitInfo(unit_info, 0, &unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(std::u16string(unit.name), u"Quirnel");
  EXPECT_EQ(unit.programListId, 0);
  String128 name{};
  EXPECT_EQ(unit_info->vtbl->getProgramName(unit_info, 0, 0, name), kResultOk);
  EXPECT_EQ(std::u16string(name), u"Default");
  EXPECT_EQ(unit_info->vtbl->getProgramName(unit_info, 0, 1, name), kResultFalse);
  EXPECT_EQ(unit_info->vtbl->getProgramName(unit_info, 7, 0, name), kResultFalse);
  unit_info->vtbl->release(unit_info);

  void* midi = &midi;
  EXPECT_EQ(edit->vtbl->queryInterface(edit, iid::IMidiMapping.data(), &midi), kNoInterface);
  EXPECT_EQ(midi, nullptr);

  EXPECT_EQ(edit->vtbl->release(edit), 1u);
  // The host's reference from the factory, dropped through another interface.
  void* audio = nullptr;
  ASSERT_EQ(component->vtbl->queryInterface(component, iid::IAudioProcessor.data(), &audio), kResultOk);
  component->vtbl->release(component);
  auto* processor = static_cast<IAudioProcessor*>(audio);
  EXPECT_EQ(processor->vtbl->release(processor), 0u);
}

}  // namespace
}  // namespace tavrok::vst3::abi
