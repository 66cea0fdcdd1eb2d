// The bridge alone, with a fake editor and a fake C view layer: the
// attachment state machine, resize requests and the timer bookkeeping.
#include "host/view/view_bridge.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "host/view/fake_editor.h"
#include "host/view/ui_timer.h"
#include "vst3/errors.h"

namespace viewtest {
namespace {

namespace abi = tavrok::vst3::abi;
using tavrok::host::editorAttachment;
using tavrok::host::editorViewBridge;

// The fake C layer: one per test, reached through statics because the
// bridge calls plain function pointers.
struct FakeNative {
  abi::tresult resizeResult = abi::kResultOk;
  std::vector<abi::ViewRect> resizes;
  // When false, fakeStartTimer returns null, which sends the bridge to its fallback timer.
  bool runLoop = true;
  struct Started {
    std::shared_ptr<tavrok::host::timerCallback> callback;  // null once stopped
    uint64_t milliseconds;
  };
  // Entries are never erased, only their callbacks are cleared, so an index stays valid for tick()
  // and fakeStopTimer after a stop.
  std::vector<Started> started;
  std::vector<void*> stopped;
  // Starts at 1, so the timer at started[i] has the handler &handlers[i + 1].
  int nextHandler = 1;
};

// Points at the running test's FakeNative between SetUp and TearDown; the fake functions
// dereference it without a check.
FakeNative* native = nullptr;
// Only the addresses matter, as distinct non-null handler values. Slot 0 is not handed out, which
// leaves room for 63 timers in one test.
char handlers[64];

abi::tresult fakeResize(void*, abi::ViewRect* rect) {
  native->resizes.push_back(*rect);
  return native->resizeResult;
}
void* fakeStartTimer(void*, std::shared_ptr<tavrok::host::timerCallback> callback, uint64_t milliseconds) {
  if (!native->runLoop) return nullptr;
  native->started.push_back({std::move(callback), milliseconds});
  return &handlers[native->nextHandler++];
}
void fakeStopTimer(void* handler) {
  native->stopped.push_back(handler);
  // Turns the handler back into its index: &handlers[1] gives started[0]. Dropping the callback
  // here lets tests see that a stopped timer no longer holds it.
  native->started[static_cast<size_t>(static_cast<char*>(handler) - handlers - 1)].callback.reset();
}
// The host's run loop firing timer `index`, as the timer handler does: a
// stopped timer does nothing, and the callback may stop its own timer.
void tick(size_t index) {
  // The copy keeps the callback alive while it runs. A callback that stops its own timer makes
  // fakeStopTimer reset the stored pointer, which would otherwise destroy the function in the
  // middle of its call.
  const std::shared_ptr<tavrok::host::timerCallback> callback = native->started[index].callback;
  if (callback && *callback) (*callback)();
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before the bridge can make any call into the fake layer.
    native = &fake;
    bridge = std::make_shared<editorViewBridge>(
        nullptr, tavrok::host::plugViewCalls{fakeResize, fakeStartTimer, fakeStopTimer});
    // Any non-null address will do, since the fakes ignore it. Tests set it back to null to stand
    // for a bridge with no C view behind it.
    bridge->native = &viewObject;
    // Replaces the real UI timer with one that records each interval, can be told to fail and
    // counts its stops, so the fallback path needs no main loop.
    bridge->uiTimer = [this](int64_t interval,
                             std::function<void()> callback) -> base::Result<plugin::EditorTimerStop> {
      fallbackIntervals.push_back(interval);
      if (fallbackFails) return base::Error::New("uitimer: no main loop");
      fallbackCallbacks.push_back(std::move(callback));
      return plugin::EditorTimerStop([this] { ++fallbackStops; });
    };
    // The context is made from the bridge first and saved in the script by MakeEditor, so tests
    // can call the same hooks the editor would. Adopting the editor then takes over its 400x300
    // initial size.
    ASSERT_TRUE(bridge->adopt(
        MakeEditor(EditorKind::input, script, bridge->makeContext({}, [] { return base::Error(); }))));
  }
  void TearDown() override {
    // The bridge goes first: destroying one that is still attached stops its timers through
    // fakeStopTimer, which needs native to be set.
    bridge.reset();
    native = nullptr;
  }

  bool attach() { return bridge->attach("X11EmbedWindowID", &parent); }

