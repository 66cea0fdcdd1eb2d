// Pointer: the regions of the text pane, scroll bars and splitter, the drag
// gestures and the focus rules, driven through the surface's pointerEvent.
#include <functional>
#include <limits>
#include <string>

#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::attachedEditor;

class Pointer : public attachedEditor {
 protected:
  void press(double x, double y, uint64_t modifiers = 0) {
    editor.pointerEvent(surface(), pointerPress, x, y, modifiers);
  }
  void drag(double x, double y) { editor.pointerEvent(surface(), pointerDrag, x, y, 0); }
  void release(double x, double y) { editor.pointerEvent(surface(), pointerRelease, x, y, 0); }

  // A draft of `rows` rows of `width` characters each.
  void longDraft(int rows, int width) {
    std::string text;
    for (int r = 0; r < rows; ++r) text += std::string(static_cast<size_t>(width), 'w') + "\n";
    editor.reset(text);
  }
};

TEST_F(Pointer, PressInTheTextPaneFocusesAndPlacesTheCaret) {
  editor.reset("abcdef\nghijkl");
  press(38.9, 28);
  EXPECT_TRUE(editor.focused);
  EXPECT_EQ(surface().keyFocusRequests, 1) << "the surface becomes the window's key target";
  EXPECT_EQ(editor.caret, 0) << "x 38 is before the first character";
  press(39, 43.5);
  EXPECT_EQ(editor.caret, 8) << "x 39, second row: after g";
  EXPECT_EQ(editor.anchor, 8);

  press(61, 28, kModifierShift);
  EXPECT_EQ(editor.caret, 3);
  EXPECT_EQ(editor.anchor, 8) << "Shift-click extends the selection";

  drag(200, 29);
  EXPECT_EQ(editor.caret, 6) << "dragging extends to the row's end";
  EXPECT_EQ(editor.anchor, 8);
  release(200, 29);
  EXPECT_EQ(editor.gesture, gestureNone);
}

TEST_F(Pointer, PressesOutsideTheTextPaneRemoveFocusButTheSplitterKeepsIt) {
  struct pressCase {
    const char* name;
    double x;
    double y;
    bool focusedAfter;
    cocoaScriptGesture gesture;
  };
  // debugTop 304: text pane y 28..281, scroll bar row 282..300, splitter
  // 301..303, status pane from 304.
  const pressCase cases[] = {
      {"toolbar row", 300, 27, false, gestureNone},
      {"status pane", 300, 320, false, gestureNone},
      {"splitter", 300, 302, true, gestureSplitter},
      {"vertical bar track", 555, 100, true, gestureVertical},
      {"horizontal bar track", 300, 290, true, gestureHorizontal},
      {"bottom-right corner", 555, 290, false, gestureNone},
      {"text pane", 100, 281, true, gestureSelect},
  };
  for (const pressCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor.focused = true;
    editor.gesture = gestureNone;
    press(c.x, c.y);
    EXPECT_EQ(editor.focused, c.focusedAfter);
    EXPECT_EQ(editor.gesture, c.gesture);
    release(c.x + 1, c.y + 1);
    EXPECT_EQ(editor.gesture, gestureNone) << "a release ends every gesture";
  }
  EXPECT_EQ(surface().keyFocusRequests, 1) << "only the text-pane press takes the key focus";
}

TEST_F(Pointer, SplitterDragStaysWithin87And333AndKeepsGoingOverTheTextPane) {
  press(300, 302);  // two points above the status pane
  ASSERT_EQ(editor.gesture, gestureSplitter);
  ASSERT_EQ(editor.splitOffset, 2);
  drag(300, 150);  // across the text pane
  EXPECT_EQ(editor.debugTop, 152);
  EXPECT_EQ(editor.gesture, gestureSplitter);
  EXPECT_FALSE(editor.focused);
  EXPECT_EQ(surface().debugTop, 152) << "the surface follows for its cursor rectangles";
  drag(300, -500);
  EXPECT_EQ(editor.debugTop, 87);
  drag(300, 84);
  EXPECT_EQ(editor.debugTop, 87);
  drag(300, 86);
  EXPECT_EQ(editor.debugTop, 88);
  drag(300, 1000);
  EXPECT_EQ(editor.debugTop, 333);
  EXPECT_EQ(editorCursorRegions(editor.debugTop).splitter, (editorRect{0, 330, 568, 333}));
  EXPECT_EQ(editorCursorRegions(editor.debugTop).text, (editorRect{2, 28, 549, 311}));
  release(300, 1000);
  EXPECT_EQ(editor.gesture, gestureNone);
  drag(300, 200);
  EXPECT_EQ(editor.debugTop, 333) << "a drag after the release does nothing";
}

