// The script editor's view as a host sees it through the built bundle. This
// build has no window-system frontend, so the view answers everything a host
// asks before showing it, and attaching it fails cleanly.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string_view>

#include "component/view/fake_host.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/module.h"

namespace viewtest {
namespace {

namespace abi = tavrok::vst3::abi;

// Opens the built bundle and works the script editor's view through its interface tables, as a
// host would. The module is opened on first use and shared by the tests, while the fixture makes a
// new instance, controller and view for each of them. The tests then ask for sizes, scales and
// platform support, try to attach, and send input to a view that is not attached. References have
// to balance: TearDown expects its release of the view to be the last one, and only then drops the
// instance.
vsthost::Module& Bundle() {
  static std::unique_ptr<vsthost::Module> module = [] {
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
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
    instance_ = std::move(made.value());
    // Initialize returns something that converts to true on an error, so false means success here.
    ASSERT_FALSE(instance_->Initialize());
    controller_ = instance_->Controller();
    ASSERT_NE(controller_, nullptr);
    view_ = controller_->vtbl->createView(controller_, "editor");
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // Null when SetUp stopped before creating the view, or when a test has already released it and
    // cleared the pointer.
    if (view_ != nullptr) {
      // Zero shows that the test gave back any further reference it took on the view.
      EXPECT_EQ(view_->vtbl->release(view_), 0u);
    }
    instance_.reset();
  }

  std::unique_ptr<vsthost::Instance> instance_;
  abi::IEditController* controller_ = nullptr;
  abi::IPlugView* view_ = nullptr;
  // Only its address is used, as a parent handle that is not null.
  char parent_ = 0;
};

TEST_F(ScriptEditorView, StartsAtTheInitialSizeAndResizesWithinItsConstraint) {
  // Starts at -1 so that the zero origin below must have been written by the call.
  abi::ViewRect r{-1, -1, -1, -1};
  ASSERT_EQ(view_->vtbl->getSize(view_, &r), abi::kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 568);
  EXPECT_EQ(r.bottom, 354);

  void* obj = nullptr;
  EXPECT_EQ(view_->vtbl->queryInterface(view_, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kResultOk);
  ASSERT_NE(obj, nullptr);
  // The successful query added a reference; without this release the check in TearDown would not
  // reach zero.
  static_cast<abi::FUnknown*>(obj)->vtbl->release(static_cast<abi::FUnknown*>(obj));
  EXPECT_EQ(view_->vtbl->canResize(view_), abi::kResultOk);
  const struct {
    abi::ViewRect asked;
    // The smallest size is 400 x 240 and the greatest width 8192. The second case asks for 100 x
    // 100 at (10, 20), so the right edge becomes 10 + 400 = 410 and the bottom 20 + 240 = 260.
    abi::ViewRect constrained;
  } constraints[] = {
      {{0, 0, 600, 400}, {0, 0, 600, 400}},
      {{10, 20, 110, 120}, {10, 20, 410, 260}},
      {{0, 0, 9000, 354}, {0, 0, 8192, 354}},
  };
  for (const auto& c : constraints) {
    abi::ViewRect rect = c.asked;
    EXPECT_EQ(view_->vtbl->checkSizeConstraint(view_, &rect), abi::kResultOk);
    EXPECT_EQ(rect.right, c.constrained.right);
    EXPECT_EQ(rect.bottom, c.constrained.bottom);
  }
  EXPECT_EQ(controller_->vtbl->createView(controller_, "other"), nullptr);
}

// The host's content scale: the view's size in pixels is its size in points
// times the scale it paints at (the nearest of 1, 2 and 3), and the sizes it
// takes are whole points at that scale.
TEST_F(ScriptEditorView, TheContentScaleSetsTheSizeInPixels) {
  void* obj = nullptr;
  ASSERT_EQ(view_->vtbl->queryInterface(view_, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kResultOk);
  auto* scale = static_cast<abi::IPlugViewContentScaleSupport*>(obj);
  // The rows build on each other. 1.5 lies halfway and goes up to 2, 1.25 goes down to 1, and 8 is
  // held at 3, giving 568 * 3 = 1704 by 354 * 3 = 1062. The refused factors after it expect that
  // same size because they must not change the scale.
  const struct {
    float factor;
    abi::tresult answer;
    int32_t width;
    int32_t height;
  } cases[] = {
      {2.0f, abi::kResultOk, 1136, 708},
      {1.0f, abi::kResultOk, 568, 354},
      {1.5f, abi::kResultOk, 1136, 708},
      {3.0f, abi::kResultOk, 1704, 1062},
      {1.25f, abi::kResultOk, 568, 354},
      {8.0f, abi::kResultOk, 1704, 1062},
      {0.0f, abi::kInvalidArgument, 1704, 1062},
      {-2.0f, abi::kInvalidArgument, 1704, 1062},
      {std::numeric_limits<float>::quiet_NaN(), abi::kInvalidArgument, 1704, 1062},
      {2.0f, abi::kResultOk, 1136, 708},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, c.factor), c.answer) << c.factor;
    abi::ViewRect r{};
    ASSERT_EQ(view_->vtbl->getSize(view_, &r), abi::kResultOk);
    EXPECT_EQ(r.right - r.left, c.width) << c.factor;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.factor;
  }
  // At 2: the smallest size is 800 x 480 pixels, and odd pixels round down.
  abi::ViewRect small{0, 0, 10, 10};
  EXPECT_EQ(view_->vtbl->checkSizeConstraint(view_, &small), abi::kResultOk);
  EXPECT_EQ(small.right, 800);
  EXPECT_EQ(small.bottom, 480);
  abi::ViewRect odd{0, 0, 1201, 901};
  EXPECT_EQ(view_->vtbl->checkSizeConstraint(view_, &odd), abi::kResultOk);
  EXPECT_EQ(odd.right, 1200);
  EXPECT_EQ(odd.bottom, 900);
  abi::ViewRect taken{0, 0, 1200, 900};
  EXPECT_EQ(view_->vtbl->onSize(view_, &taken), abi::kResultOk);
  abi::ViewRect half{0, 0, 1203, 903};
  EXPECT_EQ(view_->vtbl->onSize(view_, &half), abi::kResultOk) << "half points round down";
  // Sets 1200 x 900 again after the odd size, so that the check at scale 1 has exact values to
  // compare with.
  EXPECT_EQ(view_->vtbl->onSize(view_, &taken), abi::kResultOk);
  abi::ViewRect below{0, 0, 799, 600};
  EXPECT_EQ(view_->vtbl->onSize(view_, &below), abi::kResultFalse) << "399.5 points are too narrow";
  // Back at 1, the same editor is 600 x 450 points.
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 1.0f), abi::kResultOk);
  abi::ViewRect r{};
  ASSERT_EQ(view_->vtbl->getSize(view_, &r), abi::kResultOk);
  // The refused width of 799 left the size alone: 1200 / 2 = 600 and 900 / 2 = 450.
  EXPECT_EQ(r.right - r.left, 600);
  EXPECT_EQ(r.bottom - r.top, 450);
  // Gives back the reference from the query above; the one left is the fixture's own.
  EXPECT_EQ(scale->vtbl->release(scale), 1u);
}