  FakeNative fake;
  char viewObject = 0;
  char parent = 0;
  std::shared_ptr<EditorScript> script = std::make_shared<EditorScript>();
  std::shared_ptr<editorViewBridge> bridge;
  std::vector<int64_t> fallbackIntervals;
  std::vector<std::function<void()>> fallbackCallbacks;
  bool fallbackFails = false;
  int fallbackStops = 0;
};

TEST_F(BridgeTest, StartsAtTheInitialSize) {
  EXPECT_EQ(bridge->rect.left, 0);
  EXPECT_EQ(bridge->rect.top, 0);
  EXPECT_EQ(bridge->rect.right, 400);
  EXPECT_EQ(bridge->rect.bottom, 300);
  EXPECT_EQ(bridge->attachment, editorAttachment::detached);
}

// Zero and negative sizes are refused in either dimension. A refused editor is destroyed at once
// and not kept, which the "destroyed" entry and the null view show.
TEST(BridgeAdopt, RefusesUnusableInitialSizes) {
  const plugin::EditorSize sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {10, std::numeric_limits<int32_t>::min()}};
  for (const plugin::EditorSize size : sizes) {
    auto s = std::make_shared<EditorScript>();
    s->size = size;
    auto b = std::make_shared<editorViewBridge>(nullptr);
    EXPECT_FALSE(b->adopt(MakeEditor(EditorKind::plain, s, {}))) << size.Width << "x" << size.Height;
    EXPECT_EQ(b->view, nullptr);
    EXPECT_TRUE(s->called("destroyed"));
  }
  auto b = std::make_shared<editorViewBridge>(nullptr);
  EXPECT_FALSE(b->adopt(nullptr));
}

// One host call after another, with the answer and the state after it.
struct Step {
  const char* what;
  bool answer;
  editorAttachment after;
};

// The calls run in order on one bridge, so each step starts from the state the previous one left.
TEST_F(BridgeTest, AttachAndRemoveFollowTheStateMachine) {
  script->platform = "X11EmbedWindowID";
  // Paired with steps by index, so both arrays must be changed together.
  const std::function<bool()> calls[] = {
      [&] { return bridge->attach("HWND", &parent); },  // unsupported
      [&] { return bridge->remove(); },                 // not attached
      [&] { return attach(); },
      [&] { return attach(); },  // already attached
      [&] { return bridge->remove(); },
      [&] { return bridge->remove(); },
      [&] { return attach(); },  // may be attached again
  };
  const Step steps[] = {
      {"unsupported platform", false, editorAttachment::detached},
      {"remove while detached", false, editorAttachment::detached},
      {"attach", true, editorAttachment::attached},
      {"second attach", false, editorAttachment::attached},
      {"remove", true, editorAttachment::detached},
      {"second remove", false, editorAttachment::detached},
      {"attach again", true, editorAttachment::attached},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(calls[i](), steps[i].answer) << steps[i].what;
    EXPECT_EQ(bridge->attachment, steps[i].after) << steps[i].what;
  }
  // The log also shows what must not reach the editor: the second attach asks nothing, not even
  // SupportsPlatform, and removing while detached makes no entry.
  const std::vector<std::string> expected = {
      "SupportsPlatform HWND",
      "SupportsPlatform X11EmbedWindowID",
      "Attach X11EmbedWindowID parent",
      "Remove",
      "SupportsPlatform X11EmbedWindowID",
      "Attach X11EmbedWindowID parent",
  };
  EXPECT_EQ(script->calls, expected);
}

// Covers both ways an attach can fail, a returned error and an exception. In each, the timer
// started inside Attach must be stopped, since no remove follows a failed attach.
TEST_F(BridgeTest, AFailedAttachStopsItsTimersAndGoesBackToDetached) {
  int ticks = 0;
  script->duringAttach = [&](plugin::EditorContext& context) {
    EXPECT_EQ(bridge->attachment, editorAttachment::attaching);
    ASSERT_TRUE(context.StartTimer(33'000'000, [&] { ++ticks; }).Ok());
  };
  for (const bool throws : {false, true}) {
    // Cleared for each round, so the count of one below belongs to this attach alone.
    fake.stopped.clear();
    script->attachError = throws ? base::Error() : base::Error::New("no window");
    script->attachThrows = throws;
    if (throws) {
      // The bridge lets the exception through to its caller, yet has already cleaned up by the
      // time it arrives.
      EXPECT_THROW(attach(), std::runtime_error);
    } else {
      EXPECT_FALSE(attach());
    }
    EXPECT_EQ(bridge->attachment, editorAttachment::detached) << throws;
    EXPECT_TRUE(bridge->timers.empty()) << throws;
    EXPECT_EQ(fake.stopped.size(), 1u) << throws;
  }
}

