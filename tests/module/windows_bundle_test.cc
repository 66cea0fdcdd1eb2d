// The built Windows bundle as a Windows host sees it: a DLL at its place in
// the bundle whose export table names exactly the three entry points, whose
// import table names only system DLLs, whose InitDll/ExitDll pairs nest, and
// whose objects speak COM byte order and COM result codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "vst3/abi/abi.h"

namespace tavrok::vst3::abi {
namespace {

constexpr char kLibrary[] = QUIRNEL_BUNDLE_LIBRARY;

// The bundle's code library, loaded once for the whole program as a host
// loads it.
HMODULE Library() {
  static HMODULE module = LoadLibraryA(kLibrary);
  return module;
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int which) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  return nt->OptionalHeader.DataDirectory[which];
}

std::set<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DATA_DIRECTORY& entry = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  std::set<std::string> names;
  if (entry.Size == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* name_offsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.insert(reinterpret_cast<const char*>(base + name_offsets[i]));
  }
  // Exports by ordinal only would be invisible above.
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
  return names;
}

std::set<std::string> ImportedLibraries(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DATA_DIRECTORY& entry = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  std::set<std::string> names;
  if (entry.Size == 0) return names;
  for (const auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       import->Name != 0; ++import) {
    std::string name = reinterpret_cast<const char*>(base + import->Name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(name);
  }
  return names;
}

template <class Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Library(), name)));
}

TEST(WindowsBundle, IsADllInTheWindowsLayout) {
  EXPECT_NE(std::string(kLibrary).find("Quirnel.vst3/Contents/x86_64-win/Quirnel.vst3"), std::string::npos);
  ASSERT_NE(Library(), nullptr) << "LoadLibrary failed: " << GetLastError();
}

TEST(WindowsBundle, ExportsExactlyTheEntryPoints) {
  ASSERT_NE(Library(), nullptr);
  EXPECT_EQ(ExportedNames(Library()), (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll"}));
}

// A DLL that needs the compiler's runtime DLLs (libstdc++, libgcc,
// libwinpthread) fails to load on a machine without them.
TEST(WindowsBundle, NeedsOnlySystemLibraries) {
  ASSERT_NE(Library(), nullptr);
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",  "gdi32.dll",    "comdlg32.dll",
                                        "ole32.dll",    "shell32.dll", "advapi32.dll", "msvcrt.dll",
                                        "ucrtbase.dll", "shcore.dll",  "uxtheme.dll"};
  for (const std::string& name : ImportedLibraries(Library())) {
    const bool api_set = name.rfind("api-ms-win-", 0) == 0;
    EXPECT_TRUE(api_set || system.count(name) == 1) << name;
  }
}

TEST(WindowsBundle, InitAndExitPairsNest) {
  ASSERT_NE(Library(), nullptr);
  auto init = Entry<InitDllFn>(kInitDllName);
  auto exit = Entry<ExitDllFn>(kExitDllName);
  ASSERT_NE(init, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_FALSE(exit()) << "an ExitDll without InitDll";
  EXPECT_TRUE(init());
  EXPECT_TRUE(init());
  EXPECT_TRUE(exit());
  EXPECT_TRUE(exit());
  EXPECT_FALSE(exit()) << "one ExitDll too many";
}

class WindowsBundleObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library(), nullptr);
    ASSERT_TRUE(Entry<InitDllFn>(kInitDllName)());
    factory_ = Entry<GetPluginFactoryFn>(kGetPluginFactoryName)();
    ASSERT_NE(factory_, nullptr);
  }
  void TearDown() override {
    if (factory_ != nullptr) factory_->vtbl->release(factory_);
    EXPECT_TRUE(Entry<ExitDllFn>(kExitDllName)());
  }

  IPluginFactory* factory_ = nullptr;
};

// The class identifier is the same 16 bytes as on every other platform, so
// projects saved on one system find the plug-in on another.
TEST_F(WindowsBundleObjects, ClassIdentifierIsTheSameBytesEverywhere) {
  PClassInfo info{};
  ASSERT_EQ(factory_->vtbl->getClassInfo(factory_, 0, &info), kResultOk);
  // What `quirnel info` prints on Linux: 5B21EBB2AD904879846904EEBE7146CE.
  const unsigned char expected[16] = {0x5B, 0x21, 0xEB, 0xB2, 0xAD, 0x90, 0x48, 0x79,
                                      0x84, 0x69, 0x04, 0xEE, 0xBE, 0x71, 0x46, 0xCE};
  EXPECT_EQ(std::memcmp(info.cid.data(), expected, 16), 0);
}

// Windows hosts pass identifiers in COM byte order: the plug-in must answer
// those bytes and refuse the other platforms' order.
TEST_F(WindowsBundleObjects, QueriesUseComByteOrderAndComResultCodes) {
  PClassInfo info{};
  ASSERT_EQ(factory_->vtbl->getClassInfo(factory_, 0, &info), kResultOk);
  // IComponent E831FF31 F2D54301 928EBBEE 25697802 as a COM GUID.
  const unsigned char com_component[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                           0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  const unsigned char word_order_component[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                                  0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  void* obj = nullptr;
  ASSERT_EQ(factory_->vtbl->createInstance(factory_, info.cid.data(),
                                           reinterpret_cast<const char*>(com_component), &obj),
            kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  ASSERT_NE(component, nullptr);

  void* other = &other;
  EXPECT_EQ(static_cast<uint32>(component->vtbl->queryInterface(
                component, reinterpret_cast<const char*>(word_order_component), &other)),
            0x80004002u);  // E_NOINTERFACE
  EXPECT_EQ(other, nullptr);

  char controller_class[16] = {};
  EXPECT_EQ(static_cast<uint32>(component->vtbl->getControllerClassId(component, controller_class)),
            0x80004001u);  // E_NOTIMPL

  const TUID unknown_class{};
  void* none = &none;
  EXPECT_EQ(static_cast<uint32>(factory_->vtbl->createInstance(
                factory_, unknown_class.data(), reinterpret_cast<const char*>(com_component), &none)),
            0x80004002u);
  EXPECT_EQ(none, nullptr);

  EXPECT_EQ(component->vtbl->release(component), 0u);
}

}  // namespace
}  // namespace tavrok::vst3::abi
