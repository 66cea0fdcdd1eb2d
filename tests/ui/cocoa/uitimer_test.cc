// The UI timer against the stand-in Core Foundation: timers on the main run
// loop in the common modes, one stop that acts once, callbacks that stop
// themselves or fault.
#include "ui/uitimer/uitimer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "standin.h"

namespace tavrok::ui::uitimer {
namespace {

namespace st = objc_standin;

class UiTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { st::Reset(); }
  void TearDown() override { st::Reset(); }
};

TEST_F(UiTimerTest, RefusesNonPositiveIntervalsAndMissingCallbacks) {
  struct Row {
    int64_t interval;
    bool callback;
  };
  // Zero and negative intervals fail even with a callback, and a good interval fails without one.
  for (const Row& r : {Row{0, true}, Row{-1, true}, Row{33'000'000, false}}) {
    std::function<void()> callback;
    if (r.callback) callback = [] {};
    auto timer = Start(r.interval, callback);
    ASSERT_FALSE(timer) << r.interval;
    EXPECT_EQ(timer.error().Message(), "uitimer: invalid interval or callback");
  }
  EXPECT_TRUE(st::Timers().empty());
}

TEST_F(UiTimerTest, InstallsARepeatingTimerOnTheMainLoopInTheCommonModes) {
  // A fixed clock makes the first firing predictable: one interval from now, 500 + 0.033.
  st::SetNow(500);
  int ticks = 0;
  auto timer = Start(33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer) << timer.error().Message();
  ASSERT_EQ(st::Timers().size(), 1u);
  const st::TimerRecord t = st::Timers()[0];
  EXPECT_DOUBLE_EQ(t.interval, 0.033);
  EXPECT_DOUBLE_EQ(t.fire_date, 500.033);
  EXPECT_TRUE(t.added);
  EXPECT_TRUE(t.on_main_loop);
  // In the common modes a timer also fires while the main loop tracks the mouse or an open menu;
  // in the default mode alone it would pause.
  EXPECT_TRUE(t.common_modes);

  st::FireTimers();
  st::FireTimers();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(st::PoolDepth(), 0);  // each tick pops the pool it pushed
  (*timer)();
}

TEST_F(UiTimerTest, WholeSecondsAndTheRemainderAddUp) {
  // The value does not fit in 32 bits, and both parts must survive the conversion: 2 seconds and
  // 500,000,000 nanoseconds make 2.5.
  auto timer = Start(2'500'000'000, [] {});
  ASSERT_TRUE(timer);
  EXPECT_DOUBLE_EQ(st::Timers()[0].interval, 2.5);
  (*timer)();
}

TEST_F(UiTimerTest, StopActsOnceAndEndsTheTicks) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer);
  Stop stop = *timer;
  // Copies share one state, so three calls through two copies still invalidate and release the
  // timer once; a second release would be one too many.
  Stop copy = stop;
  stop();
  copy();
  stop();
  const st::TimerRecord t = st::Timers()[0];
  EXPECT_EQ(t.invalidations, 1);
  EXPECT_EQ(t.releases, 1);
  st::FireTimers();
  EXPECT_EQ(ticks, 0);
}

TEST_F(UiTimerTest, ATickAlreadyQueuedAfterStopDoesNothing) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer);
  (*timer)();
  // Delivers the tick although the timer has been invalidated, so the callback itself must be out
  // of reach after the stop.
  st::FireTimerAnyway(0);
  EXPECT_EQ(ticks, 0);
}

TEST_F(UiTimerTest, ACallbackThatStopsItselfFinishesAndIsNeverCalledAgain) {
  int ticks = 0;
  bool finished = false;
  // Declared before the timer because the callback refers to it, and filled in before the first
  // firing.
  Stop self;
  auto timer = Start(10'000'000, [&] {
    ++ticks;
    self();
    // Runs after the stop and still uses the callback's captures, so the callback must stay alive
    // until it returns, even though its timer is gone.
    finished = true;
  });
  ASSERT_TRUE(timer);
  self = *timer;
  st::FireTimers();
  st::FireTimers();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(st::Timers()[0].invalidations, 1);
}

TEST_F(UiTimerTest, ACallbackMayStartAnotherTimer) {
  int inner = 0;
  Stop inner_stop;
  auto timer = Start(10'000'000, [&] {
    if (inner_stop) return;
    // Start is called here from inside a running tick, so running a callback must not block the
    // registration of a new one.
    auto started = Start(20'000'000, [&] { ++inner; });
    if (started) inner_stop = *started;
  });
  ASSERT_TRUE(timer);
  st::FireTimers();
  ASSERT_TRUE(inner_stop);
  // In this round the outer callback returns early and the inner timer fires for the first time;
  // it did not run in the round that created it.
  st::FireTimers();
  EXPECT_EQ(inner, 1);
  inner_stop();
  (*timer)();
}

TEST_F(UiTimerTest, AFaultingCallbackIsLoggedOnEveryTickAndKeepsRunning) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] {
    ++ticks;
    // The tick is called from the run loop's C code, so the exception has to be caught before it
    // gets there.
    throw std::runtime_error("boom");
  });
  ASSERT_TRUE(timer);
  ::testing::internal::CaptureStderr();
  st::FireTimers();
  st::FireTimers();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // One fault line per tick, each followed by its call stack.
  EXPECT_EQ(log.rfind("uitimer: panic in tick: boom\n", 0), 0u) << log;
  // The first message starts the log and has no line break before it, so this can match only a
  // later one.
  EXPECT_NE(log.find("\nuitimer: panic in tick: boom\n"), std::string::npos) << log;
  EXPECT_EQ(ticks, 2);
  // The pool is popped even when the callback throws.
  EXPECT_EQ(st::PoolDepth(), 0);
  (*timer)();
}

TEST_F(UiTimerTest, AFailedCreationLeavesNothingRegistered) {
  st::SetTimerCreationFails(true);
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_FALSE(timer);
  EXPECT_EQ(timer.error().Message(), "uitimer: CFRunLoopTimerCreate failed");
  st::SetTimerCreationFails(false);
  // A later timer gets a fresh identifier; the failed one's callback is gone.
  auto next = Start(10'000'000, [] {});
  ASSERT_TRUE(next);
  // The second timer's firing must not reach the first callback, so ticks stays at 0.
  st::FireTimers();
  EXPECT_EQ(ticks, 0);
  (*next)();
}

}  // namespace
}  // namespace tavrok::ui::uitimer
