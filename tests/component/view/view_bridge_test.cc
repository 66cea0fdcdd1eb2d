// The bridge alone, with a fake editor and a fake C view layer: the
// attachment state machine, resize requests and the timer bookkeeping.
#include "component/view/view_bridge.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "component/view/fake_editor.h"
#include "component/view/ui_timer.h"
#include "vst3/errors.h"

namespace viewtest {
namespace {

namespace abi = tavrok::vst3::abi;
using tavrok::component::EditorAttachment;
using tavrok::component::EditorViewBridge;

// The fake C layer: one per test, reached through statics because the
// bridge calls plain function pointers.
struct FakeNative {
  abi::tresult resize_result = abi::kResultOk;
  std::vector<abi::ViewRect> resizes;
  // False makes FakeStartTimer answer null, which sends the bridge to its fallback timer.
  bool run_loop = true;
  struct Started {
    std::shared_ptr<tavrok::component::TimerCallback> callback;  // null once stopped
    uint64_t milliseconds;
  };
  // Grows by one entry per started timer and is not shortened by a stop. FakeStopTimer turns a
  // handler back into an index here, so erasing an entry would make later handlers point at the
  // wrong timer.
  std::vector<Started> started;
  std::vector<void*> stopped;
  int next_handler = 1;
};

// The three fake functions dereference this, so it must point at the current test's FakeNative for
// as long as a bridge can still call them.
FakeNative* native = nullptr;
// Just the addresses count: each started timer gets its own byte as a handle. Index 0 stays
// unused, which leaves room for 63 timers in one test.
char handlers[64];

abi::tresult FakeResize(void*, abi::ViewRect* rect) {
  // Keeps a copy, because the rectangle belongs to the caller and the test reads it after the
  // call.
  native->resizes.push_back(*rect);
  return native->resize_result;
}
void* FakeStartTimer(void*, std::shared_ptr<tavrok::component::TimerCallback> callback,
                     uint64_t milliseconds) {
  // Leaves before the list and the counter change, so the two stay in step.
  if (!native->run_loop) return nullptr;
  native->started.push_back({std::move(callback), milliseconds});
  return &handlers[native->next_handler++];
}
void FakeStopTimer(void* handler) {
  native->stopped.push_back(handler);
  // Undoes the numbering of FakeStartTimer: the first handler is &handlers[1], and 1 - 1 gives
  // started[0]. The entry stays and loses its callback, which is how Tick knows the timer was
  // stopped.
  native->started[static_cast<size_t>(static_cast<char*>(handler) - handlers - 1)].callback.reset();
}
// The host's run loop firing timer `index`, as the timer handler does: a
// stopped timer does nothing, and the callback may stop its own timer.
void Tick(size_t index) {
  // The copied shared_ptr keeps the function alive while it runs, even if the callback stops its
  // own timer and FakeStopTimer resets the entry.
  const std::shared_ptr<tavrok::component::TimerCallback> callback = native->started[index].callback;
  if (callback && *callback) (*callback)();
}

class BridgeTest : public ::testing::Test {
 protected:
  // Each test begins detached, with an adopted InputEditor of 400x300. The fallback timer is
  // replaced too, so no test using this setup needs a real main loop unless it puts the real one
  // back.
  void SetUp() override {
    native = &fake_;
    bridge_ = std::make_shared<EditorViewBridge>(
        nullptr, tavrok::component::PlugViewCalls{FakeResize, FakeStartTimer, FakeStopTimer, nullptr});
    // The fakes ignore this pointer, but the bridge takes a null one to mean that there is no view
    // to act on, so it needs some address.
    bridge_->native = &view_object_;
    bridge_->ui_timer = [this](int64_t interval,
                               std::function<void()> callback) -> base::Result<plugin::EditorTimerStop> {
      // Recorded before the failure check, so a refused request still leaves its interval here.
      fallback_intervals_.push_back(interval);
      if (fallback_fails_) return base::Error::New("uitimer: no main loop");
      fallback_callbacks_.push_back(std::move(callback));
      return plugin::EditorTimerStop([this] { ++fallback_stops_; });
    };
    // The context comes from the bridge before the editor exists, because MakeEditor stores it in
    // the script. Its dirty hook answers success without touching the bridge.
    ASSERT_TRUE(bridge_->Adopt(
        MakeEditor(EditorKind::kInput, script_, bridge_->MakeContext({}, [] { return base::Error(); }))));
  }
  // The bridge goes first: destroying an attached one stops its timers through FakeStopTimer,
  // which still reads `native`.
  void TearDown() override {
    bridge_.reset();
    native = nullptr;
  }

