// The kit's button against the stand-in AppKit: its run-time class, the
// mouse and space-bar tracking, accessibility, drawing styles and closing.
#include "ui/cocoa/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr uint64_t kDown = 1, kUp = 2, kDragged = 6, kKeyDown = 10, kKeyUp = 11;
constexpr uint16_t kSpace = 49;
constexpr uint64_t kShift = 0x20000, kCommand = 0x100000;

ButtonStyle squareStyle() {
  ButtonStyle style;
  style.FontName = "Tahoma";
  style.FontSize = 11;
  style.Square = true;
  return style;
}

class ButtonTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    auto opened = OpenButton(
        asId(parent), {4, 2, 79, 24}, "Compile", [this] { onActivate(); }, squareStyle());
    ASSERT_TRUE(opened) << opened.error().Message();
    button = std::move(*opened);
    view = asObject(button.Native());
  }
  void TearDown() override {
    button.Close();
    StandinTest::TearDown();
  }

  virtual void onActivate() {
    ++activations;
    displaysAtActivation = st::displayRequests(view);
    if (action) action();
  }

  void send(const char* selector, st::id event) { st::send<void>(view, selector, event); }
  void press(uint64_t type, st::point local, const char* selector) {
    send(selector, mouse(type, view, local));
  }

  Button button;
  st::id view = nullptr;
  int activations = 0;
  int displaysAtActivation = -1;
  std::function<void()> action;
};

TEST(ButtonArgumentsTest, RefusesBadArgumentsBeforeLoading) {
  struct row {
    id parent;
    kitRect rect;
    std::string title;
    double size;
    bool activate;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const row& r :
       {row{0, {0, 0, 10, 10}, "x", 11, true}, row{1, {0, 0, 0, 10}, "x", 11, true},
        row{1, {0, 5, 10, 5}, "x", 11, true}, row{1, {0, 0, 10, 10}, "", 11, true},
        row{1, {0, 0, 10, 10}, "x", 0, true}, row{1, {0, 0, 10, 10}, "x", inf, true},
        row{1, {0, 0, 10, 10}, "x", std::nan(""), true}, row{1, {0, 0, 10, 10}, "x", 11, false}}) {
    ButtonStyle style;
    style.FontSize = r.size;
    std::function<void()> activate;
    if (r.activate) activate = [] {};
    auto b = OpenButton(r.parent, r.rect, r.title, activate, style);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().Message(), "invalid Cocoa button");
  }
}

TEST_F(ButtonTest, LivesInItsOwnRunTimeClassInsideTheParent) {
  const std::string name = st::className(st::classOf(view));
  EXPECT_EQ(name.rfind("TavrokButton_0x", 0), 0u);
  EXPECT_TRUE(st::classRegistered(name.c_str()));
  EXPECT_EQ(st::superviewOf(view), parent);
  EXPECT_EQ(st::frameOf(view), (st::rect{4, 2, 75, 22}));
  EXPECT_EQ(st::stringText(st::appearanceName(view)), "NSAppearanceNameAqua");
  EXPECT_EQ(st::send<st::BOOL>(view, "isFlipped"), 1);
  EXPECT_EQ(st::send<st::BOOL>(view, "acceptsFirstResponder"), 1);
  EXPECT_EQ(st::observerCount(), 2);
}

TEST_F(ButtonTest, OffTheMainThreadFails) {
  st::setMainThread(false);
  auto b = OpenButton(
      asId(parent), {0, 0, 10, 10}, "x", [] {}, squareStyle());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), "open Cocoa button on the AppKit main thread");
}

// A sequence of mouse events and whether it activates: inside is (10, 10),
// outside (200, 10) in the button's own coordinates.
TEST_F(ButtonTest, MouseTrackingTable) {
  const st::point in{10, 10}, out{200, 10}, edge{75, 10};
  struct step {
    uint64_t type;
    st::point at;
  };
  struct row {
    const char* name;
    std::vector<step> steps;
    int activations;
  };
  const std::vector<row> rows = {
      {"press and release inside", {{kDown, in}, {kUp, in}}, 1},
      {"press inside, drag out, release outside", {{kDown, in}, {kDragged, out}, {kUp, out}}, 0},
      {"press inside, drag out and back, release inside",
       {{kDown, in}, {kDragged, out}, {kDragged, in}, {kUp, in}},
       1},
      {"press outside, drag in, release inside", {{kDown, out}, {kDragged, in}, {kUp, in}}, 0},
      {"release on the right edge", {{kDown, in}, {kUp, edge}}, 0},
      {"release without a press", {{kUp, in}}, 0},
  };
  const char* selectors[] = {"", "mouseDown:", "mouseUp:", "", "", "", "mouseDragged:"};
  for (const row& r : rows) {
    activations = 0;
    for (const step& s : r.steps) press(s.type, s.at, selectors[s.type]);
    EXPECT_EQ(activations, r.activations) << r.name;
  }
}

