// The stand-in AppKit, Foundation, Core Foundation and Core Graphics: just
// the objects and functions the Cocoa code uses, with state a test can set
// up and inspect (standin.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin.h"

extern "C" {
// NOLINTBEGIN(readability-identifier-naming)
objc_standin::Class objc_getClass(const char*);
// Declared without its real parameters because ViewDealloc just takes its address and calls it
// through a pointer of the right type.
void objc_msgSendSuper(void);
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void*);
void* _Block_copy(const void*);
void _Block_release(const void*);
// NOLINTEND(readability-identifier-naming)
}

namespace objc_standin {
namespace {

// ---- payloads ----

struct StringData : Payload {
  std::string text;
};
struct ColorData : Payload {
  double r = 0, g = 0, b = 0, a = 1;
  // Empty for a colour made from components. A named colour leaves the components at 0 and is
  // identified by this text alone.
  std::string name;
};
struct FontData : Payload {
  std::string name;
  double size = 0;
  bool bold = false;
};
// Entries stay in insertion order with their keys stored as plain text, so two key objects with
// equal text address the same entry. The values are retained on insertion and given back by the
// destructor.
struct DictionaryData : Payload {
  std::vector<std::pair<std::string, Id>> entries;
  ~DictionaryData() override {
    for (auto& e : entries) Release(e.second);
  }
};
struct AttributedData : Payload {
  std::string text;
  Id attributes = nullptr;  // a dictionary, retained
  // Attributes added after creation. They are kept apart from the dictionary because that is
  // shared with the caller and must not change; AttributedValue looks here first.
  std::vector<std::pair<std::string, Id>> overrides;
  ~AttributedData() override {
    Release(attributes);
    for (auto& o : overrides) Release(o.second);
  }
};
struct ArrayData : Payload {
  std::vector<Id> items;
  ~ArrayData() override {
    for (Id i : items) Release(i);
  }
};
struct NumberData : Payload {
  long value = 0;
};
struct AppearanceData : Payload {
  std::string name;
};
struct ViewData : Payload {
  Rect frame;
  Rect bounds;
  bool flipped = false;
  // Not retained, since the parent already retains its subviews and a second reference would form
  // a cycle. ViewDealloc and ViewRemove clear it.
  Id superview = nullptr;
  std::vector<Id> subviews;  // retained
  Id window = nullptr;       // set on a window's content view only
  Id appearance = nullptr;   // retained
  int display_requests = 0;
  // The subviews are not released here; ViewDealloc has to do that before the payload goes away.
  ~ViewData() override { Release(appearance); }
};
struct WindowData : Payload {
  Rect content_frame;
  // Holds the reference that MakeView returned, which the destructor releases.
  Id content = nullptr;
  // Not retained. It is the window itself when no view has the focus, and LeaveWindow resets it
  // when the responder's subtree moves out.
  Id first_responder = nullptr;
  bool key = false;
  bool is_sheet = false;
  Id attached_sheet = nullptr;
  int cursor_invalidations = 0;
  // Key events that reached the window because no view consumed them, written by WindowPass.
  std::vector<std::string> passed;
  std::string appearance = "NSAppearanceNameAqua";
  double backing_scale = 1.0;
  ~WindowData() override {
    if (content == nullptr) return;
    // The content view may outlive the window if a test retained it, so its back pointer is
    // cleared before the release.
    DataOf<ViewData>(content)->window = nullptr;
    Release(content);
  }
};
struct EventData : Payload {
  EventFields fields;
  Id window = nullptr;
};
struct NotificationData : Payload {
  std::string name;
  Id object = nullptr;
};
struct PathData : Payload {
  std::string shape;
  double line_width = 1;
};
struct GradientData : Payload {
  std::string from, to;
};
struct UrlData : Payload {
  std::string path;
  bool file_url = true;
};
struct PanelData : Payload {
  PanelRecord record;
  // Non-null exactly while a completion is pending. PanelBegin sets it, and PanelEnd and Reset
  // clear it.
  void* block = nullptr;
  Id url = nullptr;
  ~PanelData() override { Release(url); }
};
struct ContextData : Payload {};
struct PlainData : Payload {
  std::string name;
};

// ---- world state ----

struct Observer {
  // Neither who nor object is retained, so an observer has to be removed before it is destroyed;
  // Post would otherwise send a message to a dead object.
  Id who;
  SEL selector;
  std::string name;
  Id object;
};

// The mutable state that the method implementations and the test controls share. Tests run one
// after another against this one instance, so Reset has to put the switches back between them.
struct World {
  bool main_thread = true;
  std::vector<Observer> observers;
  std::vector<std::string> draw_log;
  std::vector<std::string> known_fonts = {"Tahoma", "Menlo"};
  // Kept apart from the text so that an empty string on the pasteboard differs from no string.
  bool pasteboard_has = false;
  std::string pasteboard;
  Id last_panel = nullptr;  // retained
  bool panels_unavailable = false;
  int live_blocks = 0;
  // Set for the duration of Display and null otherwise; not retained here.
  Id current_context = nullptr;
  Id fill = nullptr, stroke = nullptr;  // retained colours
  std::vector<uint8_t> image;
  int image_width = 0, image_height = 0;
  // A clock that stands still until SetNow or Reset changes it, which makes timing in tests
  // repeatable.
  double now = 1000;
  bool timers_fail = false;
  bool panel_end_deferred = false;
  std::vector<Id> shown;  // panels with a completion pending
  // When not empty, reading an event's type or key code throws an exception with this text.
  std::string event_fault;
  bool images_fail = false;
};
World& W() {
  // Built on first use and never deleted, so code that runs during static initialization or at
  // process exit can still reach it.
  static auto* state = new World;
  return *state;
}

Class Cls(const char* name) { return objc_getClass(name); }

std::string Fmt(double v) {
  char buffer[64];
  // %g keeps six significant digits and drops trailing zeros, so 12.0 prints as 12 and 0.5 as 0.5.
  // The expected strings in tests depend on this form.
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
std::string FmtRect(Rect r) { return Fmt(r.x) + " " + Fmt(r.y) + " " + Fmt(r.w) + " " + Fmt(r.h); }
std::string ColourText(Id c) {
  auto* d = DataOf<ColorData>(c);
  if (d == nullptr) return "none";
  if (!d->name.empty() && d->a == 1) return d->name;
  if (!d->name.empty()) return d->name + "@" + Fmt(d->a);
  return "rgba(" + Fmt(std::round(d->r * 255)) + "," + Fmt(std::round(d->g * 255)) + "," +
         Fmt(std::round(d->b * 255)) + "," + Fmt(std::round(d->a * 1000) / 1000) + ")";
}
void Record(std::string line) { W().draw_log.push_back(std::move(line)); }

bool ValidUtF8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length, and 0 marks a byte that cannot
    // start one. For 0xC3 0xA9, 0xC3 >> 5 is 6, so n is 2, and 0xA9 >> 6 is 2, which marks a
    // continuation byte. A lone 0xC3 at the end fails because i + n passes the size.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}
// Counts what NSString calls its length. Continuation bytes are skipped, and a four-byte sequence
// counts 2 because it needs a surrogate pair. One ASCII letter, one two-byte letter and one emoji
// are 1 + 2 + 4 = 7 bytes but 1 + 1 + 2 = 4 units.
uint64_t Utf16Length(const std::string& s) {
  uint64_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >> 6) == 2) continue;
    n += (c >> 3) == 30 ? 2 : 1;
  }
  return n;
}

// The caller owns the result. Methods that hand a string to the code under test wrap it in
// Autorelease, whereas NewColor below already does so itself.
Id NewString(const std::string& text) {
  auto* d = new StringData;
  d->text = text;
  return MakeObject(Cls("NSString"), d);
}
std::string TextOf(Id s) {
  auto* d = DataOf<StringData>(s);
  return d == nullptr ? std::string() : d->text;
}
Id NewColor(double r, double g, double b, double a, std::string name = {}) {
  auto* d = new ColorData;
  d->r = r;
  d->g = g;
  d->b = b;
  d->a = a;
  d->name = std::move(name);
  return Autorelease(MakeObject(Cls("NSColor"), d));
}
// Retains before releasing, so setting the colour that is already in the slot cannot free it in
// between. A null colour empties the slot, which is how Reset uses it.
void SetColour(Id& slot, Id colour) {
  Retain(colour);
  Release(slot);
  slot = colour;
}

// ---- NSString ----
Id StringWithUtF8(Id, SEL, const char* text) {
  // A null C string gives nil instead of reading through the pointer.
  if (text == nullptr) return nullptr;
  return Autorelease(NewString(text));
}
Id StringInitBytes(Id self, SEL, const void* bytes, uint64_t length, uint64_t encoding) {
  std::string text(static_cast<const char*>(bytes), length);
  // Follows the Cocoa rule for a failing initializer: the allocated receiver is released and nil
  // returned, so the caller must not use or release it again. Invalid UTF-8 takes this path, as
  // does an encoding value other than 4.
  if (encoding != 4 || !ValidUtF8(text)) {
    Release(self);
    return nullptr;
  }
  auto* d = new StringData;
  d->text = text;
  reinterpret_cast<Object*>(self)->data = d;
  return self;
}
uint64_t StringLength(Id self, SEL) { return Utf16Length(TextOf(self)); }
// The pointer goes into the string's own storage, so it is valid just as long as the string object
// lives.
const char* StringUtF8(Id self, SEL) { return DataOf<StringData>(self)->text.c_str(); }
// With a slash the result is the text before the last one: /a/b gives /a. The root is kept, so /a
// gives / and not an empty string. A bare name gives an empty string.
Id StringDeletingLast(Id self, SEL) {
  std::string t = TextOf(self);
  const size_t slash = t.rfind('/');
  return Autorelease(NewString(slash == std::string::npos ? "" : slash == 0 ? "/" : t.substr(0, slash)));
}
// The counterpart of the method above: /a/b gives b, and a name without a slash comes back whole.
Id StringLastComponent(Id self, SEL) {
  std::string t = TextOf(self);
  const size_t slash = t.rfind('/');
  return Autorelease(NewString(slash == std::string::npos ? t : t.substr(slash + 1)));
}

