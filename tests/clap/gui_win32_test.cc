// The built Quirnel.clap's editor as a Windows CLAP host embeds it: the gui
// extension's "win32" API, the editor as one child window of a top-level
// window of the test program (under Wine in CI), resized by set_size and
// gone with destroy. The editor keeps its own window timer: the host's loop
// only pumps messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "claphost/host.h"
#include "claphost/module.h"

namespace claphost {
namespace {

constexpr char kPluginId[] = "com.orvane.quirnel.effect";

// Opens the bundle on the first call and hands out the same module afterwards. The released
// pointer is never deleted, so the module lasts until the process ends.
Module& Clap() {
  static Module* module = [] {
    auto opened = Module::Open(QUIRNEL_CLAP_BUNDLE);
    EXPECT_TRUE(opened.Ok()) << (opened.Ok() ? "" : opened.error().Message());
    return opened.Ok() ? opened.value().release() : nullptr;
  }();
  return *module;
}

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  return DefWindowProcW(window, message, w_param, l_param);
}

HWND NewHostWindow() {
  // A static, so the class is registered on the first call only: registering the same name again
  // would fail. A failed registration is remembered too, and each call then returns null.
  static const bool kRegistered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = HostProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuirnelClapTestHost";
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!kRegistered) return nullptr;
  return CreateWindowExW(0, L"QuirnelClapTestHost", L"Quirnel CLAP test host",
                         WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Lists direct children only. Each search starts after the child found last, and null for class
// and title matches any window. The parent must not be null, as FindWindowExW would then search
// the desktop's children.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> found;
  for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child != nullptr;
       child = FindWindowExW(parent, child, nullptr, nullptr)) {
    found.push_back(child);
  }
  return found;
}

// Dispatches all waiting messages before asking the predicate, so the answer reflects their
// effects. The deadline is looked at after the predicate, which therefore runs at least once
// however short the time. Returns false on timeout.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(ClapGuiWin32, EmbedsAsOneChildWindowResizesAndGoes) {
  // Declared before the instance, which is created with it and so is destroyed first even when an
  // assertion leaves the test early.
  Host host;
  auto created = Instance::Create(Clap(), host, kPluginId);
  ASSERT_TRUE(created.Ok());
  std::unique_ptr<Instance> instance = std::move(created.value());
  ASSERT_TRUE(instance->Init());
  const auto* gui = instance->Extension<abi::PluginGui>(abi::kExtGui);
  ASSERT_NE(gui, nullptr);
  const abi::Plugin* plugin = instance->Plugin();
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
  EXPECT_STREQ(api, "win32");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->is_api_supported(plugin, "x11", false));
  // The editor needs no file descriptors watched by the host here, so the extension has to be
  // absent.
  EXPECT_EQ(instance->Extension<void>(abi::kExtPosixFdSupport), nullptr);

  HWND parent = NewHostWindow();
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(gui->create(plugin, "win32", false));
  uint32_t width = 0;
  uint32_t height = 0;
  // The size is asked for before there is a parent, so it comes from the editor's own default.
  ASSERT_TRUE(gui->get_size(plugin, &width, &height));
  EXPECT_EQ(width, 568u);
  EXPECT_EQ(height, 354u);
  abi::Window window{};
  window.api = "win32";
  window.win32 = parent;
  ASSERT_TRUE(gui->set_parent(plugin, &window));
  ASSERT_TRUE(gui->show(plugin));
  ASSERT_TRUE(PumpUntil([&] { return Children(parent).size() == 1; }));

  ASSERT_TRUE(gui->set_size(plugin, 700, 500));
  // A client rectangle starts at 0, 0, so right and bottom are its width and height. The child
  // count is tested first, which keeps the index valid while the predicate is polled.
  EXPECT_TRUE(PumpUntil([&] {
    RECT rect{};
    const std::vector<HWND> children = Children(parent);
    return children.size() == 1 && GetClientRect(children[0], &rect) && rect.right == 700 &&
           rect.bottom == 500;
  }));

  gui->destroy(plugin);
  // The predicate is never true, so this simply pumps messages for about 50 ms and lets anything
  // queued by destroy be handled before the children are counted.
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(Children(parent).empty());
  // Destroyed ahead of the parent window and of the two checks below, so that complaints recorded
  // during the plug-in's own teardown are counted as well.
  instance.reset();
  DestroyWindow(parent);
  EXPECT_EQ(host.Violations(), std::vector<std::string>{});
  EXPECT_EQ(host.LogLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace claphost
