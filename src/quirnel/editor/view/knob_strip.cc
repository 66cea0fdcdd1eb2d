/*
 * Lays out, paints and handles input for a strip of knobs, one for each parameter of the active
 * script up to kKnobSlots. Sync sets the number of knobs and SetWidth the columns; painting and
 * hit testing both go through KnobPlaceOf, so they agree. The values live in the owner's registry:
 * Value reads them, Set writes them and tells the host. A drag is one edit from its first changed
 * value to its end, while other changes go through Change as a complete edit. typing_ is either -1
 * or the same knob as focus_.
 */
#include "quirnel/editor/view/knob_strip.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "quirnel/editor/paint/paint_snapshot.h"
#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {
namespace {

// Right and bottom edges are outside, so a point on the border of two adjacent rows belongs to one
// of them only.
bool Inside(const PaintRect& r, double x, double y) {
  return x >= static_cast<double>(r.left) && x < static_cast<double>(r.right) &&
         y >= static_cast<double>(r.top) && y < static_cast<double>(r.bottom);
}

constexpr PaintColor kTrackFill{170, 200, 235};
constexpr PaintColor kFocusFrame{51, 153, 255};

}  // namespace

// At least one column even for a width of 0, since the layout divides by this number.
int64_t KnobColumns(int64_t width) { return std::max<int64_t>(1, width / kKnobColumnWidth); }

int64_t KnobStripHeight(size_t count, int64_t columns) {
  if (count == 0) return 0;
  const auto across = static_cast<size_t>(std::max<int64_t>(1, columns));
  // Rounds up, so a partly filled row counts: 5 knobs in 2 columns give (5 + 1) / 2 = 3 rows.
  const auto rows = static_cast<int64_t>((count + across - 1) / across);
  return 2 * kKnobStripPad + rows * kKnobRowHeight;
}

// Fills the strip row by row: with 3 columns, index 5 sits in column 5 % 3 = 2 of row 5 / 3 = 1.
// The rectangles are relative to the strip's own top; Paint shifts them down, and the pointer
// methods expect coordinates that are already relative.
KnobPlace KnobPlaceOf(size_t index, int64_t columns) {
  const auto across = static_cast<size_t>(std::max<int64_t>(1, columns));
  const int64_t left = static_cast<int64_t>(index % across) * kKnobColumnWidth;
  const int64_t top = kKnobStripPad + static_cast<int64_t>(index / across) * kKnobRowHeight;
  const int64_t bottom = top + kKnobRowHeight;
  return {.row = {left, top, left + kKnobColumnWidth, bottom},
          .name = {left + kKnobNameLeft, top, left + kKnobSliderLeft - 4, bottom},
          .slider = {left + kKnobSliderLeft, top + 3, left + kKnobSliderRight, bottom - 3},
          .value = {left + kKnobValueLeft, top + 1, left + kKnobValueRight, bottom - 1}};
}

KnobStrip::KnobStrip(quirnel::ScriptProcessor* owner, tavrok::plugin::EditorParameters edits)
    : owner_(owner), edits_(std::move(edits)), clock_([] {
        // A steady clock, so setting the system time cannot stretch or shrink the gap between two
        // clicks.
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
      }) {}

// Starts typing on the value as currently formatted. field_fresh_ marks that text as untouched, so
// the first typed character or Backspace replaces all of it.
void KnobStrip::OpenField(size_t index) {
  typing_ = static_cast<int>(index);
  const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
  field_ = p ? p->FormatValue(Value(index)) : std::string();
  field_fresh_ = true;
}

// True when the height changed, which a new column count alone need not cause: 2 knobs take one
// row in 2 columns and in 3.
bool KnobStrip::SetWidth(int64_t width) {
  const int64_t before = Height();
  columns_ = KnobColumns(width);
  return Height() != before;
}

// Compares the number of knobs only; names and values are read afresh by Views and ValuesMoved.
// State that points at a knob beyond the new count is dropped.
bool KnobStrip::Sync() {
  const std::shared_ptr<Script> active = owner_->Active();
  const size_t count = active ? std::min(active->parameters.size(), kKnobSlots) : 0;
  if (count == count_) return false;
  if (drag_ >= 0 && static_cast<size_t>(drag_) >= count) {
    // The host has been told that this edit began, so it must hear the end before the drag is
    // forgotten.
    if (began_) Finish(static_cast<size_t>(drag_));
    drag_ = -1;
  }
  if (focus_ >= 0 && static_cast<size_t>(focus_) >= count) focus_ = -1;
  if (typing_ >= 0 && static_cast<size_t>(typing_) >= count) typing_ = -1;
  count_ = count;
  return true;
}

std::shared_ptr<const tavrok::param::Parameter> KnobStrip::Describe(size_t index) const {
  return owner_->DescribeParameter(KnobId(index));
}

