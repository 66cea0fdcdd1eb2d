// The strip of the script's parameters below the code: one row per declared
// parameter, two rows side by side, each with the parameter's name, a
// slider (a selector for a choice) and the value text with its unit, as the
// host would show it.
//
// It reads and edits the parameters only through the processor's own
// parameter API: the normalised value of the slot, the slot's description
// (name, steps, default, the text of a value and the value of a text). An
// edit sets the slot's value as the controller would and tells the host
// through the editor context's BeginEdit / PerformEdit / EndEdit, one
// begin and one end around each gesture, so that the host records it as
// automation; the host's own changes of a slot show at the next repaint.
//
// Gestures, in points from the strip's top-left corner:
// - press on a slider and drag: the value follows the pointer's horizontal
//   travel (the slider's width is the whole range), a tenth as fast while
//   Shift is held; a stepped parameter moves in whole steps;
// - press on a selector: its left half picks the previous option, its right
//   half the next;
// - Control (or Command) + press on a slider or selector: back to the
//   default;
// - press on the value text, a double-click on a slider (a second press on
//   it within kKnobDoubleClickMs of the first, a few points from it, with no
//   drag between), or Return while a knob has the keys: a field for typing a
//   value, read like the host's text; Return takes it, Escape or a press
//   elsewhere drops it;
// - wheel over a knob: that knob moves by one step (a hundredth of the range
//   when continuous, a thousandth with Shift); elsewhere, the knob last
//   pressed.
//
// Threads: everything runs on the main thread; the slot values it reads are
// the processor's atomic ones. [main-thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/editor.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/processor.h"

namespace quirnel::editor {

// The strip's geometry: rows of kKnobRowHeight points in as many columns
// of kKnobColumnWidth points as the editor's width holds (two at the
// initial width, at least one), inside kKnobStripPad of padding. Knobs fill
// the rows left to right.
inline constexpr int64_t kKnobRowHeight = 20;
inline constexpr int64_t kKnobColumnWidth = 284;
inline constexpr int64_t kKnobStripPad = 3;
// Inside a row, from its left edge.
inline constexpr int64_t kKnobNameLeft = 4;
inline constexpr int64_t kKnobSliderLeft = 90;
inline constexpr int64_t kKnobSliderRight = 200;
inline constexpr int64_t kKnobValueLeft = 206;
inline constexpr int64_t kKnobValueRight = 280;

// The longest time between the presses of a double-click, and their
// greatest distance in points along each axis.
inline constexpr int64_t kKnobDoubleClickMs = 500;
inline constexpr double kKnobDoubleClickSlop = 4;

// The columns of a strip `width` points wide.
int64_t KnobColumns(int64_t width);
// The strip's height for `count` parameters in `columns` columns: 0 for none.
int64_t KnobStripHeight(size_t count, int64_t columns = 2);

// Where knob `index` lies, in points from the strip's top-left.
struct KnobPlace {
  PaintRect row;
  PaintRect name;
  PaintRect slider;  // the track, or the selector's box
  PaintRect value;
};
KnobPlace KnobPlaceOf(size_t index, int64_t columns = 2);

// One knob as the strip shows it.
struct KnobView {
  uint32_t id = 0;
  std::string name;
  std::string text;  // the value's text with its unit, or the field's text
  double value = 0;  // normalised
  bool choice = false;
  bool focused = false;
  bool typing = false;
};

class KnobStrip {
 public:
  // `owner` outlives the strip; `edits` are the context's hooks (any may be
  // empty: the edit still sets the slot).
  KnobStrip(quirnel::ScriptProcessor* owner, tavrok::plugin::EditorParameters edits);

  // The active script's parameters afresh; true when their number changed
  // (and with it the strip's height). Ends a gesture on a knob that went.
  bool Sync();
  size_t Count() const { return count_; }
  // Lays the knobs out for an editor `width` points wide; true when the
  // strip's height changes with it.
  bool SetWidth(int64_t width);
  int64_t Height() const { return KnobStripHeight(count_, columns_); }
  // The strip's height at another width.
  int64_t HeightAt(int64_t width) const { return KnobStripHeight(count_, KnobColumns(width)); }
  // What each knob shows now.
  std::vector<KnobView> Views() const;
  // Whether any value differs from what Views() gave last (the host moved a
  // slot); remembers the new values.
  bool ValuesMoved();

  // Pointer input in strip points; true when the strip took it (a press
  // outside every knob is not taken, and drops the field and the focus).
  bool Press(double x, double y, uint64_t modifiers);
  bool Drag(double x, uint64_t modifiers);
  bool Release();
  bool Wheel(double delta, uint64_t modifiers);
  // The wheel at (x, y) in strip points: the knob under it turns; false
  // (nothing changes) when there is none.
  bool WheelAt(double x, double y, double delta, uint64_t modifiers);
  // The clock that times double-clicks, in milliseconds; a steady clock
  // unless a test sets its own.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // A key while a knob has the keys; true when taken. A field that does
  // not read gives its error (the knob keeps its value).
  bool Key(uint16_t unit, uint64_t modifiers, std::string_view characters, base::Error& error);
  // The knob loses the keys (the text pane took them); a field is dropped.
  void Blur();
  bool HasKeys() const { return focus_ >= 0; }
  bool Dragging() const { return drag_ >= 0; }

  // Paints the strip with its top-left at (0, top) of `image`, across the
  // image's width.
  void Paint(RgbaImage& image, int64_t top, std::string_view atlas) const;

 private:
  std::shared_ptr<const tavrok::param::Parameter> Describe(size_t index) const;
  double Value(size_t index) const;
  // One gesture's steps; Set starts the gesture when it has not started.
  void Set(size_t index, double normalized);
  void Finish(size_t index);
  // A whole gesture of one change.
  void Change(size_t index, double normalized);
  double Snap(size_t index, double normalized) const;
  bool WheelKnob(size_t index, double delta, uint64_t modifiers);
  void OpenField(size_t index);

  quirnel::ScriptProcessor* owner_;
  tavrok::plugin::EditorParameters edits_;
  size_t count_ = 0;
  int64_t columns_ = 2;
  std::vector<double> shown_;
  int focus_ = -1;          // the knob that has the keys
  int drag_ = -1;           // the knob being dragged
  bool began_ = false;      // the drag's BeginEdit went out
  double drag_x_ = 0;       // where the drag's current stretch began
  double drag_value_ = 0;   // and the unsnapped value there
  bool drag_fine_ = false;  // whether the stretch is a fine one
  int typing_ = -1;         // the knob whose field is open
  std::string field_;
  bool field_fresh_ = true;  // the first typed character replaces the text
  std::function<int64_t()> clock_;
  // The last press on a slider that may begin a double-click (-1: none):
  // its knob, time and place.
  int click_knob_ = -1;
  int64_t click_ms_ = 0;
  double click_x_ = 0;
  double click_y_ = 0;
};

}  // namespace quirnel::editor
