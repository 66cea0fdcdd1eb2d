// The kit's host view and placement helpers against the stand-in AppKit.
#include "ui/cocoa/host_view.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

using HostViewTest = StandinTest;

TEST_F(HostViewTest, OpenRefusesInconsistentArguments) {
  struct row {
    id parent;
    plugin::EditorSize size;
    int64_t interval;
    bool tick;
  };
  const id p = asId(parent);
  for (const row& r :
       {row{0, {568, 354}, 0, false}, row{p, {0, 354}, 0, false}, row{p, {568, -1}, 0, false},
        row{p, {568, 354}, -5, false}, row{p, {568, 354}, 0, true}, row{p, {568, 354}, 33'000'000, false}}) {
    std::function<void()> tick;
    if (r.tick) tick = [] {};
    auto view = Open(r.parent, r.size, r.interval, tick);
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error().Message(), "invalid Cocoa editor attachment");
  }
  EXPECT_TRUE(st::subviewsOf(parent).empty());
}

TEST_F(HostViewTest, NoTickMeansNoTimer) {
  auto view = Open(asId(parent), {568, 354}, 0, nullptr);
  ASSERT_TRUE(view) << view.error().Message();
  EXPECT_FALSE(view->stop);
  EXPECT_TRUE(st::timers().empty());
  view->Close();
}

TEST_F(HostViewTest, TheChildSitsOnTheParentsTopEdge) {
  struct row {
    bool flipped;
    st::point origin;
    st::rect expected;
  };
  for (const row& r : {row{true, {0, 0}, {0, 0, 568, 354}}, row{false, {0, 0}, {0, 246, 568, 354}},
                       row{true, {10, 20}, {10, 20, 568, 354}}, row{false, {10, 20}, {10, 266, 568, 354}}}) {
    st::id host = st::makeView({0, 0, 800, 600}, r.flipped);
    st::setBoundsOrigin(host, r.origin);
    auto view = Open(asId(host), {568, 354}, 0, nullptr);
    ASSERT_TRUE(view);
    EXPECT_EQ(st::frameOf(asObject(view->Native())), r.expected) << r.flipped << " " << r.origin.x;
    EXPECT_EQ(st::superviewOf(asObject(view->Native())), host);
    view->Close();
    EXPECT_TRUE(st::subviewsOf(host).empty());
    st::release(host);
  }
}

TEST_F(HostViewTest, OffTheMainThreadFails) {
  st::setMainThread(false);
  auto view = Open(asId(parent), {568, 354}, 0, nullptr);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().Message(), "attach Cocoa editor on the AppKit main thread");
}

TEST_F(HostViewTest, TheTickRunsUntilCloseAndStopsBeforeTheChildLeaves) {
  int ticks = 0;
  auto view = Open(asId(parent), {568, 354}, 33'000'000, [&] { ++ticks; });
  ASSERT_TRUE(view) << view.error().Message();
  ASSERT_EQ(st::timers().size(), 1u);
  EXPECT_DOUBLE_EQ(st::timers()[0].interval, 0.033);
  st::fireTimers();
  EXPECT_EQ(ticks, 1);

  const int before = st::liveObjects("NSView");
  st::clearDrawLog();
  view->Close();
  const std::vector<std::string> log = st::drawLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "timer invalidate");
  EXPECT_EQ(log[1], "remove NSView");
  EXPECT_EQ(st::liveObjects("NSView"), before - 1);  // the child was released
  st::fireTimers();
  EXPECT_EQ(ticks, 1);

  view->Close();  // the second call does nothing
  EXPECT_EQ(st::timers()[0].invalidations, 1);
  EXPECT_EQ(view->Native(), 0u);
}

TEST_F(HostViewTest, AFailedTimerLeavesNothingInTheParent) {
  st::setTimerCreationFails(true);
  const int before = st::liveObjects("NSView");
  auto view = Open(asId(parent), {568, 354}, 33'000'000, [] {});
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().Message(), "Cocoa editor timer: uitimer: CFRunLoopTimerCreate failed");
  EXPECT_TRUE(st::subviewsOf(parent).empty());
  EXPECT_EQ(st::liveObjects("NSView"), before);
}

TEST_F(HostViewTest, ResizeFollowsTheParentOrOnlyTheSize) {
  st::id host = st::makeView({0, 0, 800, 600}, false);
  auto view = Open(asId(host), {568, 354}, 0, nullptr);
  ASSERT_TRUE(view);
  ASSERT_FALSE(view->Resize({600, 400}));
  EXPECT_EQ(st::frameOf(asObject(view->Native())), (st::rect{0, 200, 600, 400}));

  // Without a superview only the size changes.
  st::id child = asObject(view->Native());
  st::retain(child);
  st::removeFromSuperview(child);
  ASSERT_FALSE(view->Resize({100, 50}));
  EXPECT_EQ(st::frameOf(child), (st::rect{0, 200, 100, 50}));
  st::addSubview(host, child);
  st::release(child);

  EXPECT_EQ(view->Resize({0, 50}).Message(), "invalid Cocoa editor size or attachment");
  view->Close();
  EXPECT_EQ(view->Resize({568, 354}).Message(), "invalid Cocoa editor size or attachment");
  st::release(host);
}

TEST_F(HostViewTest, ViewFrameConvertsTopLeftRectangles) {
  const cgRect flipped = viewFrame(asId(parent), {4, 2, 79, 24});
  EXPECT_EQ(flipped, (cgRect{4, 2, 75, 22}));
  st::id plain = st::makeView({0, 0, 568, 354}, false);
  EXPECT_EQ(viewFrame(asId(plain), {4, 2, 79, 24}), (cgRect{4, 330, 75, 22}));
  st::release(plain);
}

TEST_F(HostViewTest, UseAquaGivesTheLightAppearance) {
  st::id v = st::makeView({0, 0, 10, 10}, false);
  useAqua(asId(v));
  EXPECT_EQ(st::stringText(st::appearanceName(v)), "NSAppearanceNameAqua");
  st::release(v);
}

TEST_F(HostViewTest, KitClassNamesCarryTheOwnersAddress) {
  const int variable = 0;
  const std::string name = kitClassName("TavrokButton", &variable);
  EXPECT_EQ(name.rfind("TavrokButton_0x", 0), 0u);
  EXPECT_EQ(name, base::Sprintf("TavrokButton_%p", static_cast<const void*>(&variable)));
}

}  // namespace
}  // namespace tavrok::ui::cocoa