// Normalized value of the slot, or 0 when there is no registry or it does not know the id.
double KnobStrip::Value(size_t index) const {
  const tavrok::param::Registry* registry = owner_->GetParameters();
  const std::optional<double> value =
      registry != nullptr ? registry->GetNormalized(KnobId(index)) : std::nullopt;
  return value.value_or(0.0);
}

std::vector<KnobView> KnobStrip::Views() const {
  std::vector<KnobView> views;
  for (size_t index = 0; index < count_; ++index) {
    const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
    KnobView view;
    view.id = KnobId(index);
    view.value = Value(index);
    view.focused = focus_ == static_cast<int>(index);
    view.typing = typing_ == static_cast<int>(index);
    // A knob without a description keeps its entry, with empty name and text, because Paint
    // derives the position from the index in this list.
    if (p) {
      view.name = p->name;
      view.text = p->FormatValue(view.value);
      view.choice = (p->flags & tavrok::param::kIsList) != 0;
    }
    if (view.typing) view.text = field_;
    views.push_back(std::move(view));
  }
  return views;
}

// Compares with the values of the previous call and remembers the new ones, so a change is
// reported once. A different number of knobs also counts as a move.
bool KnobStrip::ValuesMoved() {
  std::vector<double> now(count_);
  for (size_t index = 0; index < count_; ++index) now[index] = Value(index);
  if (now == shown_) return false;
  shown_ = std::move(now);
  return true;
}

double KnobStrip::Snap(size_t index, double normalized) const {
  const double clamped = std::clamp(normalized, 0.0, 1.0);
  const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
  if (!p || p->step_count < 1) return clamped;
  // step_count steps make step_count + 1 positions: with 4 steps, 0.3 becomes round(1.2) / 4 =
  // 0.25.
  return std::round(clamped * p->step_count) / p->step_count;
}

// Opens the edit on the first call of a gesture and leaves it open; Finish has to follow. The host
// is sent the value read back from the slot, not the argument.
void KnobStrip::Set(size_t index, double normalized) {
  const uint32_t id = KnobId(index);
  if (!began_) {
    began_ = true;
    (void)edits_.BeginEdit(id);
  }
  // As the controller's own setParamNormalized: the slot holds the value at
  // once, and the host hears of it to pass it on and record it.
  if (const tavrok::param::Registry* registry = owner_->GetParameters()) {
    if (const std::shared_ptr<tavrok::param::Parameter> slot = registry->GetOk(id))
      slot->SetNormalized(normalized);
  }
  (void)edits_.PerformEdit(id, Value(index));
}

void KnobStrip::Finish(size_t index) {
  // Ends an edit only if Set began one, so a press that never moved the value sends the host
  // nothing, and a second call does nothing.
  if (!std::exchange(began_, false)) return;
  (void)edits_.EndEdit(KnobId(index));
}

// One complete edit: begin, perform, end. It must not run while a drag has an edit open, because
// clearing began_ would lose that edit's end; WheelKnob refuses during a drag for this reason.
void KnobStrip::Change(size_t index, double normalized) {
  began_ = false;
  Set(index, normalized);
  Finish(index);
}

bool KnobStrip::Press(double x, double y, uint64_t modifiers) {
  // A drag whose release never arrived is ended before a new press is handled.
  if (drag_ >= 0) Release();
  typing_ = -1;
  const int64_t now = clock_ ? clock_() : 0;
  // Taking the remembered click out here means a press can complete at most one double-click; only
  // a plain slider press below stores a new one.
  const int clicked = std::exchange(click_knob_, -1);
  for (size_t index = 0; index < count_; ++index) {
    const KnobPlace place = KnobPlaceOf(index, columns_);
    if (!Inside(place.row, x, y)) continue;
    focus_ = static_cast<int>(index);
    const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
    if (!p) return true;
    if (Inside(place.value, x, y)) {
      OpenField(index);
      return true;
    }
    if (!Inside(place.slider, x, y)) return true;
    const bool list = (p->flags & tavrok::param::kIsList) != 0;
    if (!list && clicked == focus_ && now - click_ms_ >= 0 && now - click_ms_ <= kKnobDoubleClickMs &&
        std::abs(x - click_x_) <= kKnobDoubleClickSlop && std::abs(y - click_y_) <= kKnobDoubleClickSlop) {
      // The second press of a double-click: the first changed nothing (it
      // did not drag), so the field opens on the value as it was.
      OpenField(index);
      return true;
    }
    if (!list && (modifiers & kModifierCommandOrControl) == 0) {
      click_knob_ = focus_;
      click_ms_ = now;
      click_x_ = x;
      click_y_ = y;
    }
    // With Command or Control the slider goes back to its default as a single edit.
    if ((modifiers & kModifierCommandOrControl) != 0) {
      Change(index, p->default_value);
      return true;
    }
    if ((p->flags & tavrok::param::kIsList) != 0) {
      // A press on the left half goes one entry back, on the right half one forward: with
      // step_count 4, 0.5 becomes 0.25 or 0.75. Snap clamps at both ends, so the list does not
      // wrap around.
      const double step = p->step_count >= 1 ? 1.0 / p->step_count : 1.0;
      const double middle = static_cast<double>(place.slider.left + place.slider.right) / 2;
      Change(index, Snap(index, Value(index) + (x < middle ? -step : step)));
      return true;
    }
    // Only the starting point is noted. The edit begins with the first changed value in Drag.
    drag_ = focus_;
    began_ = false;
    drag_x_ = x;
    drag_value_ = Value(index);
    drag_fine_ = (modifiers & kModifierShift) != 0;
    return true;
  }
  // A press outside all knobs takes the focus away and is left to the caller.
  focus_ = -1;
  return false;
}

