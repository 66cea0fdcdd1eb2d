// The Cocoa code where the system libraries do not exist (this test binary
// has no stand-in): every binding answers the dynamic loader's error, the
// script editor's attachment fails with it, and the host's view answers
// kResultFalse with nothing left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/view/view_bridge.h"
#include "quirnel/editor/cocoa/cocoa_frontend.h"
#include "quirnel/editor/host/host_editor.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/processor.h"
#include "ui/cocoa/button.h"
#include "ui/cocoa/file_picker.h"
#include "ui/cocoa/host_view.h"
#include "ui/cocoa/text_line.h"
#include "ui/uitimer/platform_paths.h"
#include "ui/uitimer/uitimer.h"

namespace tavrok::ui::cocoa {
namespace {

bool namesLibrary(const std::string& error, const char* path) {
  return error.find(path) != std::string::npos;
}

TEST(UnboundCocoaTest, ReleaseBuildsUseTheSystemPaths) {
  EXPECT_STREQ(platformLibraryPath(platformLibrary::objcRuntime), "/usr/lib/libobjc.A.dylib");
  EXPECT_STREQ(platformLibraryPath(platformLibrary::appKit),
               "/System/Library/Frameworks/AppKit.framework/AppKit");
  EXPECT_STREQ(platformLibraryPath(platformLibrary::coreFoundation),
               "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation");
  EXPECT_STREQ(platformLibraryPath(platformLibrary::coreGraphics),
               "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics");
}

TEST(UnboundCocoaTest, TheTimerAnswersTheLoadersErrorEveryTime) {
  auto first = uitimer::Start(33'000'000, [] {});
  ASSERT_FALSE(first);
  EXPECT_TRUE(namesLibrary(first.error().Message(), "CoreFoundation.framework")) << first.error().Message();
  auto second = uitimer::Start(1, [] {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), first.error());  // the stored outcome, not a retry
  EXPECT_EQ(uitimer::Start(0, [] {}).error().Message(), "uitimer: invalid interval or callback");
}

TEST(UnboundCocoaTest, KitOperationsCheckArgumentsThenAnswerTheLoadersError) {
  int fakeParent = 0;
  const id parent = reinterpret_cast<id>(&fakeParent);
  EXPECT_EQ(Open(0, {568, 354}, 0, nullptr).error().Message(), "invalid Cocoa editor attachment");
  auto view = Open(parent, {568, 354}, 0, nullptr);
  ASSERT_FALSE(view);
  EXPECT_TRUE(namesLibrary(view.error().Message(), "/usr/lib/libobjc.A.dylib")) << view.error().Message();
  EXPECT_EQ(load(), view.error());

  ButtonStyle style;
  style.FontSize = 11;
  EXPECT_EQ(OpenButton(
                parent, {0, 0, 10, 10}, "x", [] {}, style)
                .error(),
            load());
  FilePicker picker;
  EXPECT_EQ(picker.Open(parent, {}, [](const std::string&) {}), load());
  EXPECT_FALSE(picker.Picking());
  picker.Close();
  EXPECT_EQ(loadTextEntryPaint(), load());
  EXPECT_EQ(loadTextLine(), load());
}

TEST(UnboundCocoaTest, TheScriptEditorsAttachmentFailsWithTheLoadersError) {
  quirnel::processor owner;
  auto frontend = quirnel::editor::makeCocoaFrontend();
  quirnel::editor::scriptCocoa editor(&owner, frontend, [] { return base::Error(); });
  int parent = 0;
  base::Error err = editor.Attach("NSView", &parent);
  EXPECT_EQ(err, load());
  EXPECT_FALSE(editor.attached());
  EXPECT_FALSE(frontend->systemClipboard().text());
  EXPECT_FALSE(frontend->systemClipboard().setText("x"));
  editor.Remove();
}

TEST(UnboundCocoaTest, TheHostsViewAnswersFalseAndStaysDetached) {
  quirnel::processor owner;
  auto bridge = std::make_shared<host::editorViewBridge>(nullptr);
  char viewObject = 0;
  bridge->native = &viewObject;
  plugin::EditorContext context = bridge->makeContext({}, [] { return base::Error(); });
  ASSERT_TRUE(bridge->adopt(std::make_unique<quirnel::editor::hostEditor>(
      &owner, std::move(context), quirnel::editor::makeCocoaFrontend())));
  int parent = 0;
  // What the view object's attached and removed answer the host (false).
  EXPECT_FALSE(bridge->attach("NSView", &parent));
  EXPECT_EQ(bridge->attachment, host::editorAttachment::detached);
  EXPECT_TRUE(bridge->timers.empty());
  EXPECT_FALSE(bridge->attach("NSView", &parent));
  EXPECT_FALSE(bridge->remove());
  // What the view object's last release does.
  bridge->native = nullptr;
  bridge->remove();
}

}  // namespace
}  // namespace tavrok::ui::cocoa
