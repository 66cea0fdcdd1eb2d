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

class UITimerTest : public ::testing::Test {
 protected:
  void SetUp() override { st::reset(); }
  void TearDown() override { st::reset(); }
};

TEST_F(UITimerTest, RefusesNonPositiveIntervalsAndMissingCallbacks) {
  struct row {
    int64_t interval;
    bool callback;
  };
  for (const row& r : {row{0, true}, row{-1, true}, row{33'000'000, false}}) {
    std::function<void()> callback;
    if (r.callback) callback = [] {};
    auto timer = Start(r.interval, callback);
    ASSERT_FALSE(timer) << r.interval;
    EXPECT_EQ(timer.error().Message(), "uitimer: invalid interval or callback");
  }
  EXPECT_TRUE(st::timers().empty());
}

TEST_F(UITimerTest, InstallsARepeatingTimerOnTheMainLoopInTheCommonModes) {
  st::setNow(500);
  int ticks = 0;
  auto timer = Start(33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer) << timer.error().Message();
  ASSERT_EQ(st::timers().size(), 1u);
  const st::timerRecord t = st::timers()[0];
  EXPECT_DOUBLE_EQ(t.interval, 0.033);
  EXPECT_DOUBLE_EQ(t.fireDate, 500.033);
  EXPECT_TRUE(t.added);
  EXPECT_TRUE(t.onMainLoop);
  EXPECT_TRUE(t.commonModes);

  st::fireTimers();
  st::fireTimers();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(st::poolDepth(), 0);  // each tick pops the pool it pushed
  (*timer)();
}

TEST_F(UITimerTest, WholeSecondsAndTheRemainderAddUp) {
  auto timer = Start(2'500'000'000, [] {});
  ASSERT_TRUE(timer);
  EXPECT_DOUBLE_EQ(st::timers()[0].interval, 2.5);
  (*timer)();
}

TEST_F(UITimerTest, StopActsOnceAndEndsTheTicks) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer);
  Stop stop = *timer;
  Stop copy = stop;
  stop();
  copy();
  stop();
  const st::timerRecord t = st::timers()[0];
  EXPECT_EQ(t.invalidations, 1);
  EXPECT_EQ(t.releases, 1);
  st::fireTimers();
  EXPECT_EQ(ticks, 0);
}

TEST_F(UITimerTest, ATickAlreadyQueuedAfterStopDoesNothing) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_TRUE(timer);
  (*timer)();
  st::fireTimerAnyway(0);
  EXPECT_EQ(ticks, 0);
}

TEST_F(UITimerTest, ACallbackThatStopsItselfFinishesAndIsNeverCalledAgain) {
  int ticks = 0;
  bool finished = false;
  Stop self;
  auto timer = Start(10'000'000, [&] {
    ++ticks;
    self();
    finished = true;
  });
  ASSERT_TRUE(timer);
  self = *timer;
  st::fireTimers();
  st::fireTimers();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(st::timers()[0].invalidations, 1);
}

TEST_F(UITimerTest, ACallbackMayStartAnotherTimer) {
  int inner = 0;
  Stop innerStop;
  auto timer = Start(10'000'000, [&] {
    if (innerStop) return;
    auto started = Start(20'000'000, [&] { ++inner; });
    if (started) innerStop = *started;
  });
  ASSERT_TRUE(timer);
  st::fireTimers();
  ASSERT_TRUE(innerStop);
  st::fireTimers();
  EXPECT_EQ(inner, 1);
  innerStop();
  (*timer)();
}

TEST_F(UITimerTest, AFaultingCallbackIsLoggedOnEveryTickAndKeepsRunning) {
  int ticks = 0;
  auto timer = Start(10'000'000, [&] {
    ++ticks;
    throw std::runtime_error("boom");
  });
  ASSERT_TRUE(timer);
  ::testing::internal::CaptureStderr();
  st::fireTimers();
  st::fireTimers();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // One fault line per tick, each followed by its call stack.
  EXPECT_EQ(log.rfind("uitimer: panic in tick: boom\n", 0), 0u) << log;
  EXPECT_NE(log.find("\nuitimer: panic in tick: boom\n"), std::string::npos) << log;
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(st::poolDepth(), 0);
  (*timer)();
}

TEST_F(UITimerTest, AFailedCreationLeavesNothingRegistered) {
  st::setTimerCreationFails(true);
  int ticks = 0;
  auto timer = Start(10'000'000, [&] { ++ticks; });
  ASSERT_FALSE(timer);
  EXPECT_EQ(timer.error().Message(), "uitimer: CFRunLoopTimerCreate failed");
  st::setTimerCreationFails(false);
  // A later timer gets a fresh identifier; the failed one's callback is gone.
  auto next = Start(10'000'000, [] {});
  ASSERT_TRUE(next);
  st::fireTimers();
  EXPECT_EQ(ticks, 0);
  (*next)();
}

}  // namespace
}  // namespace tavrok::ui::uitimer
