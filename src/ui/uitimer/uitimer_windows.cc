// The UI timer on Windows: a thread timer (SetTimer without a window) of the
// thread that starts it, which is the host's UI thread; the host pumps its
// messages, so the timer procedure runs there.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "ui/uitimer/uitimer.h"

namespace tavrok::ui::uitimer {
namespace {

// Made once and never destroyed: a timer message may still arrive while the
// process ends.
struct TimerTable {
  std::mutex mu;
  std::map<UINT_PTR, std::function<void()>> ticks;  // guarded by mu
};

TimerTable& Table() {
  static TimerTable* const kT = new TimerTable;
  return *kT;
}

// [main-thread] Nothing unwinds into the message loop.
void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
  base::GuardEntry("uitimer", "tick", [&] {
    std::function<void()> callback;
    {
      std::lock_guard<std::mutex> lock(Table().mu);
      auto found = Table().ticks.find(id);
      if (found != Table().ticks.end()) callback = found->second;
    }
    if (callback) callback();
  });
}

struct LiveTimer {
  UINT_PTR id = 0;
  std::atomic<bool> stopped{false};

  void Stop() {
    if (stopped.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(Table().mu);
      Table().ticks.erase(id);
    }
    KillTimer(nullptr, id);
  }
};

}  // namespace

base::Result<Stop> Start(int64_t interval, std::function<void()> callback) {
  if (interval <= 0 || !callback) return base::Error::New("uitimer: invalid interval or callback");
  const int64_t millis = interval / 1'000'000 > 0 ? interval / 1'000'000 : 1;
  auto live = std::make_shared<LiveTimer>();
  // The table entry goes in before the first tick can be delivered, which
  // needs this thread's message loop.
  std::lock_guard<std::mutex> lock(Table().mu);
  live->id = SetTimer(nullptr, 0, static_cast<UINT>(millis > 0x7FFFFFFF ? 0x7FFFFFFF : millis), Fire);
  if (live->id == 0) return base::Error::New("uitimer: SetTimer failed");
  Table().ticks.emplace(live->id, std::move(callback));
  return Stop([live] { live->Stop(); });
}

}  // namespace tavrok::ui::uitimer