TEST_F(ButtonTest, ActivationComesAfterTheRedrawRequest) {
  const int before = st::displayRequests(view);
  press(kDown, {10, 10}, "mouseDown:");
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(displaysAtActivation, before + 2);
}

TEST_F(ButtonTest, DraggingOutDrawsTheButtonUnheld) {
  press(kDown, {10, 10}, "mouseDown:");
  st::clearDrawLog();
  st::display(view);
  EXPECT_THAT(
      st::drawLog(),
      ::testing::Contains(::testing::HasSubstr("gradient rgba(214,214,214,1) to rgba(236,236,236,1)")));
  press(kDragged, {200, 10}, "mouseDragged:");
  st::clearDrawLog();
  st::display(view);
  EXPECT_THAT(
      st::drawLog(),
      ::testing::Contains(::testing::HasSubstr("gradient rgba(226,226,226,1) to rgba(248,248,248,1)")));
}

TEST_F(ButtonTest, AReleaseInAnotherWindowNeverActivates) {
  press(kDown, {10, 10}, "mouseDown:");
  st::id other = st::makeWindow({0, 0, 800, 600});
  st::addSubview(st::contentView(other), parent);
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations, 0);
  st::addSubview(st::contentView(window), parent);
  st::release(other);
}

TEST_F(ButtonTest, MouseEventsWithoutAWindowCancelTracking) {
  press(kDown, {10, 10}, "mouseDown:");
  st::id local = mouse(kUp, view, {10, 10});
  st::retain(view);
  st::removeFromSuperview(view);
  send("mouseDragged:", local);
  st::addSubview(parent, view);
  st::release(view);
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations, 0);
}

TEST_F(ButtonTest, SpaceBarTable) {
  struct row {
    const char* name;
    bool firstResponder;
    uint64_t downModifiers, upModifiers;
    bool resignBetween;
    int activations;
  };
  for (const row& r : {row{"space", true, 0, 0, false, 1}, row{"shift space", true, kShift, kShift, false, 1},
                       row{"command space", true, kCommand, kCommand, false, 0},
                       row{"command released early", true, 0, kCommand, false, 0},
                       row{"not first responder", false, 0, 0, false, 0},
                       row{"window resigns key while held", true, 0, 0, true, 0}}) {
    activations = 0;
    st::setKeyWindow(window, true);
    st::makeFirstResponder(window, r.firstResponder ? view : window);
    send("keyDown:", keyEvent(kKeyDown, kSpace, r.downModifiers));
    send("keyDown:", keyEvent(kKeyDown, kSpace, r.downModifiers));  // a key repeat
    if (r.resignBetween) st::setKeyWindow(window, false);
    send("keyUp:", keyEvent(kKeyUp, kSpace, r.upModifiers));
    EXPECT_EQ(activations, r.activations) << r.name;
  }
}

TEST_F(ButtonTest, OtherKeysGoToTheNextResponder) {
  st::makeFirstResponder(window, view);
  send("keyDown:", keyEvent(kKeyDown, 36));
  send("keyDown:", keyEvent(kKeyDown, kSpace, kCommand));
  send("keyUp:", keyEvent(kKeyUp, 36));
  EXPECT_THAT(st::passedToWindow(window), ::testing::ElementsAre("keyDown: 36", "keyDown: 49", "keyUp: 36"));
  EXPECT_EQ(activations, 0);
}

TEST_F(ButtonTest, ResigningFirstResponderCancelsTheKeyHold) {
  st::makeFirstResponder(window, view);
  send("keyDown:", keyEvent(kKeyDown, kSpace));
  st::makeFirstResponder(window, window);
  st::makeFirstResponder(window, view);
  send("keyUp:", keyEvent(kKeyUp, kSpace));
  EXPECT_EQ(activations, 0);
}

