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

struct buttonRecord {
  id view = 0;
  id pressWindow = 0;
  std::string title;
  ButtonStyle style;
  std::function<void()> activate;
  bool pressed = false;
  bool keyHeld = false;
  bool checked = false;

  bool held() const { return pressed || keyHeld; }
  void cancelTracking() {
    pressWindow = 0;
    pressed = false;
    keyHeld = false;
  }
};

namespace {

// Named after this variable's address, so each loaded copy of the library has
// its own class.
id buttonClass = 0;
std::once_flag buttonOnce;
base::Immortal<base::Error> buttonErrStorage;
base::Error& buttonErr = *buttonErrStorage;  // never destroyed: late calls at exit read it

// [main-thread] Every live button by its view.
std::map<id, std::shared_ptr<buttonRecord>>& buttons() {
  static base::Immortal<std::map<id, std::shared_ptr<buttonRecord>>> registry;
  return *registry;
}

std::shared_ptr<buttonRecord> registered(id view) {
  auto found = buttons().find(view);
  return found == buttons().end() ? nullptr : found->second;
}

constexpr uint64_t kNoSpaceModifiers = 0x1c0000;  // Control, Option, Command
constexpr uint16_t kSpaceKeyCode = 49;

void logButtonFault(std::exception_ptr fault) { base::LogFault("cocoa", "button", faultText(fault)); }

// Runs a callback body; a fault is logged and `neutral` answered.
template <class T, class F>
T guardButton(T neutral, F&& body) {
  try {
    return body();
  } catch (...) {
    logButtonFault(std::current_exception());
  }
  return neutral;
}

// Keeps a view alive for the length of a handler.
struct retained {
  explicit retained(id v) : view(v) { msg(view, "retain"); }
  ~retained() { msg(view, "release"); }
  retained(const retained&) = delete;
  retained& operator=(const retained&) = delete;
  id view;
};

id grey(double level, double alpha = 255) {
  const auto v = static_cast<uint8_t>(level);
  return textEntryColor(v, v, v, static_cast<uint8_t>(alpha));
}
id whiteAlpha(double alpha) {
  return msg<id>(classNamed("NSColor"), "colorWithSRGBRed:green:blue:alpha:", 1.0, 1.0, 1.0, alpha);
}
id namedColor(const char* selector) { return msg<id>(classNamed("NSColor"), selector); }

void drawCaption(const buttonRecord& b, bool dark, bool centre, cgRect area) {
  const double v = b.style.Square ? 0 : 35;
  TextEntryStyle style;
  style.FontName = b.style.FontName;
  style.FontSize = b.style.FontSize;
  style.Foreground = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255};
  auto [a, length] = textEntryAttributed(b.title, style);
  if (a == 0) return;
  struct releaser {
    id object;
    ~releaser() { msg(object, "release"); }
  } hold{a};
  const double dy = b.style.TranslucentBezel || b.style.Square ? 0 : -0.5;
  if (dark) {
    msg(a, "addAttribute:value:range:", textPaintColorAttribute(), whiteAlpha(216.0 / 255.0),
        nsRange{0, length});
  }
  const cgSize s = msg<cgSize>(a, "size");
  const double h = b.style.FontName.empty() ? s.H : attributedLineHeight(a);
  const double x = centre ? area.X + (area.W - s.W) / 2 : area.X;
  const double y = area.Y + (area.H - h) / 2 + dy;
  drawAttributedLine(a, x, y);
}

void drawBezel(buttonRecord& b, cgRect bounds, bool dark, bool focused) {
  cgRect r{bounds.X, bounds.Y + 0.5, bounds.W, bounds.H - 1};
  if (b.style.TranslucentBezel) {
    r.H = std::min(20.0, bounds.H);
    r.Y = bounds.Y + (bounds.H - r.H) / 2;
  }
  const double radius = std::min({5.5, r.W / 2, r.H / 2});
  if (radius <= 0) return;
  const id path =
      msg<id>(classNamed("NSBezierPath"), "bezierPathWithRoundedRect:xRadius:yRadius:", r, radius, radius);
  id fill = 0;
  if (dark) {
    fill = whiteAlpha(b.held() ? 0.17 : 20.0 / 255.0);
  } else {
    fill = b.held() ? grey(202) : grey(226);
  }
  msg(fill, "setFill");
  msg(path, "fill");
  if (focused) {
    msg(namedColor("keyboardFocusIndicatorColor"), "setStroke");
    msg(path, "setLineWidth:", 1.0);
    msg(path, "stroke");
  }
  drawCaption(b, dark, true, bounds);
}