TEST_F(ScriptEditorView, OnSizeAcceptsTheSizesTheConstraintGives) {
  // The cases run in order on one view. An empty or inverted rectangle is an invalid argument,
  // whereas a proper one below the smallest size is merely refused. The last accepted rectangle
  // decides what getSize returns afterwards.
  const struct {
    const char* name;
    abi::ViewRect rect;
    abi::tresult answer;
  } cases[] = {
      {"the initial size", {0, 0, 568, 354}, abi::kResultOk},
      {"larger", {0, 0, 600, 400}, abi::kResultOk},
      {"below the smallest", {0, 0, 300, 200}, abi::kResultFalse},
      {"zero width", {0, 0, 0, 354}, abi::kInvalidArgument},
      {"negative height", {0, 354, 568, 0}, abi::kInvalidArgument},
      {"the initial size elsewhere", {30, 40, 598, 394}, abi::kResultOk},
  };
  for (const auto& c : cases) {
    abi::ViewRect rect = c.rect;
    EXPECT_EQ(view_->vtbl->onSize(view_, &rect), c.answer) << c.name;
  }
  abi::ViewRect r{};
  ASSERT_EQ(view_->vtbl->getSize(view_, &r), abi::kResultOk);
  // The position is kept along with the size: 598 - 30 = 568 and 394 - 40 = 354.
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 568);
  EXPECT_EQ(r.bottom - r.top, 354);
}

