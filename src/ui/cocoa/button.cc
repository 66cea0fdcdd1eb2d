/*
 * Puts push buttons, square buttons and checkboxes on screen as views of an Objective-C class
 * registered at run time. OpenButton creates the view and files a shared record under it; AppKit
 * then calls free functions that find the record by its view, update its press state or draw from
 * it, and run its callback. A press takes two steps, down and then up, and fires on the second.
 * Close unregisters the record before it takes the view apart, so later calls no longer find it.
 * The registry has no lock, so all of this belongs on the main thread.
 */
#include "ui/cocoa/button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "ui/cocoa/text_line.h"

namespace tavrok::ui::cocoa {

// Shared by the Button handle, the registry and a running handler, so a callback that closes its
// own button does not destroy the record under that handler.
struct ButtonRecord {
  // 0 once closed, which makes a second Close do nothing.
  Id view = 0;
  // The window where the mouse went down inside the button, 0 when no mouse press is tracked. It
  // stays set while a drag is outside.
  Id press_window = 0;
  std::string title;
  ButtonStyle style;
  std::function<void()> activate;
  // Follows the pointer during a drag: false outside the bounds, true again on return.
  bool pressed = false;
  bool key_held = false;
  bool checked = false;

  bool Held() const { return pressed || key_held; }
  // Drops mouse and Space presses alike, so a release that comes later cannot activate. Redrawing
  // is left to the caller.
  void CancelTracking() {
    press_window = 0;
    pressed = false;
    key_held = false;
  }
};

namespace {

// Named after this variable's address, so each loaded copy of the library has
// its own class.
Id button_class = 0;
// Registration is tried once; a failure is kept in button_err and returned to later callers too.
std::once_flag button_once;
base::Immortal<base::Error> button_err_storage;
base::Error& button_err = *button_err_storage;  // never destroyed: late calls at exit read it

// [main-thread] Every live button by its view.
std::map<Id, std::shared_ptr<ButtonRecord>>& Buttons() {
  static base::Immortal<std::map<Id, std::shared_ptr<ButtonRecord>>> registry;
  return *registry;
}

// Returns a shared reference because the callback may erase the registry entry. Null before
// OpenButton files the view and after Close.
std::shared_ptr<ButtonRecord> Registered(Id view) {
  auto found = Buttons().find(view);
  return found == Buttons().end() ? nullptr : found->second;
}

// Shift is not in the mask, so Shift-Space still presses the button.
constexpr uint64_t kNoSpaceModifiers = 0x1c0000;  // Control, Option, Command
constexpr uint16_t kSpaceKeyCode = 49;

// Keeps a view alive for the length of a handler.
struct Retained {
  explicit Retained(Id v) : view(v) { Msg(view, "retain"); }
  ~Retained() { Msg(view, "release"); }
  Retained(const Retained&) = delete;
  Retained& operator=(const Retained&) = delete;
  Id view;
};

// Both arguments run from 0 to 255, unlike WhiteAlpha's 0 to 1. Fractions are cut off, and a value
// outside a byte's range is undefined behaviour.
Id Grey(double level, double alpha = 255) {
  const auto v = static_cast<uint8_t>(level);
  return TextEntryColor(v, v, v, static_cast<uint8_t>(alpha));
}
Id WhiteAlpha(double alpha) {
  return Msg<Id>(ClassNamed("NSColor"), "colorWithSRGBRed:green:blue:alpha:", 1.0, 1.0, 1.0, alpha);
}
Id NamedColor(const char* selector) { return Msg<Id>(ClassNamed("NSColor"), selector); }

void DrawCaption(const ButtonRecord& b, bool dark, bool centre, CgRect area) {
  const double v = b.style.square ? 0 : 35;
  TextEntryStyle style;
  style.font_name = b.style.font_name;
  style.font_size = b.style.font_size;
  style.foreground = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255};
  auto [a, length] = TextEntryAttributed(b.title, style);
  if (a == 0) return;
  struct Releaser {
    Id object;
    ~Releaser() { Msg(object, "release"); }
  } hold{a};
  // The view is flipped, so a negative offset moves the caption up. In an area 24 high, a 16-high
  // line starts at 4, or 3.5 with the offset.
  const double dy = b.style.translucent_bezel || b.style.square ? 0 : -0.5;
  // Overrides the style's foreground over the whole string, since that near-black would not show
  // on a dark background.
  if (dark) {
    Msg(a, "addAttribute:value:range:", TextPaintColorAttribute(), WhiteAlpha(216.0 / 255.0),
        NsRange{0, length});
  }
  const CgSize s = Msg<CgSize>(a, "size");
  const double h = b.style.font_name.empty() ? s.h : AttributedLineHeight(a);
  const double x = centre ? area.x + (area.w - s.w) / 2 : area.x;
  const double y = area.y + (area.h - h) / 2 + dy;
  DrawAttributedLine(a, x, y);
}

void DrawBezel(ButtonRecord& b, CgRect bounds, bool dark, bool focused) {
  // Half a point off the top and bottom leaves room for the focus ring: its 1-point stroke lies
  // half outside the path, and ButtonDraw clips to the bounds.
  CgRect r{bounds.x, bounds.y + 0.5, bounds.w, bounds.h - 1};
  // At most 20 high and centred: in bounds 28 high the bezel starts 4 points down.
  if (b.style.translucent_bezel) {
    r.h = std::min(20.0, bounds.h);
    r.y = bounds.y + (bounds.h - r.h) / 2;
  }
  // Limited to half the shorter side so the corners cannot overlap: a plain bezel 8 high has r.h 7
  // and radius 3.5. With no positive radius, the caption is skipped as well.
  const double radius = std::min({5.5, r.w / 2, r.h / 2});
  if (radius <= 0) return;
  const Id path =
      Msg<Id>(ClassNamed("NSBezierPath"), "bezierPathWithRoundedRect:xRadius:yRadius:", r, radius, radius);
  Id fill = 0;
  if (dark) {
    fill = WhiteAlpha(b.Held() ? 0.17 : 20.0 / 255.0);
  } else {
    fill = b.Held() ? Grey(202) : Grey(226);
  }
  Msg(fill, "setFill");
  Msg(path, "fill");
  if (focused) {
    Msg(NamedColor("keyboardFocusIndicatorColor"), "setStroke");
    Msg(path, "setLineWidth:", 1.0);
    Msg(path, "stroke");
  }
  DrawCaption(b, dark, true, bounds);
}

void DrawSquare(ButtonRecord& b, CgRect bounds, bool dark, bool focused) {
  // The border is the full rectangle filled in its colour; the inner fill then covers all but one
  // point on each side.
  Msg(focused ? NamedColor("keyboardFocusIndicatorColor") : Grey(dark ? 248 : 175), "setFill");
  TextPaintFill(bounds);
  const CgRect inner{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2};
  if (inner.w > 0 && inner.h > 0) {
    double top = dark ? 246 : 226;
    double bottom = dark ? 246 : 248;
    if (b.Held()) {
      top -= 12;
      bottom -= 12;
    }
    // Dark colours are equal and need no gradient. Light ones run from 226 at the top to 248 at
    // the bottom, or 214 to 236 while held.
    if (top == bottom) {
      Msg(Grey(top), "setFill");
      TextPaintFill(inner);
    } else {
      const Id gradient = Msg<Id>(Msg<Id>(ClassNamed("NSGradient"), "alloc"),
                                  "initWithStartingColor:endingColor:", Grey(top), Grey(bottom));
      const Id graphics = ClassNamed("NSGraphicsContext");
      // Saved and restored around the gradient so that its clip to the inner rectangle does not
      // carry over to the caption.
      Msg(graphics, "saveGraphicsState");
      TextPaintClip(inner);
      Msg(gradient, "drawFromPoint:toPoint:options:", CgPoint{inner.x, inner.y},
          CgPoint{inner.x, inner.y + inner.h}, static_cast<uint64_t>(0));
      Msg(graphics, "restoreGraphicsState");
      Msg(gradient, "release");
    }
  }
  DrawCaption(b, dark, true, bounds);
}

void DrawCheckbox(ButtonRecord& b, CgRect bounds, bool dark, bool key, bool focused) {
  const CgRect box{bounds.x, bounds.y + (bounds.h - 14) / 2, 14, 14};
  const Id path =
      Msg<Id>(ClassNamed("NSBezierPath"), "bezierPathWithRoundedRect:xRadius:yRadius:", box, 4.0, 4.0);
  // Only dark appearance dims a checked box when the window is not key; in light appearance it
  // keeps the accent colour.
  const bool inactive = dark && !key;
  Id fill = 0;
  // Tested before Held, so an accent-filled box does not change its fill while pressed.
  if (b.checked && !inactive) {
    fill = NamedColor("controlAccentColor");
  } else if (!dark) {
    fill = Grey(b.Held() ? 228 : 244);
  } else if (b.Held()) {
    fill = WhiteAlpha(0.2);
  } else {
    fill = WhiteAlpha(b.checked && inactive ? 36.0 / 255.0 : 25.0 / 255.0);
  }
  Msg(fill, "setFill");
  Msg(path, "fill");
  if (focused || !dark) {
    const Id frame = focused ? NamedColor("keyboardFocusIndicatorColor")
                             : Msg<Id>(NamedColor("labelColor"), "colorWithAlphaComponent:", 0.35);
    Msg(frame, "setStroke");
    Msg(path, "setLineWidth:", 0.5);
    Msg(path, "stroke");
  }
  if (b.checked) {
    const Id tick = Msg<Id>(ClassNamed("NSBezierPath"), "bezierPath");
    // With y growing downwards, the middle point at box.y + 9 is the low corner of the tick.
    Msg(tick, "moveToPoint:", CgPoint{box.x + 4, box.y + 7});
    Msg(tick, "lineToPoint:", CgPoint{box.x + 6, box.y + 9});
    Msg(tick, "lineToPoint:", CgPoint{box.x + 10, box.y + 5});
    Msg(WhiteAlpha(inactive ? 216.0 / 255.0 : 1.0), "setStroke");
    Msg(tick, "setLineWidth:", 1.25);
    Msg(tick, "stroke");
  }
  // The caption starts after the 14-point box and a 4-point gap.
  DrawCaption(b, dark, false, {bounds.x + 18, bounds.y, std::max(bounds.w - 18, 0.0), bounds.h});
}

// ---- the class's methods ----

ObjcBool ButtonYes(Id, Selector) { return kYes; }
// Lets the click that brings an inactive window forward press the button too.
ObjcBool ButtonFirstMouse(Id, Selector, Id) { return kYes; }

// Serves both focus selectors. The superclass decides first; the record changes only if it agrees,
// and giving up focus cancels a press in progress.
ObjcBool ButtonFocus(Id self, Selector command) {
  const bool resign = command == S("resignFirstResponder");
  ObjcBool answer = kNo;
  return base::GuardEntry("cocoa", "button", kNo, [&] {
    answer = MsgSuperBool(self, resign ? "resignFirstResponder" : "becomeFirstResponder");
    std::shared_ptr<ButtonRecord> b = Registered(self);
    if (b && answer) {
      if (resign) b->CancelTracking();
      Msg(self, "setNeedsDisplay:", kYes);
    }
    return answer;
  });
}

// Handles one mouse event. A press must start inside and be released inside, in the same window,
// to activate.
void Pointer(ButtonRecord& b, Id self, Id window, Selector command, Id event) {
  if (window == 0) {
    b.CancelTracking();
    return;
  }
  const CgPoint location = Msg<CgPoint>(event, "locationInWindow");
  const CgPoint p = Msg<CgPoint>(self, "convertPoint:fromView:", location, Id{0});
  const CgRect r = MsgRect(self, "bounds");
  // Half-open on both axes: in bounds 80 wide from 0, x = 0 is inside and x = 80 is not.
  const bool inside = r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
  bool fire = false;
  if (command == S("mouseDown:")) {
    if (inside) {
      b.press_window = window;
      b.pressed = true;
    }
  } else if (command == S("mouseDragged:")) {
    b.pressed = inside && window == b.press_window;
  } else {
    // Decided before press_window is cleared. Since window is not 0 here, a release without a
    // tracked press cannot match.
    fire = inside && window == b.press_window;
    b.press_window = 0;
    b.pressed = false;
  }
  Msg(self, "setNeedsDisplay:", kYes);
  // Runs last, because the callback may close the button; state and redraw are already settled by
  // then.
  if (fire) b.activate();
}

void Key(ButtonRecord& b, Id self, Id window, Selector command, Id event) {
  const auto code = Msg<uint16_t>(event, "keyCode");
  const Id first = window != 0 ? Msg<Id>(window, "firstResponder") : 0;
  const auto modifiers = Msg<uint64_t>(event, "modifierFlags");
  const bool plain = (modifiers & kNoSpaceModifiers) == 0;
  // A held Space is still handled here after a modifier goes down, so its release clears key_held
  // instead of going to the next responder.
  if (code == kSpaceKeyCode && first == self && (plain || b.key_held)) {
    const bool down = command == S("keyDown:");
    // Space down, Command down, Space up therefore ends the press without activating.
    const bool fire = !down && b.key_held && plain;
    b.key_held = down;  // key repeats keep it set
    Msg(self, "setNeedsDisplay:", kYes);
    if (fire) b.activate();
    return;
  }
  // Other keys, and Space without focus, travel up the responder chain under the same selector.
  const Id next = Msg<Id>(self, "nextResponder");
  if (next != 0) Msg(next, command, event);
}

// One entry for mouse, key and window notifications, told apart by selector. It holds both the
// record and the view, so either may be closed by the callback while Pointer or Key is still
// running.
void ButtonInput(Id self, Selector command, Id argument) {
  base::GuardEntry("cocoa", "button", 0, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    if (!b) return 0;
    AutoreleasePool pool;
    Retained keep(self);  // released before the pool is popped
    const Id window = Msg<Id>(self, "window");
    if (command == S("mouseDown:") || command == S("mouseDragged:") || command == S("mouseUp:")) {
      Pointer(*b, self, window, command, argument);
    } else if (command == S("keyDown:") || command == S("keyUp:")) {
      Key(*b, self, window, command, argument);
    } else if (Msg<Id>(argument, "object") == window) {
      // The notifications come from other windows as well; only those of the view's own window
      // count. Losing key status also drops a press.
      if (command == S("tavrokButtonWindowBlur:")) b->CancelTracking();
      Msg(self, "setNeedsDisplay:", kYes);  // the focus ring follows key status
    }
    return 0;
  });
}