void drawSquare(buttonRecord& b, cgRect bounds, bool dark, bool focused) {
  msg(focused ? namedColor("keyboardFocusIndicatorColor") : grey(dark ? 248 : 175), "setFill");
  textPaintFill(bounds);
  const cgRect inner{bounds.X + 1, bounds.Y + 1, bounds.W - 2, bounds.H - 2};
  if (inner.W > 0 && inner.H > 0) {
    double top = dark ? 246 : 226;
    double bottom = dark ? 246 : 248;
    if (b.held()) {
      top -= 12;
      bottom -= 12;
    }
    if (top == bottom) {
      msg(grey(top), "setFill");
      textPaintFill(inner);
    } else {
      const id gradient = msg<id>(msg<id>(classNamed("NSGradient"), "alloc"),
                                  "initWithStartingColor:endingColor:", grey(top), grey(bottom));
      const id graphics = classNamed("NSGraphicsContext");
      msg(graphics, "saveGraphicsState");
      textPaintClip(inner);
      msg(gradient, "drawFromPoint:toPoint:options:", cgPoint{inner.X, inner.Y},
          cgPoint{inner.X, inner.Y + inner.H}, static_cast<uint64_t>(0));
      msg(graphics, "restoreGraphicsState");
      msg(gradient, "release");
    }
  }
  drawCaption(b, dark, true, bounds);
}

void drawCheckbox(buttonRecord& b, cgRect bounds, bool dark, bool key, bool focused) {
  const cgRect box{bounds.X, bounds.Y + (bounds.H - 14) / 2, 14, 14};
  const id path =
      msg<id>(classNamed("NSBezierPath"), "bezierPathWithRoundedRect:xRadius:yRadius:", box, 4.0, 4.0);
  const bool inactive = dark && !key;
  id fill = 0;
  if (b.checked && !inactive) {
    fill = namedColor("controlAccentColor");
  } else if (!dark) {
    fill = grey(b.held() ? 228 : 244);
  } else if (b.held()) {
    fill = whiteAlpha(0.2);
  } else {
    fill = whiteAlpha(b.checked && inactive ? 36.0 / 255.0 : 25.0 / 255.0);
  }
  msg(fill, "setFill");
  msg(path, "fill");
  if (focused || !dark) {
    const id frame = focused ? namedColor("keyboardFocusIndicatorColor")
                             : msg<id>(namedColor("labelColor"), "colorWithAlphaComponent:", 0.35);
    msg(frame, "setStroke");
    msg(path, "setLineWidth:", 0.5);
    msg(path, "stroke");
  }
  if (b.checked) {
    const id tick = msg<id>(classNamed("NSBezierPath"), "bezierPath");
    msg(tick, "moveToPoint:", cgPoint{box.X + 4, box.Y + 7});
    msg(tick, "lineToPoint:", cgPoint{box.X + 6, box.Y + 9});
    msg(tick, "lineToPoint:", cgPoint{box.X + 10, box.Y + 5});
    msg(whiteAlpha(inactive ? 216.0 / 255.0 : 1.0), "setStroke");
    msg(tick, "setLineWidth:", 1.25);
    msg(tick, "stroke");
  }
  drawCaption(b, dark, false, {bounds.X + 18, bounds.Y, std::max(bounds.W - 18, 0.0), bounds.H});
}

// ---- the class's methods ----

objcBool buttonYes(id, sel) { return kYes; }
objcBool buttonFirstMouse(id, sel, id) { return kYes; }

objcBool buttonFocus(id self, sel command) {
  const bool resign = command == S("resignFirstResponder");
  objcBool answer = kNo;
  return guardButton(kNo, [&] {
    answer = msgSuperBool(self, resign ? "resignFirstResponder" : "becomeFirstResponder");
    std::shared_ptr<buttonRecord> b = registered(self);
    if (b && answer) {
      if (resign) b->cancelTracking();
      msg(self, "setNeedsDisplay:", kYes);
    }
    return answer;
  });
}

void pointer(buttonRecord& b, id self, id window, sel command, id event) {
  if (window == 0) {
    b.cancelTracking();
    return;
  }
  const cgPoint location = msg<cgPoint>(event, "locationInWindow");
  const cgPoint p = msg<cgPoint>(self, "convertPoint:fromView:", location, id{0});
  const cgRect r = msgRect(self, "bounds");
  const bool inside = r.X <= p.X && p.X < r.X + r.W && r.Y <= p.Y && p.Y < r.Y + r.H;
  bool fire = false;
  if (command == S("mouseDown:")) {
    if (inside) {
      b.pressWindow = window;
      b.pressed = true;
    }
  } else if (command == S("mouseDragged:")) {
    b.pressed = inside && window == b.pressWindow;
  } else {
    fire = inside && window == b.pressWindow;
    b.pressWindow = 0;
    b.pressed = false;
  }
  msg(self, "setNeedsDisplay:", kYes);
  if (fire) b.activate();
}