TEST_F(ScriptEditorView, OneWindowSystemIsSupported) {
  // "NSView" unless the build has the X11 or the Win32 frontend.
  const bool x11 = view_->vtbl->isPlatformTypeSupported(view_, "X11EmbedWindowID") == abi::kResultOk;
  const bool win32 = view_->vtbl->isPlatformTypeSupported(view_, "HWND") == abi::kResultOk;
  const char* mine = x11 ? "X11EmbedWindowID" : win32 ? "HWND" : "NSView";
  // The lower-case and the empty name check that a type has to match exactly.
  for (const char* platform : {"NSView", "X11EmbedWindowID", "HWND", "nsview", ""}) {
    const bool supported = std::string_view(platform) == mine;
    EXPECT_EQ(view_->vtbl->isPlatformTypeSupported(view_, platform),
              supported ? abi::kResultOk : abi::kResultFalse)
        << platform;
    if (!supported) {
      // The parent is not null here, so the refusal comes from the platform type alone.
      EXPECT_EQ(view_->vtbl->attached(view_, &parent_, platform), abi::kResultFalse) << platform;
    }
  }
  EXPECT_EQ(view_->vtbl->isPlatformTypeSupported(view_, nullptr), abi::kResultFalse);
  // Uses the supported type, so the missing parent is the only thing wrong with the call.
  EXPECT_EQ(view_->vtbl->attached(view_, nullptr, mine), abi::kInvalidArgument);
  EXPECT_EQ(view_->vtbl->attached(view_, &parent_, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultFalse);
}

TEST_F(ScriptEditorView, WithoutAFrontendAttachingFailsCleanly) {
  if (view_->vtbl->isPlatformTypeSupported(view_, "NSView") != abi::kResultOk) {
    // Skipping leaves the test body, but TearDown still runs and releases the view.
    GTEST_SKIP() << "this build shows the editor through a window-system frontend";
  }
  // No Cocoa frontend in this build: the editor cannot open.
  EXPECT_EQ(view_->vtbl->attached(view_, &parent_, "NSView"), abi::kResultFalse);
  // Still detached: nothing to remove, and a later attempt is refused the
  // same way rather than as "already attached".
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultFalse);
  EXPECT_EQ(view_->vtbl->attached(view_, &parent_, "NSView"), abi::kResultFalse);
}

TEST_F(ScriptEditorView, InputWhileDetachedNeverReachesTheEditor) {
  EXPECT_EQ(view_->vtbl->onWheel(view_, 1.0f), abi::kResultFalse);
  EXPECT_EQ(view_->vtbl->onKeyDown(view_, u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view_->vtbl->onKeyUp(view_, u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view_->vtbl->onFocus(view_, 1), abi::kResultFalse);
}

TEST_F(ScriptEditorView, TheViewHoldsTheControllerAndItsFrame) {
  FakeRunLoop loop;
  // Declared after the loop it points to, so it is destroyed first.
  FakeFrame frame(&loop);
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame.Frame()), abi::kResultOk);
  // One reference belongs to the test's own frame object and one to the view.
  EXPECT_EQ(frame.Refs().Count(), 2);
  // The component outlives the host's own references while a view is open.
  instance_.reset();
  abi::ViewRect r{};
  EXPECT_EQ(view_->vtbl->getSize(view_, &r), abi::kResultOk);
  EXPECT_EQ(r.right, 568);
  // The view must still answer after the instance is gone, and this is its last reference. The
  // pointer is cleared next so that TearDown does not release it a second time.
  EXPECT_EQ(view_->vtbl->release(view_), 0u);
  view_ = nullptr;
  // Back to the test's own reference: the view gave up the frame when it was destroyed. The run
  // loop's count below must likewise show nothing left behind.
  EXPECT_EQ(frame.Refs().Count(), 1);
  EXPECT_EQ(loop.Refs().Count(), 1);
}

}  // namespace
}  // namespace viewtest