void ButtonDraw(Id self, Selector, CgRect) {
  base::GuardEntry("cocoa", "button", 0, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    if (!b) return 0;
    AutoreleasePool pool;
    const CgRect bounds = MsgRect(self, "bounds");
    const Id window = Msg<Id>(self, "window");
    const bool dark = CocoaDarkAppearance(self);
    const bool key = window != 0 && Msg<ObjcBool>(window, "isKeyWindow") != 0;
    // Being first responder is not enough: the ring shows only while the window is key.
    const bool focused = key && Msg<Id>(window, "firstResponder") == self;
    const Id graphics = ClassNamed("NSGraphicsContext");
    Msg(graphics, "saveGraphicsState");
    // A destructor restores the graphics state even if drawing throws, and it runs before the pool
    // is drained.
    struct Restorer {
      Id graphics;
      ~Restorer() { Msg(graphics, "restoreGraphicsState"); }
    } restore{graphics};
    TextPaintClip(bounds);
    // Checkbox wins over square when a style sets both.
    if (b->style.checkbox) {
      DrawCheckbox(*b, bounds, dark, key, focused);
    } else if (b->style.square) {
      DrawSquare(*b, bounds, dark, focused);
    } else {
      DrawBezel(*b, bounds, dark, focused);
    }
    return 0;
  });
}

