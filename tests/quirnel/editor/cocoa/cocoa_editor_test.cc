// The script editor through its Cocoa frontend against the stand-in AppKit:
// attachment and removal in their order, the surface's picture, status line
// and cursors, keys with the key table and focus rules, pointer and wheel
// events, the pasteboard, and the toolbar's file panels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "quirnel/editor/cocoa/cocoa_frontend.h"
#include "quirnel/editor/cocoa/cocoa_surface.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/processor.h"
#include "ui/cocoa/standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

using quirnel::editor::scriptCocoa;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint64_t kDown = 1, kUp = 2, kKeyDown = 10, kWheel = 22;
constexpr uint64_t kCommand = 0x100000, kShift = 0x20000, kControl = 0x40000;

class CocoaEditorTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    editor = std::make_unique<scriptCocoa>(&owner, quirnel::editor::makeCocoaFrontend(), [this] {
      ++dirty;
      return base::Error();
    });
    base::Error err = editor->Attach("NSView", parent);
    ASSERT_FALSE(err) << err.Message();
    host = st::subviewsOf(parent).at(0);
    surface = st::subviewsOf(host).at(0);
  }
  void TearDown() override {
    editor.reset();
    StandinTest::TearDown();
  }

  st::id buttonView(size_t index) { return st::subviewsOf(surface).at(index); }
  void click(st::id view, st::point at, uint64_t modifiers = 0) {
    st::send<void>(view, "mouseDown:", mouse(kDown, view, at, modifiers));
    st::send<void>(view, "mouseUp:", mouse(kUp, view, at, modifiers));
  }
  // A key on the surface: the unit without modifiers, the typed characters.
  void key(const std::string& unmodified, uint64_t modifiers = 0, std::string typed = {}) {
    st::eventFields fields;
    fields.type = kKeyDown;
    fields.keyCode = 7;
    fields.modifiers = modifiers;
    fields.charactersIgnoringModifiers = unmodified;
    fields.characters = typed.empty() ? unmodified : typed;
    st::send<void>(surface, "keyDown:", st::makeEvent(fields));
  }
  void focusTextPane() { click(surface, {100, 60}); }

  quirnel::processor owner;
  std::unique_ptr<scriptCocoa> editor;
  int dirty = 0;
  st::id host = nullptr;
  st::id surface = nullptr;
};

TEST_F(CocoaEditorTest, AttachBuildsHostViewSurfaceAndToolbar) {
  EXPECT_EQ(st::frameOf(host), (st::rect{0, 0, 568, 354}));
  EXPECT_EQ(std::string(st::className(st::classOf(surface))).rfind("TavrokQuirnelSurface_0x", 0), 0u);
  EXPECT_EQ(st::frameOf(surface), (st::rect{0, 0, 568, 354}));
  ASSERT_EQ(st::subviewsOf(surface).size(), 3u);
  EXPECT_EQ(st::frameOf(buttonView(0)), (st::rect{4, 2, 75, 22}));
  EXPECT_EQ(st::frameOf(buttonView(1)), (st::rect{104, 2, 94, 22}));
  EXPECT_EQ(st::frameOf(buttonView(2)), (st::rect{202, 2, 96, 22}));
  EXPECT_EQ(st::stringText(st::send<st::id>(buttonView(1), "accessibilityTitle")), "Load Script...");
  ASSERT_EQ(st::timers().size(), 1u);
  EXPECT_DOUBLE_EQ(st::timers()[0].interval, 0.033);
  EXPECT_TRUE(st::timers()[0].commonModes);
}

TEST_F(CocoaEditorTest, ASecondAttachFails) {
  EXPECT_EQ(editor->Attach("NSView", parent).Message(), "invalid Quirnel Cocoa attachment");
  EXPECT_EQ(st::subviewsOf(parent).size(), 1u);
}

