// A custom-drawn push button (or square tool button, or check box): an NSView
// subclass the kit registers at run time ("TavrokButton_%p"). It draws
// itself, tracks the mouse and the space bar, redraws when its window gains or
// loses key status, answers the accessibility queries of a button or check
// box, and calls the caller's activation callback.
//
// The activation callback runs on the main thread, synchronously inside the
// event (or accessibility) handler that triggered it, at most once per
// trigger, while an extra reference keeps the view alive; it may close the
// button or the whole editor. No callback of a closed button reaches the
// caller.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "ui/cocoa/runtime.h"

namespace tavrok::ui::cocoa {

struct ButtonStyle {
  std::string font_name;  // empty or unknown: the system font
  double font_size = 0;   // finite, greater than 0
  bool checkbox = false;  // first in precedence
  bool translucent_bezel = false;
  bool square = false;  // then this; otherwise the rounded bezel
};

struct ButtonRecord;

class Button {
 public:
  Button() = default;
  explicit Button(std::shared_ptr<ButtonRecord> record) : record_(std::move(record)) {}
  Button(Button&&) noexcept = default;
  Button& operator=(Button&& other) noexcept;
  ~Button();

  // Removes and releases the button; nothing for a closed one. [main-thread]
  void Close();
  // Stores the check box state and asks for a redraw. [main-thread]
  void SetChecked(bool checked);
  // The button's view (0 once closed).
  Id Native() const;

 private:
  std::shared_ptr<ButtonRecord> record_;
};

// Places a button on `parent` at `rect` (top-left origin in parent's bounds).
// [main-thread]
base::Result<Button> OpenButton(Id parent, KitRect rect, std::string title, std::function<void()> activate,
                                ButtonStyle style);

// The kit's button class, registered on the first OpenButton; 0 before.
Id ButtonClassForTesting();

}  // namespace tavrok::ui::cocoa