// ---- NSColor ----
Id ColorSrgb(Id, SEL, double r, double g, double b, double a) { return NewColor(r, g, b, a); }
// One function serves the five named colours: the selector it was called by becomes the colour's
// name.
Id ColorNamed(Id, SEL selector) { return NewColor(0, 0, 0, 1, SelName(selector)); }
// The name is carried over, so the draw log still shows which system colour a translucent one came
// from.
Id ColorAlpha(Id self, SEL, double a) {
  auto* d = DataOf<ColorData>(self);
  return NewColor(d->r, d->g, d->b, a, d->name);
}
// The current fill colour lives in the world state and not in a graphics context, so saving and
// restoring the graphics state does not bring an earlier colour back.
void ColorSetFill(Id self, SEL) { SetColour(W().fill, self); }
void ColorSetStroke(Id self, SEL) { SetColour(W().stroke, self); }

// ---- NSFont ----
Id FontNamed(Id, SEL, Id name, double size) {
  const std::string n = TextOf(name);
  // An unknown font gives nil, as AppKit does for one that is not installed. SetKnownFonts changes
  // the list, so a test can drive the caller's fallback.
  if (std::find(W().known_fonts.begin(), W().known_fonts.end(), n) == W().known_fonts.end()) return nullptr;
  auto* d = new FontData;
  d->name = n;
  d->size = size;
  return Autorelease(MakeObject(Cls("NSFont"), d));
}
Id FontSystem(Id, SEL selector, double size) {
  auto* d = new FontData;
  // Two class methods share this function, and the selector tells which one was called.
  d->bold = std::strcmp(SelName(selector), "boldSystemFontOfSize:") == 0;
  d->name = d->bold ? "system-bold" : "system";
  d->size = size;
  return Autorelease(MakeObject(Cls("NSFont"), d));
}
std::string FontText(Id f) {
  auto* d = DataOf<FontData>(f);
  return d == nullptr ? "nofont" : d->name + " " + Fmt(d->size);
}

// ---- dictionaries, arrays, numbers ----
Id DictionaryNew(Id, SEL) { return Autorelease(MakeObject(Cls("NSMutableDictionary"), new DictionaryData)); }
void DictionarySet(Id self, SEL, Id value, Id key) {
  auto* d = DataOf<DictionaryData>(self);
  // Retained before the old value is released, so storing the object that is already there keeps
  // it alive.
  Retain(value);
  const std::string k = TextOf(key);
  for (auto& e : d->entries)
    if (e.first == k) {
      Release(e.second);
      e.second = value;
      return;
    }
  d->entries.emplace_back(k, value);
}
// The result is borrowed from the dictionary. A caller that needs it beyond the dictionary's life,
// or past a replacement of the entry, must retain it.
Id DictionaryGet(Id self, SEL, Id key) {
  auto* d = DataOf<DictionaryData>(self);
  for (auto& e : d->entries)
    if (e.first == TextOf(key)) return e.second;
  return nullptr;
}
Id ArrayNew(Id, SEL) { return Autorelease(MakeObject(Cls("NSMutableArray"), new ArrayData)); }
void ArrayAdd(Id self, SEL, Id item) {
  Retain(item);
  DataOf<ArrayData>(self)->items.push_back(item);
}
Id NumberWithBool(Id, SEL, BOOL value) {
  auto* d = new NumberData;
  d->value = value ? 1 : 0;
  return Autorelease(MakeObject(Cls("NSNumber"), d));
}

// ---- attributed strings ----
Id AttributedInit(Id self, SEL, Id string, Id attributes) {
  auto* d = new AttributedData;
  d->text = TextOf(string);
  // The dictionary is shared and not copied, so later changes the caller makes to it show through
  // in this string.
  Retain(attributes);
  d->attributes = attributes;
  reinterpret_cast<Object*>(self)->data = d;
  return self;
}
uint64_t AttributedLength(Id self, SEL) { return Utf16Length(DataOf<AttributedData>(self)->text); }
// Added attributes win over the dictionary given at creation. The result is borrowed, and null
// when neither has the name.
Id AttributedValue(Id self, const std::string& name) {
  auto* d = DataOf<AttributedData>(self);
  for (auto& o : d->overrides)
    if (o.first == name) return o.second;
  auto* dict = DataOf<DictionaryData>(d->attributes);
  for (auto& e : dict->entries)
    if (e.first == name) return e.second;
  return nullptr;
}
// The index is ignored because an attribute covers the whole string here; AttributedAdd refuses
// partial ranges.
Id AttributedAttribute(Id self, SEL, Id name, uint64_t, void*) { return AttributedValue(self, TextOf(name)); }
void AttributedAdd(Id self, SEL, Id name, Id value, Range r) {
  auto* d = DataOf<AttributedData>(self);
  // The range counts UTF-16 units and has to span the full text. Stopping the process makes an
  // unsupported use obvious, where applying it to the whole string would give a test wrong results
  // silently.
  if (r.location != 0 || r.length != Utf16Length(d->text)) {
    std::fprintf(stderr, "objc stand-in: attributes over part of a string are not modelled\n");
    std::abort();
  }
  Retain(value);
  d->overrides.emplace_back(TextOf(name), value);
}
Size AttributedSize(Id self, SEL) {
  auto* font = DataOf<FontData>(AttributedValue(self, "NSFont"));
  const double s = font != nullptr ? font->size : 12;
  return {static_cast<double>(Utf16Length(DataOf<AttributedData>(self)->text)) * s * 0.5, s * 1.25};
}
// Writes the position but not the width and height of the rectangle. Font and colour are resolved
// through AttributedValue, so added attributes show up in the log.
void AttributedDraw(Id self, SEL, Rect r, uint64_t options) {
  Record("text \"" + DataOf<AttributedData>(self)->text + "\" at " + Fmt(r.x) + " " + Fmt(r.y) + " options " +
         Fmt(static_cast<double>(options)) + " font " + FontText(AttributedValue(self, "NSFont")) +
         " colour " + ColourText(AttributedValue(self, "NSColor")));
}
void StringDraw(Id self, SEL, Rect r, uint64_t options, Id attributes) {
  Record("text \"" + TextOf(self) + "\" at " + Fmt(r.x) + " " + Fmt(r.y) + " options " +
         Fmt(static_cast<double>(options)) + " font " +
         FontText(DictionaryGet(attributes, nullptr, NewString("NSFont"))) + " colour " +
         ColourText(DictionaryGet(attributes, nullptr, NewString("NSColor"))));
}

// ---- NSLayoutManager ----
std::string& LayoutText() {
  // Settings from successive layout managers pile up in this one text, for instance typesetter 2
  // leading NO. Reset does not clear it, so a test sees what earlier ones caused as well.
  static auto* text = new std::string;
  return *text;
}
void LayoutSetBehavior(Id, SEL, long behavior) {
  LayoutText() += "typesetter " + std::to_string(behavior) + " ";
}
void LayoutSetLeading(Id, SEL, BOOL uses) {
  LayoutText() += std::string("leading ") + (uses ? "YES " : "NO ");
}
// Rounded to whole points: size 11 gives 13.2 and so 13. This is a different factor from
// AttributedSize, so code that mixes the two measures gets different heights.
double LayoutLineHeight(Id, SEL, Id font) {
  auto* f = DataOf<FontData>(font);
  return f == nullptr ? 0 : std::round(f->size * 1.2);
}
double LayoutBaseline(Id, SEL, Id font) {
  auto* f = DataOf<FontData>(font);
  return f == nullptr ? 0 : f->size * 0.8;
}

