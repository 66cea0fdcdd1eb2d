// The kit's host view and placement helpers against the stand-in AppKit.
#include "ui/cocoa/host_view.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

using HostViewTest = StandinTest;

TEST_F(HostViewTest, OpenRefusesInconsistentArguments) {
  struct Row {
    Id parent;
    plugin::EditorSize size;
    int64_t interval;
    bool tick;
  };
  const Id p = AsId(parent_);
  for (const Row& r :
       {Row{0, {568, 354}, 0, false}, Row{p, {0, 354}, 0, false}, Row{p, {568, -1}, 0, false},
        Row{p, {568, 354}, -5, false}, Row{p, {568, 354}, 0, true}, Row{p, {568, 354}, 33'000'000, false}}) {
    std::function<void()> tick;
    if (r.tick) tick = [] {};
    auto view = Open(r.parent, r.size, r.interval, tick);
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error().Message(), "invalid Cocoa editor attachment");
  }
  EXPECT_TRUE(st::SubviewsOf(parent_).empty());
}

TEST_F(HostViewTest, NoTickMeansNoTimer) {
  auto view = Open(AsId(parent_), {568, 354}, 0, nullptr);
  ASSERT_TRUE(view) << view.error().Message();
  // With no timer the stop function is empty, so Close has to work without calling it.
  EXPECT_FALSE(view->stop);
  EXPECT_TRUE(st::Timers().empty());
  view->Close();
}

TEST_F(HostViewTest, TheChildSitsOnTheParentsTopEdge) {
  struct Row {
    bool flipped;
    st::Point origin;
    st::Rect expected;
  };
  // In a flipped host the top edge is the bounds origin itself. Otherwise y is the origin plus the
  // host's height less the child's: 0 + 600 - 354 = 246, and 20 + 600 - 354 = 266.
  for (const Row& r : {Row{true, {0, 0}, {0, 0, 568, 354}}, Row{false, {0, 0}, {0, 246, 568, 354}},
                       Row{true, {10, 20}, {10, 20, 568, 354}}, Row{false, {10, 20}, {10, 266, 568, 354}}}) {
    st::Id host = st::MakeView({0, 0, 800, 600}, r.flipped);
    st::SetBoundsOrigin(host, r.origin);
    auto view = Open(AsId(host), {568, 354}, 0, nullptr);
    ASSERT_TRUE(view);
    EXPECT_EQ(st::FrameOf(AsObject(view->Native())), r.expected) << r.flipped << " " << r.origin.x;
    EXPECT_EQ(st::SuperviewOf(AsObject(view->Native())), host);
    view->Close();
    EXPECT_TRUE(st::SubviewsOf(host).empty());
    st::Release(host);
  }
}

TEST_F(HostViewTest, OffTheMainThreadFails) {
  st::SetMainThread(false);
  auto view = Open(AsId(parent_), {568, 354}, 0, nullptr);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().Message(), "attach Cocoa editor on the AppKit main thread");
}

