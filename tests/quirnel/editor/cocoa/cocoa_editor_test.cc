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

using quirnel::editor::ScriptEditor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint64_t kDown = 1, kUp = 2, kKeyDown = 10, kWheel = 22;
// Each modifier flag is a bit of its own, so flags combine with |, as redo does with kCommand |
// kShift.
constexpr uint64_t kCommand = 0x100000, kShift = 0x20000, kControl = 0x40000;

class CocoaEditorTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // The callback only counts its calls and returns an empty error, which means success, so
    // dirty_ tells how often the editor reported a change.
    editor_ = std::make_unique<ScriptEditor>(&owner_, quirnel::editor::MakeCocoaFrontend(), [this] {
      ++dirty_;
      return base::Error();
    });
    base::Error err = editor_->Attach("NSView", parent_);
    ASSERT_FALSE(err) << err.Message();
    // The views are found by walking down from parent_: the host view is its first subview and the
    // surface is the host view's first. This has to come after the check on Attach, since at()
    // throws when there is no subview.
    host_ = st::SubviewsOf(parent_).at(0);
    surface_ = st::SubviewsOf(host_).at(0);
  }
  void TearDown() override {
    editor_.reset();
    StandinTest::TearDown();
  }

  // The toolbar buttons are the surface's subviews in order. Index 1 opens the load panel and
  // index 2 the save panel; an index out of range throws.
  st::Id ButtonView(size_t index) { return st::SubviewsOf(surface_).at(index); }
  // The point is relative to the view passed in, so {10, 10} falls inside whichever button is
  // clicked.
  void Click(st::Id view, st::Point at, uint64_t modifiers = 0) {
    st::Send<void>(view, "mouseDown:", Mouse(kDown, view, at, modifiers));
    st::Send<void>(view, "mouseUp:", Mouse(kUp, view, at, modifiers));
  }
  // A key on the surface: the unit without modifiers, the typed characters.
  void Key(const std::string& unmodified, uint64_t modifiers = 0, std::string typed = {}) {
    st::EventFields fields;
    fields.type = kKeyDown;
    // The key code is the same for every key, so the editor has to tell keys apart by their
    // characters, and a key handed on to the window is recorded as "keyDown: 7" whatever was
    // typed.
    fields.key_code = 7;
    fields.modifiers = modifiers;
    fields.characters_ignoring_modifiers = unmodified;
    fields.characters = typed.empty() ? unmodified : typed;
    st::Send<void>(surface_, "keyDown:", st::MakeEvent(fields));
  }
  // The point (100, 60) lies inside the I-beam rectangle of the text pane, which starts at (2, 28)
  // and is 547 by 254 in the initial layout.
  void FocusTextPane() { Click(surface_, {100, 60}); }

  quirnel::ScriptProcessor owner_;
  std::unique_ptr<ScriptEditor> editor_;
  int dirty_ = 0;
  st::Id host_ = nullptr;
  st::Id surface_ = nullptr;
};

TEST_F(CocoaEditorTest, AttachBuildsHostViewSurfaceAndToolbar) {
  EXPECT_EQ(st::FrameOf(host_), (st::Rect{0, 0, 568, 354}));
  // rfind with position 0 is a prefix test. The class name goes on after "_0x" with a part the
  // test does not fix.
  EXPECT_EQ(std::string(st::ClassName(st::ClassOf(surface_))).rfind("TavrokQuirnelSurface_0x", 0), 0u);
  EXPECT_EQ(st::FrameOf(surface_), (st::Rect{0, 0, 568, 354}));
  ASSERT_EQ(st::SubviewsOf(surface_).size(), 4u);
  EXPECT_EQ(st::FrameOf(ButtonView(0)), (st::Rect{4, 2, 75, 22}));
  EXPECT_EQ(st::FrameOf(ButtonView(1)), (st::Rect{104, 2, 94, 22}));
  EXPECT_EQ(st::FrameOf(ButtonView(2)), (st::Rect{202, 2, 96, 22}));
  EXPECT_EQ(st::FrameOf(ButtonView(3)), (st::Rect{322, 2, 60, 22}));
  EXPECT_EQ(st::StringText(st::Send<st::Id>(ButtonView(1), "accessibilityTitle")), "Load Script...");
  ASSERT_EQ(st::Timers().size(), 1u);
  EXPECT_DOUBLE_EQ(st::Timers()[0].interval, 0.033);
  // A timer in the run loop's common modes keeps firing while AppKit tracks the mouse or a menu,
  // which a timer in the default mode alone does not.
  EXPECT_TRUE(st::Timers()[0].common_modes);
}