// ---- views ----
ViewData* View(Id v) { return DataOf<ViewData>(v); }
// Attaches the payload that the other view functions read, so a view has to pass through here
// before it is used. The bounds start at origin 0, 0 with the size of the frame.
Id ViewInitFrame(Id self, SEL, Rect frame) {
  auto* d = new ViewData;
  d->frame = frame;
  d->bounds = {0, 0, frame.w, frame.h};
  reinterpret_cast<Object*>(self)->data = d;
  return self;
}
// Only a content view stores its window, so the search climbs the superviews until it finds one.
// Moving a subtree therefore needs no update in its descendants. A detached view gives nil.
Id ViewWindow(Id self, SEL) {
  for (Id v = self; v != nullptr; v = View(v)->superview)
    if (View(v)->window != nullptr) return View(v)->window;
  return nullptr;
}
void Collect(Id v, std::vector<Id>& out) {
  out.push_back(v);
  for (Id s : View(v)->subviews) Collect(s, out);
}
// Collects the subtree first, because a handler may change the view tree while the messages go
// out.
void WillMove(Id v, Id new_window) {
  std::vector<Id> subtree;
  Collect(v, subtree);
  for (Id s : subtree) Send<void>(s, "viewWillMoveToWindow:", new_window);
}
// The window keeps an unretained pointer to its first responder, so it must not go on naming a
// view that has left. Focus falls back to the window, without a resignFirstResponder message to
// the view.
void LeaveWindow(Id v, Id old_window) {
  if (old_window == nullptr) return;
  auto* wd = DataOf<WindowData>(old_window);
  std::vector<Id> subtree;
  Collect(v, subtree);
  if (std::find(subtree.begin(), subtree.end(), wd->first_responder) != subtree.end())
    wd->first_responder = old_window;
}
void ViewAddSubview(Id self, SEL, Id child) {
  // Both windows are looked up before the tree changes, since ViewWindow depends on the superview
  // links that are rewritten below.
  Id old_window = ViewWindow(child, nullptr);
  Id new_window = ViewWindow(self, nullptr);
  if (old_window != new_window) WillMove(child, new_window);
  // The new parent's reference has to be taken first: the release below gives up the old parent's,
  // which may be the last one.
  Retain(child);
  if (View(child)->superview != nullptr) {
    auto& sv = View(View(child)->superview)->subviews;
    sv.erase(std::find(sv.begin(), sv.end(), child));
    Release(child);
  }
  if (old_window != new_window) LeaveWindow(child, old_window);
  View(child)->superview = self;
  View(self)->subviews.push_back(child);
}
void ViewRemove(Id self, SEL) {
  Id parent = View(self)->superview;
  // Without a superview nothing happens. This covers a window's content view, which hangs on the
  // window and not on another view.
  if (parent == nullptr) return;
  Record(std::string("remove ") + ClassName(ClassOf(self)));
  Id old_window = ViewWindow(self, nullptr);
  // Sent while the view is still linked, so a handler can still find its old window and superview.
  if (old_window != nullptr) WillMove(self, nullptr);
  LeaveWindow(self, old_window);
  auto& sv = View(parent)->subviews;
  sv.erase(std::find(sv.begin(), sv.end(), self));
  View(self)->superview = nullptr;
  // Has to be last, because the parent's reference may have been the one keeping the view alive.
  Release(self);
}
void ViewDealloc(Id self, SEL) {
  for (Id s : View(self)->subviews) {
    // A subview retained elsewhere survives its parent, so its back pointer is cleared before the
    // parent's reference is dropped.
    View(s)->superview = nullptr;
    Release(s);
  }
  View(self)->subviews.clear();
  // On to the root class's dealloc.
  struct {
    // The receiver followed by the class where the method lookup starts, as objc_msgSendSuper
    // expects. Starting at NSObject finds the root dealloc and not this function again.
    Id receiver;
    Class cls;
  } super{self, objc_getClass("NSObject")};
  void (*f)(void*, SEL);
  void* p = reinterpret_cast<void*>(&objc_msgSendSuper);
  // Copies the bits of the address into a pointer with the signature of dealloc, since the symbol
  // is declared without parameters and must be called with two.
  std::memcpy(&f, &p, sizeof f);
  f(&super, Sel("dealloc"));
}
Rect ViewBounds(Id self, SEL) { return View(self)->bounds; }
Rect ViewFrame(Id self, SEL) { return View(self)->frame; }
BOOL ViewIsFlipped(Id self, SEL) { return View(self)->flipped ? 1 : 0; }
BOOL ViewNo(Id, SEL) { return 0; }
BOOL ViewYes(Id, SEL) { return 1; }
BOOL ViewNoArg(Id, SEL, Id) { return 0; }
void ViewSetFrame(Id self, SEL, Rect frame) {
  View(self)->frame = frame;
  // Changes just the size of the bounds, so an origin set through SetBoundsOrigin survives a
  // resize.
  View(self)->bounds.w = frame.w;
  View(self)->bounds.h = frame.h;
}
void ViewSetFrameSize(Id self, SEL, Size s) {
  View(self)->frame.w = s.w;
  View(self)->frame.h = s.h;
  View(self)->bounds.w = s.w;
  View(self)->bounds.h = s.h;
}
Id ViewSuperview(Id self, SEL) { return View(self)->superview; }
void ViewSetNeedsDisplay(Id self, SEL, BOOL yes) {
  // A request of NO is not counted, so the number reflects real redraw requests.
  if (yes) ++View(self)->display_requests;
}
void ViewSetAppearance(Id self, SEL, Id appearance) {
  Retain(appearance);
  Release(View(self)->appearance);
  View(self)->appearance = appearance;
}
// The nearest view with its own appearance decides, starting with the view itself. Failing that,
// the window's appearance name applies, and a view outside a window gets the Aqua name.
Id ViewEffectiveAppearance(Id self, SEL) {
  for (Id v = self; v != nullptr; v = View(v)->superview)
    if (View(v)->appearance != nullptr) return View(v)->appearance;
  Id win = ViewWindow(self, nullptr);
  auto* d = new AppearanceData;
  d->name = win != nullptr ? DataOf<WindowData>(win)->appearance : "NSAppearanceNameAqua";
  return Autorelease(MakeObject(Cls("NSAppearance"), d));
}
Id ViewNextResponder(Id self, SEL) {
  // The chain runs from view to superview, then from the content view to its window. For a
  // detached root both links are null, which ends the chain.
  if (View(self)->superview != nullptr) return View(self)->superview;
  return View(self)->window;
}
// The default for key, mouse and scroll events: pass the event on under the selector it arrived
// with. A class that overrides the method stops the climb. At the window, key events end in
// WindowPass, while the others end because its next responder is nil.
void ResponderForward(Id self, SEL selector, Id event) {
  Id next = Send<Id>(self, "nextResponder");
  if (next != nullptr) Send<void>(next, SelName(selector), event);
}
void ViewNothing(Id, SEL) {}
void ViewNothingArg(Id, SEL, Id) {}
void ViewDrawRect(Id, SEL, Rect) {}
void ViewAddCursorRect(Id, SEL, Rect r, Id cursor) {
  Record("cursor " + DataOf<PlainData>(cursor)->name + " " + FmtRect(r));
}
// Converts a point between a view's superview and the view.
Point ToLocal(Id v, Point p) {
  Id parent = View(v)->superview;
  // Asks through a message and not the stored flag, because a subclass may override isFlipped. A
  // content view has no parent, so the window's space counts as not flipped.
  const bool parent_flipped = parent != nullptr && Send<BOOL>(parent, "isFlipped") != 0;
  const bool flipped = Send<BOOL>(v, "isFlipped") != 0;
  const Rect f = View(v)->frame;
  const Rect b = View(v)->bounds;
  const double dy = p.y - f.y;
  // The y axis turns over just when view and parent disagree. With a frame at y 10 and height 100,
  // a parent y of 30 gives dy = 20; a flipped view in an unflipped parent then sees 100 - 20 = 80.
  // The bounds origin is added on top.
  return {b.x + p.x - f.x, b.y + (flipped == parent_flipped ? dy : f.h - dy)};
}
// The exact inverse of ToLocal. For the same frame at y 10 and height 100, a local y of 80 gives
// 100 - 80 = 20, and adding the frame's 10 returns to 30.
Point FromLocal(Id v, Point p) {
  Id parent = View(v)->superview;
  const bool parent_flipped = parent != nullptr && Send<BOOL>(parent, "isFlipped") != 0;
  const bool flipped = Send<BOOL>(v, "isFlipped") != 0;
  const Rect f = View(v)->frame;
  const Rect b = View(v)->bounds;
  const double ly = p.y - b.y;
  return {f.x + p.x - b.x, f.y + (flipped == parent_flipped ? ly : f.h - ly)};
}
Point ViewConvertFromWindow(Id self, SEL, Point p, Id from) {
  if (from != nullptr) {
    std::fprintf(stderr, "objc stand-in: convertPoint:fromView: only from the window\n");
    std::abort();
  }
  std::vector<Id> chain;
  for (Id v = self; v != nullptr; v = View(v)->superview) chain.push_back(v);
  // Goes from the outermost view inwards, because ToLocal takes its point in the coordinates of
  // the view's superview.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = ToLocal(*it, p);
  return p;
}