void key(buttonRecord& b, id self, id window, sel command, id event) {
  const auto code = msg<uint16_t>(event, "keyCode");
  const id first = window != 0 ? msg<id>(window, "firstResponder") : 0;
  const auto modifiers = msg<uint64_t>(event, "modifierFlags");
  const bool plain = (modifiers & kNoSpaceModifiers) == 0;
  if (code == kSpaceKeyCode && first == self && (plain || b.keyHeld)) {
    const bool down = command == S("keyDown:");
    const bool fire = !down && b.keyHeld && plain;
    b.keyHeld = down;  // key repeats keep it set
    msg(self, "setNeedsDisplay:", kYes);
    if (fire) b.activate();
    return;
  }
  const id next = msg<id>(self, "nextResponder");
  if (next != 0) msg(next, command, event);
}

void buttonInput(id self, sel command, id argument) {
  guardButton(0, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    if (!b) return 0;
    autoreleasePool pool;
    retained keep(self);  // released before the pool is popped
    const id window = msg<id>(self, "window");
    if (command == S("mouseDown:") || command == S("mouseDragged:") || command == S("mouseUp:")) {
      pointer(*b, self, window, command, argument);
    } else if (command == S("keyDown:") || command == S("keyUp:")) {
      key(*b, self, window, command, argument);
    } else if (msg<id>(argument, "object") == window) {
      if (command == S("tavrokButtonWindowBlur:")) b->cancelTracking();
      msg(self, "setNeedsDisplay:", kYes);  // the focus ring follows key status
    }
    return 0;
  });
}

void buttonDraw(id self, sel, cgRect) {
  guardButton(0, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    if (!b) return 0;
    autoreleasePool pool;
    const cgRect bounds = msgRect(self, "bounds");
    const id window = msg<id>(self, "window");
    const bool dark = cocoaDarkAppearance(self);
    const bool key = window != 0 && msg<objcBool>(window, "isKeyWindow") != 0;
    const bool focused = key && msg<id>(window, "firstResponder") == self;
    const id graphics = classNamed("NSGraphicsContext");
    msg(graphics, "saveGraphicsState");
    struct restorer {
      id graphics;
      ~restorer() { msg(graphics, "restoreGraphicsState"); }
    } restore{graphics};
    textPaintClip(bounds);
    if (b->style.Checkbox) {
      drawCheckbox(*b, bounds, dark, key, focused);
    } else if (b->style.Square) {
      drawSquare(*b, bounds, dark, focused);
    } else {
      drawBezel(*b, bounds, dark, focused);
    }
    return 0;
  });
}

id buttonAXRole(id self, sel) {
  return guardButton(id{0}, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    return textEntryString(b && b->style.Checkbox ? "AXCheckBox" : "AXButton");
  });
}

id buttonAXTitle(id self, sel) {
  return guardButton(id{0}, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    return b ? textEntryString(b->title) : id{0};
  });
}

objcBool buttonAXPress(id self, sel) {
  return guardButton(kNo, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    if (!b || msg<id>(self, "window") == 0) return kNo;
    retained keep(self);
    b->activate();
    return kYes;
  });
}

id buttonAXValue(id self, sel) {
  return guardButton(id{0}, [&] {
    std::shared_ptr<buttonRecord> b = registered(self);
    if (!b || !b->style.Checkbox) return id{0};
    return msg<id>(classNamed("NSNumber"), "numberWithBool:", b->checked ? kYes : kNo);
  });
}

template <class F>
void* impOf(F function) {
  void* out;
  static_assert(sizeof out == sizeof function);
  std::memcpy(&out, &function, sizeof out);
  return out;
}

