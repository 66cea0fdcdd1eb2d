// The Windows DLL loaded, used and unloaded again and again, as a host that
// scans plug-ins or opens and closes projects does: what a load takes, the
// unload gives back. The DLL carries its own copy of the C++ runtime, and
// whatever that copy keeps for the life of the process would pile up with
// every load.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <vector>

#include "vst3/abi/abi.h"

namespace tavrok::vst3::abi {
namespace {

// Bytes in use on every heap of the process.
size_t HeapBytesInUse() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  size_t used = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    PROCESS_HEAP_ENTRY entry{};
    if (!HeapLock(heaps[i])) continue;
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) used += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return used;
}

// Thread-local storage indexes the process can still take: all of them,
// taken one by one and given back.
int TlsIndexesLeft() {
  std::vector<DWORD> taken;
  for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) taken.push_back(index);
  for (DWORD index : taken) TlsFree(index);
  return static_cast<int>(taken.size());
}

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Load, InitDll, one instance initialised, terminated and released, the
// factory released, ExitDll, unload.
void Cycle() {
  HMODULE module = LoadLibraryA(QUIRNEL_BUNDLE_LIBRARY);
  ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
  const auto init = Entry<InitDllFn>(module, kInitDllName);
  const auto exit = Entry<ExitDllFn>(module, kExitDllName);
  const auto get_factory = Entry<GetPluginFactoryFn>(module, kGetPluginFactoryName);
  ASSERT_TRUE(init != nullptr && exit != nullptr && get_factory != nullptr);
  ASSERT_TRUE(init());
  IPluginFactory* factory = get_factory();
  ASSERT_NE(factory, nullptr);
  PClassInfo info{};
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &info), kResultOk);
  void* object = nullptr;
  ASSERT_EQ(factory->vtbl->createInstance(factory, info.cid.data(), iid::IComponent.data(), &object),
            kResultOk);
  auto* component = static_cast<IComponent*>(object);
  EXPECT_EQ(component->vtbl->initialize(component, nullptr), kResultOk);
  EXPECT_EQ(component->vtbl->terminate(component), kResultOk);
  component->vtbl->release(component);
  factory->vtbl->release(factory);
  EXPECT_TRUE(exit());
  EXPECT_TRUE(FreeLibrary(module));
}

// The runtime's emergency pool for exceptions alone was 73 KiB a load, and
// the thread library took a thread-local storage index a load, until after
// some 1,080 loads none was left and it ended the process. What stays is the
// thread library's bookkeeping for the loading thread and its locks, below
// 2 KiB a load under Wine.
TEST(WindowsBundleCycles, UnloadingGivesBackWhatLoadingTook) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_NO_FATAL_FAILURE(Cycle());  // the loader's own caches settle
  }
  constexpr int kCycles = 100;
  const int indexes_before = TlsIndexesLeft();
  const size_t before = HeapBytesInUse();
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_NO_FATAL_FAILURE(Cycle());
  }
  const size_t after = HeapBytesInUse();
  EXPECT_EQ(TlsIndexesLeft(), indexes_before);
  const double per_cycle = (static_cast<double>(after) - static_cast<double>(before)) / kCycles;
  EXPECT_LT(per_cycle, 8 * 1024.0) << "the heap grew by " << per_cycle << " bytes a cycle";
}

}  // namespace
}  // namespace tavrok::vst3::abi