// ---- windows ----
WindowData* Win(Id v) { return DataOf<WindowData>(v); }
Id WindowFirstResponder(Id self, SEL) { return Win(self)->first_responder; }
BOOL WindowMakeFirstResponder(Id self, SEL, Id responder) {
  WindowData* d = Win(self);
  // Making the current responder first again succeeds at once, without resign or become messages.
  if (d->first_responder == responder) return 1;
  if (d->first_responder != nullptr && d->first_responder != self) {
    // The old responder may refuse to give up the focus, and then nothing has changed. The window
    // itself is not asked when it is the responder.
    if (Send<BOOL>(d->first_responder, "resignFirstResponder") == 0) return 0;
  }
  if (responder == nullptr || responder == self) {
    d->first_responder = self;
    return 1;
  }
  // By now the old responder has resigned, so a refusal cannot go back to it; the window takes the
  // focus and the result is NO. acceptsFirstResponder is not consulted on this path.
  if (Send<BOOL>(responder, "becomeFirstResponder") == 0) {
    d->first_responder = self;
    return 0;
  }
  d->first_responder = responder;
  return 1;
}
BOOL WindowIsKey(Id self, SEL) { return Win(self)->key ? 1 : 0; }
double WindowBackingScale(Id self, SEL) { return Win(self)->backing_scale; }
BOOL WindowIsSheet(Id self, SEL) { return Win(self)->is_sheet ? 1 : 0; }
Id WindowAttachedSheet(Id self, SEL) { return Win(self)->attached_sheet; }
void WindowInvalidateCursors(Id self, SEL, Id) { ++Win(self)->cursor_invalidations; }
void WindowPass(Id self, SEL selector, Id event) {
  auto* e = DataOf<EventData>(event);
  // Logs the selector and the key code, for example keyDown: 49. The payload is read directly, so
  // an event fault set by a test does not fire here.
  Win(self)->passed.push_back(std::string(SelName(selector)) + " " +
                              std::to_string(e != nullptr ? e->fields.key_code : 0));
}
// Ends the responder chain; ResponderForward stops on nil.
Id WindowNextResponder(Id, SEL) { return nullptr; }
void WindowEndSheet(Id self, SEL, Id sheet, long code);

// ---- events and notifications ----
EventData* Ev(Id e) { return DataOf<EventData>(e); }
// Throws through the method call into the code under test, so a test can check how its event
// handlers contain an exception. The type and key code getters call this; the other event getters
// do not.
void MaybeFault() {
  if (!W().event_fault.empty()) throw std::runtime_error(W().event_fault);
}
uint64_t EventType(Id self, SEL) {
  MaybeFault();
  return Ev(self)->fields.type;
}
Point EventLocation(Id self, SEL) { return Ev(self)->fields.location; }
uint64_t EventModifiers(Id self, SEL) { return Ev(self)->fields.modifiers; }
uint16_t EventKeyCode(Id self, SEL) {
  MaybeFault();
  return Ev(self)->fields.key_code;
}
Id EventCharacters(Id self, SEL) { return Autorelease(NewString(Ev(self)->fields.characters)); }
Id EventCharactersIgnoring(Id self, SEL) {
  return Autorelease(NewString(Ev(self)->fields.characters_ignoring_modifiers));
}
double EventScrollY(Id self, SEL) { return Ev(self)->fields.scrolling_delta_y; }
Id NotificationObject(Id self, SEL) { return DataOf<NotificationData>(self)->object; }

Id CenterDefault(Id, SEL) {
  static Id center = MakeObject(Cls("NSNotificationCenter"), nullptr);
  return center;
}
void CenterAdd(Id, SEL, Id who, SEL selector, Id name, Id object) {
  W().observers.push_back({who, selector, TextOf(name), object});
}
void CenterRemove(Id, SEL, Id who) {
  auto& o = W().observers;
  o.erase(std::remove_if(o.begin(), o.end(), [&](const Observer& x) { return x.who == who; }), o.end());
}
// A nil name or object works as a wildcard, so passing nil for both removes the same entries as
// removeObserver:.
void CenterRemoveNamed(Id, SEL, Id who, Id name, Id object) {
  auto& o = W().observers;
  const std::string n = name != nullptr ? TextOf(name) : "";
  o.erase(std::remove_if(o.begin(), o.end(),
                         [&](const Observer& x) {
                           return x.who == who && (name == nullptr || x.name == n) &&
                                  (object == nullptr || x.object == object);
                         }),
          o.end());
}
void Post(const std::string& name, Id object) {
  // A pool of its own lets the notification go before Post returns, even when the test has no pool
  // open.
  void* pool = objc_autoreleasePoolPush();
  auto* d = new NotificationData;
  d->name = name;
  d->object = object;
  Id note = Autorelease(MakeObject(Cls("NSNotification"), d));
  // A handler may add or remove observers, which would invalidate iteration over the live list.
  // One added during the post is not called for it.
  std::vector<Observer> snapshot = W().observers;
  for (const Observer& o : snapshot) {
    // An observer registered with a null object hears the name from every sender; otherwise the
    // sender has to match.
    if (o.name != name || (o.object != nullptr && o.object != object)) continue;
    // Still registered? A handler may remove later observers.
    bool still = false;
    for (const Observer& x : W().observers) still = still || (x.who == o.who && x.selector == o.selector);
    if (still) Send<void>(o.who, SelName(o.selector), note);
  }
  objc_autoreleasePoolPop(pool);
}

// ---- pasteboard ----
Id PasteboardGeneral(Id, SEL) {
  static Id board = MakeObject(Cls("NSPasteboard"), nullptr);
  return board;
}
long PasteboardClear(Id, SEL) {
  W().pasteboard_has = false;
  W().pasteboard.clear();
  return 1;
}
BOOL PasteboardSet(Id, SEL, Id string, Id type) {
  // Plain text is the one type supported. Another type is refused with NO and leaves the contents
  // as they were.
  if (TextOf(type) != "public.utf8-plain-text") return 0;
  W().pasteboard_has = true;
  W().pasteboard = TextOf(string);
  return 1;
}
Id PasteboardGet(Id, SEL, Id type) {
  if (TextOf(type) != "public.utf8-plain-text" || !W().pasteboard_has) return nullptr;
  return Autorelease(NewString(W().pasteboard));
}

// ---- panels and URLs ----
PanelData* Panel(Id p) { return DataOf<PanelData>(p); }
Id PanelMake(bool save) {
  // Lets a test take the path where no panel can be created.
  if (W().panels_unavailable) return nullptr;
  auto* d = new PanelData;
  d->record.save = save;
  Id p = MakeObject(Cls(save ? "NSSavePanel" : "NSOpenPanel"), d);
  d->record.panel = p;
  // The world keeps a reference of its own, so LastPanel can still read the record after the code
  // under test has dropped the panel. It lasts until the next panel is made or Reset runs.
  Retain(p);
  Release(W().last_panel);
  W().last_panel = p;
  return Autorelease(p);
}
Id PanelSave(Id, SEL) { return PanelMake(true); }
Id PanelOpen(Id, SEL) { return PanelMake(false); }
void PanelTitle(Id self, SEL, Id title) { Panel(self)->record.title = TextOf(title); }
void PanelChooseFiles(Id self, SEL, BOOL v) { Panel(self)->record.can_choose_files = v != 0; }
void PanelChooseDirectories(Id self, SEL, BOOL v) { Panel(self)->record.can_choose_directories = v != 0; }
void PanelMultiple(Id self, SEL, BOOL v) { Panel(self)->record.multiple = v != 0; }
void PanelPackages(Id self, SEL, BOOL v) { Panel(self)->record.packages = v != 0; }
void PanelTypes(Id self, SEL, Id array) {
  // The new list replaces the previous one instead of adding to it.
  Panel(self)->record.allowed_types.clear();
  for (Id s : DataOf<ArrayData>(array)->items) Panel(self)->record.allowed_types.push_back(TextOf(s));
}
void PanelDirectory(Id self, SEL, Id url) { Panel(self)->record.directory = DataOf<UrlData>(url)->path; }
void PanelName(Id self, SEL, Id name) { Panel(self)->record.name_field = TextOf(name); }
// Shows a panel without running a modal loop: the completion is stored and the call returns. It
// runs later through PanelEnd, when the code cancels the panel or the test completes it.
void PanelBegin(Id self, SEL, void* block) {
  Retain(self);  // a shown panel keeps itself alive until it ends
  // A block may live on the caller's stack, so it has to be copied to outlast this call. PanelEnd
  // or Reset releases the copy and lowers the live count again.
  Panel(self)->block = _Block_copy(block);
  ++W().live_blocks;
  W().shown.push_back(self);
  Panel(self)->record.has_handler = true;
}
void PanelBeginSheet(Id self, SEL, Id window, void* block) {
  PanelBegin(self, nullptr, block);
  // Set after PanelBegin has stored the completion. PanelEnd reads these fields to detach the
  // sheet from its window.
  Panel(self)->record.as_sheet = true;
  Panel(self)->record.sheet_window = window;
  Win(window)->attached_sheet = self;
}
void PanelEnd(Id self, long response) {
  PanelData* d = Panel(self);
  void* block = d->block;
  // With no completion pending there is nothing to end, so a second cancel or completion has no
  // effect and the handler runs once for each time the panel is shown.
  if (block == nullptr) return;
  // Cleared before the call below, so a handler that cancels the same panel returns at the check
  // above and does not run again.
  d->block = nullptr;
  W().shown.erase(std::find(W().shown.begin(), W().shown.end(), self));
  // Detached before the handler runs, which may want to show another sheet. If the window has a
  // different sheet by now, that one is left alone.
  if (d->record.as_sheet && Win(d->record.sheet_window)->attached_sheet == self)
    Win(d->record.sheet_window)->attached_sheet = nullptr;
  // The start of the block layout that the compiler's ABI defines. The function pointer follows
  // these three fields and takes the block itself as its first argument.
  struct Layout {
    void* isa;
    int flags;
    int reserved;
    void (*invoke)(void*, long);
  };
  void* pool = objc_autoreleasePoolPush();
  static_cast<Layout*>(block)->invoke(block, response);
  objc_autoreleasePoolPop(pool);
  _Block_release(block);
  --W().live_blocks;
  // Drops the reference taken by PanelBegin. It may be the last one, so the panel is not touched
  // afterwards.
  Release(self);
}
void PanelCancel(Id self, SEL, Id) {
  // Counted and logged even when ending is deferred, so a test can see the request while the
  // completion is still outstanding.
  ++Panel(self)->record.cancels;
  Record("panel cancel");
  // A cancelled panel completes with response 0. When deferred, it stays shown until the test
  // calls CompletePanel or CompletePanelObject.
  if (!W().panel_end_deferred) PanelEnd(self, 0);
}
Id PanelSheetParent(Id self, SEL) {
  return Panel(self)->record.as_sheet ? Panel(self)->record.sheet_window : nullptr;
}
Id PanelUrl(Id self, SEL) { return Panel(self)->url; }
void WindowEndSheet(Id self, SEL, Id sheet, long code) {
  // A sheet that is not attached to this window is ignored and not counted.
  if (Win(self)->attached_sheet != sheet) return;
  ++Panel(sheet)->record.end_sheets;
  Record("panel end sheet");
  if (!W().panel_end_deferred) PanelEnd(sheet, code);
}
Id UrlWithPath(Id, SEL, Id path, BOOL) {
  auto* d = new UrlData;
  d->path = TextOf(path);
  return Autorelease(MakeObject(Cls("NSURL"), d));
}
BOOL UrlIsFile(Id self, SEL) { return DataOf<UrlData>(self)->file_url ? 1 : 0; }
Id UrlPath(Id self, SEL) { return Autorelease(NewString(DataOf<UrlData>(self)->path)); }
const char* UrlFileSystem(Id self, SEL) { return DataOf<UrlData>(self)->path.c_str(); }

