/*
 * Puts a child view into a host's view and keeps it at the top-left corner, with an optional
 * timer. Open hands the child and the timer's stop function to a View, whose Close stops the timer
 * before it gives up the child, so no tick meets a released view.
 */
#include "ui/cocoa/host_view.h"

#include <utility>

#include "base/format.h"

namespace tavrok::ui::cocoa {
namespace {

// The child's frame: the parent's left edge and top edge, whichever way the
// parent counts y.
CgRect ChildFrame(Id parent, plugin::EditorSize size) {
  // In a parent 600 high with its origin at 0, a child 200 high gets y 0 if the parent is flipped
  // and 600 - 200 = 400 if not.
  const CgRect b = MsgRect(parent, "bounds");
  const bool flipped = Msg<ObjcBool>(parent, "isFlipped") != 0;
  const double height = size.height;
  return {b.x, flipped ? b.y : b.y + b.h - height, static_cast<double>(size.width), height};
}

}  // namespace

// The source is emptied explicitly, so only one View can stop the timer and release the child.
View::View(View&& other) noexcept : child(std::exchange(other.child, 0)), stop(std::move(other.stop)) {
  other.stop = nullptr;
}

View& View::operator=(View&& other) noexcept {
  if (this != &other) {
    Close();
    child = std::exchange(other.child, 0);
    stop = std::move(other.stop);
    other.stop = nullptr;
  }
  return *this;
}

View::~View() { Close(); }

base::Result<View> Open(Id parent, plugin::EditorSize size, int64_t interval, std::function<void()> tick) {
  // The last test refuses a tick without an interval and an interval without a tick.
  if (parent == 0 || size.width <= 0 || size.height <= 0 || interval < 0 || (interval == 0) != !tick) {
    return base::Error::New("invalid Cocoa editor attachment");
  }
  if (base::Error err = Load()) return err;
  if (!IsMainThread()) return base::Error::New("attach Cocoa editor on the AppKit main thread");

  AutoreleasePool pool;
  const CgRect frame = ChildFrame(parent, size);
  const Id child = Msg<Id>(Msg<Id>(Runtime().cls_ns_view, "alloc"), "initWithFrame:", frame);
  if (child == 0) return base::Error::New("could not create the Cocoa editor view");
  Msg(parent, "addSubview:", child);
  // From here the View owns the reference from alloc, so a failed timer start can undo everything
  // through Close.
  View view;
  view.child = child;
  if (tick) {
    auto timer = uitimer::Start(interval, std::move(tick));
    if (!timer) {
      view.Close();
      return base::Errorf("Cocoa editor timer: %w", timer.error());
    }
    view.stop = std::move(*timer);
  }
  return view;
}

base::Error View::Resize(plugin::EditorSize size) {
  if (child == 0 || size.width <= 0 || size.height <= 0) {
    return base::Error::New("invalid Cocoa editor size or attachment");
  }
  AutoreleasePool pool;
  // The whole frame is set again because in an unflipped parent y depends on the height. Without a
  // parent only the size has a meaning.
  const Id parent = Msg<Id>(child, "superview");
  if (parent != 0) {
    Msg(child, "setFrame:", ChildFrame(parent, size));
  } else {
    Msg(child, "setFrameSize:", CgSize{static_cast<double>(size.width), static_cast<double>(size.height)});
  }
  return {};
}

void View::Close() {
  if (child == 0) return;
  // Cleared first, so a nested or repeated Close does nothing.
  const Id view = std::exchange(child, 0);
  uitimer::Stop tick_stop = std::move(stop);
  stop = nullptr;
  if (tick_stop) tick_stop();  // no tick runs after this point
  AutoreleasePool pool;
  Msg(view, "removeFromSuperview");
  Msg(view, "release");
}

}  // namespace tavrok::ui::cocoa