TEST_F(CocoaEditorTest, ASecondAttachFails) {
  EXPECT_EQ(editor_->Attach("NSView", parent_).Message(), "invalid Quirnel Cocoa attachment");
  // A count of one shows that the refused attachment left no second host view behind and did not
  // remove the first.
  EXPECT_EQ(st::SubviewsOf(parent_).size(), 1u);
}

TEST_F(CocoaEditorTest, RemoveClosesButtonsPanelSurfaceAndHostViewInThatOrder) {
  Click(ButtonView(1), {10, 10});  // Load Script...: an open panel
  ASSERT_TRUE(editor_->Picking());
  // Clearing the log after the panel has opened leaves only what Remove itself writes to be
  // compared.
  st::ClearDrawLog();
  editor_->Remove();
  std::vector<std::string> closing;
  // The log also holds other lines, so only removals, panel and timer events are kept. Each is cut
  // at "_0x", which drops the variable end of a class name; a line without it stays whole, since
  // substr then runs to the end.
  for (const std::string& line : st::DrawLog())
    if (line.rfind("remove", 0) == 0 || line.rfind("panel", 0) == 0 || line.rfind("timer", 0) == 0)
      closing.push_back(line.substr(0, line.find("_0x")));
  EXPECT_THAT(closing, ElementsAre("remove TavrokButton", "remove TavrokButton", "remove TavrokButton",
                                   "remove TavrokButton", "panel cancel", "remove TavrokQuirnelSurface",
                                   "timer invalidate", "remove NSView"));
  EXPECT_TRUE(st::SubviewsOf(parent_).empty());
  // An object, observer or block still alive here would mean that something kept a reference past
  // Remove, even though the views have left the window.
  EXPECT_EQ(st::LiveObjects("TavrokButton_"), 0);
  EXPECT_EQ(st::LiveObjects("TavrokQuirnelSurface_"), 0);
  EXPECT_EQ(st::ObserverCount(), 0);
  EXPECT_EQ(st::LiveBlocks(), 0);
  // Image, data, provider and colour space are gone; only the stand-in's own
  // record of the stopped timer is left.
  EXPECT_EQ(st::LiveCfObjects(), static_cast<int>(st::Timers().size()));
  editor_->Remove();  // nothing left to close
  // Attaching again opens everything afresh.
  ASSERT_FALSE(editor_->Attach("NSView", parent_));
  EXPECT_EQ(st::SubviewsOf(parent_).size(), 1u);
}

TEST_F(CocoaEditorTest, TheSurfaceShowsThePresentedPictureUpright) {
  st::ClearDrawLog();
  editor_->Refresh();
  // The row length is the width times four bytes a pixel: 568 * 4 = 2272.
  EXPECT_THAT(st::DrawLog(),
              Contains("image create 568x354 bpc 8 bpp 32 row 2272 info 16387 space yes decode no "
                       "interpolate no intent 0"));
  st::ClearDrawLog();
  st::Display(surface_);
  // Core Graphics draws images with y pointing up, while the surface counts y from the top. Moving
  // by 354 and scaling y by -1 maps y to 354 - y, so the picture's top row lands at the top.
  EXPECT_THAT(st::DrawLog(), ElementsAre("cg save", "cg interpolation 1", "cg translate 0 354",
                                         "cg scale 1 -1", "cg image 568x354 in 0 0 568 354", "cg restore"));
  int width = 0, height = 0;
  EXPECT_EQ(st::LastDrawnImage(&width, &height), editor_->Pixels().pixels);
  EXPECT_EQ(width, 568);
  EXPECT_EQ(height, 354);
}