Id ButtonAxRole(Id self, Selector) {
  return base::GuardEntry("cocoa", "button", Id{0}, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    return TextEntryString(b && b->style.checkbox ? "AXCheckBox" : "AXButton");
  });
}

Id ButtonAxTitle(Id self, Selector) {
  return base::GuardEntry("cocoa", "button", Id{0}, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    return b ? TextEntryString(b->title) : Id{0};
  });
}

// Activates at once, without the down and up steps, but refuses when the view is closed or in no
// window.
ObjcBool ButtonAxPress(Id self, Selector) {
  return base::GuardEntry("cocoa", "button", kNo, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    if (!b || Msg<Id>(self, "window") == 0) return kNo;
    Retained keep(self);
    b->activate();
    return kYes;
  });
}

Id ButtonAxValue(Id self, Selector) {
  return base::GuardEntry("cocoa", "button", Id{0}, [&] {
    std::shared_ptr<ButtonRecord> b = Registered(self);
    // Push buttons report no value; only checkboxes have a state to read out.
    if (!b || !b->style.checkbox) return Id{0};
    return Msg<Id>(ClassNamed("NSNumber"), "numberWithBool:", b->checked ? kYes : kNo);
  });
}

template <class F>
void* ImpOf(F function) {
  // Copied bytewise because C++ does not guarantee a cast from function pointer to void*; the
  // assertion makes sure that the sizes match.
  void* out;
  static_assert(sizeof out == sizeof function);
  std::memcpy(&out, &function, sizeof out);
  return out;
}