  bool Attach() { return bridge_->Attach("X11EmbedWindowID", &parent_); }

  FakeNative fake_;
  char view_object_ = 0;
  char parent_ = 0;
  std::shared_ptr<EditorScript> script_ = std::make_shared<EditorScript>();
  std::shared_ptr<EditorViewBridge> bridge_;
  std::vector<int64_t> fallback_intervals_;
  std::vector<std::function<void()>> fallback_callbacks_;
  bool fallback_fails_ = false;
  int fallback_stops_ = 0;
};

TEST_F(BridgeTest, StartsAtTheInitialSize) {
  EXPECT_EQ(bridge_->rect.left, 0);
  EXPECT_EQ(bridge_->rect.top, 0);
  EXPECT_EQ(bridge_->rect.right, 400);
  EXPECT_EQ(bridge_->rect.bottom, 300);
  EXPECT_EQ(bridge_->attachment, EditorAttachment::kDetached);
}

// Both sides must be positive. A refused editor is destroyed at once instead of being kept in the
// bridge, and a null editor is refused as well.
TEST(BridgeAdopt, RefusesUnusableInitialSizes) {
  const plugin::EditorSize sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {10, std::numeric_limits<int32_t>::min()}};
  for (const plugin::EditorSize size : sizes) {
    auto s = std::make_shared<EditorScript>();
    s->size = size;
    auto b = std::make_shared<EditorViewBridge>(nullptr);
    EXPECT_FALSE(b->Adopt(MakeEditor(EditorKind::kPlain, s, {}))) << size.width << "x" << size.height;
    EXPECT_EQ(b->view, nullptr);
    EXPECT_TRUE(s->Called("destroyed"));
  }
  auto b = std::make_shared<EditorViewBridge>(nullptr);
  EXPECT_FALSE(b->Adopt(nullptr));
}

// One host call after another, with the answer and the state after it.
struct Step {
  const char* what;
  bool answer;
  EditorAttachment after;
};

// calls[i] is checked against steps[i]. The order matters, since each call starts in the state
// that the one before it left.
TEST_F(BridgeTest, AttachAndRemoveFollowTheStateMachine) {
  script_->platform = "X11EmbedWindowID";
  const std::function<bool()> calls[] = {
      [&] { return bridge_->Attach("HWND", &parent_); },  // unsupported
      [&] { return bridge_->Remove(); },                  // not attached
      [&] { return Attach(); },
      [&] { return Attach(); },  // already attached
      [&] { return bridge_->Remove(); },
      [&] { return bridge_->Remove(); },
      [&] { return Attach(); },  // may be attached again
  };
  const Step steps[] = {
      {"unsupported platform", false, EditorAttachment::kDetached},
      {"remove while detached", false, EditorAttachment::kDetached},
      {"attach", true, EditorAttachment::kAttached},
      {"second attach", false, EditorAttachment::kAttached},
      {"remove", true, EditorAttachment::kDetached},
      {"second remove", false, EditorAttachment::kDetached},
      {"attach again", true, EditorAttachment::kAttached},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(calls[i](), steps[i].answer) << steps[i].what;
    EXPECT_EQ(bridge_->attachment, steps[i].after) << steps[i].what;
  }
  // Seven host calls leave six entries. The two refused removes and the second attach are turned
  // down by the state alone, before the editor is asked anything, and the unsupported platform
  // ends after SupportsPlatform.
  const std::vector<std::string> expected = {
      "SupportsPlatform HWND",
      "SupportsPlatform X11EmbedWindowID",
      "Attach X11EmbedWindowID parent",
      "Remove",
      "SupportsPlatform X11EmbedWindowID",
      "Attach X11EmbedWindowID parent",
  };
  EXPECT_EQ(script_->calls, expected);
}

// Runs the same attach twice, once refused by an error and once by an exception, because both ways
// out must undo the timer that the hook started.
TEST_F(BridgeTest, AFailedAttachStopsItsTimersAndGoesBackToDetached) {
  int ticks = 0;
  script_->during_attach = [&](plugin::EditorContext& context) {
    EXPECT_EQ(bridge_->attachment, EditorAttachment::kAttaching);
    ASSERT_TRUE(context.StartTimer(33'000'000, [&] { ++ticks; }).Ok());
  };
  for (const bool throws : {false, true}) {
    fake_.stopped.clear();
    // The error is cleared for the throwing round, so the exception alone makes that attach fail.
    script_->attach_error = throws ? base::Error() : base::Error::New("no window");
    script_->attach_throws = throws;
    if (throws) {
      // The bridge tidies up and lets the exception travel on. Turning it into an answer for the
      // host is left to the view object's guard.
      EXPECT_THROW(Attach(), std::runtime_error);
    } else {
      EXPECT_FALSE(Attach());
    }
    EXPECT_EQ(bridge_->attachment, EditorAttachment::kDetached) << throws;
    EXPECT_TRUE(bridge_->timers.empty()) << throws;
    EXPECT_EQ(fake_.stopped.size(), 1u) << throws;
  }
}

// The state must reach detached even though Remove throws; otherwise the view could not be
// attached again.
TEST_F(BridgeTest, RemoveEndsDetachedEvenWhenTheEditorFaults) {
  ASSERT_TRUE(Attach());
  script_->remove_throws = true;
  EXPECT_THROW(bridge_->Remove(), std::runtime_error);
  EXPECT_EQ(bridge_->attachment, EditorAttachment::kDetached);
}

TEST_F(BridgeTest, RemoveStopsTimersBeforeTheEditorsRemove) {
  script_->during_attach = [&](plugin::EditorContext& context) {
    ASSERT_TRUE(context.StartTimer(10'000'000, [] {}).Ok());
    ASSERT_TRUE(context.StartTimer(20'000'000, [] {}).Ok());
  };
  // A value the hook cannot produce here, so the check below also fails if Remove never ran the
  // hook.
  size_t stopped_at_remove = 99;
  script_->during_remove = [&] {
    stopped_at_remove = fake_.stopped.size();
    EXPECT_EQ(bridge_->attachment, EditorAttachment::kRemoving);
  };
  ASSERT_TRUE(Attach());
  ASSERT_EQ(bridge_->timers.size(), 2u);
  EXPECT_TRUE(bridge_->Remove());
  EXPECT_EQ(stopped_at_remove, 2u);
  EXPECT_TRUE(bridge_->timers.empty());
}

TEST_F(BridgeTest, RequestResizeAsksTheHostAndKeepsTheRectangle) {
  // The corner is away from zero to show that the request keeps it: 10 + 500 gives right 510, and
  // 20 + 600 gives bottom 620.
  bridge_->rect = abi::ViewRect{10, 20, 410, 320};
  // A base::Error converts to true when it holds an error, so EXPECT_FALSE means that the call
  // succeeded.
  EXPECT_FALSE(bridge_->RequestResize({500, 600}));
  ASSERT_EQ(fake_.resizes.size(), 1u);
  EXPECT_EQ(fake_.resizes[0].left, 10);
  EXPECT_EQ(fake_.resizes[0].top, 20);
  EXPECT_EQ(fake_.resizes[0].right, 510);
  EXPECT_EQ(fake_.resizes[0].bottom, 620);
  // The host confirms a size through onSize, not here.
  EXPECT_EQ(bridge_->rect.right, 410);

  fake_.resize_result = abi::kResultFalse;
  // The host's raw answer ends up in the message, which is how an editor can tell one refusal from
  // another.
  EXPECT_EQ(bridge_->RequestResize({500, 600}).Message(), "host resizeView returned 1");
  fake_.resize_result = abi::kNotImplemented;
  EXPECT_EQ(bridge_->RequestResize({500, 600}).Message(),
            "host resizeView returned " + std::to_string(abi::kNotImplemented));
}

TEST_F(BridgeTest, RequestResizeRefusesBadSizesWithoutAskingTheHost) {
  // The left edge sits 100 below the largest int32, so a width of 100 ends exactly at the limit
  // and passes, while 101 would overflow the right edge.
  bridge_->rect =
      abi::ViewRect{std::numeric_limits<int32_t>::max() - 100, 0, std::numeric_limits<int32_t>::max(), 50};
  const plugin::EditorSize sizes[] = {{0, 10}, {10, 0}, {-1, 10}, {101, 10}};
  for (const plugin::EditorSize size : sizes) {
    const base::Error err = bridge_->RequestResize(size);
    EXPECT_TRUE(err.Is(tavrok::vst3::err_invalid_argument))
        << size.width << "x" << size.height << ": " << err.Message();
  }
  EXPECT_FALSE(bridge_->RequestResize({100, 10}));
  // The same limit for the height: with the top at the largest int32, even one pixel more does not
  // fit.
  bridge_->rect =
      abi::ViewRect{0, std::numeric_limits<int32_t>::max(), 10, std::numeric_limits<int32_t>::max()};
  EXPECT_TRUE(bridge_->RequestResize({10, 1}).Is(tavrok::vst3::err_invalid_argument));
  // Of all these requests, the one of width 100 is the single one that reached the host.
  EXPECT_EQ(fake_.resizes.size(), 1u);

  bridge_->native = nullptr;
  EXPECT_TRUE(bridge_->RequestResize({10, 10}).Is(tavrok::vst3::err_not_implemented));
}

// The arguments are checked before the state: a zero interval on a detached bridge answers invalid
// argument, and a good one answers not implemented.
TEST_F(BridgeTest, TimersNeedGoodArgumentsAndAnAttachment) {
  EXPECT_TRUE(bridge_->StartTimer(0, [] {}).error().Is(tavrok::vst3::err_invalid_argument));
  EXPECT_TRUE(bridge_->StartTimer(-1, [] {}).error().Is(tavrok::vst3::err_invalid_argument));
  EXPECT_TRUE(bridge_->StartTimer(1000, nullptr).error().Is(tavrok::vst3::err_invalid_argument));
  // Detached: no timers.
  EXPECT_TRUE(bridge_->StartTimer(1000, [] {}).error().Is(tavrok::vst3::err_not_implemented));
  ASSERT_TRUE(Attach());
  // Attached, but without a view object. Neither the run loop nor the fallback may be asked then,
  // as the empty lists below confirm.
  bridge_->native = nullptr;
  EXPECT_TRUE(bridge_->StartTimer(1000, [] {}).error().Is(tavrok::vst3::err_not_implemented));
  EXPECT_TRUE(fake_.started.empty());
  EXPECT_TRUE(fallback_intervals_.empty());
}

TEST_F(BridgeTest, TimerIntervalsRoundUpToMilliseconds) {
  ASSERT_TRUE(Attach());
  // Intervals are nanoseconds, and a started millisecond counts in full: 1'000'001 becomes 2 and
  // 33'333'333 becomes 34. The largest int64 is here because adding 999'999 before the division
  // would overflow.
  const std::pair<int64_t, uint64_t> cases[] = {{1, 1},
                                                {999'999, 1},
                                                {1'000'000, 1},
                                                {1'000'001, 2},
                                                {33'000'000, 33},
                                                {33'333'333, 34},
                                                {std::numeric_limits<int64_t>::max(), 9'223'372'036'855}};
  for (const auto& [interval, ms] : cases) {
    ASSERT_TRUE(bridge_->StartTimer(interval, [] {}).Ok());
    EXPECT_EQ(fake_.started.back().milliseconds, ms) << interval;
  }
}

TEST_F(BridgeTest, ARunLoopTimerTicksUntilStoppedAndStopsOnce) {
  ASSERT_TRUE(Attach());
  int ticks = 0;
  auto stop = bridge_->StartTimer(33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(stop.Ok());
  ASSERT_EQ(fake_.started.size(), 1u);
  Tick(0);
  Tick(0);
  EXPECT_EQ(ticks, 2);

  (*stop)();
  (*stop)();
  // The stop function was called twice, but the second call finds its timer gone and does not
  // reach the C layer.
  EXPECT_EQ(fake_.stopped.size(), 1u);
  EXPECT_EQ(fake_.started[0].callback, nullptr) << "the stopped timer lets its callback go";
  Tick(0);
  EXPECT_EQ(ticks, 2);
  // Already stopped: removing stops nothing more.
  EXPECT_TRUE(bridge_->Remove());
  EXPECT_EQ(fake_.stopped.size(), 1u);
}

// Stop functions may outlive what they stop. Called after Remove, or after the bridge was
// destroyed, they must neither stop a timer twice nor touch the dead bridge.
TEST_F(BridgeTest, AStopAfterRemoveOrAfterTheBridgeWentDoesNothing) {
  ASSERT_TRUE(Attach());
  auto stop = bridge_->StartTimer(1'000'000, [] {});
  ASSERT_TRUE(stop.Ok());
  EXPECT_TRUE(bridge_->Remove());
  EXPECT_EQ(fake_.stopped.size(), 1u);
  (*stop)();
  EXPECT_EQ(fake_.stopped.size(), 1u);

  ASSERT_TRUE(Attach());
  auto late = bridge_->StartTimer(1'000'000, [] {});
  ASSERT_TRUE(late.Ok());
  bridge_.reset();  // an attached bridge removes its editor and stops its timers
  EXPECT_TRUE(script_->Called("Remove"));
  EXPECT_EQ(fake_.stopped.size(), 2u);
  (*late)();
  EXPECT_EQ(fake_.stopped.size(), 2u);
}

TEST_F(BridgeTest, ACallbackMayStopItsOwnTimer) {
  ASSERT_TRUE(Attach());
  int ticks = 0;
  // Declared ahead of the timer and filled in afterwards, because the callback needs the stop
  // function that StartTimer is yet to return.
  plugin::EditorTimerStop stop;
  auto started = bridge_->StartTimer(1'000'000, [&] {
    ++ticks;
    stop();
  });
  ASSERT_TRUE(started.Ok());
  stop = *started;
  // The first tick runs the callback, which stops the timer. The second finds no callback, so the
  // count stays at one.
  Tick(fake_.started.size() - 1);
  Tick(fake_.started.size() - 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(fake_.stopped.size(), 1u);
}

TEST_F(BridgeTest, WithoutARunLoopTheFallbackTimerRuns) {
  fake_.run_loop = false;
  ASSERT_TRUE(Attach());
  int ticks = 0;
  auto stop = bridge_->StartTimer(33'300'000, [&] { ++ticks; });
  ASSERT_TRUE(stop.Ok());
  ASSERT_EQ(fallback_intervals_.size(), 1u);
  // 33.3 ms is rounded up to 34 ms first and then passed on in nanoseconds, so both kinds of timer
  // run at the same interval.
  EXPECT_EQ(fallback_intervals_[0], 34'000'000);  // whole milliseconds
  fallback_callbacks_[0]();
  EXPECT_EQ(ticks, 1);
  (*stop)();
  (*stop)();
  EXPECT_EQ(fallback_stops_, 1);

  // The fallback's own error is replaced by not implemented, and a timer that failed to start
  // leaves nothing in the bridge's list.
  fallback_fails_ = true;
  const auto failed = bridge_->StartTimer(1'000'000, [] {});
  EXPECT_TRUE(failed.error().Is(tavrok::vst3::err_not_implemented));
  EXPECT_EQ(bridge_->timers.size(), 0u);
}

#if !defined(__APPLE__) && !defined(_WIN32)
// Without Core Foundation the UI timer cannot bind, and the bridge reports
// the missing timer as not implemented. (Windows' UI timer is a thread
// timer of the message queue, which needs no library.)
TEST_F(BridgeTest, WithoutCoreFoundationTheFallbackIsNotImplemented) {
  fake_.run_loop = false;
  // Puts the real UI timer in place of the fixture's fake.
  bridge_->ui_timer = tavrok::component::StartUiTimer;
  ASSERT_TRUE(Attach());
  EXPECT_TRUE(bridge_->StartTimer(33'000'000, [] {}).error().Is(tavrok::vst3::err_not_implemented));
  EXPECT_TRUE(bridge_->timers.empty());

  // Called directly, the timer still gives the reason that the bridge replaces with not
  // implemented.
  auto direct = tavrok::component::StartUiTimer(33'000'000, [] {});
  ASSERT_FALSE(direct.Ok());
  EXPECT_NE(direct.error().Message().find("CoreFoundation"), std::string::npos) << direct.error().Message();
}
#endif

// The arguments are checked before the platform's timer is looked for, so the message is the same
// on every system and this test needs no platform condition.
TEST(UiTimerFallback, RefusesBadArguments) {
  EXPECT_EQ(tavrok::component::StartUiTimer(0, [] {}).error().Message(),
            "uitimer: invalid interval or callback");
  EXPECT_EQ(tavrok::component::StartUiTimer(-1, [] {}).error().Message(),
            "uitimer: invalid interval or callback");
  EXPECT_EQ(tavrok::component::StartUiTimer(1, nullptr).error().Message(),
            "uitimer: invalid interval or callback");
}

TEST_F(BridgeTest, ContextHooksOutlivingTheBridgeAnswerNotImplemented) {
  // A copy taken while the bridge lives. Its hooks must not keep the bridge alive, and must notice
  // when it is gone.
  plugin::EditorContext context = script_->context;
  ASSERT_TRUE(Attach());
  EXPECT_TRUE(context.StartTimer(1'000'000, [] {}).Ok());
  bridge_.reset();
  EXPECT_TRUE(context.RequestResize({10, 10}).Is(tavrok::vst3::err_not_implemented));
  EXPECT_TRUE(context.StartTimer(1'000'000, [] {}).error().Is(tavrok::vst3::err_not_implemented));
  EXPECT_FALSE(context.MarkDirty());  // the dirty hook is the component's, given at creation
}

TEST(EditorContext, MissingHooksAnswerNotImplemented) {
  // A context that nobody filled in. Each call has to answer an error the editor can handle, so
  // editors need not test for hooks first.
  const plugin::EditorContext context;
  EXPECT_EQ(context.RequestResize({1, 1}).Message(), "not implemented");
  EXPECT_EQ(context.StartTimer(1, [] {}).error().Message(), "not implemented");
  EXPECT_EQ(context.MarkDirty().Message(), "not implemented");
  EXPECT_EQ(context.parameters.PerformEdit(1, 0.5).Message(), "not implemented");
}

}  // namespace
}  // namespace viewtest