TEST_F(CocoaEditorTest, F9CompilesWithoutFocusAndTheStatusLineIsDrawn) {
  // AppKit reports function keys as private-use characters starting with F1 at U+F704, so F9 is
  // eight further on; the string is its UTF-8 form. No click comes before it, so the text pane has
  // no focus.
  Key("\xef\x9c\x8c");  // U+F70C
  EXPECT_EQ(editor_->status, "Succesfully compiled");
  EXPECT_EQ(dirty_, 1);
  st::ClearDrawLog();
  st::Display(surface_);
  // The clip keeps the status text in the pane below the splitter, two points from the edges: 306
  // + 46 = 352 of 354 down, and 2 + 564 = 566 of 568 across.
  EXPECT_THAT(st::DrawLog(), Contains("clip 2 306 564 46"));
  EXPECT_THAT(
      st::DrawLog(),
      Contains("text \"Succesfully compiled\" at 2 314.8 options 0 font Tahoma 11 colour blackColor"));
}

// The code editor's tools through AppKit's key events: a typed line feed
// is a Return, a failed compile moves the caret to the error and marks it,
// Command+F opens the find field where the typed query and Return go, and a
// click in the text pane gives the keys back.
TEST_F(CocoaEditorTest, LinefeedErrorMarkAndFindThroughKeyEvents) {
  FocusTextPane();
  // Selecting everything first makes the typed text replace the initial draft, so the whole draft
  // can be compared.
  Key("a", kCommand);
  for (const char* line : {"var", "  x : Double;", "begin", "  y := 1;", "end;"}) {
    for (const char* c = line; *c != 0; ++c) Key(std::string(1, *c));
    Key("\n");
  }
  // Each line feed keeps the indentation of the line it ends.
  EXPECT_EQ(editor_->draft, "var\n  x : Double;\n  begin\n    y := 1;\n    end;\n    ");
  Key("\xef\x9c\x8c");  // F9
  EXPECT_EQ(editor_->status.rfind("[Error] (", 0), 0u) << editor_->status;
  const quirnel::editor::EditorFrame frame = editor_->Frame();
  ASSERT_EQ(frame.underlines.size(), 1u);
  // The underline's row serves as the index into the gutter, so the mark, the underline and the
  // caret are all checked to be on the same row.
  EXPECT_EQ(frame.gutter.at(static_cast<size_t>(frame.underlines[0].row)).mark, quirnel::editor::kMarkError);
  EXPECT_EQ(editor_->VisualPosition(editor_->caret).row, frame.underlines[0].row);

  Key("f", kCommand);
  EXPECT_EQ(editor_->FindField().mode, quirnel::editor::kFindText);
  for (char c : std::string("double")) Key(std::string(1, c));
  EXPECT_EQ(editor_->FindField().query, "double");
  // The match is selected while the query is being typed, before any Return, and "double" finds
  // "Double", so case does not matter.
  EXPECT_EQ(editor_->Selected(), "Double");
  Key("\r");
  EXPECT_EQ(editor_->Selected(), "Double") << "the only match, found again round the end";
  EXPECT_TRUE(editor_->FindField().focused);
  FocusTextPane();
  EXPECT_FALSE(editor_->FindField().focused);
  EXPECT_TRUE(editor_->focused);
}

