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