// The exception still reaches the caller, but the state must not stay at removing, or the view
// could not be attached again.
TEST_F(BridgeTest, RemoveEndsDetachedEvenWhenTheEditorFaults) {
  ASSERT_TRUE(attach());
  script->removeThrows = true;
  EXPECT_THROW(bridge->remove(), std::runtime_error);
  EXPECT_EQ(bridge->attachment, editorAttachment::detached);
}

// An editor tears down its own state in Remove, so a timer still running then could call into
// something half gone. The hook looks at the count from inside Remove to prove the order.
TEST_F(BridgeTest, RemoveStopsTimersBeforeTheEditorsRemove) {
  script->duringAttach = [&](plugin::EditorContext& context) {
    ASSERT_TRUE(context.StartTimer(10'000'000, [] {}).Ok());
    ASSERT_TRUE(context.StartTimer(20'000'000, [] {}).Ok());
  };
  // A value no correct run produces, so a hook that never ran cannot pass for one that saw two
  // stops.
  size_t stoppedAtRemove = 99;
  script->duringRemove = [&] {
    stoppedAtRemove = fake.stopped.size();
    EXPECT_EQ(bridge->attachment, editorAttachment::removing);
  };
  ASSERT_TRUE(attach());
  ASSERT_EQ(bridge->timers.size(), 2u);
  EXPECT_TRUE(bridge->remove());
  EXPECT_EQ(stoppedAtRemove, 2u);
  EXPECT_TRUE(bridge->timers.empty());
}

// The request keeps the current left and top and adds the size to them: 10 + 500 gives right 510,
// and 20 + 600 gives bottom 620.
TEST_F(BridgeTest, RequestResizeAsksTheHostAndKeepsTheRectangle) {
  bridge->rect = abi::ViewRect{10, 20, 410, 320};
  EXPECT_FALSE(bridge->requestResize({500, 600}));
  ASSERT_EQ(fake.resizes.size(), 1u);
  EXPECT_EQ(fake.resizes[0].left, 10);
  EXPECT_EQ(fake.resizes[0].top, 20);
  EXPECT_EQ(fake.resizes[0].right, 510);
  EXPECT_EQ(fake.resizes[0].bottom, 620);
  // The host confirms a size through onSize, not here.
  EXPECT_EQ(bridge->rect.right, 410);

  // Any answer other than kResultOk becomes an error that carries the host's number.
  fake.resizeResult = abi::kResultFalse;
  EXPECT_EQ(bridge->requestResize({500, 600}).Message(), "host resizeView returned 1");
  fake.resizeResult = abi::kNotImplemented;
  EXPECT_EQ(bridge->requestResize({500, 600}).Message(),
            "host resizeView returned " + std::to_string(abi::kNotImplemented));
}

// With left at the int32 maximum less 100, a width of 101 would push right past the maximum, while
// 100 lands exactly on it and is let through.
TEST_F(BridgeTest, RequestResizeRefusesBadSizesWithoutAskingTheHost) {
  bridge->rect =
      abi::ViewRect{std::numeric_limits<int32_t>::max() - 100, 0, std::numeric_limits<int32_t>::max(), 50};
  const plugin::EditorSize sizes[] = {{0, 10}, {10, 0}, {-1, 10}, {101, 10}};
  for (const plugin::EditorSize size : sizes) {
    const base::Error err = bridge->requestResize(size);
    EXPECT_TRUE(err.Is(tavrok::vst3::ErrInvalidArgument))
        << size.Width << "x" << size.Height << ": " << err.Message();
  }
  EXPECT_FALSE(bridge->requestResize({100, 10}));
  // The same limit for the height: top is already at the maximum, so even one more pixel overflows
  // bottom.
  bridge->rect =
      abi::ViewRect{0, std::numeric_limits<int32_t>::max(), 10, std::numeric_limits<int32_t>::max()};
  EXPECT_TRUE(bridge->requestResize({10, 1}).Is(tavrok::vst3::ErrInvalidArgument));
  // Only the 100x10 request got as far as the host.
  EXPECT_EQ(fake.resizes.size(), 1u);

  bridge->native = nullptr;
  EXPECT_TRUE(bridge->requestResize({10, 10}).Is(tavrok::vst3::ErrNotImplemented));
}