// ---- appearance, thread, cursors, paths, gradients, graphics context ----
Id AppearanceNamed(Id, SEL, Id name) {
  auto* d = new AppearanceData;
  d->name = TextOf(name);
  return Autorelease(MakeObject(Cls("NSAppearance"), d));
}
Id AppearanceName(Id self, SEL) {
  auto* d = DataOf<AppearanceData>(self);
  // An empty name gives nil, so a test can present an appearance that has no name.
  if (d->name.empty()) return nullptr;
  return Autorelease(NewString(d->name));
}
BOOL ThreadIsMain(Id, SEL) { return W().main_thread ? 1 : 0; }
Id CursorNamed(Id, SEL selector) {
  static std::map<std::string, Id>* cursors = new std::map<std::string, Id>;
  // The lookup inserts a null entry for a new selector, which is filled in below. Later calls
  // return the same object, so cursors can be compared by pointer, and the map holds them for the
  // life of the process.
  Id& c = (*cursors)[SelName(selector)];
  if (c == nullptr) {
    auto* d = new PlainData;
    d->name = SelName(selector);
    c = MakeObject(Cls("NSCursor"), d);
  }
  return c;
}
// A path is kept as text and not as geometry. The description grows with each call and goes into
// the log when the path is filled or stroked.
Id PathRounded(Id, SEL, Rect r, double rx, double ry) {
  auto* d = new PathData;
  d->shape = "rounded " + FmtRect(r) + " radius " + Fmt(rx) + " " + Fmt(ry);
  return Autorelease(MakeObject(Cls("NSBezierPath"), d));
}
Id PathEmpty(Id, SEL) {
  auto* d = new PathData;
  // Moves and lines are appended to this word, so a path from 0, 0 to 10, 0 reads lines M 0 0 L 10
  // 0.
  d->shape = "lines";
  return Autorelease(MakeObject(Cls("NSBezierPath"), d));
}
void PathMove(Id self, SEL, Point p) { DataOf<PathData>(self)->shape += " M " + Fmt(p.x) + " " + Fmt(p.y); }
void PathLine(Id self, SEL, Point p) { DataOf<PathData>(self)->shape += " L " + Fmt(p.x) + " " + Fmt(p.y); }
void PathWidth(Id self, SEL, double width) { DataOf<PathData>(self)->line_width = width; }
void PathFill(Id self, SEL) {
  // The colour is read when the path is drawn, so setFill has to come before this call, as in
  // AppKit.
  Record("path fill " + DataOf<PathData>(self)->shape + " " + ColourText(W().fill));
}
void PathStroke(Id self, SEL) {
  Record("path stroke " + DataOf<PathData>(self)->shape + " width " +
         Fmt(DataOf<PathData>(self)->line_width) + " " + ColourText(W().stroke));
}
Id GradientInit(Id self, SEL, Id from, Id to) {
  auto* d = new GradientData;
  // Colours are turned into text right away, so the gradient needs no references to the colour
  // objects.
  d->from = ColourText(from);
  d->to = ColourText(to);
  reinterpret_cast<Object*>(self)->data = d;
  return self;
}
void GradientDraw(Id self, SEL, Point from, Point to, uint64_t options) {
  Record("gradient " + DataOf<GradientData>(self)->from + " to " + DataOf<GradientData>(self)->to + " from " +
         Fmt(from.x) + " " + Fmt(from.y) + " to " + Fmt(to.x) + " " + Fmt(to.y) + " options " +
         Fmt(static_cast<double>(options)));
}
Id ContextCurrent(Id, SEL) { return W().current_context; }
// The context object doubles as its own Core Graphics context. The CG functions below ignore that
// argument and write to the shared log.
void* ContextCg(Id self, SEL) { return self; }
void ContextSave(Id, SEL) { Record("save"); }
void ContextRestore(Id, SEL) { Record("restore"); }

// M registers an instance method and CM a class method. Imp drops the function's type, so the
// compiler cannot check it against the selector: parameters, return type and the encoding string
// have to be kept in step by hand.
#define M(c, s, f, t) AddMethod(c, s, Imp(&f), t)
#define CM(c, s, f, t) AddClassMethod(c, s, Imp(&f), t)

Id MakeConstantString(const char* text) { return NewString(text); }

