// Pointer: the regions of the text pane, scroll bars and splitter, the drag
// gestures and the focus rules, driven through the surface's PointerEvent.
#include <functional>
#include <limits>
#include <string>

#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;

// Tests send surface coordinates through the same PointerEvent entry point a surface uses, then
// read the editor's public state. Surface() is asked for at each call, so the helpers go on
// working after a second Attach.
class Pointer : public AttachedEditor {
 protected:
  void Press(double x, double y, uint64_t modifiers = 0) {
    editor_.PointerEvent(Surface(), kPointerPress, x, y, modifiers);
  }
  // Drags and releases carry no modifiers. A Shift selection therefore depends on the press alone,
  // and the anchor must survive drags made without Shift.
  void Drag(double x, double y) { editor_.PointerEvent(Surface(), kPointerDrag, x, y, 0); }
  void Release(double x, double y) { editor_.PointerEvent(Surface(), kPointerRelease, x, y, 0); }

  // A draft of `rows` rows of `width` characters each.
  void LongDraft(int rows, int width) {
    std::string text;
    for (int r = 0; r < rows; ++r) text += std::string(static_cast<size_t>(width), 'w') + "\n";
    editor_.Reset(text);
  }
};

TEST_F(Pointer, PressInTheTextPaneFocusesAndPlacesTheCaret) {
  editor_.Reset("abcdef\nghijkl");
  Press(38.9, 28);
  EXPECT_TRUE(editor_.focused);
  EXPECT_EQ(Surface().key_focus_requests, 1) << "the surface becomes the window's key target";
  EXPECT_EQ(editor_.caret, 0) << "x 38 is before the first character";
  // Offsets count the newline: a to f are 0 to 5, the newline is 6 and g is 7, so the caret after
  // g is 8. Columns are 11 points wide, which puts x 61, 22 points further right, after the third
  // character.
  Press(39, 43.5);
  EXPECT_EQ(editor_.caret, 8) << "x 39, second row: after g";
  EXPECT_EQ(editor_.anchor, 8);

  Press(61, 28, kModifierShift);
  EXPECT_EQ(editor_.caret, 3);
  EXPECT_EQ(editor_.anchor, 8) << "Shift-click extends the selection";

  // The drag goes back to the first row, whose end is offset 6, while the anchor stays at 8 in the
  // second row. The selection runs backwards, with the caret before the anchor.
  Drag(200, 29);
  EXPECT_EQ(editor_.caret, 6) << "dragging extends to the row's end";
  EXPECT_EQ(editor_.anchor, 8);
  Release(200, 29);
  EXPECT_EQ(editor_.gesture, kGestureNone);
}

TEST_F(Pointer, PressesOutsideTheTextPaneRemoveFocusButTheSplitterKeepsIt) {
  struct PressCase {
    const char* name;
    double x;
    double y;
    bool focused_after;
    EditorGesture gesture;
  };
  // status_top 304: text pane y 28..281, scroll bar row 282..300, splitter
  // 301..303, status pane from 304.
  const PressCase cases[] = {
      {"toolbar row", 300, 27, false, kGestureNone},
      {"status pane", 300, 320, false, kGestureNone},
      {"splitter", 300, 302, true, kGestureSplitter},
      {"vertical bar track", 555, 100, true, kGestureVertical},
      {"horizontal bar track", 300, 290, true, kGestureHorizontal},
      {"bottom-right corner", 555, 290, false, kGestureNone},
      {"text pane", 100, 281, true, kGestureSelect},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Focus is set directly, not by a click, so no case adds a key focus request of its own. That
    // lets the count after the loop show that only the text pane press asked for one.
    editor_.focused = true;
    editor_.gesture = kGestureNone;
    Press(c.x, c.y);
    EXPECT_EQ(editor_.focused, c.focused_after);
    EXPECT_EQ(editor_.gesture, c.gesture);
    // The release lands one point away from the press, so ending a gesture does not depend on
    // hitting the same spot.
    Release(c.x + 1, c.y + 1);
    EXPECT_EQ(editor_.gesture, kGestureNone) << "a release ends every gesture";
  }
  EXPECT_EQ(Surface().key_focus_requests, 1) << "only the text-pane press takes the key focus";
}

