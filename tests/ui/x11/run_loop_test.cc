// Timers and descriptor watches on the host's run loop: registered once,
// called on the loop, stopped for good (also from inside their own call),
// and every reference handed back.
#include "ui/x11/run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "x11_test_host.h"

namespace tavrok::ui::x11 {
namespace {

TEST(RunLoopTimer, TicksUntilStoppedAndBalancesReferences) {
  x11test::PollRunLoop loop;
  int ticks = 0;
  auto timer = StartRunLoopTimer(loop.RunLoop(), 2, [&] { ++ticks; });
  ASSERT_TRUE(timer.Ok());
  EXPECT_EQ(loop.TimerCount(), 1u);
  ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 3; }));
  timer.value()->Stop();
  timer.value()->Stop();
  EXPECT_EQ(loop.TimerCount(), 0u);
  const int stopped = ticks;
  loop.RunFor(10);
  EXPECT_EQ(ticks, stopped);
  EXPECT_EQ(loop.Refs().Count(), 1);
}

// The loop fails the test when its list changes under its walk. A timer or
// watch stopped from inside the host's call to it falls silent at once and
// leaves the host's list on the host's next call to a kit handler of the
// other kind, or on the kit's next call from outside the loop.
TEST(RunLoopTimer, AStopFromInsideTheHostsCallWaitsUntilTheWalkIsOver) {
  x11test::PollRunLoop loop;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int ticks = 0;
  std::unique_ptr<RunLoopRegistration> timer;
  auto made = StartRunLoopTimer(loop.RunLoop(), 1, [&] {
    ++ticks;
    timer.reset();
  });
  ASSERT_TRUE(made.Ok());
  timer = std::move(made.value());
  loop.RunFor(15);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(loop.TimerCount(), 1u);  // silent, still in the host's list

  int reads = 0;
  std::unique_ptr<RunLoopRegistration> watch;
  bool closed = false;
  auto watched = WatchRunLoopDescriptor(
      loop.RunLoop(), ends[0],
      [&] {
        ++reads;
        watch.reset();
      },
      [&] { closed = true; });
  ASSERT_TRUE(watched.Ok());
  watch = std::move(watched.value());
  EXPECT_EQ(loop.TimerCount(), 0u);  // the start came from outside the loop
  ASSERT_EQ(write(ends[1], "a", 1), 1);
  loop.RunFor(10);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(loop.HandlerCount(), 1u);
  EXPECT_FALSE(closed);
  auto other = StartRunLoopTimer(loop.RunLoop(), 1, [] {});
  ASSERT_TRUE(other.Ok());
  EXPECT_EQ(loop.HandlerCount(), 0u);
  EXPECT_TRUE(closed);
  // The next tick of a timer carries out a stop made inside a watch's call.
  watched = WatchRunLoopDescriptor(loop.RunLoop(), ends[0], [&] {
    ++reads;
    watch.reset();
  });
  ASSERT_TRUE(watched.Ok());
  watch = std::move(watched.value());
  ASSERT_TRUE(loop.RunUntil([&] { return loop.HandlerCount() == 0; }));
  EXPECT_EQ(reads, 2);
  other.value().reset();
  EXPECT_EQ(loop.Refs().Count(), 1);
  close(ends[0]);
  close(ends[1]);
}

TEST(RunLoopWatch, CallsWhileTheDescriptorIsReadableAndFaultsStayInside) {
  x11test::PollRunLoop loop;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int calls = 0;
  auto watch = WatchRunLoopDescriptor(loop.RunLoop(), ends[0], [&] {
    ++calls;
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 1);
    throw std::runtime_error("handler fault");
  });
  ASSERT_TRUE(watch.Ok());
  loop.RunFor(5);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(write(ends[1], "ab", 2), 2);
  ASSERT_TRUE(loop.RunUntil([&] { return calls == 2; }));
  watch.value().reset();
  EXPECT_EQ(loop.HandlerCount(), 0u);
  EXPECT_EQ(loop.Refs().Count(), 1);
  close(ends[0]);
  close(ends[1]);
}

TEST(RunLoopWatch, NoRunLoopIsAnError) {
  EXPECT_FALSE(WatchRunLoopDescriptor(nullptr, 0, [] {}).Ok());
  EXPECT_FALSE(StartRunLoopTimer(nullptr, 33, [] {}).Ok());
}

}  // namespace
}  // namespace tavrok::ui::x11
