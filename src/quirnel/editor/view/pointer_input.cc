// Pointer handling of the script editor: the drawn toolbar's buttons, the
// regions of the text pane, the scroll bars and the splitter, the drag
// gestures, and the focus rules.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "base/fault_guard.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "quirnel/editor/view/view_editor.h"

namespace quirnel::editor {
namespace {

// The drawn toolbar's button at (x, y), else -1.
int ButtonAt(double x, double y) {
  for (size_t index = 0; index < std::size(kToolbarButtons); ++index) {
    const PaintRect& r = kToolbarButtons[index].rect;
    if (x >= static_cast<double>(r.left) && x < static_cast<double>(r.right) &&
        y >= static_cast<double>(r.top) && y < static_cast<double>(r.bottom)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

}  // namespace

void ScriptEditor::PointerEvent(EditorSurface& from, ScriptPointerKind kind, double x, double y,
                                uint64_t modifiers) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (!Current(from)) return;
    if (kind != kPointerPress && kind != kPointerDrag && kind != kPointerRelease) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // From the window system's pixels to the editor's points.
    x /= SizeUnit();
    y /= SizeUnit();
    if (ToolbarPointer(kind, x, y) || picker_->Picking()) return;
    if (GripPointer(kind, x, y)) return;
    if (kind == kPointerPress && FindPointer(x, y)) {
      from.TakeKeyFocus();
      return;
    }
    if (KnobPointer(from, kind, x, y, modifiers)) return;
    // A drag or release with no gesture going on (its press went to the
    // toolbar, a scroll arrow or another window, or came while a panel was
    // open) changes nothing and is not drawn again.
    if (kind != kPointerPress && gesture == kGestureNone) return;
    if (kind == kPointerPress && y >= kTextPaneTop && y < status_top - kTextPaneBottomGap &&
        x < layout.TextPaneRight()) {
      // The surface may be replaced while it takes the focus.
      from.TakeKeyFocus();
      if (!Current(from)) return;
    }
    Pointer(kind, static_cast<int64_t>(std::floor(x)), static_cast<int64_t>(std::floor(y)),
            (modifiers & kModifierShift) != 0);
  });
}

bool ScriptEditor::ToolbarPointer(ScriptPointerKind kind, double x, double y) {
  if (frontend_->NativeWidgets()) return false;
  if (kind == kPointerPress) {
    const int hit = ButtonAt(x, y);
    if (hit < 0) return false;
    pressed_button_ = hit;
    button_held_ = true;
    Refresh();
    return true;
  }
  if (pressed_button_ < 0) return false;
  const bool inside = ButtonAt(x, y) == pressed_button_;
  if (kind == kPointerDrag) {
    if (inside != button_held_) {
      button_held_ = inside;
      Refresh();
    }
    return true;
  }
  const int released = std::exchange(pressed_button_, -1);
  button_held_ = false;
  Refresh();
  // The action may remove the whole editor.
  if (inside) Toolbar(released);
  return true;
}

bool ScriptEditor::KnobPointer(EditorSurface& from, ScriptPointerKind kind, double x, double y,
                               uint64_t modifiers) {
  if (knobs_.Count() == 0) return false;
  if (kind == kPointerPress) {
    if (y < static_cast<double>(layout.height)) {
      // A press on the code side takes the keys back from the strip.
      if (knobs_.HasKeys()) knobs_.Blur();
      return false;
    }
    // The keys go to the knob (Return opens its field), not to the text.
    focused = false;
    gesture = kGestureNone;
    if (knobs_.Press(x, y - static_cast<double>(layout.height), modifiers)) {
      from.TakeKeyFocus();
      if (!Current(from)) return true;
    }
    Refresh();
    return true;
  }
  if (!knobs_.Dragging()) return false;
  if (kind == kPointerDrag) {
    knobs_.Drag(x, modifiers);
  } else {
    knobs_.Release();
  }
  Refresh();
  return true;
}

bool ScriptEditor::GripPointer(ScriptPointerKind kind, double x, double y) {
  if (kind == kPointerPress) {
    const EditorSize size = InitialSize();
    const PaintRect grip = ResizeGripRect(size.width, size.height);
    if (x < static_cast<double>(grip.left) || y < static_cast<double>(grip.top) ||
        x >= static_cast<double>(grip.right) || y >= static_cast<double>(grip.bottom)) {
      return false;
    }
    focused = false;
    find_.focused = false;
    knobs_.Blur();
    gesture = kGestureGrip;
    grip_from_ = size;
    grip_asked_ = size;
    grip_x_ = x;
    grip_y_ = y;
    Refresh();
    return true;
  }
  if (gesture != kGestureGrip) return false;
  if (kind == kPointerRelease) {
    gesture = kGestureNone;
    return true;
  }
  // The grip follows the pointer: the corner moves by the pointer's travel
  // since the press, within the sizes the editor takes. The host decides:
  // it answers through Resize (onSize), which reflows the editor; without a
  // host to ask, the editor takes the size itself.
  const auto travel = [](double now, double from) { return static_cast<int64_t>(std::lround(now - from)); };
  const EditorSize wanted = ConstrainSize(
      {static_cast<int32_t>(std::clamp<int64_t>(grip_from_.width + travel(x, grip_x_), 1, kMaxEditorSide)),
       static_cast<int32_t>(std::clamp<int64_t>(grip_from_.height + travel(y, grip_y_), 1, kMaxEditorSide))});
  if (wanted == grip_asked_) return true;
  grip_asked_ = wanted;
  if (request_resize_) {
    (void)request_resize_(wanted);
  } else {
    (void)Resize(wanted);
  }
  return true;
}

void ScriptEditor::WheelEvent(EditorSurface& from, double delta_y, double x, double y, uint64_t modifiers) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (!Current(from) || picker_->Picking()) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x /= SizeUnit();
    y /= SizeUnit();
    // Over a knob, that knob turns, with or without the keys.
    if (knobs_.Count() > 0 && y >= static_cast<double>(layout.height)) {
      if (knobs_.WheelAt(x, y - static_cast<double>(layout.height), delta_y, modifiers)) Refresh();
      return;
    }
    WheelEvent(from, delta_y);
  });
}