TEST_F(Pointer, SplitterDragStaysWithin87And333AndKeepsGoingOverTheTextPane) {
  Press(300, 302);  // two points above the status pane
  ASSERT_EQ(editor_.gesture, kGestureSplitter);
  // The offset is 304 - 302 = 2 and is added to the pointer's y for the whole drag: y 150 gives
  // 152, y 84 gives 86, which is held at 87, and y 86 gives 88.
  ASSERT_EQ(editor_.split_offset, 2);
  Drag(300, 150);  // across the text pane
  EXPECT_EQ(editor_.status_top, 152);
  EXPECT_EQ(editor_.gesture, kGestureSplitter);
  EXPECT_FALSE(editor_.focused);
  EXPECT_EQ(Surface().status_top, 152) << "the surface follows for its cursor rectangles";
  Drag(300, -500);
  EXPECT_EQ(editor_.status_top, 87);
  Drag(300, 84);
  EXPECT_EQ(editor_.status_top, 87);
  Drag(300, 86);
  EXPECT_EQ(editor_.status_top, 88);
  Drag(300, 1000);
  EXPECT_EQ(editor_.status_top, 333);
  // Both regions follow status_top: the splitter takes the three rows above it, 333 - 3 = 330, and
  // the text ends 22 above it, at 311.
  EXPECT_EQ(EditorCursorRegions(editor_.status_top).splitter, (EditorRect{0, 330, 568, 333}));
  EXPECT_EQ(EditorCursorRegions(editor_.status_top).text, (EditorRect{2, 28, 549, 311}));
  Release(300, 1000);
  EXPECT_EQ(editor_.gesture, kGestureNone);
  Drag(300, 200);
  EXPECT_EQ(editor_.status_top, 333) << "a drag after the release does nothing";
}

TEST_F(Pointer, DragsAndReleasesWithoutAGestureChangeAndDrawNothing) {
  LongDraft(60, 100);
  Press(555, 270);  // the down arrow scrolls at the press, and starts no gesture
  ASSERT_EQ(editor_.row, 1);
  ASSERT_EQ(editor_.gesture, kGestureNone);
  // Counted after the arrow press, which may draw, so that only the stray drags and release are
  // measured.
  const int presents = Surface().presents;
  Drag(100, 100);
  Release(100, 100);
  Drag(555, 60);  // the pointer pressed in another window comes over the editor
  EXPECT_EQ(Surface().presents, presents);
  EXPECT_EQ(editor_.row, 1);
  EXPECT_EQ(editor_.anchor, editor_.caret);
}

TEST_F(Pointer, ScrollBarArrowsAndThumbs) {
  LongDraft(60, 100);
  Press(555, 30);  // up arrow at the top already
  EXPECT_EQ(editor_.row, 0);
  Press(555, 265);  // down arrow: 304 - 39 = 265
  Press(555, 270);
  EXPECT_EQ(editor_.row, 2);
  Press(555, 44);  // up arrow's last row
  EXPECT_EQ(editor_.row, 1);

  Press(555, 53);  // the vertical track's top maps to row 0
  EXPECT_EQ(editor_.row, 0);
  // The drag covers the track's full length, 304 - 101 = 203, and so must reach the last row
  // exactly.
  Drag(555, 53 + 203);  // the track is 304 - 101 long
  EXPECT_EQ(editor_.row, editor_.ScrollLimits().max_row);
  Release(555, 256);

  Press(10, 290);  // left arrow at column 0 already
  EXPECT_EQ(editor_.column, 0);
  Press(540, 290);  // right arrow
  EXPECT_EQ(editor_.column, 1);
  Press(30, 290);  // horizontal track's start maps to column 0
  EXPECT_EQ(editor_.column, 0);
  // The horizontal track runs from x 30 for 491 points, so x 521 is the last column. The drag to
  // -100 then shows that a pointer left of the track is held at column 0.
  Drag(30 + 491, 290);
  EXPECT_EQ(editor_.column, editor_.ScrollLimits().max_column);
  Drag(-100, 290);
  EXPECT_EQ(editor_.column, 0);
}

