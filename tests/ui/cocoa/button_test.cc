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

// Numbered as EventFields expects; MouseTrackingTable also uses the mouse values as indexes into
// its selector array.
constexpr uint64_t kDown = 1, kUp = 2, kDragged = 6, kKeyDown = 10, kKeyUp = 11;
constexpr uint16_t kSpace = 49;
constexpr uint64_t kShift = 0x20000, kCommand = 0x100000;

// Font and size are fixed because the drawing test checks caption coordinates that follow from
// them.
ButtonStyle SquareStyle() {
  ButtonStyle style;
  style.font_name = "Tahoma";
  style.font_size = 11;
  style.square = true;
  return style;
}

// Opens one square button in the parent view for each test and talks to it as AppKit would, by
// sending messages to its native view. Activations come back through OnActivate, which counts them
// and then runs the test's own action.
class ButtonTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    auto opened = OpenButton(
        AsId(parent_), {4, 2, 79, 24}, "Compile", [this] { OnActivate(); }, SquareStyle());
    ASSERT_TRUE(opened) << opened.error().Message();
    button_ = std::move(*opened);
    view_ = AsObject(button_.Native());
  }
  // Closes the button while the parent and window still exist. A test may have closed it already,
  // as a second close does nothing.
  void TearDown() override {
    button_.Close();
    StandinTest::TearDown();
  }

  virtual void OnActivate() {
    ++activations_;
    // Read before the action runs, because the action may close the button and so give up the
    // view.
    displays_at_activation_ = st::DisplayRequests(view_);
    if (action_) action_();
  }

  void Send(const char* selector, st::Id event) { st::Send<void>(view_, selector, event); }
  void Press(uint64_t type, st::Point local, const char* selector) {
    Send(selector, Mouse(type, view_, local));
  }

  Button button_;
  // Holds no reference of its own. A test that uses the view after closing the button must retain
  // it first.
  st::Id view_ = nullptr;
  int activations_ = 0;
  // Stays at -1 until an activation, a value no real count of redraw requests can have.
  int displays_at_activation_ = -1;
  std::function<void()> action_;
};

// Each row spoils one argument: no parent, no width, no height, no title, a size of zero, infinity
// or NaN, no callback. Parent 1 is not a real view, so the refusal must come before anything is
// sent to it.
TEST(ButtonArgumentsTest, RefusesBadArgumentsBeforeLoading) {
  struct Row {
    Id parent;
    KitRect rect;
    std::string title;
    double size;
    bool activate;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Row& r :
       {Row{0, {0, 0, 10, 10}, "x", 11, true}, Row{1, {0, 0, 0, 10}, "x", 11, true},
        Row{1, {0, 5, 10, 5}, "x", 11, true}, Row{1, {0, 0, 10, 10}, "", 11, true},
        Row{1, {0, 0, 10, 10}, "x", 0, true}, Row{1, {0, 0, 10, 10}, "x", inf, true},
        Row{1, {0, 0, 10, 10}, "x", std::nan(""), true}, Row{1, {0, 0, 10, 10}, "x", 11, false}}) {
    ButtonStyle style;
    style.font_size = r.size;
    std::function<void()> activate;
    if (r.activate) activate = [] {};
    auto b = OpenButton(r.parent, r.rect, r.title, activate, style);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().Message(), "invalid Cocoa button");
  }
}

TEST_F(ButtonTest, LivesInItsOwnRunTimeClassInsideTheParent) {
  const std::string name = st::ClassName(st::ClassOf(view_));
  EXPECT_EQ(name.rfind("TavrokButton_0x", 0), 0u);
  EXPECT_TRUE(st::ClassRegistered(name.c_str()));
  EXPECT_EQ(st::SuperviewOf(view_), parent_);
  // The rectangle given to OpenButton holds edges, not a size: 79 - 4 = 75 wide and 24 - 2 = 22
  // high.
  EXPECT_EQ(st::FrameOf(view_), (st::Rect{4, 2, 75, 22}));
  EXPECT_EQ(st::StringText(st::AppearanceName(view_)), "NSAppearanceNameAqua");
  EXPECT_EQ(st::Send<st::BOOL>(view_, "isFlipped"), 1);
  EXPECT_EQ(st::Send<st::BOOL>(view_, "acceptsFirstResponder"), 1);
  // Closing must bring this count back to 0, which AnActivationThatClosesTheButtonIsSafe checks.
  EXPECT_EQ(st::ObserverCount(), 2);
}