TEST_F(Pointer, ScrollBarArrowsAndThumbs) {
  longDraft(60, 100);
  press(555, 30);  // up arrow at the top already
  EXPECT_EQ(editor.row, 0);
  press(555, 265);  // down arrow: 304 - 39 = 265
  press(555, 270);
  EXPECT_EQ(editor.row, 2);
  press(555, 44);  // up arrow's last row
  EXPECT_EQ(editor.row, 1);

  press(555, 53);  // the vertical track's top maps to row 0
  EXPECT_EQ(editor.row, 0);
  drag(555, 53 + 203);  // the track is 304 - 101 long
  EXPECT_EQ(editor.row, editor.scrollLimits().maxRow);
  release(555, 256);

  press(10, 290);  // left arrow at column 0 already
  EXPECT_EQ(editor.column, 0);
  press(540, 290);  // right arrow
  EXPECT_EQ(editor.column, 1);
  press(30, 290);  // horizontal track's start maps to column 0
  EXPECT_EQ(editor.column, 0);
  drag(30 + 491, 290);
  EXPECT_EQ(editor.column, editor.scrollLimits().maxColumn);
  drag(-100, 290);
  EXPECT_EQ(editor.column, 0);
}

TEST_F(Pointer, VerticalThumbWorksWithTheSplitterAtItsTop) {
  longDraft(60, 3);
  for (int64_t top : {101, 100, 87}) {
    SCOPED_TRACE(top);
    press(300, 302 - (304 - editor.debugTop));
    drag(300, static_cast<double>(top) - 2);
    release(300, 0);
    ASSERT_EQ(editor.debugTop, top);
    press(555, 50);  // inside the short track
    drag(555, 60);
    drag(555, -1000);
    release(555, 0);
    EXPECT_GE(editor.row, 0);
    EXPECT_LE(editor.row, editor.scrollLimits().maxRow);
  }
}

TEST_F(Pointer, WheelScrollsThreeRows) {
  longDraft(60, 3);
  editor.wheelEvent(surface(), -1.5);
  EXPECT_EQ(editor.row, 3);
  editor.wheelEvent(surface(), 0.25);
  EXPECT_EQ(editor.row, 0);
  EXPECT_FALSE(editor.OnWheel(0.0f));
  EXPECT_FALSE(editor.OnWheel(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(editor.OnWheel(-7.0f));
  EXPECT_EQ(editor.row, 3);
}

TEST_F(Pointer, FocusIsLostToTheSystemAndToTheHost) {
  struct blurCase {
    const char* name;
    std::function<void(scriptCocoa&, testing::fakeSurface&)> blur;
  };
  const blurCase cases[] = {
      {"surface resigned", [](scriptCocoa& e, testing::fakeSurface& s) { e.surfaceBlurred(s); }},
      {"window changed", [](scriptCocoa& e, testing::fakeSurface& s) { e.surfaceChangedWindow(s); }},
      {"host focus lost", [](scriptCocoa& e, testing::fakeSurface&) { e.OnFocus(false); }},
  };
  for (const blurCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor.reset("abc");
    press(40, 30);
    ASSERT_TRUE(editor.focused);
    int presents = surface().presents;
    c.blur(editor, surface());
    EXPECT_FALSE(editor.focused);
    EXPECT_EQ(editor.gesture, gestureNone);
    EXPECT_GT(surface().presents, presents) << "the caret disappears at once";
  }
  press(40, 30);
  editor.OnFocus(true);
  EXPECT_TRUE(editor.focused) << "gaining the host's focus changes nothing";
}

TEST_F(Pointer, AWindowChangeClosesThePanel) {
  frontend->click(kToolbarSave);
  ASSERT_TRUE(editor.picking());
  editor.surfaceChangedWindow(surface());
  EXPECT_FALSE(editor.picking());
}

TEST_F(Pointer, PointerIsIgnoredWhileAPanelIsOpenAndFromAStaleSurface) {
  longDraft(60, 3);
  frontend->click(kToolbarLoad);
  press(40, 30);
  EXPECT_FALSE(editor.focused);
  editor.wheelEvent(surface(), -1);
  EXPECT_EQ(editor.row, 0);
  picker().close();

  std::shared_ptr<testing::fakeSurface> old = frontend->surfaces.back();
  editor.Remove();
  editor.pointerEvent(*old, pointerPress, 40, 30, 0);
  editor.surfaceBlurred(*old);
  EXPECT_EQ(old->keyFocusRequests, 0);
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  press(40, 30);
  editor.surfaceBlurred(*old);
  EXPECT_TRUE(editor.focused) << "a blur from the old surface does not reach the new one";
}

}  // namespace
}  // namespace quirnel::editor
