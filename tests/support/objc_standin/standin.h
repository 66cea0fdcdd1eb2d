// A stand-in for the macOS Objective-C runtime, AppKit, Foundation, Core
// Foundation and Core Graphics, for the tests of the Cocoa code on machines
// without them. It models only what the widget kit, the UI timer and the
// editor's surface use: the runtime's classes, selectors, method lookup,
// message sends (assembly trampolines for x86-64 and aarch64), autorelease
// pools and heap blocks; views, windows, events, notifications, the pasteboard, file
// panels, strings, fonts, colours, paths, gradients, a layout manager with
// fixed metrics, run-loop timers that a test fires, and images and a drawing
// context that record what was drawn.
//
// The test binaries link both stand-in libraries and point the code's loader
// at them (see paths.cc); the code under test then dlopens the very same
// libraries and sees the state the test sets up here.
//
// Threads: a test's main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
// NOLINTBEGIN(readability-identifier-naming)
struct objc_object;
struct objc_class;
struct objc_selector;
// NOLINTEND(readability-identifier-naming)
}

namespace objc_standin {

using Id = objc_object*;
using Class = objc_class*;
using SEL = objc_selector*;
using IMP = void (*)();

#if defined(__aarch64__)
using BOOL = bool;
#else
using BOOL = signed char;
#endif

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  double w = 0, h = 0;
};
struct Range {
  uint64_t location = 0, length = 0;
};

// ---- runtime (libquirnel_objc_standin) ----

// Any C++ payload an object carries (a view's frame, a string's text, ...).
struct Payload {
  virtual ~Payload() = default;
};

// The header every stand-in object starts with.
struct Object {
  Class isa = nullptr;
  long refs = 1;
  Payload* data = nullptr;
};

// Defines a class (and its metaclass) with C++ implementations.
Class DefineClass(const char* name, Class super);
void AddMethod(Class cls, const char* selector, IMP imp, const char* types);
void AddClassMethod(Class cls, const char* selector, IMP imp, const char* types);
SEL Sel(const char* name);
const char* SelName(SEL selector);
const char* ClassName(Class cls);
Class ClassOf(Id object);
bool IsKindOf(Id object, Class cls);
// A new instance of `cls` with reference count 1 and `data` as its payload.
Id MakeObject(Class cls, Payload* data);
template <class T>
T* DataOf(Id object) {
  return object == nullptr ? nullptr : dynamic_cast<T*>(reinterpret_cast<struct Object*>(object)->data);
}
long RefCount(Id object);
void Retain(Id object);
void Release(Id object);
Id Autorelease(Id object);
// Objects in the current autorelease pools and the pools' depth.
int PoolDepth();
// Live objects of classes whose name starts with a prefix (leak checks).
int LiveObjects(const char* class_prefix);
// Whether a class of that name is registered.
bool ClassRegistered(const char* name);

template <class F>
IMP Imp(F function) {
  IMP out;
  static_assert(sizeof out == sizeof function);
  __builtin_memcpy(&out, &function, sizeof out);
  return out;
}

// Sends a message through the stand-in's objc_msgSend with a typed call.
template <class R, class... A>
R Send(Id receiver, const char* selector, A... args);

// ---- frameworks (libquirnel_appkit_standin) ----

void Reset();  // back to an empty world: no windows, timers, panels, records
void SetMainThread(bool main);

// Views and windows.
Id MakeView(Rect frame, bool flipped);
Id MakeWindow(Rect content_frame);
Id ContentView(Id window);
void SetKeyWindow(Id window, bool key);  // posts the key notifications
void SetSheet(Id window, bool is_sheet);
// The window's backingScaleFactor (1 unless set); tells every view in it
// through viewDidChangeBackingProperties, as AppKit does.
void SetBackingScale(Id window, double scale);
void SetAttachedSheet(Id window, Id sheet);
void AddSubview(Id parent, Id child);
void RemoveFromSuperview(Id view);
Id SuperviewOf(Id view);
Id WindowOf(Id view);
std::vector<Id> SubviewsOf(Id view);
Rect FrameOf(Id view);
void SetBoundsOrigin(Id view, Point origin);
void SetFlipped(Id view, bool flipped);
int DisplayRequests(Id view);  // "setNeedsDisplay:" YES calls
Id FirstResponder(Id window);
BOOL MakeFirstResponder(Id window, Id view);
int CursorRectInvalidations(Id window);
// What reached the window's end of the responder chain: "keyDown: <code>".
std::vector<std::string> PassedToWindow(Id window);
// A point in `view`'s own coordinates as a window location.
Point WindowPoint(Id view, Point local);
Id AppearanceName(Id view);  // the view's own appearance name, or nil

