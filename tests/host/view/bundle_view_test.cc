// The script editor's view as a host sees it through the built bundle. This
// build has no window-system frontend, so the view answers everything a host
// asks before showing it, and attaching it fails cleanly.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string_view>

#include "host/view/fake_host.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/module.h"

namespace viewtest {
namespace {

namespace abi = tavrok::vst3::abi;

vsthost::Module& Bundle() {
  static std::unique_ptr<vsthost::Module> module = [] {
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keepLoaded = true});
    EXPECT_TRUE(opened.Ok()) << opened.error().Message();
    return opened.Ok() ? std::move(opened.value()) : nullptr;
  }();
  return *module;
}

class ScriptEditorView : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = vsthost::Instance::Create(Bundle());
    ASSERT_TRUE(made.Ok()) << made.error().Message();
    instance = std::move(made.value());
    ASSERT_FALSE(instance->Initialize());
    controller = instance->controller();
    ASSERT_NE(controller, nullptr);
    view = controller->vtbl->createView(controller, "editor");
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (view != nullptr) {
      EXPECT_EQ(view->vtbl->release(view), 0u);
    }
    instance.reset();
  }

  std::unique_ptr<vsthost::Instance> instance;
  abi::IEditController* controller = nullptr;
  abi::IPlugView* view = nullptr;
  char parent = 0;
};

TEST_F(ScriptEditorView, HasTheFixedSizeAndNoResizingOrScaling) {
  abi::ViewRect r{-1, -1, -1, -1};
  ASSERT_EQ(view->vtbl->getSize(view, &r), abi::kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 568);
  EXPECT_EQ(r.bottom, 354);

  void* obj = &obj;
  EXPECT_EQ(view->vtbl->queryInterface(view, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(view->vtbl->canResize(view), abi::kResultFalse);
  abi::ViewRect c{0, 0, 600, 400};
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &c), abi::kResultFalse);
  EXPECT_EQ(c.right, 600);
  EXPECT_EQ(controller->vtbl->createView(controller, "other"), nullptr);

  // The scale table sits in the view object's second word even when it is
  // not offered; a host that calls it anyway is refused.
  auto* scale = reinterpret_cast<abi::IPlugViewContentScaleSupport*>(reinterpret_cast<void**>(view) + 1);
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), abi::kResultFalse);
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 0.0f), abi::kInvalidArgument);
}

TEST_F(ScriptEditorView, OnSizeAcceptsOnlyTheFixedSize) {
  const struct {
    const char* name;
    abi::ViewRect rect;
    abi::tresult answer;
  } cases[] = {
      {"the fixed size", {0, 0, 568, 354}, abi::kResultOk},
      {"larger", {0, 0, 600, 400}, abi::kResultFalse},
      {"the fixed size elsewhere", {30, 40, 598, 394}, abi::kResultOk},
      {"zero width", {0, 0, 0, 354}, abi::kInvalidArgument},
      {"negative height", {0, 354, 568, 0}, abi::kInvalidArgument},
  };
  for (const auto& c : cases) {
    abi::ViewRect rect = c.rect;
    EXPECT_EQ(view->vtbl->onSize(view, &rect), c.answer) << c.name;
  }
  abi::ViewRect r{};
  ASSERT_EQ(view->vtbl->getSize(view, &r), abi::kResultOk);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 568);
  EXPECT_EQ(r.bottom - r.top, 354);
}

TEST_F(ScriptEditorView, OneWindowSystemIsSupported) {
  // "NSView" unless the build has the X11 or the Win32 frontend.
  const bool x11 = view->vtbl->isPlatformTypeSupported(view, "X11EmbedWindowID") == abi::kResultOk;
  const bool win32 = view->vtbl->isPlatformTypeSupported(view, "HWND") == abi::kResultOk;
  const char* mine = x11 ? "X11EmbedWindowID" : win32 ? "HWND" : "NSView";
  for (const char* platform : {"NSView", "X11EmbedWindowID", "HWND", "nsview", ""}) {
    const bool supported = std::string_view(platform) == mine;
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, platform),
              supported ? abi::kResultOk : abi::kResultFalse)
        << platform;
    if (!supported) {
      EXPECT_EQ(view->vtbl->attached(view, &parent, platform), abi::kResultFalse) << platform;
    }
  }
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, nullptr), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->attached(view, nullptr, mine), abi::kInvalidArgument);
  EXPECT_EQ(view->vtbl->attached(view, &parent, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);
}

TEST_F(ScriptEditorView, WithoutAFrontendAttachingFailsCleanly) {
  if (view->vtbl->isPlatformTypeSupported(view, "NSView") != abi::kResultOk) {
    GTEST_SKIP() << "this build shows the editor through a window-system frontend";
  }
  // No Cocoa frontend in this build: the editor cannot open.
  EXPECT_EQ(view->vtbl->attached(view, &parent, "NSView"), abi::kResultFalse);
  // Still detached: nothing to remove, and a later attempt is refused the
  // same way rather than as "already attached".
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->attached(view, &parent, "NSView"), abi::kResultFalse);
}

TEST_F(ScriptEditorView, InputWhileDetachedNeverReachesTheEditor) {
  EXPECT_EQ(view->vtbl->onWheel(view, 1.0f), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyDown(view, u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyUp(view, u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onFocus(view, 1), abi::kResultFalse);
}

TEST_F(ScriptEditorView, TheViewHoldsTheControllerAndItsFrame) {
  FakeRunLoop loop;
  FakeFrame frame(&loop);
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  EXPECT_EQ(frame.refs().count(), 2);
  // The component outlives the host's own references while a view is open.
  instance.reset();
  abi::ViewRect r{};
  EXPECT_EQ(view->vtbl->getSize(view, &r), abi::kResultOk);
  EXPECT_EQ(r.right, 568);
  EXPECT_EQ(view->vtbl->release(view), 0u);
  view = nullptr;
  EXPECT_EQ(frame.refs().count(), 1);
  EXPECT_EQ(loop.refs().count(), 1);
}

}  // namespace
}  // namespace viewtest