TEST_F(CocoaEditorTest, TypingNeedsTheTextPanesFocus) {
  const std::string before = editor_->draft;
  Key("x");
  EXPECT_EQ(editor_->draft, before);
  // A key the editor does not take has to go on to the window, or the host would lose its own
  // shortcuts while the editor is open.
  EXPECT_THAT(st::PassedToWindow(window_), ElementsAre("keyDown: 7"));

  FocusTextPane();
  EXPECT_EQ(st::FirstResponder(window_), surface_);
  EXPECT_TRUE(editor_->focused);
  Key("a", kCommand);
  Key("x");
  EXPECT_EQ(editor_->draft, "x");
  Key("\x7f");  // Delete key: backwards
  EXPECT_EQ(editor_->draft, "");
  // Still the one key from before the click: the keys typed with focus were used up by the editor.
  EXPECT_EQ(st::PassedToWindow(window_).size(), 1u);
}

TEST_F(CocoaEditorTest, CopyCutAndPasteGoThroughTheGeneralPasteboard) {
  FocusTextPane();
  Key("a", kCommand);
  Key("c", kCommand);
  EXPECT_TRUE(st::PasteboardHasText());
  EXPECT_EQ(st::PasteboardText(), editor_->draft);

  const std::string pasted = "begin\r\nend";
  st::SetPasteboardText(&pasted);
  Key("a", kCommand);
  Key("v", kCommand);
  // Pasting turns the CR LF into the single line feed the draft uses, and the cut below puts the
  // text back on the pasteboard in that form.
  EXPECT_EQ(editor_->draft, "begin\nend");

  Key("a", kCommand);
  Key("x", kCommand);
  EXPECT_EQ(editor_->draft, "");
  EXPECT_EQ(st::PasteboardText(), "begin\nend");

  st::SetPasteboardText(nullptr);
  Key("v", kCommand);  // nothing to paste: the key goes on
  EXPECT_THAT(st::PassedToWindow(window_), ElementsAre("keyDown: 7"));
}

TEST_F(CocoaEditorTest, CommandZUndoesAndShiftCommandZRedoes) {
  FocusTextPane();
  const std::string before = editor_->draft;
  Key("a", kCommand);
  Key("x");
  Key("y");
  ASSERT_EQ(editor_->draft, "xy");
  // The replacement of the selection and the second letter make one undo step, so a single
  // Command+Z goes from "xy" back to the full text.
  Key("z", kCommand);
  EXPECT_EQ(editor_->draft, before);
  EXPECT_EQ(editor_->anchor, 0);
  EXPECT_EQ(editor_->caret, static_cast<int64_t>(before.size())) << "the selection typed over is back";
  // With Shift held the character arrives as a capital Z, so the binding has to match that form
  // too.
  Key("Z", kCommand | kShift);
  EXPECT_EQ(editor_->draft, "xy");
  Key("z", kControl);
  EXPECT_EQ(editor_->draft, before);
  Key("y", kCommand);  // not a binding here: it goes on to the window
  EXPECT_EQ(editor_->draft, before);
  EXPECT_THAT(st::PassedToWindow(window_), ElementsAre("keyDown: 7"));
}

TEST_F(CocoaEditorTest, FocusIsLostWhenTheWindowOrTheResponderChanges) {
  FocusTextPane();
  ASSERT_TRUE(editor_->focused);
  st::SetKeyWindow(window_, false);
  EXPECT_FALSE(editor_->focused);

  st::SetKeyWindow(window_, true);
  FocusTextPane();
  ASSERT_TRUE(editor_->focused);
  // Making the window its own first responder takes that role from the surface while the window
  // stays key.
  st::MakeFirstResponder(window_, window_);
  EXPECT_FALSE(editor_->focused);

  // A click on the toolbar strip removes the focus as well.
  FocusTextPane();
  // This point is above the text pane, which starts at y 28, and right of the last button, which
  // ends at 322 + 60 = 382, so the surface itself gets the press.
  Click(surface_, {400, 10});
  EXPECT_FALSE(editor_->focused);
}