TEST_F(CocoaEditorTest, RemoveClosesButtonsPanelSurfaceAndHostViewInThatOrder) {
  click(buttonView(1), {10, 10});  // Load Script...: an open panel
  ASSERT_TRUE(editor->picking());
  st::clearDrawLog();
  editor->Remove();
  std::vector<std::string> closing;
  for (const std::string& line : st::drawLog())
    if (line.rfind("remove", 0) == 0 || line.rfind("panel", 0) == 0 || line.rfind("timer", 0) == 0)
      closing.push_back(line.substr(0, line.find("_0x")));
  EXPECT_THAT(closing,
              ElementsAre("remove TavrokButton", "remove TavrokButton", "remove TavrokButton", "panel cancel",
                          "remove TavrokQuirnelSurface", "timer invalidate", "remove NSView"));
  EXPECT_TRUE(st::subviewsOf(parent).empty());
  EXPECT_EQ(st::liveObjects("TavrokButton_"), 0);
  EXPECT_EQ(st::liveObjects("TavrokQuirnelSurface_"), 0);
  EXPECT_EQ(st::observerCount(), 0);
  EXPECT_EQ(st::liveBlocks(), 0);
  // Image, data, provider and colour space are gone; only the stand-in's own
  // record of the stopped timer is left.
  EXPECT_EQ(st::liveCFObjects(), static_cast<int>(st::timers().size()));
  editor->Remove();  // nothing left to close
  // Attaching again opens everything afresh.
  ASSERT_FALSE(editor->Attach("NSView", parent));
  EXPECT_EQ(st::subviewsOf(parent).size(), 1u);
}

TEST_F(CocoaEditorTest, TheSurfaceShowsThePresentedPictureUpright) {
  st::clearDrawLog();
  editor->refresh();
  EXPECT_THAT(st::drawLog(),
              Contains("image create 568x354 bpc 8 bpp 32 row 2272 info 16387 space yes decode no "
                       "interpolate no intent 0"));
  st::clearDrawLog();
  st::display(surface);
  EXPECT_THAT(st::drawLog(), ElementsAre("cg save", "cg interpolation 1", "cg translate 0 354",
                                         "cg scale 1 -1", "cg image 568x354 in 0 0 568 354", "cg restore"));
  int width = 0, height = 0;
  EXPECT_EQ(st::lastDrawnImage(&width, &height), editor->pixels().pixels);
  EXPECT_EQ(width, 568);
  EXPECT_EQ(height, 354);
}

TEST_F(CocoaEditorTest, F9CompilesWithoutFocusAndTheStatusLineIsDrawn) {
  key("\xef\x9c\x8c");  // U+F70C
  EXPECT_EQ(editor->status, "Succesfully compiled");
  EXPECT_EQ(dirty, 1);
  st::clearDrawLog();
  st::display(surface);
  EXPECT_THAT(st::drawLog(), Contains("clip 2 306 564 46"));
  EXPECT_THAT(
      st::drawLog(),
      Contains("text \"Succesfully compiled\" at 2 314.8 options 0 font Tahoma 11 colour blackColor"));
}

TEST_F(CocoaEditorTest, TypingNeedsTheTextPanesFocus) {
  const std::string before = editor->draft;
  key("x");
  EXPECT_EQ(editor->draft, before);
  EXPECT_THAT(st::passedToWindow(window), ElementsAre("keyDown: 7"));

  focusTextPane();
  EXPECT_EQ(st::firstResponder(window), surface);
  EXPECT_TRUE(editor->focused);
  key("a", kCommand);
  key("x");
  EXPECT_EQ(editor->draft, "x");
  key("\x7f");  // Delete key: backwards
  EXPECT_EQ(editor->draft, "");
  EXPECT_EQ(st::passedToWindow(window).size(), 1u);
}

TEST_F(CocoaEditorTest, CopyCutAndPasteGoThroughTheGeneralPasteboard) {
  focusTextPane();
  key("a", kCommand);
  key("c", kCommand);
  EXPECT_TRUE(st::pasteboardHasText());
  EXPECT_EQ(st::pasteboardText(), editor->draft);

  const std::string pasted = "begin\r\nend";
  st::setPasteboardText(&pasted);
  key("a", kCommand);
  key("v", kCommand);
  EXPECT_EQ(editor->draft, "begin\nend");

  key("a", kCommand);
  key("x", kCommand);
  EXPECT_EQ(editor->draft, "");
  EXPECT_EQ(st::pasteboardText(), "begin\nend");

  st::setPasteboardText(nullptr);
  key("v", kCommand);  // nothing to paste: the key goes on
  EXPECT_THAT(st::passedToWindow(window), ElementsAre("keyDown: 7"));
}