// Builds the class table the Cocoa code looks things up in. DefineClass takes the superclass
// itself and not its name, so a parent has to be defined before its children: NSResponder before
// NSView and NSWindow, and NSSavePanel before NSOpenPanel.
struct FrameworksSetup {
  FrameworksSetup() {
    Class root = Cls("NSObject");
    Class string = DefineClass("NSString", root);
    CM(string, "stringWithUTF8String:", StringWithUtF8, "@24@0:8r*16");
    M(string, "initWithBytes:length:encoding:", StringInitBytes, "@40@0:8r^v16Q24Q32");
    M(string, "length", StringLength, "Q16@0:8");
    M(string, "UTF8String", StringUtF8, "r*16@0:8");
    M(string, "stringByDeletingLastPathComponent", StringDeletingLast, "@16@0:8");
    M(string, "lastPathComponent", StringLastComponent, "@16@0:8");
    M(string, "drawWithRect:options:attributes:", StringDraw, "v64@0:8{CGRect=dddd}16Q48@56");

    Class color = DefineClass("NSColor", root);
    CM(color, "colorWithSRGBRed:green:blue:alpha:", ColorSrgb, "@48@0:8d16d24d32d40");
    // These share ColorNamed, which reads the name from the selector, so supporting another system
    // colour takes just one more entry here.
    for (const char* n :
         {"textColor", "keyboardFocusIndicatorColor", "controlAccentColor", "labelColor", "blackColor"})
      CM(color, n, ColorNamed, "@16@0:8");
    M(color, "colorWithAlphaComponent:", ColorAlpha, "@24@0:8d16");
    M(color, "setFill", ColorSetFill, "v16@0:8");
    M(color, "setStroke", ColorSetStroke, "v16@0:8");

    Class font = DefineClass("NSFont", root);
    CM(font, "fontWithName:size:", FontNamed, "@32@0:8@16d24");
    CM(font, "systemFontOfSize:", FontSystem, "@24@0:8d16");
    CM(font, "boldSystemFontOfSize:", FontSystem, "@24@0:8d16");

    Class dictionary = DefineClass("NSMutableDictionary", root);
    CM(dictionary, "dictionary", DictionaryNew, "@16@0:8");
    M(dictionary, "setObject:forKey:", DictionarySet, "v32@0:8@16@24");
    M(dictionary, "objectForKey:", DictionaryGet, "@24@0:8@16");
    Class array = DefineClass("NSMutableArray", root);
    CM(array, "array", ArrayNew, "@16@0:8");
    M(array, "addObject:", ArrayAdd, "v24@0:8@16");
    Class number = DefineClass("NSNumber", root);
    CM(number, "numberWithBool:", NumberWithBool, "@20@0:8c16");

    Class attributed = DefineClass("NSMutableAttributedString", root);
    M(attributed, "initWithString:attributes:", AttributedInit, "@32@0:8@16@24");
    M(attributed, "length", AttributedLength, "Q16@0:8");
    M(attributed, "attribute:atIndex:effectiveRange:", AttributedAttribute, "@40@0:8@16Q24^{_NSRange=QQ}32");
    M(attributed, "addAttribute:value:range:", AttributedAdd, "v48@0:8@16@24{_NSRange=QQ}32");
    M(attributed, "size", AttributedSize, "{CGSize=dd}16@0:8");
    M(attributed, "drawWithRect:options:", AttributedDraw, "v56@0:8{CGRect=dddd}16Q48");

    Class layout = DefineClass("NSLayoutManager", root);
    M(layout, "setTypesetterBehavior:", LayoutSetBehavior, "v24@0:8q16");
    M(layout, "setUsesFontLeading:", LayoutSetLeading, "v20@0:8c16");
    M(layout, "defaultLineHeightForFont:", LayoutLineHeight, "d24@0:8@16");
    M(layout, "defaultBaselineOffsetForFont:", LayoutBaseline, "d24@0:8@16");

    // Events climb the responder chain by default. A plain responder does not want the focus but
    // agrees when asked to become or resign first responder; view classes override what they need.
    Class responder = DefineClass("NSResponder", root);
    M(responder, "keyDown:", ResponderForward, "v24@0:8@16");
    M(responder, "keyUp:", ResponderForward, "v24@0:8@16");
    M(responder, "mouseDown:", ResponderForward, "v24@0:8@16");
    M(responder, "mouseDragged:", ResponderForward, "v24@0:8@16");
    M(responder, "mouseUp:", ResponderForward, "v24@0:8@16");
    M(responder, "scrollWheel:", ResponderForward, "v24@0:8@16");
    M(responder, "acceptsFirstResponder", ViewNo, "c16@0:8");
    M(responder, "becomeFirstResponder", ViewYes, "c16@0:8");
    M(responder, "resignFirstResponder", ViewYes, "c16@0:8");

    Class nsview = DefineClass("NSView", responder);
    M(nsview, "initWithFrame:", ViewInitFrame, "@48@0:8{CGRect=dddd}16");
    M(nsview, "dealloc", ViewDealloc, "v16@0:8");
    M(nsview, "bounds", ViewBounds, "{CGRect=dddd}16@0:8");
    M(nsview, "frame", ViewFrame, "{CGRect=dddd}16@0:8");
    M(nsview, "isFlipped", ViewIsFlipped, "c16@0:8");
    M(nsview, "isOpaque", ViewNo, "c16@0:8");
    M(nsview, "acceptsFirstMouse:", ViewNoArg, "c24@0:8@16");
    M(nsview, "setFrame:", ViewSetFrame, "v48@0:8{CGRect=dddd}16");
    M(nsview, "setFrameSize:", ViewSetFrameSize, "v32@0:8{CGSize=dd}16");
    M(nsview, "addSubview:", ViewAddSubview, "v24@0:8@16");
    M(nsview, "removeFromSuperview", ViewRemove, "v16@0:8");
    M(nsview, "superview", ViewSuperview, "@16@0:8");
    M(nsview, "window", ViewWindow, "@16@0:8");
    M(nsview, "setNeedsDisplay:", ViewSetNeedsDisplay, "v20@0:8c16");
    M(nsview, "setAppearance:", ViewSetAppearance, "v24@0:8@16");
    M(nsview, "effectiveAppearance", ViewEffectiveAppearance, "@16@0:8");
    M(nsview, "nextResponder", ViewNextResponder, "@16@0:8");
    M(nsview, "drawRect:", ViewDrawRect, "v48@0:8{CGRect=dddd}16");
    M(nsview, "resetCursorRects", ViewNothing, "v16@0:8");
    M(nsview, "addCursorRect:cursor:", ViewAddCursorRect, "v56@0:8{CGRect=dddd}16@48");
    M(nsview, "viewWillMoveToWindow:", ViewNothingArg, "v24@0:8@16");
    M(nsview, "viewDidMoveToWindow", ViewNothing, "v16@0:8");
    M(nsview, "viewDidChangeBackingProperties", ViewNothing, "v16@0:8");
    M(nsview, "convertPoint:fromView:", ViewConvertFromWindow, "{CGPoint=dd}40@0:8{CGPoint=dd}16@32");
    M(nsview, "isAccessibilityElement", ViewNo, "c16@0:8");

    Class window = DefineClass("NSWindow", responder);
    M(window, "firstResponder", WindowFirstResponder, "@16@0:8");
    M(window, "makeFirstResponder:", WindowMakeFirstResponder, "c24@0:8@16");
    M(window, "isKeyWindow", WindowIsKey, "c16@0:8");
    M(window, "backingScaleFactor", WindowBackingScale, "d16@0:8");
    M(window, "isSheet", WindowIsSheet, "c16@0:8");
    M(window, "attachedSheet", WindowAttachedSheet, "@16@0:8");
    M(window, "invalidateCursorRectsForView:", WindowInvalidateCursors, "v24@0:8@16");
    // Replaces the forwarding inherited from NSResponder, so unhandled key events are logged at
    // the window. Mouse and scroll events keep the inherited method and end at the nil next
    // responder.
    M(window, "keyDown:", WindowPass, "v24@0:8@16");
    M(window, "keyUp:", WindowPass, "v24@0:8@16");
    M(window, "nextResponder", WindowNextResponder, "@16@0:8");
    M(window, "endSheet:returnCode:", WindowEndSheet, "v32@0:8@16q24");

    Class event = DefineClass("NSEvent", root);
    M(event, "type", EventType, "Q16@0:8");
    M(event, "locationInWindow", EventLocation, "{CGPoint=dd}16@0:8");
    M(event, "modifierFlags", EventModifiers, "Q16@0:8");
    M(event, "keyCode", EventKeyCode, "S16@0:8");
    M(event, "characters", EventCharacters, "@16@0:8");
    M(event, "charactersIgnoringModifiers", EventCharactersIgnoring, "@16@0:8");
    M(event, "scrollingDeltaY", EventScrollY, "d16@0:8");
    Class notification = DefineClass("NSNotification", root);
    M(notification, "object", NotificationObject, "@16@0:8");
    Class center = DefineClass("NSNotificationCenter", root);
    CM(center, "defaultCenter", CenterDefault, "@16@0:8");
    M(center, "addObserver:selector:name:object:", CenterAdd, "v48@0:8@16:24@32@40");
    M(center, "removeObserver:", CenterRemove, "v24@0:8@16");
    M(center, "removeObserver:name:object:", CenterRemoveNamed, "v40@0:8@16@24@32");

    Class pasteboard = DefineClass("NSPasteboard", root);
    CM(pasteboard, "generalPasteboard", PasteboardGeneral, "@16@0:8");
    M(pasteboard, "clearContents", PasteboardClear, "q16@0:8");
    M(pasteboard, "setString:forType:", PasteboardSet, "c32@0:8@16@24");
    M(pasteboard, "stringForType:", PasteboardGet, "@24@0:8@16");

    Class save = DefineClass("NSSavePanel", window);
    CM(save, "savePanel", PanelSave, "@16@0:8");
    M(save, "setTitle:", PanelTitle, "v24@0:8@16");
    M(save, "setAllowedFileTypes:", PanelTypes, "v24@0:8@16");
    M(save, "setDirectoryURL:", PanelDirectory, "v24@0:8@16");
    M(save, "setNameFieldStringValue:", PanelName, "v24@0:8@16");
    M(save, "setCanChooseDirectories:", PanelChooseDirectories, "v20@0:8c16");
    M(save, "setTreatsFilePackagesAsDirectories:", PanelPackages, "v20@0:8c16");
    M(save, "beginWithCompletionHandler:", PanelBegin, "v24@0:8@?16");
    M(save, "beginSheetModalForWindow:completionHandler:", PanelBeginSheet, "v32@0:8@16@?24");
    M(save, "cancel:", PanelCancel, "v24@0:8@16");
    M(save, "sheetParent", PanelSheetParent, "@16@0:8");
    M(save, "URL", PanelUrl, "@16@0:8");
    // Inherits the setters, showing, cancelling and URL of the save panel, and adds just what
    // concerns choosing existing files.
    Class open = DefineClass("NSOpenPanel", save);
    CM(open, "openPanel", PanelOpen, "@16@0:8");
    M(open, "setCanChooseFiles:", PanelChooseFiles, "v20@0:8c16");
    M(open, "setAllowsMultipleSelection:", PanelMultiple, "v20@0:8c16");
    Class url = DefineClass("NSURL", root);
    CM(url, "fileURLWithPath:isDirectory:", UrlWithPath, "@28@0:8@16c24");
    M(url, "isFileURL", UrlIsFile, "c16@0:8");
    M(url, "path", UrlPath, "@16@0:8");
    M(url, "fileSystemRepresentation", UrlFileSystem, "r*16@0:8");

    Class appearance = DefineClass("NSAppearance", root);
    CM(appearance, "appearanceNamed:", AppearanceNamed, "@24@0:8@16");
    M(appearance, "name", AppearanceName, "@16@0:8");
    Class thread = DefineClass("NSThread", root);
    CM(thread, "isMainThread", ThreadIsMain, "c16@0:8");
    Class cursor = DefineClass("NSCursor", root);
    CM(cursor, "IBeamCursor", CursorNamed, "@16@0:8");
    CM(cursor, "resizeUpDownCursor", CursorNamed, "@16@0:8");
    CM(cursor, "crosshairCursor", CursorNamed, "@16@0:8");
    Class path = DefineClass("NSBezierPath", root);
    CM(path, "bezierPathWithRoundedRect:xRadius:yRadius:", PathRounded, "@64@0:8{CGRect=dddd}16d48d56");
    CM(path, "bezierPath", PathEmpty, "@16@0:8");
    M(path, "moveToPoint:", PathMove, "v32@0:8{CGPoint=dd}16");
    M(path, "lineToPoint:", PathLine, "v32@0:8{CGPoint=dd}16");
    M(path, "setLineWidth:", PathWidth, "v24@0:8d16");
    M(path, "fill", PathFill, "v16@0:8");
    M(path, "stroke", PathStroke, "v16@0:8");
    Class gradient = DefineClass("NSGradient", root);
    M(gradient, "initWithStartingColor:endingColor:", GradientInit, "@32@0:8@16@24");
    M(gradient, "drawFromPoint:toPoint:options:", GradientDraw, "v48@0:8{CGPoint=dd}16{CGPoint=dd}32Q48");
    Class context = DefineClass("NSGraphicsContext", root);
    CM(context, "currentContext", ContextCurrent, "@16@0:8");
    CM(context, "saveGraphicsState", ContextSave, "v16@0:8");
    CM(context, "restoreGraphicsState", ContextRestore, "v16@0:8");
    M(context, "CGContext", ContextCg, "^v16@0:8");
  }
};
// Runs during static initialization, before main. Objects within one source file are initialized
// in order, so this has to stay above the string constants below, which need the NSString class.
FrameworksSetup frameworks;

}  // namespace
}  // namespace objc_standin