// The arguments are all valid, so only the thread check can fail here, and the message tells it
// apart from a refused argument.
TEST_F(ButtonTest, OffTheMainThreadFails) {
  st::SetMainThread(false);
  auto b = OpenButton(
      AsId(parent_), {0, 0, 10, 10}, "x", [] {}, SquareStyle());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), "open Cocoa button on the AppKit main thread");
}

// A sequence of mouse events and whether it activates: inside is (10, 10),
// outside (200, 10) in the button's own coordinates.
TEST_F(ButtonTest, MouseTrackingTable) {
  // The button is 75 wide and its right edge lies outside: x = 75 no longer counts as a hit.
  const st::Point in{10, 10}, out{200, 10}, edge{75, 10};
  struct Step {
    uint64_t type;
    st::Point at;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    int activations;
  };
  const std::vector<Row> rows = {
      {"press and release inside", {{kDown, in}, {kUp, in}}, 1},
      {"press inside, drag out, release outside", {{kDown, in}, {kDragged, out}, {kUp, out}}, 0},
      {"press inside, drag out and back, release inside",
       {{kDown, in}, {kDragged, out}, {kDragged, in}, {kUp, in}},
       1},
      {"press outside, drag in, release inside", {{kDown, out}, {kDragged, in}, {kUp, in}}, 0},
      {"release on the right edge", {{kDown, in}, {kUp, edge}}, 0},
      {"release without a press", {{kUp, in}}, 0},
  };
  // Indexed by event type, so positions 1, 2 and 6 are filled and the empty ones are not reached
  // by the table.
  const char* selectors[] = {"", "mouseDown:", "mouseUp:", "", "", "", "mouseDragged:"};
  for (const Row& r : rows) {
    // The same button serves all rows. Every row ends with a release, so no tracking carries over
    // into the next one.
    activations_ = 0;
    for (const Step& s : r.steps) Press(s.type, s.at, selectors[s.type]);
    EXPECT_EQ(activations_, r.activations) << r.name;
  }
}

TEST_F(ButtonTest, ActivationComesAfterTheRedrawRequest) {
  const int before = st::DisplayRequests(view_);
  Press(kDown, {10, 10}, "mouseDown:");
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations_, 1);
  // One request comes from the press and one from the release. Both are already counted when the
  // callback runs, so the button is due to be drawn unheld even if the handler takes long.
  EXPECT_EQ(displays_at_activation_, before + 2);
}

// The held gradient is 12 levels darker at both ends, 214 and 236 against 226 and 248. Dragging
// out must bring back the lighter pair although the mouse is still down.
TEST_F(ButtonTest, DraggingOutDrawsTheButtonUnheld) {
  Press(kDown, {10, 10}, "mouseDown:");
  st::ClearDrawLog();
  st::Display(view_);
  EXPECT_THAT(
      st::DrawLog(),
      ::testing::Contains(::testing::HasSubstr("gradient rgba(214,214,214,1) to rgba(236,236,236,1)")));
  Press(kDragged, {200, 10}, "mouseDragged:");
  st::ClearDrawLog();
  st::Display(view_);
  EXPECT_THAT(
      st::DrawLog(),
      ::testing::Contains(::testing::HasSubstr("gradient rgba(226,226,226,1) to rgba(248,248,248,1)")));
}

TEST_F(ButtonTest, AReleaseInAnotherWindowNeverActivates) {
  Press(kDown, {10, 10}, "mouseDown:");
  st::Id other = st::MakeWindow({0, 0, 800, 600});
  // Moves the parent, and the button with it, to another window between press and release. The
  // release point is still inside the button, so only the change of window can prevent the
  // activation.
  st::AddSubview(st::ContentView(other), parent_);
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations_, 0);
  // Puts the parent back into the fixture's window before the other window is given up.
  st::AddSubview(st::ContentView(window_), parent_);
  st::Release(other);
}

TEST_F(ButtonTest, MouseEventsWithoutAWindowCancelTracking) {
  Press(kDown, {10, 10}, "mouseDown:");
  st::Id local = Mouse(kUp, view_, {10, 10});
  // Keeps the view alive while no superview holds it.
  st::Retain(view_);
  st::RemoveFromSuperview(view_);
  // A drag that arrives while the view has no window ends the tracking, so the later release
  // inside, back in the window, finds no press to complete.
  Send("mouseDragged:", local);
  st::AddSubview(parent_, view_);
  st::Release(view_);
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations_, 0);
}

