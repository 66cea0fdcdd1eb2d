// The script editor behind the framework's editor interfaces: through the
// view bridge with a fake window system, and as this build makes it, with no
// window system at all.
#include "quirnel/editor/host/host_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component/view/view_bridge.h"
#include "quirnel/editor/view/view_fake_frontend.h"
#include "quirnel/processor.h"

namespace viewtest {
namespace {

namespace plugin = tavrok::plugin;
using quirnel::editor::HostEditor;
using quirnel::editor::testing::FakeFrontend;
using tavrok::component::EditorViewBridge;

// The bridge owns the editor once Adopt has taken it, so editor_ is a borrowed pointer that is
// good only while the bridge keeps the editor alive. The frontend is shared instead, which lets a
// test read its records after the bridge is gone.
class HostEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_ = std::make_shared<EditorViewBridge>(nullptr);
    bridge_->native = &view_object_;
    // The context is moved into the editor's constructor, so it has to exist first. The callback
    // counts its calls in dirty_marks_ and answers with an empty error, meaning success.
    plugin::EditorContext context = bridge_->MakeContext({}, [this] {
      ++dirty_marks_;
      return base::Error();
    });
    auto made = std::make_unique<HostEditor>(&owner_, std::move(context), frontend_);
    // Taken before the move below, after which made.get() would be null.
    editor_ = made.get();
    ASSERT_TRUE(bridge_->Adopt(std::move(made)));
  }

  quirnel::ScriptProcessor owner_;
  std::shared_ptr<FakeFrontend> frontend_ = std::make_shared<FakeFrontend>();
  std::shared_ptr<EditorViewBridge> bridge_;
  HostEditor* editor_ = nullptr;
  int dirty_marks_ = 0;
  char view_object_ = 0;
  int parent_ = 0;
};

// Platform names are compared exactly: "nsview" is refused although "NSView" is accepted.
TEST_F(HostEditorTest, AttachesOnlyToNSViewAtTheFixedSize) {
  EXPECT_EQ(bridge_->rect.right, 568);
  EXPECT_EQ(bridge_->rect.bottom, 354);
  for (const char* platform : {"X11EmbedWindowID", "HWND", "nsview", ""}) {
    EXPECT_FALSE(editor_->SupportsPlatform(platform)) << platform;
    EXPECT_FALSE(bridge_->Attach(platform, &parent_)) << platform;
  }
  // Refused platforms must leave no view behind, or views[0] below could belong to one of them.
  EXPECT_TRUE(frontend_->views.empty());
  ASSERT_TRUE(bridge_->Attach("NSView", &parent_));
  ASSERT_EQ(frontend_->views.size(), 1u);
  EXPECT_EQ(frontend_->views[0]->width, 568);
  EXPECT_EQ(frontend_->views[0]->height, 354);
  EXPECT_EQ(frontend_->views[0]->interval, 33'000'000);
  EXPECT_EQ(frontend_->button_specs.size(), 4u);
}

TEST_F(HostEditorTest, TheHostMayResizeWithinTheConstraint) {
  ASSERT_TRUE(bridge_->Attach("NSView", &parent_));
  auto* resizable = dynamic_cast<tavrok::plugin::ResizableEditor*>(editor_);
  ASSERT_NE(resizable, nullptr) << "the host's canResize answers yes";
  // Each side is raised to its minimum, here 400 by 240, while a size above both passes unchanged.
  EXPECT_EQ(resizable->ConstrainSize({100, 100}), (tavrok::plugin::EditorSize{400, 240}));
  EXPECT_EQ(resizable->ConstrainSize({900, 700}), (tavrok::plugin::EditorSize{900, 700}));
  // An error converts to true when it holds a failure, so false means the resize was accepted.
  EXPECT_FALSE(editor_->Resize({900, 700}));
  EXPECT_EQ(frontend_->views[0]->width, 900);
  EXPECT_EQ(frontend_->views[0]->height, 700);
  // InitialSize follows the last accepted size and does not stay at 568 by 354.
  EXPECT_EQ(editor_->InitialSize(), (tavrok::plugin::EditorSize{900, 700}));
  // Resize refuses a size below the minimum, where ConstrainSize would have raised it to 400 by
  // 240.
  EXPECT_EQ(editor_->Resize({354, 200}).Message(), "Quirnel's editor takes no size of 354 x 200 points");
}

