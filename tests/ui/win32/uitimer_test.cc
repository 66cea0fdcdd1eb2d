// The UI timer on Windows: a thread timer of the message queue, ticking while
// the thread pumps its messages, as a host's UI thread does.
#include "ui/uitimer/uitimer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace tavrok::ui::uitimer {
namespace {

bool PumpUntil(const std::function<bool()>& done, int milliseconds = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST(WindowsUiTimer, TicksUntilStoppedAndSurvivesAFaultingTick) {
  int ticks = 0;
  auto stop = Start(10'000'000, [&] {
    if (++ticks == 2) throw std::runtime_error("tick fault");
  });
  ASSERT_TRUE(stop.Ok()) << stop.error().Message();
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 4; })) << ticks;
  (*stop)();
  const int stopped = ticks;
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(ticks, stopped);
  (*stop)();  // a second stop does nothing
}

TEST(WindowsUiTimer, RefusesBadArguments) {
  EXPECT_EQ(Start(0, [] {}).error().Message(), "uitimer: invalid interval or callback");
  EXPECT_EQ(Start(1'000'000, nullptr).error().Message(), "uitimer: invalid interval or callback");
}

}  // namespace
}  // namespace tavrok::ui::uitimer