void ScriptEditor::WheelEvent(EditorSurface& from, double delta_y) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (!Current(from) || picker_->Picking()) return;
    // The knob that has the keys turns; otherwise the code scrolls.
    if (knobs_.HasKeys()) {
      if (knobs_.Wheel(delta_y, 0)) Refresh();
      return;
    }
    OnWheel(static_cast<float>(delta_y));
  });
}

void ScriptEditor::SurfaceBlurred(EditorSurface& from) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (Current(from)) Pointer(kPointerBlur, 0, 0, false);
  });
}

void ScriptEditor::SurfaceFocused(EditorSurface& from) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (!Current(from) || focused || find_.focused) return;
    focused = true;
    Refresh();
  });
}

void ScriptEditor::SurfaceChangedWindow(EditorSurface& from) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (!Current(from)) return;
    picker_->Close();
    if (Current(from)) Pointer(kPointerBlur, 0, 0, false);
  });
}

void ScriptEditor::SurfaceScaleChanged(EditorSurface& from, double factor) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    if (Current(from)) (void)SetScaleFactor(factor);
  });
}

void ScriptEditor::Pointer(ScriptPointerKind kind, int64_t x, int64_t y, bool shift) {
  const int64_t a = status_top;
  const int64_t pane_bottom = a - kTextPaneBottomGap;
  switch (kind) {
    case kPointerRelease: gesture = kGestureNone; break;
    case kPointerBlur:
      focused = false;
      find_.focused = false;
      gesture = kGestureNone;
      break;
    case kPointerDrag:
      switch (gesture) {
        case kGestureSelect: SelectAt(x, y, true); break;
        case kGestureSplitter:
          status_top = std::clamp(y + split_offset, kMinStatusTop, layout.MaxStatusTop());
          ScrollBy(0, 0);
          break;
        case kGestureVertical: TrackScroll(y, true); break;
        case kGestureHorizontal: TrackScroll(x, false); break;
        case kGestureGrip: break;
        case kGestureNone: break;
      }
      break;
    case kPointerPress:
      if (y > kTextPaneTop - 1 && y < pane_bottom && x < layout.TextPaneRight()) {
        // Text pane: a press focuses it; Shift-click extends the selection.
        // A click ends the step being typed.
        focused = true;
        find_.focused = false;
        history.Close();
        gesture = kGestureSelect;
        SelectAt(x, y, shift);
      } else if (y >= a - 3 && y < a) {
        gesture = kGestureSplitter;
        split_offset = a - y;
      } else if (y > kTextPaneTop - 1 && y < pane_bottom && x >= layout.TextPaneRight()) {
        // Vertical scroll bar: arrow up, the track with the thumb, arrow down.
        if (y < kUpBoxTop + kScrollBoxSize) {
          ScrollBy(-1, 0);
        } else if (y < a - kDownBoxGap) {
          gesture = kGestureVertical;
          TrackScroll(y, true);
        } else {
          ScrollBy(1, 0);
        }
      } else if (y < kTextPaneTop || y >= a - 3 || x >= layout.TextPaneRight()) {
        // The toolbar area or the status pane takes the focus away.
        focused = false;
        find_.focused = false;
      } else {
        // Horizontal scroll bar: arrow left, the track with the thumb, arrow right.
        if (x < kLeftBoxLeft + kScrollBoxSize) {
          ScrollBy(0, -1);
        } else if (x < layout.RightBoxLeft()) {
          gesture = kGestureHorizontal;
          TrackScroll(x, false);
        } else {
          ScrollBy(0, 1);
        }
      }
      break;
  }
  Refresh();
}

}  // namespace quirnel::editor