TEST_F(CocoaEditorTest, MovingToAnotherWindowClosesThePanelAndFollowsTheNewWindow) {
  FocusTextPane();
  Click(ButtonView(2), {10, 10});  // Save Script...
  ASSERT_TRUE(editor_->Picking());
  EXPECT_EQ(st::LastPanel().name_field, "Script.qnl");
  st::Id other = st::MakeWindow({0, 0, 800, 600});
  st::SetKeyWindow(other, true);
  // A view has one superview, so adding parent_ here takes it, with the host view and surface
  // inside, out of the old window.
  st::AddSubview(st::ContentView(other), parent_);
  EXPECT_FALSE(editor_->Picking());
  EXPECT_FALSE(editor_->focused);
  EXPECT_EQ(st::LastPanel().cancels, 1);

  // The surface now follows the new window's key status, not the old one's.
  st::MakeFirstResponder(other, surface_);
  Click(surface_, {100, 60});
  ASSERT_TRUE(editor_->focused);
  st::SetKeyWindow(window_, false);
  EXPECT_TRUE(editor_->focused);
  st::SetKeyWindow(other, false);
  EXPECT_FALSE(editor_->focused);

  // parent_ goes back to its first window before the other one is released, so the teardown finds
  // it where the setup left it.
  st::AddSubview(st::ContentView(window_), parent_);
  st::Release(other);
}

TEST_F(CocoaEditorTest, LoadingAScriptThroughTheOpenPanel) {
  const std::string path = ::testing::TempDir() + "cocoa_editor_load.qnl";
  {
    // Binary mode writes the CR LF unchanged, so the draft below shows that loading turns it into
    // a line feed.
    std::ofstream file(path, std::ios::binary);
    file << "var\r\n  X : Double;";
  }
  Click(ButtonView(1), {10, 10});
  ASSERT_TRUE(editor_->Picking());
  const st::PanelRecord panel = st::LastPanel();
  EXPECT_EQ(panel.title, "Load VST Quirnel");
  EXPECT_THAT(panel.allowed_types, ElementsAre("qnl"));
  EXPECT_TRUE(panel.as_sheet);
  // While the panel is open the editor takes no clicks or keys.
  Click(ButtonView(0), {10, 10});
  EXPECT_NE(editor_->status, "Succesfully compiled");
  // AppKit's modal response 1 is OK and 0 is Cancel.
  st::CompletePanel(1, path);
  EXPECT_FALSE(editor_->Picking());
  EXPECT_EQ(editor_->draft, "var\n  X : Double;");
  std::remove(path.c_str());
}

TEST_F(CocoaEditorTest, TheTickOnTheMainRunLoopPicksUpAScriptInstalledElsewhere) {
  Click(ButtonView(1), {10, 10});
  ASSERT_TRUE(editor_->Picking());
  const std::string script =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n Data := Data * 0.5;\nend;";
  // The script goes straight to the processor, past the editor, and the test then fires the timer
  // by hand instead of waiting for it.
  ASSERT_FALSE(owner_.SetScript(script));
  const int displays = st::DisplayRequests(surface_);
  st::FireTimers();
  EXPECT_FALSE(editor_->Picking());  // a pending load would apply to the old script
  EXPECT_EQ(st::LastPanel().cancels, 1);
  EXPECT_EQ(editor_->draft, script);
  EXPECT_GT(st::DisplayRequests(surface_), displays);
}

TEST_F(CocoaEditorTest, AFailedImageKeepsThePreviousPicture) {
  editor_->Refresh();
  st::SetImagesFail(true);
  // The draft is changed so that the refresh has something new to show; the image for it fails,
  // and the display below must still have a picture to draw.
  editor_->draft = "changed";
  st::ClearDrawLog();
  editor_->Refresh();
  st::Display(surface_);
  EXPECT_THAT(st::DrawLog(), Contains("cg image 568x354 in 0 0 568 354"));
  st::SetImagesFail(false);
}