// Events. type: 1 down, 2 up, 6 dragged, 10 key down, 11 key up, 22 wheel.
struct EventFields {
  uint64_t type = 0;
  Point location;  // in window coordinates
  uint64_t modifiers = 0;
  uint16_t key_code = 0;
  std::string characters;
  std::string characters_ignoring_modifiers;
  double scrolling_delta_y = 0;
};
Id MakeEvent(const EventFields& fields);  // autoreleased
// While set, asking an event for its "type" or "keyCode" throws this text
// as a std::runtime_error: a fault inside a callback of the code under test.
void SetEventFault(const std::string& message);

// Strings.
Id MakeString(const std::string& utf8);  // autoreleased
std::string StringText(Id string);
void SetWindowAppearance(Id window, const std::string& name);

// Fonts: the names "findable" by fontWithName:size:.
void SetKnownFonts(std::vector<std::string> names);

// Pasteboard.
std::string PasteboardText();
bool PasteboardHasText();
void SetPasteboardText(const std::string* text);  // null: empty pasteboard

// Panels.
struct PanelRecord {
  Id panel = nullptr;
  bool save = false;
  std::string title;
  std::vector<std::string> allowed_types;
  std::string directory;  // setDirectoryURL: path, empty if never set
  std::string name_field;
  bool as_sheet = false;
  Id sheet_window = nullptr;
  bool can_choose_files = false, can_choose_directories = true, multiple = true, packages = true;
  bool has_handler = false;
  int cancels = 0;
  int end_sheets = 0;
};
// The panel shown last; null panel when none was shown.
PanelRecord LastPanel();
// Sets the URL the panel reports and calls its completion with `response`.
// `path` empty: the panel's URL is nil. `fileURL` false: not a file URL.
void CompletePanel(long response, const std::string& path, bool file_url = true);
void CompletePanelObject(Id panel, long response, const std::string& path, bool file_url = true);
// With deferral, "cancel:" and "endSheet:returnCode:" end the panel later:
// the test completes it with CompletePanelObject.
void SetPanelEndDeferred(bool deferred);
// The number of completion blocks alive (copied and not yet released).
int LiveBlocks();
void SetPanelsUnavailable(bool unavailable);

// Timers.
struct TimerRecord {
  double fire_date = 0;
  double interval = 0;
  bool added = false;
  bool on_main_loop = false;
  bool common_modes = false;
  bool valid = true;
  int invalidations = 0;
  int releases = 0;
};
std::vector<TimerRecord> Timers();
void FireTimers();  // each valid, added timer once
// Calls timer `index`'s callout even if it was invalidated: a tick the run
// loop had already queued.
void FireTimerAnyway(size_t index);
void SetTimerCreationFails(bool fails);
void SetNow(double now);

// Besides drawing, the log records "remove <class prefix>" for
// removeFromSuperview and "timer invalidate" for timer invalidation.
// Drawing: every view display goes through here and records its operations.
void Display(Id view);  // drawRect: with the bounds in a fresh context
std::vector<std::string> DrawLog();
void ClearDrawLog();
// The last image drawn with CGContextDrawImage: its bytes and size.
std::vector<uint8_t> LastDrawnImage(int* width, int* height);
int LiveCfObjects();
// While set, CGImageCreate answers null.
void SetImagesFail(bool fail);
// What the layout managers were told, in order (never reset).
std::string LayoutSettings();

// Accessibility and notifications.
int ObserverCount();

}  // namespace objc_standin

extern "C" void* objc_msgSend(void);

namespace objc_standin {
template <class R, class... A>
R Send(Id receiver, const char* selector, A... args) {
  using F = R (*)(Id, SEL, A...);
  F f;
  void* p = reinterpret_cast<void*>(&objc_msgSend);
  __builtin_memcpy(&f, &p, sizeof f);
  return f(receiver, Sel(selector), args...);
}
}  // namespace objc_standin