TEST_F(HostEditorTest, HostInputAfterAttaching) {
  EXPECT_FALSE(editor_->OnWheel(1.0f));  // detached
  ASSERT_TRUE(bridge_->Attach("NSView", &parent_));
  // Keys come from the editor's own surface, never from the host.
  EXPECT_FALSE(editor_->OnKey({u'a', 0, 0}, true));
  EXPECT_FALSE(editor_->OnKey({u'a', 0, 0}, false));
  // Even when attached, a wheel step of zero counts as not handled.
  EXPECT_FALSE(editor_->OnWheel(0.0f));
  EXPECT_TRUE(editor_->OnWheel(-1.0f));
  // Set by hand so that OnFocus(false) has something to clear further down.
  editor_->Editor().focused = true;
  editor_->OnFocus(true);
  EXPECT_TRUE(editor_->Editor().focused);
  editor_->OnFocus(false);
  EXPECT_FALSE(editor_->Editor().focused);
}

TEST_F(HostEditorTest, ACompileMarksTheProjectDirtyThroughTheContext) {
  ASSERT_TRUE(bridge_->Attach("NSView", &parent_));
  frontend_->Click(quirnel::editor::kToolbarCompile);
  EXPECT_EQ(dirty_marks_, 1);
  EXPECT_NE(owner_.Active(), nullptr);
}

TEST_F(HostEditorTest, DestroyingTheViewWhileAttachedClosesEverythingInOrder) {
  ASSERT_TRUE(bridge_->Attach("NSView", &parent_));
  frontend_->Click(quirnel::editor::kToolbarLoad);  // an open panel
  // The panel has to be open here, since its closing is part of the sequence expected below.
  ASSERT_TRUE(editor_->Editor().Picking());
  // What the view object does on its last release.
  bridge_->native = nullptr;
  EXPECT_TRUE(bridge_->Remove());
  bridge_.reset();
  // The four toolbar buttons close first, then the panel and the surface, and the view that held
  // them goes last.
  const std::vector<std::string> expected = {
      "Compile", "Load Script...", "Save Script...", "Watch", "panel", "surface", "view"};
  EXPECT_EQ(frontend_->closings, expected);
}

TEST(ScriptEditorOfThisBuild, WithoutAFrontendFailsToAttachCleanly) {
  // With a frontend present, Attach would hand a real window system the address of an int as the
  // parent view.
  if (quirnel::editor::PlatformFrontend() != nullptr) {
    GTEST_SKIP() << "this build shows the editor through a window-system frontend";
  }
  quirnel::ScriptProcessor owner(&quirnel::editor::NewHostEditor);
  std::unique_ptr<plugin::EditorView> view = owner.CreateEditor({});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->InitialSize(), (plugin::EditorSize{568, 354}));
  // Support is answered from the platform name alone, so it says yes although attaching then fails
  // for lack of a frontend.
  EXPECT_TRUE(view->SupportsPlatform("NSView"));
  EXPECT_FALSE(view->SupportsPlatform("X11EmbedWindowID"));
  int parent = 0;
  EXPECT_EQ(view->Attach("NSView", &parent).Message(), "Quirnel has no editor frontend on this platform");
  // The frontend is missing here too, yet the error is about the platform, so the name is checked
  // first.
  EXPECT_EQ(view->Attach("HWND", &parent).Message(), "invalid Quirnel Cocoa attachment");
  view->Remove();  // nothing attached: nothing to do
  auto* input = dynamic_cast<plugin::EditorInput*>(view.get());
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->OnWheel(1.0f));
  EXPECT_EQ(dynamic_cast<plugin::ResizableEditor*>(view.get()), nullptr);
  EXPECT_EQ(dynamic_cast<plugin::ScalableEditor*>(view.get()), nullptr);
}

}  // namespace
}  // namespace viewtest