bool KnobStrip::Drag(double x, uint64_t modifiers) {
  if (drag_ < 0) return false;
  const auto index = static_cast<size_t>(drag_);
  const double width = static_cast<double>(kKnobSliderRight - kKnobSliderLeft);
  const double scale = drag_fine_ ? 0.1 : 1.0;
  // Measured from where the stretch began, not from the last snapped value, so small moves add up.
  // With 4 steps from 0.5, a tenth of the slider's width gives 0.6, which snaps back to 0.5; 0.15
  // of it gives 0.65, which snaps to 0.75.
  const double raw = std::clamp(drag_value_ + (x - drag_x_) / width * scale, 0.0, 1.0);
  // Pressing or letting go of Shift starts a new stretch from here, so the
  // value does not jump.
  const bool fine = (modifiers & kModifierShift) != 0;
  // raw was still computed at the old scale, and it is kept unsnapped, so progress towards the
  // next step survives the switch.
  if (fine != drag_fine_) {
    drag_fine_ = fine;
    drag_x_ = x;
    drag_value_ = raw;
  }
  const double value = Snap(index, raw);
  // Moves that stay on the same value send the host nothing.
  if (value != Value(index)) Set(index, value);
  // A press that dragged the value is no first click of a double-click.
  if (began_) click_knob_ = -1;
  return true;
}

bool KnobStrip::Release() {
  if (drag_ < 0) return false;
  // drag_ is already -1 when the host hears of the end.
  Finish(static_cast<size_t>(std::exchange(drag_, -1)));
  return true;
}

// Turns the focused knob wherever the pointer is; WheelAt turns the one under the pointer and
// leaves the focus alone.
bool KnobStrip::Wheel(double delta, uint64_t modifiers) {
  if (focus_ < 0) return false;
  return WheelKnob(static_cast<size_t>(focus_), delta, modifiers);
}

bool KnobStrip::WheelAt(double x, double y, double delta, uint64_t modifiers) {
  for (size_t index = 0; index < count_; ++index) {
    if (Inside(KnobPlaceOf(index, columns_).row, x, y)) return WheelKnob(index, delta, modifiers);
  }
  return false;
}

// Only the sign of delta counts, one step for each event. At either end of the range the event is
// still taken, though the value stays.
bool KnobStrip::WheelKnob(size_t index, double delta, uint64_t modifiers) {
  if (index >= count_ || delta == 0 || !std::isfinite(delta) || drag_ >= 0) return false;
  click_knob_ = -1;
  const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
  if (!p) return false;
  double step = (modifiers & kModifierShift) != 0 ? 0.001 : 0.01;
  // A stepped parameter moves by a whole step, with or without Shift. A hundredth would be rounded
  // away: with 4 steps, 0.26 snaps back to 0.25.
  if (p->step_count >= 1) step = 1.0 / p->step_count;
  const double value = Snap(index, Value(index) + (delta > 0 ? step : -step));
  if (value != Value(index)) Change(index, value);
  return true;
}

