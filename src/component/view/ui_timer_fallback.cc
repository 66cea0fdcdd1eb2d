// The fallback timer is the UI timer's, bound on its first start.
#include "component/view/ui_timer.h"
#include "ui/uitimer/uitimer.h"

namespace tavrok::component {

base::Result<plugin::EditorTimerStop> StartUiTimer(int64_t interval, std::function<void()> callback) {
  base::Result<ui::uitimer::Stop> started = ui::uitimer::Start(interval, std::move(callback));
  if (!started.Ok()) return started.error();
  return plugin::EditorTimerStop(std::move(started.value()));
}

}  // namespace tavrok::component