// ---- Core Foundation and Core Graphics ----

namespace objc_standin {
namespace {

// The virtual destructor lets ReleaseCf delete an object through this base, whatever its real
// type. A new object starts with one reference, which belongs to its creator.
struct CfObject {
  virtual ~CfObject() = default;
  int refs = 1;
};
// Goes up in NewCf and down on the last release. A test can compare the number before and after to
// find leaked references.
int& LiveCf() {
  static int count = 0;
  return count;
}
template <class T>
T* NewCf() {
  ++LiveCf();
  return new T;
}
void ReleaseCf(const void* o) {
  if (o == nullptr) return;
  // The pointer arrives as void, so the cast is right only while CfObject is the sole base and
  // sits at the start of each derived struct.
  auto* c = static_cast<CfObject*>(const_cast<void*>(o));
  if (--c->refs == 0) {
    --LiveCf();
    delete c;
  }
}

// Follows the field order of CFRunLoopTimerContext, because callers pass in a structure with that
// layout. Only info is used here; the callbacks are stored but not called.
struct TimerContext {
  intptr_t version;
  void* info;
  const void* (*retain)(const void*);
  void (*release)(const void*);
  const void* (*copy_description)(const void*);
};
struct CfTimer : CfObject {
  TimerRecord record;
  void (*callout)(void*, void*) = nullptr;
  TimerContext context{};
};
// Holds one reference to each timer, so the records stay readable after the code under test has
// released its own.
std::vector<CfTimer*>& AllTimers() {
  static auto* list = new std::vector<CfTimer*>;
  return *list;
}
struct CfData : CfObject {
  std::vector<uint8_t> bytes;
};
struct CgColorSpace : CfObject {};
struct CgProvider : CfObject {
  CfData* data = nullptr;
  // Releases run down the chain: the last reference to an image frees its provider, and the
  // provider's last one frees the data.
  ~CgProvider() override { ReleaseCf(data); }
};
struct CgImage : CfObject {
  int width = 0, height = 0;
  CgProvider* provider = nullptr;
  ~CgImage() override { ReleaseCf(provider); }
};

// Its address stands for the main run loop, and the value is not used.
int main_loop_token = 0;
struct CfConstant : CfObject {};

}  // namespace
}  // namespace objc_standin

using namespace objc_standin;

extern "C" {
// NOLINTBEGIN(readability-identifier-naming)

// Data symbols: each holds an object reference, as the platform's do.
Id NSFontAttributeName = MakeConstantString("NSFont");
// The text has to match the name the drawing functions look up, since dictionaries here compare
// keys by text.
Id NSForegroundColorAttributeName = MakeConstantString("NSColor");
// Has to equal the string SetKeyWindow posts, because observers are matched by the text of the
// name.
Id NSWindowDidResignKeyNotification = MakeConstantString("NSWindowDidResignKeyNotification");
Id NSPasteboardTypeString = MakeConstantString("public.utf8-plain-text");
// Made with plain new and not NewCf, so the constants do not appear in the live object count. Code
// compares them by address.
const void* kCFRunLoopCommonModes = new CfConstant;
const void* kCGColorSpaceSRGB = new CfConstant;

void NSRectFill(Rect r) { Record("fill " + FmtRect(r) + " " + ColourText(W().fill)); }
void NSRectClip(Rect r) { Record("clip " + FmtRect(r)); }

double CFAbsoluteTimeGetCurrent() { return W().now; }
void* CFRunLoopGetMain() { return &main_loop_token; }
void* CFRunLoopTimerCreate(const void*, double fireDate, double interval, unsigned long, long,
                           void (*callout)(void*, void*), TimerContext* context) {
  // Reported before anything is allocated, so a failed creation leaves neither a record nor a live
  // object.
  if (W().timers_fail) return nullptr;
  auto* t = NewCf<CfTimer>();
  t->record.fire_date = fireDate;
  t->record.interval = interval;
  t->callout = callout;
  // The context is copied, so the caller's structure may go out of scope, but what info points to
  // has to outlive the timer's last callout.
  t->context = *context;
  t->refs = 1;
  AllTimers().push_back(t);
  ++t->refs;  // the list's own reference, dropped by reset()
  return t;
}
// Takes no further reference and starts no clock. It records how the timer was scheduled, and
// FireTimers skips timers that were not added.
void CFRunLoopAddTimer(void* loop, void* timer, const void* mode) {
  auto* t = static_cast<CfTimer*>(timer);
  t->record.added = true;
  t->record.on_main_loop = loop == &main_loop_token;
  t->record.common_modes = mode == kCFRunLoopCommonModes;
}
void CFRunLoopTimerInvalidate(void* timer) {
  auto* t = static_cast<CfTimer*>(timer);
  // Stops FireTimers from calling it. The object stays alive, since invalidating does not release,
  // so the owner still has to call CFRelease.
  t->record.valid = false;
  ++t->record.invalidations;
  Record("timer invalidate");
}
void CFRelease(const void* object) {
  // Counted before the release, and on the timer records just because a test may need to prove
  // that a timer was released once. The list's own reference keeps the record in memory
  // afterwards.
  for (CfTimer* t : AllTimers())
    if (t == object) ++t->record.releases;
  ReleaseCf(object);
}
void* CFDataCreate(const void*, const uint8_t* bytes, long length) {
  auto* d = NewCf<CfData>();
  // Copies the bytes, so the caller may reuse or free its buffer as soon as this returns.
  d->bytes.assign(bytes, bytes + length);
  return d;
}
void* CGColorSpaceCreateWithName(const void* name) {
  if (name != kCGColorSpaceSRGB) return nullptr;
  return NewCf<CgColorSpace>();
}
void CGColorSpaceRelease(void* space) { ReleaseCf(space); }
void* CGDataProviderCreateWithCFData(void* data) {
  auto* p = NewCf<CgProvider>();
  p->data = static_cast<CfData*>(data);
  // The provider takes its own reference, so the caller still has to release the data it created.
  ++p->data->refs;
  return p;
}
void CGDataProviderRelease(void* provider) { ReleaseCf(provider); }
void* CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                    size_t bytesPerRow, void* space, uint32_t bitmapInfo, void* provider,
                    const double* decode, bool interpolate, int intent) {
  // Logged ahead of the failure switch, so an attempt that fails is still visible along with its
  // parameters.
  Record("image create " + std::to_string(width) + "x" + std::to_string(height) + " bpc " +
         std::to_string(bitsPerComponent) + " bpp " + std::to_string(bitsPerPixel) + " row " +
         std::to_string(bytesPerRow) + " info " + std::to_string(bitmapInfo) + " space " +
         (space != nullptr ? "yes" : "no") + " decode " + (decode != nullptr ? "yes" : "no") +
         " interpolate " + (interpolate ? "yes" : "no") + " intent " + std::to_string(intent));
  if (W().images_fail) return nullptr;
  auto* i = NewCf<CgImage>();
  i->width = static_cast<int>(width);
  i->height = static_cast<int>(height);
  i->provider = static_cast<CgProvider*>(provider);
  // The image keeps the provider alive, and through it the pixels, after the caller has released
  // both.
  ++i->provider->refs;
  return i;
}
void CGImageRelease(void* image) { ReleaseCf(image); }
void CGContextSaveGState(void*) { Record("cg save"); }
void CGContextRestoreGState(void*) { Record("cg restore"); }
void CGContextSetInterpolationQuality(void*, int quality) {
  Record("cg interpolation " + std::to_string(quality));
}
void CGContextTranslateCTM(void*, double x, double y) { Record("cg translate " + Fmt(x) + " " + Fmt(y)); }
void CGContextScaleCTM(void*, double x, double y) { Record("cg scale " + Fmt(x) + " " + Fmt(y)); }
void CGContextDrawImage(void*, Rect r, void* image) {
  auto* i = static_cast<CgImage*>(image);
  Record("cg image " + std::to_string(i->width) + "x" + std::to_string(i->height) + " in " + FmtRect(r));
  // The pixels are copied out, so LastDrawnImage works after the image is freed. A later draw
  // overwrites them.
  W().image = i->provider->data->bytes;
  W().image_width = i->width;
  W().image_height = i->height;
}

// NOLINTEND(readability-identifier-naming)
}  // extern "C"

// ---- the test's controls ----