// An activation needs focus, a press and a release without Command, and a window that stays key in
// between. Shift makes no difference.
TEST_F(ButtonTest, SpaceBarTable) {
  struct Row {
    const char* name;
    bool first_responder;
    uint64_t down_modifiers, up_modifiers;
    bool resign_between;
    int activations;
  };
  for (const Row& r : {Row{"space", true, 0, 0, false, 1}, Row{"shift space", true, kShift, kShift, false, 1},
                       Row{"command space", true, kCommand, kCommand, false, 0},
                       Row{"command released early", true, 0, kCommand, false, 0},
                       Row{"not first responder", false, 0, 0, false, 0},
                       Row{"window resigns key while held", true, 0, 0, true, 0}}) {
    activations_ = 0;
    // Set again for each row, so that a row which resigns key status cannot affect one placed
    // after it.
    st::SetKeyWindow(window_, true);
    st::MakeFirstResponder(window_, r.first_responder ? view_ : window_);
    Send("keyDown:", KeyEvent(kKeyDown, kSpace, r.down_modifiers));
    // A held key sends more key-downs; the first row still expects exactly one activation.
    Send("keyDown:", KeyEvent(kKeyDown, kSpace, r.down_modifiers));  // a key repeat
    if (r.resign_between) st::SetKeyWindow(window_, false);
    Send("keyUp:", KeyEvent(kKeyUp, kSpace, r.up_modifiers));
    EXPECT_EQ(activations_, r.activations) << r.name;
  }
}

// What the button does not use must travel on up the responder chain. Space with Command is passed
// on as code 49, while a plain space would be kept.
TEST_F(ButtonTest, OtherKeysGoToTheNextResponder) {
  st::MakeFirstResponder(window_, view_);
  Send("keyDown:", KeyEvent(kKeyDown, 36));
  Send("keyDown:", KeyEvent(kKeyDown, kSpace, kCommand));
  Send("keyUp:", KeyEvent(kKeyUp, 36));
  EXPECT_THAT(st::PassedToWindow(window_), ::testing::ElementsAre("keyDown: 36", "keyDown: 49", "keyUp: 36"));
  EXPECT_EQ(activations_, 0);
}

TEST_F(ButtonTest, ResigningFirstResponderCancelsTheKeyHold) {
  st::MakeFirstResponder(window_, view_);
  Send("keyDown:", KeyEvent(kKeyDown, kSpace));
  st::MakeFirstResponder(window_, window_);
  // Getting the focus back does not revive the hold: the release that follows has no press of its
  // own.
  st::MakeFirstResponder(window_, view_);
  Send("keyUp:", KeyEvent(kKeyUp, kSpace));
  EXPECT_EQ(activations_, 0);
}

TEST_F(ButtonTest, AnActivationThatClosesTheButtonIsSafe) {
  long refs_during_activation = 0;
  action_ = [&] {
    button_.Close();
    // Read after Close, inside the handler. The view must still hold a reference taken for the
    // callback, or this would read freed memory.
    refs_during_activation = st::RefCount(view_);
  };
  const int live = st::LiveObjects("TavrokButton_");
  Press(kDown, {10, 10}, "mouseDown:");
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(activations_, 1);
  EXPECT_GE(refs_during_activation, 1);  // still alive inside the handler
  // Once the mouse-up has returned, the last reference is gone and the view with it.
  EXPECT_EQ(st::LiveObjects("TavrokButton_"), live - 1);
  EXPECT_EQ(st::ObserverCount(), 0);
  EXPECT_TRUE(st::SubviewsOf(parent_).empty());
}

TEST_F(ButtonTest, CallbacksOfAClosedButtonDoNothing) {
  st::Retain(view_);  // keep the view object to send to
  button_.Close();
  Press(kDown, {10, 10}, "mouseDown:");
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(st::Send<st::BOOL>(view_, "accessibilityPerformPress"), 0);
  EXPECT_EQ(st::Send<st::Id>(view_, "accessibilityTitle"), nullptr);
  // The role does not depend on the open button, so it is still answered, while the title turns
  // nil and a press is refused.
  EXPECT_EQ(st::StringText(st::Send<st::Id>(view_, "accessibilityRole")), "AXButton");
  st::ClearDrawLog();
  st::Display(view_);
  // Not even the outer save and clip of a normal drawing may appear.
  EXPECT_TRUE(st::DrawLog().empty());
  EXPECT_EQ(activations_, 0);
  button_.Close();  // a second close does nothing
  st::Release(view_);
}

TEST_F(ButtonTest, CloseGivesUpTheWindowsFirstResponder) {
  st::MakeFirstResponder(window_, view_);
  button_.Close();
  // The window becomes its own first responder, so keys no longer go to a view that is being
  // removed.
  EXPECT_EQ(st::FirstResponder(window_), window_);
}