TEST_F(ButtonTest, AnActivationThatClosesTheButtonIsSafe) {
  long refsDuringActivation = 0;
  action = [&] {
    button.Close();
    refsDuringActivation = st::refCount(view);
  };
  const int live = st::liveObjects("TavrokButton_");
  press(kDown, {10, 10}, "mouseDown:");
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations, 1);
  EXPECT_GE(refsDuringActivation, 1);  // still alive inside the handler
  EXPECT_EQ(st::liveObjects("TavrokButton_"), live - 1);
  EXPECT_EQ(st::observerCount(), 0);
  EXPECT_TRUE(st::subviewsOf(parent).empty());
}

TEST_F(ButtonTest, CallbacksOfAClosedButtonDoNothing) {
  st::retain(view);  // keep the view object to send to
  button.Close();
  press(kDown, {10, 10}, "mouseDown:");
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(st::send<st::BOOL>(view, "accessibilityPerformPress"), 0);
  EXPECT_EQ(st::send<st::id>(view, "accessibilityTitle"), nullptr);
  EXPECT_EQ(st::stringText(st::send<st::id>(view, "accessibilityRole")), "AXButton");
  st::clearDrawLog();
  st::display(view);
  EXPECT_TRUE(st::drawLog().empty());
  EXPECT_EQ(activations, 0);
  button.Close();  // a second close does nothing
  st::release(view);
}

TEST_F(ButtonTest, CloseGivesUpTheWindowsFirstResponder) {
  st::makeFirstResponder(window, view);
  button.Close();
  EXPECT_EQ(st::firstResponder(window), window);
}

TEST_F(ButtonTest, AccessibilityAnswersAButton) {
  EXPECT_EQ(st::send<st::BOOL>(view, "isAccessibilityElement"), 1);
  EXPECT_EQ(st::stringText(st::send<st::id>(view, "accessibilityRole")), "AXButton");
  EXPECT_EQ(st::stringText(st::send<st::id>(view, "accessibilityTitle")), "Compile");
  EXPECT_EQ(st::send<st::id>(view, "accessibilityValue"), nullptr);
  EXPECT_EQ(st::send<st::BOOL>(view, "accessibilityPerformPress"), 1);
  EXPECT_EQ(activations, 1);
}

TEST_F(ButtonTest, AccessibilityPressWithoutAWindowDoesNothing) {
  st::retain(parent);
  st::removeFromSuperview(parent);
  EXPECT_EQ(st::send<st::BOOL>(view, "accessibilityPerformPress"), 0);
  EXPECT_EQ(activations, 0);
  st::addSubview(st::contentView(window), parent);
  st::release(parent);
}

TEST_F(ButtonTest, AFaultInTheActivationIsLoggedAndTheButtonStaysUsable) {
  action = [] { throw std::runtime_error("boom"); };
  ::testing::internal::CaptureStderr();
  press(kDown, {10, 10}, "mouseDown:");
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("cocoa: panic in button: boom\n", 0), 0u);
  EXPECT_EQ(st::poolDepth(), 1);  // only the fixture's pool is left
  action = nullptr;
  press(kDown, {10, 10}, "mouseDown:");
  press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations, 2);
}

TEST_F(ButtonTest, AFaultInsideAnInputCallbackIsLogged) {
  st::makeFirstResponder(window, view);
  st::setEventFault("key fault");
  const long refs = st::refCount(view);
  ::testing::internal::CaptureStderr();
  send("keyDown:", keyEvent(kKeyDown, kSpace));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("cocoa: panic in button: key fault\n", 0), 0u);
  EXPECT_EQ(st::refCount(view), refs);  // the handler's reference was given back
  EXPECT_EQ(st::poolDepth(), 1);
  st::setEventFault("");
  send("keyDown:", keyEvent(kKeyDown, kSpace));
  send("keyUp:", keyEvent(kKeyUp, kSpace));
  EXPECT_EQ(activations, 1);
}

TEST_F(ButtonTest, TheSquareStyleDrawsFrameGradientAndCentredCaption) {
  st::clearDrawLog();
  st::display(view);
  EXPECT_THAT(st::drawLog(),
              ::testing::ElementsAre(
                  "save", "clip 0 0 75 22", "fill 0 0 75 22 rgba(175,175,175,1)", "save", "clip 1 1 73 20",
                  "gradient rgba(226,226,226,1) to rgba(248,248,248,1) from 1 1 to 1 21 options 0", "restore",
                  // 7 characters of 5.5 points centred in 75; line height 13, baseline 8.8
                  "text \"Compile\" at 18.25 13.3 options 0 font Tahoma 11 colour rgba(0,0,0,1)", "restore"));
}