TEST_F(CocoaEditorTest, CommandZUndoesAndShiftCommandZRedoes) {
  focusTextPane();
  const std::string before = editor->draft;
  key("a", kCommand);
  key("x");
  key("y");
  ASSERT_EQ(editor->draft, "xy");
  key("z", kCommand);
  EXPECT_EQ(editor->draft, before);
  EXPECT_EQ(editor->anchor, 0);
  EXPECT_EQ(editor->caret, static_cast<int64_t>(before.size())) << "the selection typed over is back";
  key("Z", kCommand | kShift);
  EXPECT_EQ(editor->draft, "xy");
  key("z", kControl);
  EXPECT_EQ(editor->draft, before);
  key("y", kCommand);  // not a binding here: it goes on to the window
  EXPECT_EQ(editor->draft, before);
  EXPECT_THAT(st::passedToWindow(window), ElementsAre("keyDown: 7"));
}

TEST_F(CocoaEditorTest, FocusIsLostWhenTheWindowOrTheResponderChanges) {
  focusTextPane();
  ASSERT_TRUE(editor->focused);
  st::setKeyWindow(window, false);
  EXPECT_FALSE(editor->focused);

  st::setKeyWindow(window, true);
  focusTextPane();
  ASSERT_TRUE(editor->focused);
  st::makeFirstResponder(window, window);
  EXPECT_FALSE(editor->focused);

  // A click on the toolbar strip removes the focus as well.
  focusTextPane();
  click(surface, {400, 10});
  EXPECT_FALSE(editor->focused);
}

TEST_F(CocoaEditorTest, MovingToAnotherWindowClosesThePanelAndFollowsTheNewWindow) {
  focusTextPane();
  click(buttonView(2), {10, 10});  // Save Script...
  ASSERT_TRUE(editor->picking());
  EXPECT_EQ(st::lastPanel().nameField, "Script.qnl");
  st::id other = st::makeWindow({0, 0, 800, 600});
  st::setKeyWindow(other, true);
  st::addSubview(st::contentView(other), parent);
  EXPECT_FALSE(editor->picking());
  EXPECT_FALSE(editor->focused);
  EXPECT_EQ(st::lastPanel().cancels, 1);

  // The surface now follows the new window's key status, not the old one's.
  st::makeFirstResponder(other, surface);
  click(surface, {100, 60});
  ASSERT_TRUE(editor->focused);
  st::setKeyWindow(window, false);
  EXPECT_TRUE(editor->focused);
  st::setKeyWindow(other, false);
  EXPECT_FALSE(editor->focused);

  st::addSubview(st::contentView(window), parent);
  st::release(other);
}

TEST_F(CocoaEditorTest, LoadingAScriptThroughTheOpenPanel) {
  const std::string path = ::testing::TempDir() + "cocoa_editor_load.qnl";
  {
    std::ofstream file(path, std::ios::binary);
    file << "var\r\n  X : Double;";
  }
  click(buttonView(1), {10, 10});
  ASSERT_TRUE(editor->picking());
  const st::panelRecord panel = st::lastPanel();
  EXPECT_EQ(panel.title, "Load VST Quirnel");
  EXPECT_THAT(panel.allowedTypes, ElementsAre("qnl"));
  EXPECT_TRUE(panel.asSheet);
  // While the panel is open the editor takes no clicks or keys.
  click(buttonView(0), {10, 10});
  EXPECT_NE(editor->status, "Succesfully compiled");
  st::completePanel(1, path);
  EXPECT_FALSE(editor->picking());
  EXPECT_EQ(editor->draft, "var\n  X : Double;");
  std::remove(path.c_str());
}

TEST_F(CocoaEditorTest, TheTickOnTheMainRunLoopPicksUpAScriptInstalledElsewhere) {
  click(buttonView(1), {10, 10});
  ASSERT_TRUE(editor->picking());
  const std::string script =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n Data := Data * 0.5;\nend;";
  ASSERT_FALSE(owner.setScript(script));
  const int displays = st::displayRequests(surface);
  st::fireTimers();
  EXPECT_FALSE(editor->picking());  // a pending load would apply to the old script
  EXPECT_EQ(st::lastPanel().cancels, 1);
  EXPECT_EQ(editor->draft, script);
  EXPECT_GT(st::displayRequests(surface), displays);
}

TEST_F(CocoaEditorTest, AFailedImageKeepsThePreviousPicture) {
  editor->refresh();
  st::setImagesFail(true);
  editor->draft = "changed";
  st::clearDrawLog();
  editor->refresh();
  st::display(surface);
  EXPECT_THAT(st::drawLog(), Contains("cg image 568x354 in 0 0 568 354"));
  st::setImagesFail(false);
}