TEST_F(CocoaEditorTest, KeysGoOnWhileAPanelIsOpen) {
  FocusTextPane();
  Click(ButtonView(1), {10, 10});
  ASSERT_TRUE(editor_->Picking());
  const std::string before = editor_->draft;
  Key("x");
  Key("\xef\x9c\x8c");  // even F9
  EXPECT_EQ(editor_->draft, before);
  EXPECT_THAT(st::PassedToWindow(window_), ElementsAre("keyDown: 7", "keyDown: 7"));
  st::CompletePanel(0, "");
}

TEST_F(CocoaEditorTest, ConfirmingAfterTheEditorLeftItsWindowLoadsNothing) {
  const std::string before = editor_->draft;
  Click(ButtonView(1), {10, 10});
  // With the end deferred, closing the panel does not deliver its completion, so the test can
  // deliver it late, as a confirmation.
  st::SetPanelEndDeferred(true);
  const st::Id panel = st::LastPanel().panel;
  // Leaving the superview drops that view's reference, so the test holds one of its own until
  // parent_ has been added back.
  st::Retain(parent_);
  st::RemoveFromSuperview(parent_);  // the surface leaves the window: the picker closes
  EXPECT_FALSE(editor_->Picking());
  st::SetPanelEndDeferred(false);
  // The file does not exist, so an unchanged draft alone could also mean a failed load. The status
  // is searched for the name as well, to show that no load was tried.
  st::CompletePanelObject(panel, 1, "/nonexistent/late.qnl");
  EXPECT_EQ(editor_->draft, before);
  EXPECT_EQ(editor_->status.find("late"), std::string::npos);
  st::AddSubview(st::ContentView(window_), parent_);
  st::Release(parent_);
}

TEST_F(CocoaEditorTest, AStaleCompletionAfterRemoveDoesNothing) {
  st::SetPanelEndDeferred(true);
  Click(ButtonView(1), {10, 10});
  const st::Id panel = st::LastPanel().panel;
  editor_->Remove();
  st::SetPanelEndDeferred(false);
  st::CompletePanelObject(panel, 1, "/nonexistent/stale.qnl");
  EXPECT_EQ(editor_->status.find("stale"), std::string::npos);
  // The completion block has to be freed once it has run, even though the editor that passed it
  // has already been removed.
  EXPECT_EQ(st::LiveBlocks(), 0);
}

TEST_F(CocoaEditorTest, TheWheelScrollsThreeRows) {
  editor_->draft.clear();
  // Sixty lines are more than the pane shows, so there is room to scroll; the negative delta moves
  // towards the end.
  for (int i = 0; i < 60; ++i) editor_->draft += "line\n";
  st::EventFields fields;
  fields.type = kWheel;
  fields.scrolling_delta_y = -1;
  st::Send<void>(surface_, "scrollWheel:", st::MakeEvent(fields));
  EXPECT_EQ(editor_->row, 3);
}

TEST_F(CocoaEditorTest, CursorRectanglesFollowTheSplitter) {
  st::ClearDrawLog();
  st::Send<void>(surface_, "resetCursorRects");
  EXPECT_THAT(LogMatching("cursor"),
              ElementsAre("cursor IBeamCursor 2 28 547 254", "cursor resizeUpDownCursor 0 301 568 3",
                          "cursor crosshairCursor 556 342 12 12"));
  const int before = st::CursorRectInvalidations(window_);
  st::Send<void>(surface_, "mouseDown:", Mouse(kDown, surface_, {300, 302}));
  // The drag goes up by 100, from 302 to 202. The splitter's band moves from 301 to 201, the
  // I-beam area shrinks from 254 to 154, and the status pane starts below the 3-point band, at
  // 204.
  st::Send<void>(surface_, "mouseDragged:", Mouse(6, surface_, {300, 202}));
  st::Send<void>(surface_, "mouseUp:", Mouse(kUp, surface_, {300, 202}));
  EXPECT_EQ(editor_->status_top, 204);
  // AppKit keeps cursor rectangles until they are invalidated, so without this the old splitter
  // position would go on showing the resize cursor.
  EXPECT_GT(st::CursorRectInvalidations(window_), before);
  st::ClearDrawLog();
  st::Send<void>(surface_, "resetCursorRects");
  EXPECT_THAT(LogMatching("cursor"),
              ElementsAre("cursor IBeamCursor 2 28 547 154", "cursor resizeUpDownCursor 0 201 568 3",
                          "cursor crosshairCursor 556 342 12 12"));
}

