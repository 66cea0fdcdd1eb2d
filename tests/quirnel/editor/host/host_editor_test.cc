// The script editor behind the framework's editor interfaces: through the
// view bridge with a fake window system, and as this build makes it, with no
// window system at all.
#include "quirnel/editor/host/host_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/view/view_bridge.h"
#include "quirnel/editor/view/view_fake_frontend.h"
#include "quirnel/processor.h"

namespace viewtest {
namespace {

namespace plugin = tavrok::plugin;
using quirnel::editor::hostEditor;
using quirnel::editor::testing::fakeFrontend;
using tavrok::host::editorViewBridge;

class HostEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge = std::make_shared<editorViewBridge>(nullptr);
    bridge->native = &viewObject;
    plugin::EditorContext context = bridge->makeContext({}, [this] {
      ++dirtyMarks;
      return base::Error();
    });
    auto made = std::make_unique<hostEditor>(&owner, std::move(context), frontend);
    editor = made.get();
    ASSERT_TRUE(bridge->adopt(std::move(made)));
  }

  quirnel::processor owner;
  std::shared_ptr<fakeFrontend> frontend = std::make_shared<fakeFrontend>();
  std::shared_ptr<editorViewBridge> bridge;
  hostEditor* editor = nullptr;
  int dirtyMarks = 0;
  char viewObject = 0;
  int parent = 0;
};

TEST_F(HostEditorTest, AttachesOnlyToNSViewAtTheFixedSize) {
  EXPECT_EQ(bridge->rect.right, 568);
  EXPECT_EQ(bridge->rect.bottom, 354);
  for (const char* platform : {"X11EmbedWindowID", "HWND", "nsview", ""}) {
    EXPECT_FALSE(editor->SupportsPlatform(platform)) << platform;
    EXPECT_FALSE(bridge->attach(platform, &parent)) << platform;
  }
  EXPECT_TRUE(frontend->views.empty());
  ASSERT_TRUE(bridge->attach("NSView", &parent));
  ASSERT_EQ(frontend->views.size(), 1u);
  EXPECT_EQ(frontend->views[0]->width, 568);
  EXPECT_EQ(frontend->views[0]->height, 354);
  EXPECT_EQ(frontend->views[0]->interval, 33'000'000);
  EXPECT_EQ(frontend->buttonSpecs.size(), 3u);
}

TEST_F(HostEditorTest, ResizeKeepsTheFixedSize) {
  ASSERT_TRUE(bridge->attach("NSView", &parent));
  EXPECT_FALSE(editor->Resize({568, 354}));
  EXPECT_EQ(editor->Resize({600, 400}).Message(), "Quirnel has a fixed editor size in points");
  EXPECT_EQ(editor->Resize({354, 568}).Message(), "Quirnel has a fixed editor size in points");
}

TEST_F(HostEditorTest, HostInputAfterAttaching) {
  EXPECT_FALSE(editor->OnWheel(1.0f));  // detached
  ASSERT_TRUE(bridge->attach("NSView", &parent));
  // Keys come from the editor's own surface, never from the host.
  EXPECT_FALSE(editor->OnKey({u'a', 0, 0}, true));
  EXPECT_FALSE(editor->OnKey({u'a', 0, 0}, false));
  EXPECT_FALSE(editor->OnWheel(0.0f));
  EXPECT_TRUE(editor->OnWheel(-1.0f));
  editor->editor().focused = true;
  editor->OnFocus(true);
  EXPECT_TRUE(editor->editor().focused);
  editor->OnFocus(false);
  EXPECT_FALSE(editor->editor().focused);
}

TEST_F(HostEditorTest, ACompileMarksTheProjectDirtyThroughTheContext) {
  ASSERT_TRUE(bridge->attach("NSView", &parent));
  frontend->click(quirnel::editor::kToolbarCompile);
  EXPECT_EQ(dirtyMarks, 1);
  EXPECT_NE(owner.active(), nullptr);
}

TEST_F(HostEditorTest, DestroyingTheViewWhileAttachedClosesEverythingInOrder) {
  ASSERT_TRUE(bridge->attach("NSView", &parent));
  frontend->click(quirnel::editor::kToolbarLoad);  // an open panel
  ASSERT_TRUE(editor->editor().picking());
  // What the view object does on its last release.
  bridge->native = nullptr;
  EXPECT_TRUE(bridge->remove());
  bridge.reset();
  const std::vector<std::string> expected = {"Compile", "Load Script...", "Save Script...",
                                             "panel",   "surface",        "view"};
  EXPECT_EQ(frontend->closings, expected);
}

TEST(ScriptEditorOfThisBuild, WithoutAFrontendFailsToAttachCleanly) {
  if (quirnel::editor::platformFrontend() != nullptr) {
    GTEST_SKIP() << "this build shows the editor through a window-system frontend";
  }
  quirnel::processor owner(&quirnel::editor::newHostEditor);
  std::unique_ptr<plugin::EditorView> view = owner.CreateEditor({});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->InitialSize(), (plugin::EditorSize{568, 354}));
  EXPECT_TRUE(view->SupportsPlatform("NSView"));
  EXPECT_FALSE(view->SupportsPlatform("X11EmbedWindowID"));
  int parent = 0;
  EXPECT_EQ(view->Attach("NSView", &parent).Message(), "Quirnel has no editor frontend on this platform");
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
