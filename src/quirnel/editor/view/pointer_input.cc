// Pointer handling of the script editor: the regions of the text pane, the
// scroll bars and the splitter, the drag gestures, and the focus rules.
#include <algorithm>
#include <cmath>

#include "quirnel/editor/view/view_editor.h"

namespace quirnel::editor {

void scriptCocoa::pointerEvent(editorSurface& from, scriptPointerKind kind, double x, double y,
                               uint64_t modifiers) {
  guardSurfaceCallback([&] {
    if (!current(from) || picker_->picking()) return;
    if (kind != pointerPress && kind != pointerDrag && kind != pointerRelease) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (kind == pointerPress && y >= kTextPaneTop && y < debugTop - kTextPaneBottomGap &&
        x < kTextPaneRight) {
      // The surface may be replaced while it takes the focus.
      from.takeKeyFocus();
      if (!current(from)) return;
    }
    pointer(kind, static_cast<int64_t>(std::floor(x)), static_cast<int64_t>(std::floor(y)),
            (modifiers & kModifierShift) != 0);
  });
}

void scriptCocoa::wheelEvent(editorSurface& from, double deltaY) {
  guardSurfaceCallback([&] {
    if (!current(from) || picker_->picking()) return;
    OnWheel(static_cast<float>(deltaY));
  });
}

void scriptCocoa::surfaceBlurred(editorSurface& from) {
  guardSurfaceCallback([&] {
    if (current(from)) pointer(pointerBlur, 0, 0, false);
  });
}

void scriptCocoa::surfaceFocused(editorSurface& from) {
  guardSurfaceCallback([&] {
    if (!current(from) || focused) return;
    focused = true;
    refresh();
  });
}

void scriptCocoa::surfaceChangedWindow(editorSurface& from) {
  guardSurfaceCallback([&] {
    if (!current(from)) return;
    picker_->close();
    if (current(from)) pointer(pointerBlur, 0, 0, false);
  });
}

void scriptCocoa::pointer(scriptPointerKind kind, int64_t x, int64_t y, bool shift) {
  const int64_t a = debugTop;
  const int64_t paneBottom = a - kTextPaneBottomGap;
  switch (kind) {
    case pointerRelease: gesture = gestureNone; break;
    case pointerBlur:
      focused = false;
      gesture = gestureNone;
      break;
    case pointerDrag:
      switch (gesture) {
        case gestureSelect: selectAt(x, y, true); break;
        case gestureSplitter:
          debugTop = std::clamp(y + splitOffset, kMinDebugTop, kMaxDebugTop);
          scrollBy(0, 0);
          break;
        case gestureVertical: trackScroll(y, true); break;
        case gestureHorizontal: trackScroll(x, false); break;
        case gestureNone: break;
      }
      break;
    case pointerPress:
      if (y > kTextPaneTop - 1 && y < paneBottom && x < kTextPaneRight) {
        // Text pane: a press focuses it; Shift-click extends the selection.
        // A click ends the step being typed.
        focused = true;
        history.close();
        gesture = gestureSelect;
        selectAt(x, y, shift);
      } else if (y >= a - 3 && y < a) {
        gesture = gestureSplitter;
        splitOffset = a - y;
      } else if (y > kTextPaneTop - 1 && y < paneBottom && x >= kTextPaneRight) {
        // Vertical scroll bar: arrow up, the track with the thumb, arrow down.
        if (y < kUpBoxTop + kScrollBoxSize) {
          scrollBy(-1, 0);
        } else if (y < a - kDownBoxGap) {
          gesture = gestureVertical;
          trackScroll(y, true);
        } else {
          scrollBy(1, 0);
        }
      } else if (y < kTextPaneTop || y >= a - 3 || x >= kTextPaneRight) {
        // The toolbar area or the status pane takes the focus away.
        focused = false;
      } else {
        // Horizontal scroll bar: arrow left, the track with the thumb, arrow right.
        if (x < kLeftBoxLeft + kScrollBoxSize) {
          scrollBy(0, -1);
        } else if (x < kRightBoxLeft) {
          gesture = gestureHorizontal;
          trackScroll(x, false);
        } else {
          scrollBy(0, 1);
        }
      }
      break;
  }
  refresh();
}

}  // namespace quirnel::editor
