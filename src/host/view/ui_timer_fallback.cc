// The fallback timer on a platform without its Core Foundation binding.
#include "base/format.h"
#include "host/view/ui_timer.h"
#include "vst3/errors.h"

namespace tavrok::host {

base::Result<plugin::EditorTimerStop> startUITimer(int64_t interval, std::function<void()> callback) {
  if (interval <= 0 || !callback) return base::Error::New("uitimer: invalid interval or callback");
  return base::Errorf("uitimer: %w", vst3::NotImplemented);
}

}  // namespace tavrok::host