// The bridge is still detached for the first three calls, so their ErrInvalidArgument shows that
// arguments are judged before the attachment.
TEST_F(BridgeTest, TimersNeedGoodArgumentsAndAnAttachment) {
  EXPECT_TRUE(bridge->startTimer(0, [] {}).error().Is(tavrok::vst3::ErrInvalidArgument));
  EXPECT_TRUE(bridge->startTimer(-1, [] {}).error().Is(tavrok::vst3::ErrInvalidArgument));
  EXPECT_TRUE(bridge->startTimer(1000, nullptr).error().Is(tavrok::vst3::ErrInvalidArgument));
  // Detached: no timers.
  EXPECT_TRUE(bridge->startTimer(1000, [] {}).error().Is(tavrok::vst3::ErrNotImplemented));
  ASSERT_TRUE(attach());
  // Being attached is not enough: without the C view neither the run loop nor the fallback is
  // tried.
  bridge->native = nullptr;
  EXPECT_TRUE(bridge->startTimer(1000, [] {}).error().Is(tavrok::vst3::ErrNotImplemented));
  EXPECT_TRUE(fake.started.empty());
  EXPECT_TRUE(fallbackIntervals.empty());
}

// Intervals come in nanoseconds and are rounded up, so 1 ns becomes 1 ms and not 0, and 33'333'333
// becomes 34. The int64 maximum guards the rounding itself: adding 999'999 before dividing would
// overflow.
TEST_F(BridgeTest, TimerIntervalsRoundUpToMilliseconds) {
  ASSERT_TRUE(attach());
  const std::pair<int64_t, uint64_t> cases[] = {{1, 1},
                                                {999'999, 1},
                                                {1'000'000, 1},
                                                {1'000'001, 2},
                                                {33'000'000, 33},
                                                {33'333'333, 34},
                                                {std::numeric_limits<int64_t>::max(), 9'223'372'036'855}};
  for (const auto& [interval, ms] : cases) {
    ASSERT_TRUE(bridge->startTimer(interval, [] {}).Ok());
    EXPECT_EQ(fake.started.back().milliseconds, ms) << interval;
  }
}

// The stop function is called twice on purpose; the second call must not stop the handler again.
TEST_F(BridgeTest, ARunLoopTimerTicksUntilStoppedAndStopsOnce) {
  ASSERT_TRUE(attach());
  int ticks = 0;
  auto stop = bridge->startTimer(33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(stop.Ok());
  ASSERT_EQ(fake.started.size(), 1u);
  tick(0);
  tick(0);
  EXPECT_EQ(ticks, 2);

  (*stop)();
  (*stop)();
  EXPECT_EQ(fake.stopped.size(), 1u);
  EXPECT_EQ(fake.started[0].callback, nullptr) << "the stopped timer lets its callback go";
  tick(0);
  EXPECT_EQ(ticks, 2);
  // Already stopped: removing stops nothing more.
  EXPECT_TRUE(bridge->remove());
  EXPECT_EQ(fake.stopped.size(), 1u);
}

// A stop function may outlive its timer. It has to notice that remove, or the end of the bridge,
// already stopped the timer, and must not touch a bridge that no longer exists.
TEST_F(BridgeTest, AStopAfterRemoveOrAfterTheBridgeWentDoesNothing) {
  ASSERT_TRUE(attach());
  auto stop = bridge->startTimer(1'000'000, [] {});
  ASSERT_TRUE(stop.Ok());
  EXPECT_TRUE(bridge->remove());
  EXPECT_EQ(fake.stopped.size(), 1u);
  (*stop)();
  EXPECT_EQ(fake.stopped.size(), 1u);

  // Second round on the same bridge; the counts carry on from the first, so the next stop makes
  // two.
  ASSERT_TRUE(attach());
  auto late = bridge->startTimer(1'000'000, [] {});
  ASSERT_TRUE(late.Ok());
  bridge.reset();  // an attached bridge removes its editor and stops its timers
  EXPECT_TRUE(script->called("Remove"));
  EXPECT_EQ(fake.stopped.size(), 2u);
  (*late)();
  EXPECT_EQ(fake.stopped.size(), 2u);
}

TEST_F(BridgeTest, ACallbackMayStopItsOwnTimer) {
  ASSERT_TRUE(attach());
  int ticks = 0;
  // Captured by reference and filled in only after startTimer returns, so the timer must not tick
  // before that assignment.
  plugin::EditorTimerStop stop;
  auto started = bridge->startTimer(1'000'000, [&] {
    ++ticks;
    stop();
  });
  ASSERT_TRUE(started.Ok());
  stop = *started;
  // The first tick runs the callback, which stops its timer; the second finds the callback gone
  // and does nothing, so ticks stays at 1.
  tick(fake.started.size() - 1);
  tick(fake.started.size() - 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(fake.stopped.size(), 1u);
}

// The fallback gets nanoseconds, but rounded up like the run loop's interval: 33.3 ms becomes 34
// ms.
TEST_F(BridgeTest, WithoutARunLoopTheFallbackTimerRuns) {
  fake.runLoop = false;
  ASSERT_TRUE(attach());
  int ticks = 0;
  auto stop = bridge->startTimer(33'300'000, [&] { ++ticks; });
  ASSERT_TRUE(stop.Ok());
  ASSERT_EQ(fallbackIntervals.size(), 1u);
  EXPECT_EQ(fallbackIntervals[0], 34'000'000);  // whole milliseconds
  fallbackCallbacks[0]();
  EXPECT_EQ(ticks, 1);
  (*stop)();
  (*stop)();
  EXPECT_EQ(fallbackStops, 1);

  // The fallback's own error is replaced by ErrNotImplemented, and the failed start leaves no
  // entry in timers.
  fallbackFails = true;
  const auto failed = bridge->startTimer(1'000'000, [] {});
  EXPECT_TRUE(failed.error().Is(tavrok::vst3::ErrNotImplemented));
  EXPECT_EQ(bridge->timers.size(), 0u);
}

#if !defined(__APPLE__) && !defined(_WIN32)
// Without Core Foundation the UI timer cannot bind, and the bridge reports
// the missing timer as not implemented. (Windows' UI timer is a thread
// timer of the message queue, which needs no library.)
TEST_F(BridgeTest, WithoutCoreFoundationTheFallbackIsNotImplemented) {
  fake.runLoop = false;
  // Puts the real UI timer back in place of the fixture's recording one.
  bridge->uiTimer = tavrok::host::startUITimer;
  ASSERT_TRUE(attach());
  EXPECT_TRUE(bridge->startTimer(33'000'000, [] {}).error().Is(tavrok::vst3::ErrNotImplemented));
  EXPECT_TRUE(bridge->timers.empty());

  // Called directly, the function still names the library it could not bind; that detail is lost
  // when the bridge reports ErrNotImplemented.
  auto direct = tavrok::host::startUITimer(33'000'000, [] {});
  ASSERT_FALSE(direct.Ok());
  EXPECT_NE(direct.error().Message().find("CoreFoundation"), std::string::npos) << direct.error().Message();
}
#endif

// Runs on every platform, so where Core Foundation is absent it also shows that the arguments are
// checked before the library is needed.
TEST(UITimerFallback, RefusesBadArguments) {
  EXPECT_EQ(tavrok::host::startUITimer(0, [] {}).error().Message(), "uitimer: invalid interval or callback");
  EXPECT_EQ(tavrok::host::startUITimer(-1, [] {}).error().Message(), "uitimer: invalid interval or callback");
  EXPECT_EQ(tavrok::host::startUITimer(1, nullptr).error().Message(),
            "uitimer: invalid interval or callback");
}

TEST_F(BridgeTest, ContextHooksOutlivingTheBridgeAnswerNotImplemented) {
  // A copy of the context that SetUp gave the editor. Its hooks must not own the bridge, or the
  // reset below would not destroy it and they would go on working.
  plugin::EditorContext context = script->context;
  ASSERT_TRUE(attach());
  EXPECT_TRUE(context.StartTimer(1'000'000, [] {}).Ok());
  bridge.reset();
  EXPECT_TRUE(context.RequestResize({10, 10}).Is(tavrok::vst3::ErrNotImplemented));
  EXPECT_TRUE(context.StartTimer(1'000'000, [] {}).error().Is(tavrok::vst3::ErrNotImplemented));
  // The hook passed in SetUp returns an empty error, which tests false and means success.
  EXPECT_FALSE(context.MarkDirty());  // the dirty hook is the component's, given at creation
}

// A default-made context has no hooks set; each call has to answer with an error and not run into
// an empty function. The edit call on Parameters follows the same rule.
TEST(EditorContext, MissingHooksAnswerNotImplemented) {
  const plugin::EditorContext context;
  EXPECT_EQ(context.RequestResize({1, 1}).Message(), "not implemented");
  EXPECT_EQ(context.StartTimer(1, [] {}).error().Message(), "not implemented");
  EXPECT_EQ(context.MarkDirty().Message(), "not implemented");
  EXPECT_EQ(context.Parameters.PerformEdit(1, 0.5).Message(), "not implemented");
}

}  // namespace
}  // namespace viewtest
