// The host view: a plain NSView child that the kit puts into the view the
// host hands to the plug-in, flush with the parent's top-left corner, with an
// optional periodic tick (the UI timer). The caller places its own views in
// it and closes them before the host view.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "framework/plugin/editor.h"
#include "ui/cocoa/runtime.h"
#include "ui/uitimer/uitimer.h"

namespace tavrok::ui::cocoa {

class View {
 public:
  View() = default;
  View(View&& other) noexcept;
  View& operator=(View&& other) noexcept;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  // Closes the view if the owner has not. [main-thread]
  ~View();

  // Sets the child's size, flush with the parent's top-left corner. Fails
  // with "invalid Cocoa editor size or attachment" after Close or for a size
  // of 0 or less. [main-thread]
  base::Error Resize(plugin::EditorSize size);
  // Stops the tick, then removes and releases the child. A second call does
  // nothing. [main-thread]
  void Close();
  // The child view (0 once closed).
  Id Native() const { return child; }

  Id child = 0;
  uitimer::Stop stop;
};

// Opens a child of `size` points in the host's `parent` and, when `tick` is
// given, calls it every `interval` nanoseconds (interval 0 exactly when there
// is no tick). On failure nothing is left in the parent. [main-thread]
base::Result<View> Open(Id parent, plugin::EditorSize size, int64_t interval, std::function<void()> tick);

}  // namespace tavrok::ui::cocoa