namespace objc_standin {

// Returns the switches, logs and held references to their starting values. The last drawn image
// and the layout settings are not touched. Windows, views and the timers' owners keep their own
// references, which remain for the test to release.
void Reset() {
  World& s = W();
  // Panels still open end without calling their completion.
  for (Id p : std::vector<Id>(s.shown)) {
    // Releasing the copied block destroys what it captured, though the completion was not called.
    _Block_release(Panel(p)->block);
    Panel(p)->block = nullptr;
    --s.live_blocks;
    // Gives back the reference from PanelBegin, which PanelEnd would otherwise have dropped.
    Release(p);
  }
  s.shown.clear();
  Release(s.last_panel);
  s.last_panel = nullptr;
  s.observers.clear();
  s.draw_log.clear();
  s.known_fonts = {"Tahoma", "Menlo"};
  s.pasteboard_has = false;
  s.pasteboard.clear();
  s.panels_unavailable = false;
  s.panel_end_deferred = false;
  s.event_fault.clear();
  s.images_fail = false;
  s.main_thread = true;
  s.timers_fail = false;
  s.now = 1000;
  SetColour(s.fill, nullptr);
  SetColour(s.stroke, nullptr);
  // Drops the list's reference. A timer that the code under test still holds lives on, but Timers
  // no longer reports it.
  for (CfTimer* t : AllTimers()) ReleaseCf(t);
  AllTimers().clear();
}
void SetMainThread(bool main) { W().main_thread = main; }

Id MakeView(Rect frame, bool flipped) {
  // Goes through alloc and initWithFrame: like real client code. The caller owns the view and has
  // to release it, even after adding it to a parent that retains it too.
  Id v = Send<Id>(Send<Id>(reinterpret_cast<Id>(Cls("NSView")), "alloc"), "initWithFrame:", frame);
  View(v)->flipped = flipped;
  return v;
}
Id MakeWindow(Rect content_frame) {
  auto* d = new WindowData;
  d->content_frame = content_frame;
  Id window = MakeObject(Cls("NSWindow"), d);
  // The content view sits at the origin of the window's space, whatever the position of the
  // window's content frame.
  Id content = MakeView({0, 0, content_frame.w, content_frame.h}, false);
  View(content)->window = window;
  // The window takes over the reference that MakeView returned, so there is no extra retain or
  // release here.
  d->content = content;
  d->first_responder = window;
  return window;
}
Id ContentView(Id window) { return Win(window)->content; }
void SetKeyWindow(Id window, bool key) {
  // Setting the state it already has posts nothing, so observers see real changes only.
  if (Win(window)->key == key) return;
  // Stored before posting, so a handler that asks isKeyWindow gets the new answer.
  Win(window)->key = key;
  Post(key ? "NSWindowDidBecomeKeyNotification" : "NSWindowDidResignKeyNotification", window);
}
void SetSheet(Id window, bool is_sheet) { Win(window)->is_sheet = is_sheet; }
void SetBackingScale(Id window, double scale) {
  Win(window)->backing_scale = scale;
  std::vector<Id> subtree;
  if (Win(window)->content != nullptr) Collect(Win(window)->content, subtree);
  // Goes to the content view and its descendants after the new scale is in place. It is sent even
  // if the scale is the same as before.
  for (Id v : subtree) Send<void>(v, "viewDidChangeBackingProperties");
}
void SetAttachedSheet(Id window, Id sheet) { Win(window)->attached_sheet = sheet; }
void AddSubview(Id parent, Id child) { Send<void>(parent, "addSubview:", child); }
void RemoveFromSuperview(Id v) { Send<void>(v, "removeFromSuperview"); }
Id SuperviewOf(Id v) { return View(v)->superview; }
Id WindowOf(Id v) { return ViewWindow(v, nullptr); }
std::vector<Id> SubviewsOf(Id v) { return View(v)->subviews; }
Rect FrameOf(Id v) { return View(v)->frame; }
void SetBoundsOrigin(Id v, Point origin) {
  View(v)->bounds.x = origin.x;
  View(v)->bounds.y = origin.y;
}
void SetFlipped(Id v, bool flipped) { View(v)->flipped = flipped; }
int DisplayRequests(Id v) { return View(v)->display_requests; }
Id FirstResponder(Id window) { return Win(window)->first_responder; }
BOOL MakeFirstResponder(Id window, Id v) { return WindowMakeFirstResponder(window, nullptr, v); }
int CursorRectInvalidations(Id window) { return Win(window)->cursor_invalidations; }
std::vector<std::string> PassedToWindow(Id window) { return Win(window)->passed; }
Point WindowPoint(Id v, Point local) {
  // Climbs from the view to the content view, undoing what convertPoint:fromView: does. The result
  // is suited for the location of an event aimed at a point inside the view.
  for (Id x = v; x != nullptr; x = View(x)->superview) local = FromLocal(x, local);
  return local;
}
Id AppearanceName(Id v) {
  // Reads the view's own appearance and not an inherited one, so null means none was set on this
  // view.
  Id a = View(v)->appearance;
  return a == nullptr ? nullptr : AppearanceName(a, nullptr);
}

Id MakeEvent(const EventFields& fields) {
  auto* d = new EventData;
  d->fields = fields;
  return Autorelease(MakeObject(Cls("NSEvent"), d));
}
// Stays in force until it is set to an empty string or Reset runs.
void SetEventFault(const std::string& message) { W().event_fault = message; }
Id MakeString(const std::string& utf8) { return Autorelease(NewString(utf8)); }
std::string StringText(Id s) { return TextOf(s); }

void SetKnownFonts(std::vector<std::string> names) { W().known_fonts = std::move(names); }

std::string PasteboardText() { return W().pasteboard; }
bool PasteboardHasText() { return W().pasteboard_has; }
void SetPasteboardText(const std::string* text) {
  // A null pointer means no text on the pasteboard, while a pointer to an empty string means text
  // of length zero.
  W().pasteboard_has = text != nullptr;
  W().pasteboard = text != nullptr ? *text : "";
}

// Returns a copy, so calls the panel receives later do not show in it. Without a panel the record
// is the default one.
PanelRecord LastPanel() {
  if (W().last_panel == nullptr) return {};
  return Panel(W().last_panel)->record;
}
void CompletePanel(long response, const std::string& path, bool file_url) {
  CompletePanelObject(W().last_panel, response, path, file_url);
}
void SetPanelEndDeferred(bool deferred) { W().panel_end_deferred = deferred; }
void CompletePanelObject(Id p, long response, const std::string& path, bool file_url) {
  if (p == nullptr) return;
  Release(Panel(p)->url);
  Panel(p)->url = nullptr;
  // An empty path leaves the panel without a URL, which covers a completion that carries no
  // choice. The URL is set before PanelEnd so the handler can read it.
  if (!path.empty()) {
    auto* d = new UrlData;
    d->path = path;
    d->file_url = file_url;
    Panel(p)->url = MakeObject(Cls("NSURL"), d);
  }
  PanelEnd(p, response);
}
int LiveBlocks() { return W().live_blocks; }
void SetPanelsUnavailable(bool unavailable) { W().panels_unavailable = unavailable; }

std::vector<TimerRecord> Timers() {
  std::vector<TimerRecord> out;
  for (CfTimer* t : AllTimers()) out.push_back(t->record);
  return out;
}
void FireTimers() {
  // A callout may create timers, which would grow the list during the loop. Timers created that
  // way are not fired in this round.
  std::vector<CfTimer*> snapshot = AllTimers();
  for (CfTimer* t : snapshot)
    if (t->record.added && t->record.valid) t->callout(t, t->context.info);
}
// Ignores whether the timer was added or invalidated, so a test can deliver a late callout. An
// index beyond the list throws std::out_of_range.
void FireTimerAnyway(size_t index) {
  CfTimer* t = AllTimers().at(index);
  t->callout(t, t->context.info);
}
void SetTimerCreationFails(bool fails) { W().timers_fail = fails; }
void SetNow(double now) { W().now = now; }

void Display(Id v) {
  // Draws at once, whether or not a redraw was requested, and does not lower the request count.
  // The pool frees what drawRect: autoreleased before the function returns.
  void* pool = objc_autoreleasePoolPush();
  Id context = MakeObject(Cls("NSGraphicsContext"), new ContextData);
  // Gives drawing code a current context for this call. It is cleared again before the release, so
  // the pointer does not outlive the object.
  W().current_context = context;
  Send<void>(v, "drawRect:", View(v)->bounds);
  W().current_context = nullptr;
  Release(context);
  objc_autoreleasePoolPop(pool);
}
std::vector<std::string> DrawLog() { return W().draw_log; }
void ClearDrawLog() { W().draw_log.clear(); }
std::vector<uint8_t> LastDrawnImage(int* width, int* height) {
  *width = W().image_width;
  *height = W().image_height;
  return W().image;
}
int LiveCfObjects() { return LiveCf(); }
void SetImagesFail(bool fail) { W().images_fail = fail; }
std::string LayoutSettings() { return LayoutText(); }
int ObserverCount() { return static_cast<int>(W().observers.size()); }

}  // namespace objc_standin

namespace objc_standin {
// Sends no message to the views. It shows the next time one of them asks for its effective
// appearance, unless that view or an ancestor has its own.
void SetWindowAppearance(Id window, const std::string& name) { Win(window)->appearance = name; }
}  // namespace objc_standin
