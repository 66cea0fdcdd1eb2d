#include "ui/cocoa/host_view.h"

#include <utility>

#include "base/format.h"

namespace tavrok::ui::cocoa {
namespace {

// The child's frame: the parent's left edge and top edge, whichever way the
// parent counts y.
cgRect childFrame(id parent, plugin::EditorSize size) {
  const cgRect b = msgRect(parent, "bounds");
  const bool flipped = msg<objcBool>(parent, "isFlipped") != 0;
  const double height = size.Height;
  return {b.X, flipped ? b.Y : b.Y + b.H - height, static_cast<double>(size.Width), height};
}

}  // namespace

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

base::Result<View> Open(id parent, plugin::EditorSize size, int64_t interval, std::function<void()> tick) {
  if (parent == 0 || size.Width <= 0 || size.Height <= 0 || interval < 0 || (interval == 0) != !tick) {
    return base::Error::New("invalid Cocoa editor attachment");
  }
  if (base::Error err = load()) return err;
  if (!isMainThread()) return base::Error::New("attach Cocoa editor on the AppKit main thread");

  autoreleasePool pool;
  const cgRect frame = childFrame(parent, size);
  const id child = msg<id>(msg<id>(runtime().clsNSView, "alloc"), "initWithFrame:", frame);
  if (child == 0) return base::Error::New("could not create the Cocoa editor view");
  msg(parent, "addSubview:", child);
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
  if (child == 0 || size.Width <= 0 || size.Height <= 0) {
    return base::Error::New("invalid Cocoa editor size or attachment");
  }
  autoreleasePool pool;
  const id parent = msg<id>(child, "superview");
  if (parent != 0) {
    msg(child, "setFrame:", childFrame(parent, size));
  } else {
    msg(child, "setFrameSize:", cgSize{static_cast<double>(size.Width), static_cast<double>(size.Height)});
  }
  return {};
}

void View::Close() {
  if (child == 0) return;
  // Cleared first, so a nested or repeated Close does nothing.
  const id view = std::exchange(child, 0);
  uitimer::Stop tickStop = std::move(stop);
  stop = nullptr;
  if (tickStop) tickStop();  // no tick runs after this point
  autoreleasePool pool;
  msg(view, "removeFromSuperview");
  msg(view, "release");
}

}  // namespace tavrok::ui::cocoa