TEST_F(ButtonTest, AccessibilityAnswersAButton) {
  EXPECT_EQ(st::Send<st::BOOL>(view_, "isAccessibilityElement"), 1);
  EXPECT_EQ(st::StringText(st::Send<st::Id>(view_, "accessibilityRole")), "AXButton");
  EXPECT_EQ(st::StringText(st::Send<st::Id>(view_, "accessibilityTitle")), "Compile");
  // A plain button has no value; the check box test expects one once the box is checked.
  EXPECT_EQ(st::Send<st::Id>(view_, "accessibilityValue"), nullptr);
  EXPECT_EQ(st::Send<st::BOOL>(view_, "accessibilityPerformPress"), 1);
  EXPECT_EQ(activations_, 1);
}

TEST_F(ButtonTest, AccessibilityPressWithoutAWindowDoesNothing) {
  st::Retain(parent_);
  // Takes out the parent rather than the button, which keeps its superview but no longer has a
  // window.
  st::RemoveFromSuperview(parent_);
  EXPECT_EQ(st::Send<st::BOOL>(view_, "accessibilityPerformPress"), 0);
  EXPECT_EQ(activations_, 0);
  st::AddSubview(st::ContentView(window_), parent_);
  st::Release(parent_);
}

// An exception must not leave the callback through the message send. It ends as a line on stderr,
// the pool opened for the callback is popped, and the next click works as usual.
TEST_F(ButtonTest, AFaultInTheActivationIsLoggedAndTheButtonStaysUsable) {
  action_ = [] { throw std::runtime_error("boom"); };
  ::testing::internal::CaptureStderr();
  Press(kDown, {10, 10}, "mouseDown:");
  Press(kUp, {10, 10}, "mouseUp:");
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("cocoa: panic in button: boom\n", 0), 0u);
  EXPECT_EQ(st::PoolDepth(), 1);  // only the fixture's pool is left
  action_ = nullptr;
  Press(kDown, {10, 10}, "mouseDown:");
  Press(kUp, {10, 10}, "mouseUp:");
  // OnActivate counts before it runs the action, so the activation that threw is included.
  EXPECT_EQ(activations_, 2);
}

TEST_F(ButtonTest, AFaultInsideAnInputCallbackIsLogged) {
  st::MakeFirstResponder(window_, view_);
  st::SetEventFault("key fault");
  // The baseline shows whether the callback's temporary reference is also returned when an
  // exception cuts the handler short.
  const long refs = st::RefCount(view_);
  ::testing::internal::CaptureStderr();
  Send("keyDown:", KeyEvent(kKeyDown, kSpace));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("cocoa: panic in button: key fault\n", 0), 0u);
  EXPECT_EQ(st::RefCount(view_), refs);  // the handler's reference was given back
  EXPECT_EQ(st::PoolDepth(), 1);
  st::SetEventFault("");
  // A full press and release now gives one activation, so the failed key-down left no broken hold
  // behind.
  Send("keyDown:", KeyEvent(kKeyDown, kSpace));
  Send("keyUp:", KeyEvent(kKeyUp, kSpace));
  EXPECT_EQ(activations_, 1);
}

// The caption is 7 * 5.5 = 38.5 wide and starts at (75 - 38.5) / 2 = 18.25. Its baseline is (22 -
// 13) / 2 + 8.8 = 13.3. The frame is a full fill with the gradient clipped one point inside it.
TEST_F(ButtonTest, TheSquareStyleDrawsFrameGradientAndCentredCaption) {
  st::ClearDrawLog();
  st::Display(view_);
  EXPECT_THAT(st::DrawLog(),
              ::testing::ElementsAre(
                  "save", "clip 0 0 75 22", "fill 0 0 75 22 rgba(175,175,175,1)", "save", "clip 1 1 73 20",
                  "gradient rgba(226,226,226,1) to rgba(248,248,248,1) from 1 1 to 1 21 options 0", "restore",
                  // 7 characters of 5.5 points centred in 75; line height 13, baseline 8.8
                  "text \"Compile\" at 18.25 13.3 options 0 font Tahoma 11 colour rgba(0,0,0,1)", "restore"));
}

TEST_F(ButtonTest, TheFocusedSquareButtonTakesTheFocusColour) {
  st::MakeFirstResponder(window_, view_);
  st::ClearDrawLog();
  st::Display(view_);
  // The focus colour takes the place of the grey 175 fill that forms the frame.
  EXPECT_THAT(st::DrawLog(), ::testing::Contains("fill 0 0 75 22 keyboardFocusIndicatorColor"));
}