// Without an open field only Return or Enter is taken, and it opens one; other keys return false
// and stay with the caller. An open field takes every key. error is set only when the typed text
// does not parse.
bool KnobStrip::Key(uint16_t unit, uint64_t modifiers, std::string_view characters, base::Error& error) {
  if (focus_ < 0) return false;
  const auto index = static_cast<size_t>(focus_);
  const std::shared_ptr<const tavrok::param::Parameter> p = Describe(index);
  if (!p) return false;
  const bool enter = unit == kKeyReturn || unit == kKeyEnter;
  if (typing_ < 0) {
    if (!enter) return false;
    OpenField(index);
    return true;
  }
  if (unit == kKeyEscape) {
    typing_ = -1;
    return true;
  }
  if (enter) {
    // The field closes before parsing, so text that does not parse leaves the old value in place
    // and typing is over.
    typing_ = -1;
    base::Result<double> value = p->ParseValue(field_);
    if (!value) {
      error = value.error();
      return true;
    }
    Change(index, Snap(index, *value));
    return true;
  }
  if (unit == kKeyBackspace || unit == kKeyDeleteBackward) {
    if (field_fresh_) {
      field_.clear();
    } else if (!field_.empty()) {
      field_.pop_back();
    }
    field_fresh_ = false;
    return true;
  }
  if ((modifiers & kModifierCommandOrControl) != 0) return true;
  // Printable ASCII only: the field shows what the host's text can hold.
  std::string typed;
  // Bytes of multi-byte UTF-8 fall outside this range whether char is signed or not, so arrow
  // keys, whose characters start at U+F700, type nothing.
  for (char c : characters) {
    if (c >= ' ' && c <= '~') typed += c;
  }
  // Returning before the fresh text is cleared lets such a key leave the field as it was.
  if (typed.empty()) return true;
  if (field_fresh_) field_.clear();
  field_fresh_ = false;
  // Text that would pass 64 bytes is dropped whole: at 60, four more characters fit and five add
  // nothing.
  if (field_.size() + typed.size() <= 64) field_ += typed;
  return true;
}

// Ends a drag properly, but discards text still being typed without applying it.
void KnobStrip::Blur() {
  if (drag_ >= 0) Release();
  focus_ = -1;
  typing_ = -1;
}

// Draws from one Views() list, with top as the strip's offset in the image.
void KnobStrip::Paint(RgbaImage& image, int64_t top, std::string_view atlas) const {
  const int64_t height = Height();
  if (height == 0) return;
  const PaintRect strip{0, top, image.PointWidth(), top + height};
  FillRect(image, strip, kPaneGray);
  FillRect(image, {0, top, image.PointWidth(), top + 1}, kPaneBorder);
  const std::vector<KnobView> views = Views();
  const int64_t caption_top = (kKnobRowHeight - CaptionHeight()) / 2;
  for (size_t index = 0; index < views.size(); ++index) {
    const KnobView& view = views[index];
    KnobPlace place = KnobPlaceOf(index, columns_);
    auto shift = [top](PaintRect r) { return PaintRect{r.left, r.top + top, r.right, r.bottom + top}; };
    const PaintRect name = shift(place.name);
    const PaintRect slider = shift(place.slider);
    const PaintRect value = shift(place.value);
    PaintCaption(image, atlas, name, name.left, name.top + caption_top, view.name);

    FillRect(image, slider, kPaneWhite);
    if (view.choice) {
      PaintCaption(image, atlas, slider, slider.left + 3, slider.top + caption_top - 3, "<");
      PaintCaption(image, atlas, slider, slider.right - 8, slider.top + caption_top - 3, ">");
      const PaintRect label{slider.left + 10, slider.top, slider.right - 10, slider.bottom};
      // While a list knob is being typed into, its label stays blank and the text shows in the
      // value box instead.
      const int64_t width = CaptionWidth(atlas, view.typing ? "" : view.text);
      PaintCaption(image, atlas, label, (label.left + label.right - width) / 2, slider.top + caption_top - 3,
                   view.typing ? "" : view.text);
    } else {
      // Two less than the width leaves room for the 2-wide handle: at value 1 it ends exactly at
      // slider.right, at 0 it starts at slider.left.
      const int64_t span = slider.right - slider.left - 2;
      const int64_t fill = static_cast<int64_t>(std::lround(view.value * static_cast<double>(span)));
      FillRect(image, {slider.left + 1, slider.top + 1, slider.left + 1 + fill, slider.bottom - 1},
               kTrackFill);
      FillRect(image, {slider.left + fill, slider.top, slider.left + fill + 2, slider.bottom}, kPaneShadow);
    }
    // Drawn after the fill and handle, so the frame stays whole on top of them.
    PaintBevel(image, slider, view.focused ? kFocusFrame : kPaneBorder,
               view.focused ? kFocusFrame : kPaneBorder);

    if (view.typing) {
      FillRect(image, value, kPaneWhite);
      PaintBevel(image, value, kPaneBlack, kPaneBlack);
      PaintCaption(image, atlas, value, value.left + 3, value.top + caption_top - 1, view.text);
      const int64_t caret = value.left + 3 + CaptionWidth(atlas, view.text) + 1;
      FillRect(image, {caret, value.top + 3, caret + 1, value.bottom - 3}, kPaneBlack);
    } else if (!view.choice) {
      // A list knob gets no text here, since its label already stands in the slider.
      PaintCaption(image, atlas, value, value.left + 3, value.top + caption_top - 1, view.text);
    }
  }
}

}  // namespace quirnel::editor