base::Error RegisterButtonClass() {
  const RuntimeBindings& rt = Runtime();
  const std::string name = KitClassName("TavrokButton", &button_class);
  const Id cls = rt.allocate_class_pair(rt.cls_ns_view, name.c_str(), 0);
  if (cls == 0) return base::Errorf("could not create the Cocoa button class %s", name);
  struct Method {
    const char* selector;
    void* imp;
    const char* types;
  };
  // Each type string gives the return type, then self (@), the selector (:) and the arguments:
  // "v@:@" returns nothing and takes one object. It must match the function's real signature.
  const Method methods[] = {
      {"isFlipped", ImpOf(&ButtonYes), "c@:"},
      {"acceptsFirstMouse:", ImpOf(&ButtonFirstMouse), "c@:@"},
      {"acceptsFirstResponder", ImpOf(&ButtonYes), "c@:"},
      {"becomeFirstResponder", ImpOf(&ButtonFocus), "c@:"},
      {"resignFirstResponder", ImpOf(&ButtonFocus), "c@:"},
      {"drawRect:", ImpOf(&ButtonDraw), "v@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
      {"mouseDown:", ImpOf(&ButtonInput), "v@:@"},
      {"mouseDragged:", ImpOf(&ButtonInput), "v@:@"},
      {"mouseUp:", ImpOf(&ButtonInput), "v@:@"},
      {"keyDown:", ImpOf(&ButtonInput), "v@:@"},
      {"keyUp:", ImpOf(&ButtonInput), "v@:@"},
      {"tavrokButtonWindowActive:", ImpOf(&ButtonInput), "v@:@"},
      {"tavrokButtonWindowBlur:", ImpOf(&ButtonInput), "v@:@"},
      {"isAccessibilityElement", ImpOf(&ButtonYes), "c@:"},
      {"accessibilityRole", ImpOf(&ButtonAxRole), "@@:"},
      {"accessibilityTitle", ImpOf(&ButtonAxTitle), "@@:"},
      {"accessibilityPerformPress", ImpOf(&ButtonAxPress), "c@:"},
      {"accessibilityValue", ImpOf(&ButtonAxValue), "@@:"},
  };
  for (const Method& m : methods) {
    if (rt.add_method(cls, S(m.selector), m.imp, m.types) == kNo) {
      // Possible only because the class is not registered yet; button_class stays 0 on this path.
      rt.dispose_class_pair(cls);
      return base::Errorf("could not add %q to the Cocoa button class", std::string_view(m.selector));
    }
  }
  rt.register_class_pair(cls);
  button_class = cls;
  return {};
}

base::Error LoadButton() {
  std::call_once(button_once, [] {
    // An exception leaving call_once would let the next call try again; caught here, it becomes
    // the lasting result.
    try {
      button_err = RegisterButtonClass();
    } catch (...) {
      button_err = base::Errorf("cocoa: loading the button class: %v", base::CurrentFaultText());
    }
  });
  return button_err;
}

}  // namespace