base::Error registerButtonClass() {
  const runtimeBindings& rt = runtime();
  const std::string name = kitClassName("TavrokButton", &buttonClass);
  const id cls = rt.allocateClassPair(rt.clsNSView, name.c_str(), 0);
  if (cls == 0) return base::Errorf("could not create the Cocoa button class %s", name);
  struct method {
    const char* selector;
    void* imp;
    const char* types;
  };
  const method methods[] = {
      {"isFlipped", impOf(&buttonYes), "c@:"},
      {"acceptsFirstMouse:", impOf(&buttonFirstMouse), "c@:@"},
      {"acceptsFirstResponder", impOf(&buttonYes), "c@:"},
      {"becomeFirstResponder", impOf(&buttonFocus), "c@:"},
      {"resignFirstResponder", impOf(&buttonFocus), "c@:"},
      {"drawRect:", impOf(&buttonDraw), "v@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
      {"mouseDown:", impOf(&buttonInput), "v@:@"},
      {"mouseDragged:", impOf(&buttonInput), "v@:@"},
      {"mouseUp:", impOf(&buttonInput), "v@:@"},
      {"keyDown:", impOf(&buttonInput), "v@:@"},
      {"keyUp:", impOf(&buttonInput), "v@:@"},
      {"tavrokButtonWindowActive:", impOf(&buttonInput), "v@:@"},
      {"tavrokButtonWindowBlur:", impOf(&buttonInput), "v@:@"},
      {"isAccessibilityElement", impOf(&buttonYes), "c@:"},
      {"accessibilityRole", impOf(&buttonAXRole), "@@:"},
      {"accessibilityTitle", impOf(&buttonAXTitle), "@@:"},
      {"accessibilityPerformPress", impOf(&buttonAXPress), "c@:"},
      {"accessibilityValue", impOf(&buttonAXValue), "@@:"},
  };
  for (const method& m : methods) {
    if (rt.addMethod(cls, S(m.selector), m.imp, m.types) == kNo) {
      rt.disposeClassPair(cls);
      return base::Errorf("could not add %q to the Cocoa button class", std::string_view(m.selector));
    }
  }
  rt.registerClassPair(cls);
  buttonClass = cls;
  return {};
}

base::Error loadButton() {
  std::call_once(buttonOnce, [] {
    try {
      buttonErr = registerButtonClass();
    } catch (...) {
      buttonErr = base::Errorf("cocoa: loading the button class: %v", faultText(std::current_exception()));
    }
  });
  return buttonErr;
}

}  // namespace

base::Result<Button> OpenButton(id parent, kitRect rect, std::string title, std::function<void()> activate,
                                ButtonStyle style) {
  if (parent == 0 || rect.x0 >= rect.x1 || rect.y0 >= rect.y1 || title.empty() || !(style.FontSize > 0) ||
      !std::isfinite(style.FontSize) || !activate) {
    return base::Error::New("invalid Cocoa button");
  }
  if (base::Error err = load()) return err;
  if (!isMainThread()) return base::Error::New("open Cocoa button on the AppKit main thread");
  if (base::Error err = loadTextEntryPaint()) return err;
  if (base::Error err = loadButton()) return err;

  autoreleasePool pool;
  const id view = msg<id>(msg<id>(buttonClass, "alloc"), "initWithFrame:", viewFrame(parent, rect));
  if (view == 0) return base::Error::New("could not create the Cocoa button view");
  if (!style.TranslucentBezel) useAqua(view);

  auto record = std::make_shared<buttonRecord>();
  record->view = view;
  record->title = std::move(title);
  record->style = std::move(style);
  record->activate = std::move(activate);
  buttons()[view] = record;

  const id center = msg<id>(classNamed("NSNotificationCenter"), "defaultCenter");
  msg(center, "addObserver:selector:name:object:", view, S("tavrokButtonWindowActive:"),
      textEntryString("NSWindowDidBecomeKeyNotification"), id{0});
  msg(center, "addObserver:selector:name:object:", view, S("tavrokButtonWindowBlur:"),
      textEntryString("NSWindowDidResignKeyNotification"), id{0});
  msg(parent, "addSubview:", view);
  return Button(std::move(record));
}

Button& Button::operator=(Button&& other) noexcept {
  if (this != &other) {
    Close();
    record_ = std::move(other.record_);
  }
  return *this;
}

Button::~Button() { Close(); }

void Button::Close() {
  if (!record_ || record_->view == 0) return;
  autoreleasePool pool;
  const id view = std::exchange(record_->view, 0);
  buttons().erase(view);
  msg(msg<id>(classNamed("NSNotificationCenter"), "defaultCenter"), "removeObserver:", view);
  const id window = msg<id>(view, "window");
  if (window != 0 && msg<id>(window, "firstResponder") == view) msg(window, "makeFirstResponder:", id{0});
  msg(view, "removeFromSuperview");
  msg(view, "release");
}

void Button::SetChecked(bool checked) {
  if (!record_ || record_->view == 0) return;
  record_->checked = checked;
  msg(record_->view, "setNeedsDisplay:", kYes);
}

id Button::Native() const { return record_ ? record_->view : 0; }

id buttonClassForTesting() { return buttonClass; }

}  // namespace tavrok::ui::cocoa
