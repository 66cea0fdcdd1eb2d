// The Cocoa code where the system libraries do not exist (this test binary
// has no stand-in): every binding answers the dynamic loader's error, the
// script editor's attachment fails with it, and the host's view answers
// kResultFalse with nothing left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/view/view_bridge.h"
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

// A substring match, so the tests pin down which library failed to load and leave the loader's
// wording around the path open.
bool NamesLibrary(const std::string& error, const char* path) {
  return error.find(path) != std::string::npos;
}

// The tests below look for these same paths, or parts of them, in the error messages, so a changed
// path shows here first.
TEST(UnboundCocoaTest, ReleaseBuildsUseTheSystemPaths) {
  EXPECT_STREQ(PlatformLibraryPath(PlatformLibrary::kObjcRuntime), "/usr/lib/libobjc.A.dylib");
  EXPECT_STREQ(PlatformLibraryPath(PlatformLibrary::kAppKit),
               "/System/Library/Frameworks/AppKit.framework/AppKit");
  EXPECT_STREQ(PlatformLibraryPath(PlatformLibrary::kCoreFoundation),
               "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation");
  EXPECT_STREQ(PlatformLibraryPath(PlatformLibrary::kCoreGraphics),
               "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics");
}

TEST(UnboundCocoaTest, TheTimerAnswersTheLoadersErrorEveryTime) {
  auto first = uitimer::Start(33'000'000, [] {});
  ASSERT_FALSE(first);
  EXPECT_TRUE(NamesLibrary(first.error().Message(), "CoreFoundation.framework")) << first.error().Message();
  auto second = uitimer::Start(1, [] {});
  ASSERT_FALSE(second);
  // The interval differs from the first start's, yet the error is equal: the outcome does not
  // depend on the arguments once they are valid.
  EXPECT_EQ(second.error(), first.error());  // the stored outcome, not a retry
  // An interval of 0 gets its own message even though the library has already failed to load, so
  // arguments are judged before the binding's outcome.
  EXPECT_EQ(uitimer::Start(0, [] {}).error().Message(), "uitimer: invalid interval or callback");
}

TEST(UnboundCocoaTest, KitOperationsCheckArgumentsThenAnswerTheLoadersError) {
  int fake_parent = 0;
  // The address of a local serves as the parent: it only has to be non-zero, because with no
  // runtime bound nothing can send it a message.
  const Id parent = reinterpret_cast<Id>(&fake_parent);
  // A parent of 0 is answered with the argument error and not the loader's, which shows the order
  // of the two checks.
  EXPECT_EQ(Open(0, {568, 354}, 0, nullptr).error().Message(), "invalid Cocoa editor attachment");
  auto view = Open(parent, {568, 354}, 0, nullptr);
  ASSERT_FALSE(view);
  EXPECT_TRUE(NamesLibrary(view.error().Message(), "/usr/lib/libobjc.A.dylib")) << view.error().Message();
  // From here on Load() supplies the expected error for each kit operation, so all of them must
  // report the one shared outcome.
  EXPECT_EQ(Load(), view.error());

  ButtonStyle style;
  style.font_size = 11;
  EXPECT_EQ(OpenButton(
                parent, {0, 0, 10, 10}, "x", [] {}, style)
                .error(),
            Load());
  FilePicker picker;
  EXPECT_EQ(picker.Open(parent, {}, [](const std::string&) {}), Load());
  // A failed open must not leave the picker marked as busy, and closing it afterwards must do no
  // harm.
  EXPECT_FALSE(picker.Picking());
  picker.Close();
  EXPECT_EQ(LoadTextEntryPaint(), Load());
  EXPECT_EQ(LoadTextLine(), Load());
}

TEST(UnboundCocoaTest, TheScriptEditorsAttachmentFailsWithTheLoadersError) {
  quirnel::ScriptProcessor owner;
  auto frontend = quirnel::editor::MakeCocoaFrontend();
  // The test keeps its own hold on the frontend, so the clipboard can still be asked after the
  // attachment has failed.
  quirnel::editor::ScriptEditor editor(&owner, frontend, [] { return base::Error(); });
  int parent = 0;
  base::Error err = editor.Attach("NSView", &parent);
  EXPECT_EQ(err, Load());
  EXPECT_FALSE(editor.Attached());
  EXPECT_FALSE(frontend->SystemClipboard().Text());
  EXPECT_FALSE(frontend->SystemClipboard().SetText("x"));
  editor.Remove();
}

TEST(UnboundCocoaTest, TheHostsViewAnswersFalseAndStaysDetached) {
  quirnel::ScriptProcessor owner;
  auto bridge = std::make_shared<component::EditorViewBridge>(nullptr);
  char view_object = 0;
  bridge->native = &view_object;
  // The context comes first because the editor takes it in its constructor; the finished editor is
  // then handed to the same bridge.
  plugin::EditorContext context = bridge->MakeContext({}, [] { return base::Error(); });
  ASSERT_TRUE(bridge->Adopt(std::make_unique<quirnel::editor::HostEditor>(
      &owner, std::move(context), quirnel::editor::MakeCocoaFrontend())));
  int parent = 0;
  // What the view object's attached and removed answer the host (false).
  EXPECT_FALSE(bridge->Attach("NSView", &parent));
  EXPECT_EQ(bridge->attachment, component::EditorAttachment::kDetached);
  // A timer left here would outlive the failed attachment and go on ticking for a view that never
  // appeared.
  EXPECT_TRUE(bridge->timers.empty());
  // The second try shows that the first failure left the bridge in a state from which attaching
  // can be asked again, with the same answer.
  EXPECT_FALSE(bridge->Attach("NSView", &parent));
  EXPECT_FALSE(bridge->Remove());
  // What the view object's last release does.
  bridge->native = nullptr;
  bridge->Remove();
}

}  // namespace
}  // namespace tavrok::ui::cocoa