base::Result<Button> OpenButton(Id parent, KitRect rect, std::string title, std::function<void()> activate,
                                ButtonStyle style) {
  // The negated comparison also rejects a NaN font size, and isfinite rejects infinity.
  if (parent == 0 || rect.x0 >= rect.x1 || rect.y0 >= rect.y1 || title.empty() || !(style.font_size > 0) ||
      !std::isfinite(style.font_size) || !activate) {
    return base::Error::New("invalid Cocoa button");
  }
  // Everything that must be loaded is loaded before the view exists, so a failure up to here
  // leaves nothing to undo.
  if (base::Error err = Load()) return err;
  if (!IsMainThread()) return base::Error::New("open Cocoa button on the AppKit main thread");
  if (base::Error err = LoadTextEntryPaint()) return err;
  if (base::Error err = LoadButton()) return err;

  AutoreleasePool pool;
  // alloc and init give one reference, which the Button owns until Close releases it; the parent
  // takes its own in addSubview.
  const Id view = Msg<Id>(Msg<Id>(button_class, "alloc"), "initWithFrame:", ViewFrame(parent, rect));
  if (view == 0) return base::Error::New("could not create the Cocoa button view");
  if (!style.translucent_bezel) UseAqua(view);

  auto record = std::make_shared<ButtonRecord>();
  record->view = view;
  record->title = std::move(title);
  record->style = std::move(style);
  record->activate = std::move(activate);
  // Filed before the view is observed or shown, so the calls these cause already find the record.
  Buttons()[view] = record;

  const Id center = Msg<Id>(ClassNamed("NSNotificationCenter"), "defaultCenter");
  // A nil object subscribes to every window, so the view needs no new registration when it moves
  // to another; ButtonInput filters by window.
  Msg(center, "addObserver:selector:name:object:", view, S("tavrokButtonWindowActive:"),
      TextEntryString("NSWindowDidBecomeKeyNotification"), Id{0});
  Msg(center, "addObserver:selector:name:object:", view, S("tavrokButtonWindowBlur:"),
      TextEntryString("NSWindowDidResignKeyNotification"), Id{0});
  Msg(parent, "addSubview:", view);
  return Button(std::move(record));
}