TEST_F(HostViewTest, TheTickRunsUntilCloseAndStopsBeforeTheChildLeaves) {
  int ticks = 0;
  auto view = Open(AsId(parent_), {568, 354}, 33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(view) << view.error().Message();
  ASSERT_EQ(st::Timers().size(), 1u);
  // The interval is given in nanoseconds and the timer takes seconds: 33,000,000 becomes 0.033.
  EXPECT_DOUBLE_EQ(st::Timers()[0].interval, 0.033);
  st::FireTimers();
  EXPECT_EQ(ticks, 1);

  // Counted while the child is alive, so that its release lowers the count by exactly one.
  const int before = st::LiveObjects("NSView");
  st::ClearDrawLog();
  view->Close();
  const std::vector<std::string> log = st::DrawLog();
  ASSERT_EQ(log.size(), 2u);
  // The order matters: a timer still running after the child left could tick for a view that is no
  // longer in the parent.
  EXPECT_EQ(log[0], "timer invalidate");
  EXPECT_EQ(log[1], "remove NSView");
  EXPECT_EQ(st::LiveObjects("NSView"), before - 1);  // the child was released
  st::FireTimers();
  EXPECT_EQ(ticks, 1);

  view->Close();  // the second call does nothing
  EXPECT_EQ(st::Timers()[0].invalidations, 1);
  // Native() turns to zero after Close, so the handle of the released child cannot be used by
  // mistake.
  EXPECT_EQ(view->Native(), 0u);
}

TEST_F(HostViewTest, AFailedTimerLeavesNothingInTheParent) {
  st::SetTimerCreationFails(true);
  const int before = st::LiveObjects("NSView");
  auto view = Open(AsId(parent_), {568, 354}, 33'000'000, [] {});
  ASSERT_FALSE(view);
  // The timer's own message is kept behind a prefix that says what it was for.
  EXPECT_EQ(view.error().Message(), "Cocoa editor timer: uitimer: CFRunLoopTimerCreate failed");
  // An error gives the caller no view to close, so Open itself must undo the attachment and
  // release the child.
  EXPECT_TRUE(st::SubviewsOf(parent_).empty());
  EXPECT_EQ(st::LiveObjects("NSView"), before);
}

TEST_F(HostViewTest, ResizeFollowsTheParentOrOnlyTheSize) {
  st::Id host = st::MakeView({0, 0, 800, 600}, false);
  auto view = Open(AsId(host), {568, 354}, 0, nullptr);
  ASSERT_TRUE(view);
  ASSERT_FALSE(view->Resize({600, 400}));
  // The top edge stays put while the height changes, so in this unflipped host y moves from 246 to
  // 600 - 400 = 200.
  EXPECT_EQ(st::FrameOf(AsObject(view->Native())), (st::Rect{0, 200, 600, 400}));

  // Without a superview only the size changes.
  st::Id child = AsObject(view->Native());
  // Keeps the child alive for the checks below whatever the removal releases.
  st::Retain(child);
  st::RemoveFromSuperview(child);
  ASSERT_FALSE(view->Resize({100, 50}));
  // There is no parent height to place it by, so y stays at 200 from the resize before.
  EXPECT_EQ(st::FrameOf(child), (st::Rect{0, 200, 100, 50}));
  // Puts the child back so that Close finds it attached as usual.
  st::AddSubview(host, child);
  st::Release(child);

  EXPECT_EQ(view->Resize({0, 50}).Message(), "invalid Cocoa editor size or attachment");
  view->Close();
  // The size is valid this time; it is the closed attachment that is refused, with the same
  // message.
  EXPECT_EQ(view->Resize({568, 354}).Message(), "invalid Cocoa editor size or attachment");
  st::Release(host);
}

TEST_F(HostViewTest, ViewFrameConvertsTopLeftRectangles) {
  // The rectangle is left, top, right, bottom: the width is 79 - 4 = 75 and the height 24 - 2 =
  // 22. The parent is flipped, so y is the top, 2.
  const CgRect flipped = ViewFrame(AsId(parent_), {4, 2, 79, 24});
  EXPECT_EQ(flipped, (CgRect{4, 2, 75, 22}));
  st::Id plain = st::MakeView({0, 0, 568, 354}, false);
  // Unflipped, y is measured from the bottom edge: 354 - 24 = 330.
  EXPECT_EQ(ViewFrame(AsId(plain), {4, 2, 79, 24}), (CgRect{4, 330, 75, 22}));
  st::Release(plain);
}

TEST_F(HostViewTest, UseAquaGivesTheLightAppearance) {
  st::Id v = st::MakeView({0, 0, 10, 10}, false);
  UseAqua(AsId(v));
  EXPECT_EQ(st::StringText(st::AppearanceName(v)), "NSAppearanceNameAqua");
  st::Release(v);
}

TEST_F(HostViewTest, KitClassNamesCarryTheOwnersAddress) {
  const int variable = 0;
  // Any object's address serves as the owner here. Two live objects have different addresses, so
  // class names built this way do not clash between them.
  const std::string name = KitClassName("TavrokButton", &variable);
  EXPECT_EQ(name.rfind("TavrokButton_0x", 0), 0u);
  EXPECT_EQ(name, base::Sprintf("TavrokButton_%p", static_cast<const void*>(&variable)));
}

}  // namespace
}  // namespace tavrok::ui::cocoa