TEST_F(ButtonTest, TheFocusedSquareButtonTakesTheFocusColour) {
  st::makeFirstResponder(window, view);
  st::clearDrawLog();
  st::display(view);
  EXPECT_THAT(st::drawLog(), ::testing::Contains("fill 0 0 75 22 keyboardFocusIndicatorColor"));
}

TEST_F(ButtonTest, KeyStatusChangesOfItsWindowRedrawTheButton) {
  const int before = st::displayRequests(view);
  st::setKeyWindow(window, false);
  st::setKeyWindow(window, true);
  st::id other = st::makeWindow({0, 0, 10, 10});
  st::setKeyWindow(other, true);  // another window's notification is ignored
  EXPECT_EQ(st::displayRequests(view), before + 2);
  st::release(other);
}

TEST_F(ButtonTest, ABezelWithoutWidthDrawsNothing) {
  ButtonStyle style;
  style.FontName = "Tahoma";
  style.FontSize = 11;
  auto opened = OpenButton(
      asId(parent), {0, 0, 1, 10}, "Wide", [] {}, style);
  ASSERT_TRUE(opened);
  st::id v = asObject(opened->Native());
  st::send<void>(v, "setFrame:", st::rect{0, 0, 0, 10});
  st::clearDrawLog();
  st::display(v);
  EXPECT_THAT(st::drawLog(), ::testing::ElementsAre("save", "clip 0 0 0 10", "restore"));
  opened->Close();
}

TEST_F(ButtonTest, OnlyATranslucentBezelFollowsADarkHost) {
  st::setWindowAppearance(window, "NSAppearanceNameDarkAqua");
  ButtonStyle translucent;
  translucent.FontSize = 11;
  translucent.TranslucentBezel = true;
  auto dark = OpenButton(
      asId(parent), {0, 0, 60, 30}, "OK", [] {}, translucent);
  ASSERT_TRUE(dark);
  st::clearDrawLog();
  st::display(asObject(dark->Native()));
  // At most 20 points high, centred; white at 20/255; a white caption.
  EXPECT_THAT(st::drawLog(), Contains("path fill rounded 0 5 60 20 radius 5.5 5.5 rgba(255,255,255,0.078)"));
  EXPECT_THAT(st::drawLog(), Contains(HasSubstr("colour rgba(255,255,255,0.847)")));
  dark->Close();

  // The editor's square buttons carry the light appearance whatever the host.
  st::clearDrawLog();
  st::display(view);
  EXPECT_THAT(st::drawLog(), Contains("fill 0 0 75 22 rgba(175,175,175,1)"));
}

TEST_F(ButtonTest, TheRoundedBezelAndTheCheckBox) {
  ButtonStyle bezel;
  bezel.FontSize = 11;
  auto plain = OpenButton(
      asId(parent), {0, 0, 60, 20}, "OK", [] {}, bezel);
  ASSERT_TRUE(plain);
  st::clearDrawLog();
  st::display(asObject(plain->Native()));
  EXPECT_THAT(st::drawLog(),
              ::testing::Contains("path fill rounded 0 0.5 60 19 radius 5.5 5.5 rgba(226,226,226,1)"));
  plain->Close();

  ButtonStyle check;
  check.FontSize = 11;
  check.Checkbox = true;
  auto box = OpenButton(
      asId(parent), {0, 0, 100, 20}, "Loud", [] {}, check);
  ASSERT_TRUE(box);
  st::id v = asObject(box->Native());
  EXPECT_EQ(st::stringText(st::send<st::id>(v, "accessibilityRole")), "AXCheckBox");
  box->SetChecked(true);
  EXPECT_NE(st::send<st::id>(v, "accessibilityValue"), nullptr);
  st::clearDrawLog();
  st::display(v);
  EXPECT_THAT(st::drawLog(),
              ::testing::Contains("path fill rounded 0 3 14 14 radius 4 4 controlAccentColor"));
  EXPECT_THAT(st::drawLog(),
              ::testing::Contains("path stroke lines M 4 10 L 6 12 L 10 8 width 1.25 rgba(255,255,255,1)"));
  box->Close();
}

}  // namespace
}  // namespace tavrok::ui::cocoa
