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
struct objc_object;
struct objc_class;
struct objc_selector;
}

namespace objc_standin {

using id = objc_object*;
using Class = objc_class*;
using SEL = objc_selector*;
using IMP = void (*)();

#if defined(__aarch64__)
using BOOL = bool;
#else
using BOOL = signed char;
#endif

struct rect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const rect&, const rect&) = default;
};
struct point {
  double x = 0, y = 0;
  friend bool operator==(const point&, const point&) = default;
};
struct size {
  double w = 0, h = 0;
};
struct range {
  uint64_t location = 0, length = 0;
};

// ---- runtime (libquirnel_objc_standin) ----

// Any C++ payload an object carries (a view's frame, a string's text, ...).
struct payload {
  virtual ~payload() = default;
};

// The header every stand-in object starts with.
struct object {
  Class isa = nullptr;
  long refs = 1;
  payload* data = nullptr;
};

// Defines a class (and its metaclass) with C++ implementations.
Class defineClass(const char* name, Class super);
void addMethod(Class cls, const char* selector, IMP imp, const char* types);
void addClassMethod(Class cls, const char* selector, IMP imp, const char* types);
SEL sel(const char* name);
const char* selName(SEL selector);
const char* className(Class cls);
Class classOf(id object);
bool isKindOf(id object, Class cls);
// A new instance of `cls` with reference count 1 and `data` as its payload.
id makeObject(Class cls, payload* data);
template <class T>
T* dataOf(id object) {
  return object == nullptr ? nullptr : dynamic_cast<T*>(reinterpret_cast<struct object*>(object)->data);
}
long refCount(id object);
void retain(id object);
void release(id object);
id autorelease(id object);
// Objects in the current autorelease pools and the pools' depth.
int poolDepth();
// Live objects of classes whose name starts with a prefix (leak checks).
int liveObjects(const char* classPrefix);
// Whether a class of that name is registered.
bool classRegistered(const char* name);

template <class F>
IMP imp(F function) {
  IMP out;
  static_assert(sizeof out == sizeof function);
  __builtin_memcpy(&out, &function, sizeof out);
  return out;
}

// Sends a message through the stand-in's objc_msgSend with a typed call.
template <class R, class... A>
R send(id receiver, const char* selector, A... args);

// ---- frameworks (libquirnel_appkit_standin) ----

void reset();  // back to an empty world: no windows, timers, panels, records
void setMainThread(bool main);

// Views and windows.
id makeView(rect frame, bool flipped);
id makeWindow(rect contentFrame);
id contentView(id window);
void setKeyWindow(id window, bool key);  // posts the key notifications
void setSheet(id window, bool isSheet);
void setAttachedSheet(id window, id sheet);
void addSubview(id parent, id child);
void removeFromSuperview(id view);
id superviewOf(id view);
id windowOf(id view);
std::vector<id> subviewsOf(id view);
rect frameOf(id view);
void setBoundsOrigin(id view, point origin);
void setFlipped(id view, bool flipped);
int displayRequests(id view);  // "setNeedsDisplay:" YES calls
id firstResponder(id window);
BOOL makeFirstResponder(id window, id view);
int cursorRectInvalidations(id window);
// What reached the window's end of the responder chain: "keyDown: <code>".
std::vector<std::string> passedToWindow(id window);
// A point in `view`'s own coordinates as a window location.
point windowPoint(id view, point local);
id appearanceName(id view);  // the view's own appearance name, or nil

// Events. type: 1 down, 2 up, 6 dragged, 10 key down, 11 key up, 22 wheel.
struct eventFields {
  uint64_t type = 0;
  point location;  // in window coordinates
  uint64_t modifiers = 0;
  uint16_t keyCode = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  double scrollingDeltaY = 0;
};
id makeEvent(const eventFields& fields);  // autoreleased
// While set, asking an event for its "type" or "keyCode" throws this text
// as a std::runtime_error: a fault inside a callback of the code under test.
void setEventFault(const std::string& message);

// Strings.
id makeString(const std::string& utf8);  // autoreleased
std::string stringText(id string);
void setWindowAppearance(id window, const std::string& name);

// Fonts: the names "findable" by fontWithName:size:.
void setKnownFonts(std::vector<std::string> names);

// Pasteboard.
std::string pasteboardText();
bool pasteboardHasText();
void setPasteboardText(const std::string* text);  // null: empty pasteboard

// Panels.
struct panelRecord {
  id panel = nullptr;
  bool save = false;
  std::string title;
  std::vector<std::string> allowedTypes;
  std::string directory;  // setDirectoryURL: path, empty if never set
  std::string nameField;
  bool asSheet = false;
  id sheetWindow = nullptr;
  bool canChooseFiles = false, canChooseDirectories = true, multiple = true, packages = true;
  bool hasHandler = false;
  int cancels = 0;
  int endSheets = 0;
};
// The panel shown last; null panel when none was shown.
panelRecord lastPanel();
// Sets the URL the panel reports and calls its completion with `response`.
// `path` empty: the panel's URL is nil. `fileURL` false: not a file URL.
void completePanel(long response, const std::string& path, bool fileURL = true);
void completePanelObject(id panel, long response, const std::string& path, bool fileURL = true);
// With deferral, "cancel:" and "endSheet:returnCode:" end the panel later:
// the test completes it with completePanelObject.
void setPanelEndDeferred(bool deferred);
// The number of completion blocks alive (copied and not yet released).
int liveBlocks();
void setPanelsUnavailable(bool unavailable);

// Timers.
struct timerRecord {
  double fireDate = 0;
  double interval = 0;
  bool added = false;
  bool onMainLoop = false;
  bool commonModes = false;
  bool valid = true;
  int invalidations = 0;
  int releases = 0;
};
std::vector<timerRecord> timers();
void fireTimers();  // each valid, added timer once
// Calls timer `index`'s callout even if it was invalidated: a tick the run
// loop had already queued.
void fireTimerAnyway(size_t index);
void setTimerCreationFails(bool fails);
void setNow(double now);

// Besides drawing, the log records "remove <class prefix>" for
// removeFromSuperview and "timer invalidate" for timer invalidation.
// Drawing: every view display goes through here and records its operations.
void display(id view);  // drawRect: with the bounds in a fresh context
std::vector<std::string> drawLog();
void clearDrawLog();
// The last image drawn with CGContextDrawImage: its bytes and size.
std::vector<uint8_t> lastDrawnImage(int* width, int* height);
int liveCFObjects();
// While set, CGImageCreate answers null.
void setImagesFail(bool fail);
// What the layout managers were told, in order (never reset).
std::string layoutSettings();

// Accessibility and notifications.
int observerCount();

}  // namespace objc_standin

extern "C" void* objc_msgSend(void);

namespace objc_standin {
template <class R, class... A>
R send(id receiver, const char* selector, A... args) {
  using F = R (*)(id, SEL, A...);
  F f;
  void* p = reinterpret_cast<void*>(&objc_msgSend);
  __builtin_memcpy(&f, &p, sizeof f);
  return f(receiver, sel(selector), args...);
}
}  // namespace objc_standin