TEST_F(ButtonTest, KeyStatusChangesOfItsWindowRedrawTheButton) {
  const int before = st::DisplayRequests(view_);
  st::SetKeyWindow(window_, false);
  st::SetKeyWindow(window_, true);
  st::Id other = st::MakeWindow({0, 0, 10, 10});
  st::SetKeyWindow(other, true);  // another window's notification is ignored
  // Losing and regaining key status ask for one redraw each; the other window's change adds none.
  EXPECT_EQ(st::DisplayRequests(view_), before + 2);
  st::Release(other);
}

TEST_F(ButtonTest, ABezelWithoutWidthDrawsNothing) {
  ButtonStyle style;
  style.font_name = "Tahoma";
  style.font_size = 11;
  auto opened = OpenButton(
      AsId(parent_), {0, 0, 1, 10}, "Wide", [] {}, style);
  ASSERT_TRUE(opened);
  st::Id v = AsObject(opened->Native());
  // OpenButton refuses an empty rectangle, so the button opens one point wide and is narrowed to 0
  // afterwards.
  st::Send<void>(v, "setFrame:", st::Rect{0, 0, 0, 10});
  st::ClearDrawLog();
  st::Display(v);
  EXPECT_THAT(st::DrawLog(), ::testing::ElementsAre("save", "clip 0 0 0 10", "restore"));
  opened->Close();
}

// The translucent bezel is 20 high in a view of 30, so it starts at (30 - 20) / 2 = 5. Its fill is
// 20 / 255 = 0.078 opaque.
TEST_F(ButtonTest, OnlyATranslucentBezelFollowsADarkHost) {
  st::SetWindowAppearance(window_, "NSAppearanceNameDarkAqua");
  ButtonStyle translucent;
  translucent.font_size = 11;
  translucent.translucent_bezel = true;
  auto dark = OpenButton(
      AsId(parent_), {0, 0, 60, 30}, "OK", [] {}, translucent);
  ASSERT_TRUE(dark);
  st::ClearDrawLog();
  st::Display(AsObject(dark->Native()));
  // At most 20 points high, centred; white at 20/255; a white caption.
  EXPECT_THAT(st::DrawLog(), Contains("path fill rounded 0 5 60 20 radius 5.5 5.5 rgba(255,255,255,0.078)"));
  EXPECT_THAT(st::DrawLog(), Contains(HasSubstr("colour rgba(255,255,255,0.847)")));
  dark->Close();

  // The editor's square buttons carry the light appearance whatever the host.
  st::ClearDrawLog();
  st::Display(view_);
  EXPECT_THAT(st::DrawLog(), Contains("fill 0 0 75 22 rgba(175,175,175,1)"));
}

TEST_F(ButtonTest, TheRoundedBezelAndTheCheckBox) {
  ButtonStyle bezel;
  bezel.font_size = 11;
  auto plain = OpenButton(
      AsId(parent_), {0, 0, 60, 20}, "OK", [] {}, bezel);
  ASSERT_TRUE(plain);
  st::ClearDrawLog();
  st::Display(AsObject(plain->Native()));
  // The bezel is 19 high in a view of 20, which leaves half a point above and below.
  EXPECT_THAT(st::DrawLog(),
              ::testing::Contains("path fill rounded 0 0.5 60 19 radius 5.5 5.5 rgba(226,226,226,1)"));
  plain->Close();

  ButtonStyle check;
  check.font_size = 11;
  check.checkbox = true;
  auto box = OpenButton(
      AsId(parent_), {0, 0, 100, 20}, "Loud", [] {}, check);
  ASSERT_TRUE(box);
  st::Id v = AsObject(box->Native());
  EXPECT_EQ(st::StringText(st::Send<st::Id>(v, "accessibilityRole")), "AXCheckBox");
  box->SetChecked(true);
  EXPECT_NE(st::Send<st::Id>(v, "accessibilityValue"), nullptr);
  st::ClearDrawLog();
  st::Display(v);
  // The box is 14 points square and centred in a height of 20: (20 - 14) / 2 = 3.
  EXPECT_THAT(st::DrawLog(),
              ::testing::Contains("path fill rounded 0 3 14 14 radius 4 4 controlAccentColor"));
  EXPECT_THAT(st::DrawLog(),
              ::testing::Contains("path stroke lines M 4 10 L 6 12 L 10 8 width 1.25 rgba(255,255,255,1)"));
  box->Close();
}

}  // namespace
}  // namespace tavrok::ui::cocoa