TEST_F(CocoaEditorTest, KeysGoOnWhileAPanelIsOpen) {
  focusTextPane();
  click(buttonView(1), {10, 10});
  ASSERT_TRUE(editor->picking());
  const std::string before = editor->draft;
  key("x");
  key("\xef\x9c\x8c");  // even F9
  EXPECT_EQ(editor->draft, before);
  EXPECT_THAT(st::passedToWindow(window), ElementsAre("keyDown: 7", "keyDown: 7"));
  st::completePanel(0, "");
}

TEST_F(CocoaEditorTest, ConfirmingAfterTheEditorLeftItsWindowLoadsNothing) {
  const std::string before = editor->draft;
  click(buttonView(1), {10, 10});
  st::setPanelEndDeferred(true);
  const st::id panel = st::lastPanel().panel;
  st::retain(parent);
  st::removeFromSuperview(parent);  // the surface leaves the window: the picker closes
  EXPECT_FALSE(editor->picking());
  st::setPanelEndDeferred(false);
  st::completePanelObject(panel, 1, "/nonexistent/late.qnl");
  EXPECT_EQ(editor->draft, before);
  EXPECT_EQ(editor->status.find("late"), std::string::npos);
  st::addSubview(st::contentView(window), parent);
  st::release(parent);
}

TEST_F(CocoaEditorTest, AStaleCompletionAfterRemoveDoesNothing) {
  st::setPanelEndDeferred(true);
  click(buttonView(1), {10, 10});
  const st::id panel = st::lastPanel().panel;
  editor->Remove();
  st::setPanelEndDeferred(false);
  st::completePanelObject(panel, 1, "/nonexistent/stale.qnl");
  EXPECT_EQ(editor->status.find("stale"), std::string::npos);
  EXPECT_EQ(st::liveBlocks(), 0);
}

TEST_F(CocoaEditorTest, TheWheelScrollsThreeRows) {
  editor->draft.clear();
  for (int i = 0; i < 60; ++i) editor->draft += "line\n";
  st::eventFields fields;
  fields.type = kWheel;
  fields.scrollingDeltaY = -1;
  st::send<void>(surface, "scrollWheel:", st::makeEvent(fields));
  EXPECT_EQ(editor->row, 3);
}

TEST_F(CocoaEditorTest, CursorRectanglesFollowTheSplitter) {
  st::clearDrawLog();
  st::send<void>(surface, "resetCursorRects");
  EXPECT_THAT(logMatching("cursor"),
              ElementsAre("cursor IBeamCursor 2 28 547 254", "cursor resizeUpDownCursor 0 301 568 3"));
  const int before = st::cursorRectInvalidations(window);
  st::send<void>(surface, "mouseDown:", mouse(kDown, surface, {300, 302}));
  st::send<void>(surface, "mouseDragged:", mouse(6, surface, {300, 202}));
  st::send<void>(surface, "mouseUp:", mouse(kUp, surface, {300, 202}));
  EXPECT_EQ(editor->debugTop, 204);
  EXPECT_GT(st::cursorRectInvalidations(window), before);
  st::clearDrawLog();
  st::send<void>(surface, "resetCursorRects");
  EXPECT_THAT(logMatching("cursor"),
              ElementsAre("cursor IBeamCursor 2 28 547 154", "cursor resizeUpDownCursor 0 201 568 3"));
}

TEST_F(CocoaEditorTest, ShiftClickExtendsTheSelection) {
  editor->draft = "abcdef";
  editor->caret = editor->anchor = 0;
  focusTextPane();
  click(surface, {33 + 11 * 1, 30});
  click(surface, {33 + 11 * 4, 30}, kShift);
  EXPECT_EQ(editor->anchor, 1);
  EXPECT_EQ(editor->caret, 4);
}

TEST_F(CocoaEditorTest, AFaultInASurfaceCallbackIsLoggedAndGoesNoFurther) {
  st::setEventFault("event fault");
  ::testing::internal::CaptureStderr();
  st::send<void>(surface, "mouseDown:", mouse(kDown, surface, {100, 60}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("quirnel: panic in surface callback: event fault\n", 0), 0u);
  EXPECT_EQ(st::poolDepth(), 1);
  st::setEventFault("");
  focusTextPane();
  EXPECT_TRUE(editor->focused);
}

}  // namespace
}  // namespace tavrok::ui::cocoa