// On a Retina screen (the window's backing scale 2) the view keeps its
// size in points and shows the editor painted at 2 in them; pointer
// positions stay points. Back on a plain screen it paints at 1 again.
TEST_F(CocoaEditorTest, TheWindowsBackingScalePaintsAtThatScale) {
  st::SetBackingScale(window_, 2.0);
  EXPECT_EQ(editor_->PaintScale(), 2);
  EXPECT_EQ(st::FrameOf(host_), (st::Rect{0, 0, 568, 354})) << "points";
  st::ClearDrawLog();
  st::Display(surface_);
  int width = 0, height = 0;
  EXPECT_EQ(st::LastDrawnImage(&width, &height), editor_->Pixels().pixels);
  // Twice the size in points, 568 * 2 by 354 * 2, drawn into the same 568 by 354 rectangle, so
  // each pixel of the picture meets one of the screen.
  EXPECT_EQ(width, 1136);
  EXPECT_EQ(height, 708);
  EXPECT_THAT(st::DrawLog(), Contains("cg image 1136x708 in 0 0 568 354"));
  st::ClearDrawLog();
  st::Send<void>(surface_, "resetCursorRects");
  EXPECT_THAT(LogMatching("cursor"), Contains("cursor resizeUpDownCursor 0 301 568 3"));
  FocusTextPane();
  EXPECT_TRUE(editor_->focused) << "the press at (100, 60) points is in the text pane";
  st::SetBackingScale(window_, 1.0);
  EXPECT_EQ(editor_->Pixels().width, 568);
  // An editor attached in a window already on a Retina screen paints at 2
  // from the start.
  editor_->Remove();
  // The scale changes while nothing is attached, so no change reaches the editor and Attach has to
  // read the scale itself.
  st::SetBackingScale(window_, 2.0);
  ASSERT_FALSE(editor_->Attach("NSView", parent_));
  EXPECT_EQ(editor_->Pixels().width, 1136);
}

TEST_F(CocoaEditorTest, ShiftClickExtendsTheSelection) {
  editor_->draft = "abcdef";
  editor_->caret = editor_->anchor = 0;
  FocusTextPane();
  // x = 44 is the position before the second character and x = 77 the one before the fifth. The
  // plain click sets anchor and caret to 1; the Shift click moves only the caret, to 4.
  Click(surface_, {33 + 11 * 1, 30});
  Click(surface_, {33 + 11 * 4, 30}, kShift);
  EXPECT_EQ(editor_->anchor, 1);
  EXPECT_EQ(editor_->caret, 4);
}

TEST_F(CocoaEditorTest, AFaultInASurfaceCallbackIsLoggedAndGoesNoFurther) {
  st::SetEventFault("event fault");
  ::testing::internal::CaptureStderr();
  st::Send<void>(surface_, "mouseDown:", Mouse(kDown, surface_, {100, 60}));
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr().rfind("quirnel: panic in surface callback: event fault\n", 0),
      0u);
  // The callback's autorelease pool has to be closed on the way out of the fault too; a depth
  // above 1 would mean it was left open.
  EXPECT_EQ(st::PoolDepth(), 1);
  st::SetEventFault("");
  // The same press now works, so the fault left the surface and the editor able to take events.
  FocusTextPane();
  EXPECT_TRUE(editor_->focused);
}

}  // namespace
}  // namespace tavrok::ui::cocoa