TEST_F(Pointer, VerticalThumbWorksWithTheSplitterAtItsTop) {
  LongDraft(60, 3);
  // With the track length of status_top - 101 these tops give 0, -1 and -14. The thumb's position
  // must still turn into a valid row when there is no length to divide by.
  for (int64_t top : {101, 100, 87}) {
    SCOPED_TRACE(top);
    // This is status_top - 2 wherever the last pass left the splitter, so the grab offset is 2
    // again and a drag to top - 2 puts status_top at top.
    Press(300, 302 - (304 - editor_.status_top));
    Drag(300, static_cast<double>(top) - 2);
    Release(300, 0);
    ASSERT_EQ(editor_.status_top, top);
    Press(555, 50);  // inside the short track
    Drag(555, 60);
    Drag(555, -1000);
    Release(555, 0);
    EXPECT_GE(editor_.row, 0);
    EXPECT_LE(editor_.row, editor_.ScrollLimits().max_row);
  }
}

TEST_F(Pointer, WheelScrollsThreeRows) {
  LongDraft(60, 3);
  editor_.WheelEvent(Surface(), -1.5);
  EXPECT_EQ(editor_.row, 3);
  // Only the sign counts: -1.5 goes down three rows and 0.25 comes back up three.
  editor_.WheelEvent(Surface(), 0.25);
  EXPECT_EQ(editor_.row, 0);
  // Zero and NaN have no direction, so OnWheel reports them as not handled. The row is still 0
  // afterwards, since the next call ends at 3.
  EXPECT_FALSE(editor_.OnWheel(0.0f));
  EXPECT_FALSE(editor_.OnWheel(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(editor_.OnWheel(-7.0f));
  EXPECT_EQ(editor_.row, 3);
}

TEST_F(Pointer, FocusIsLostToTheSystemAndToTheHost) {
  struct BlurCase {
    const char* name;
    std::function<void(ScriptEditor&, testing::FakeSurface&)> blur;
  };
  const BlurCase cases[] = {
      {"surface resigned", [](ScriptEditor& e, testing::FakeSurface& s) { e.SurfaceBlurred(s); }},
      {"window changed", [](ScriptEditor& e, testing::FakeSurface& s) { e.SurfaceChangedWindow(s); }},
      {"host focus lost", [](ScriptEditor& e, testing::FakeSurface&) { e.OnFocus(false); }},
  };
  for (const BlurCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.Reset("abc");
    // The press is not released, so a selection gesture is under way when the focus goes, and the
    // blur has to end that as well.
    Press(40, 30);
    ASSERT_TRUE(editor_.focused);
    int presents = Surface().presents;
    c.blur(editor_, Surface());
    EXPECT_FALSE(editor_.focused);
    EXPECT_EQ(editor_.gesture, kGestureNone);
    EXPECT_GT(Surface().presents, presents) << "the caret disappears at once";
  }
  // The loop leaves the editor unfocused, so a new press is needed before OnFocus(true) has a
  // focus to keep.
  Press(40, 30);
  editor_.OnFocus(true);
  EXPECT_TRUE(editor_.focused) << "gaining the host's focus changes nothing";
}

TEST_F(Pointer, AWindowChangeClosesThePanel) {
  frontend_->Click(kToolbarSave);
  ASSERT_TRUE(editor_.Picking());
  editor_.SurfaceChangedWindow(Surface());
  EXPECT_FALSE(editor_.Picking());
}

TEST_F(Pointer, PointerIsIgnoredWhileAPanelIsOpenAndFromAStaleSurface) {
  LongDraft(60, 3);
  frontend_->Click(kToolbarLoad);
  Press(40, 30);
  EXPECT_FALSE(editor_.focused);
  editor_.WheelEvent(Surface(), -1);
  EXPECT_EQ(editor_.row, 0);
  // Closing the panel separates the two halves: from here on events are ignored because of the
  // surface they come from, not because of an open panel.
  Picker().Close();

  // The shared pointer keeps the removed surface alive, so late events can still be sent with it.
  // Its request count of 0 also covers the earlier press made while the panel was open.
  std::shared_ptr<testing::FakeSurface> old = frontend_->surfaces.back();
  editor_.Remove();
  editor_.PointerEvent(*old, kPointerPress, 40, 30, 0);
  editor_.SurfaceBlurred(*old);
  EXPECT_EQ(old->key_focus_requests, 0);
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  Press(40, 30);
  editor_.SurfaceBlurred(*old);
  EXPECT_TRUE(editor_.focused) << "a blur from the old surface does not reach the new one";
}

}  // namespace
}  // namespace quirnel::editor