Button& Button::operator=(Button&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left with a null record, so its destructor closes nothing.
    record_ = std::move(other.record_);
  }
  return *this;
}

Button::~Button() { Close(); }

void Button::Close() {
  if (!record_ || record_->view == 0) return;
  AutoreleasePool pool;
  // Cleared and unregistered first: giving up focus below calls back into ButtonFocus, which must
  // find no record, and a nested Close returns at once.
  const Id view = std::exchange(record_->view, 0);
  Buttons().erase(view);
  Msg(Msg<Id>(ClassNamed("NSNotificationCenter"), "defaultCenter"), "removeObserver:", view);
  // Read while the view is still attached; after removal it has no window whose focus could be
  // given up.
  const Id window = Msg<Id>(view, "window");
  if (window != 0 && Msg<Id>(window, "firstResponder") == view) Msg(window, "makeFirstResponder:", Id{0});
  Msg(view, "removeFromSuperview");
  // Drops OpenButton's reference. If a handler is running, its Retained keeps the view alive until
  // it returns.
  Msg(view, "release");
}

// A press does not change the tick by itself: the owner sets it here, and doing so does not run
// the callback.
void Button::SetChecked(bool checked) {
  if (!record_ || record_->view == 0) return;
  record_->checked = checked;
  Msg(record_->view, "setNeedsDisplay:", kYes);
}

Id Button::Native() const { return record_ ? record_->view : 0; }

Id ButtonClassForTesting() { return button_class; }

}  // namespace tavrok::ui::cocoa
