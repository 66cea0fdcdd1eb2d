// The plug-in factory, its information records and the module's exported
// entry points.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;  // kUnicode
};

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

struct PClassInfo {
  TUID cid;
  int32 cardinality;  // kManyInstances
  char category[32];  // kVstAudioEffectClass for an audio processor
  char name[64];
};

static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// [main-thread]
struct IPluginFactoryVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32 (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
  // `cid` and `iid` point at 16 identifier bytes.
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};

struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
};

static_assert(sizeof(IPluginFactoryVtbl) == 7 * kSlot);
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 3 * kSlot);
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 6 * kSlot);

// The second factory interface's class record: the first record's fields,
// then the class's flags and the texts hosts sort and show it by.
// `subCategories` is '|'-separated ("Fx|Tools"); `sdkVersion` names the
// interface version the class was written for ("VST 3.7.0").
struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// The third factory interface's class record: as PClassInfo2, with the
// name, vendor and version texts in UTF-16 code units of the platform's byte
// order (category and sub-categories stay bytes).
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char category[32];
  char16 name[64];
  uint32 classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// [main-thread] IPluginFactory's table, then getClassInfo2.
struct IPluginFactory2Vtbl {
  IPluginFactoryVtbl base;
  tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};

// [main-thread] IPluginFactory2's table, then getClassInfoUnicode and
// setHostContext.
struct IPluginFactory3Vtbl {
  IPluginFactory2Vtbl base;
  tresult (*getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
  tresult (*setHostContext)(void* self, FUnknown* context);
};

struct IPluginFactory2 {
  const IPluginFactory2Vtbl* vtbl;
};

struct IPluginFactory3 {
  const IPluginFactory3Vtbl* vtbl;
};

static_assert(sizeof(IPluginFactory2Vtbl) == 8 * kSlot);
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 7 * kSlot);
static_assert(sizeof(IPluginFactory3Vtbl) == 10 * kSlot);
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 8 * kSlot);
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 9 * kSlot);

// Exported entry points, resolved by name with C linkage.
inline constexpr char kGetPluginFactoryName[] = "GetPluginFactory";
inline constexpr char kModuleEntryName[] = "ModuleEntry";  // Linux
inline constexpr char kModuleExitName[] = "ModuleExit";    // Linux
inline constexpr char kBundleEntryName[] = "bundleEntry";  // macOS
inline constexpr char kBundleExitName[] = "bundleExit";    // macOS
inline constexpr char kInitDllName[] = "InitDll";          // Windows
inline constexpr char kExitDllName[] = "ExitDll";          // Windows

// Answers a factory with one reference for the caller, or null.
using GetPluginFactoryFn = IPluginFactory* (*)();
// Linux: called with the library handle right after loading, and before unloading.
using ModuleEntryFn = bool (*)(void* libraryHandle);
using ModuleExitFn = bool (*)();
// macOS: the argument is the bundle's CFBundleRef.
using BundleEntryFn = bool (*)(void* bundle);
using BundleExitFn = bool (*)();
// Windows: called right after loading and before unloading, with no
// argument; nested pairs balance.
using InitDllFn = bool (*)();
using ExitDllFn = bool (*)();

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
