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
objc_standin::Class objc_getClass(const char*);
void objc_msgSendSuper(void);
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void*);
void* _Block_copy(const void*);
void _Block_release(const void*);
}

namespace objc_standin {
namespace {

// ---- payloads ----

struct stringData : payload {
  std::string text;
};
struct colorData : payload {
  double r = 0, g = 0, b = 0, a = 1;
  std::string name;
};
struct fontData : payload {
  std::string name;
  double size = 0;
  bool bold = false;
};
struct dictionaryData : payload {
  std::vector<std::pair<std::string, id>> entries;
  ~dictionaryData() override {
    for (auto& e : entries) release(e.second);
  }
};
struct attributedData : payload {
  std::string text;
  id attributes = nullptr;  // a dictionary, retained
  std::vector<std::pair<std::string, id>> overrides;
  ~attributedData() override {
    release(attributes);
    for (auto& o : overrides) release(o.second);
  }
};
struct arrayData : payload {
  std::vector<id> items;
  ~arrayData() override {
    for (id i : items) release(i);
  }
};
struct numberData : payload {
  long value = 0;
};
struct appearanceData : payload {
  std::string name;
};
struct viewData : payload {
  rect frame;
  rect bounds;
  bool flipped = false;
  id superview = nullptr;
  std::vector<id> subviews;  // retained
  id window = nullptr;       // set on a window's content view only
  id appearance = nullptr;   // retained
  int displayRequests = 0;
  ~viewData() override { release(appearance); }
};
struct windowData : payload {
  rect contentFrame;
  id content = nullptr;
  id firstResponder = nullptr;
  bool key = false;
  bool isSheet = false;
  id attachedSheet = nullptr;
  int cursorInvalidations = 0;
  std::vector<std::string> passed;
  std::string appearance = "NSAppearanceNameAqua";
  ~windowData() override {
    if (content == nullptr) return;
    dataOf<viewData>(content)->window = nullptr;
    release(content);
  }
};
struct eventData : payload {
  eventFields fields;
  id window = nullptr;
};
struct notificationData : payload {
  std::string name;
  id object = nullptr;
};
struct pathData : payload {
  std::string shape;
  double lineWidth = 1;
};
struct gradientData : payload {
  std::string from, to;
};
struct urlData : payload {
  std::string path;
  bool fileURL = true;
};
struct panelData : payload {
  panelRecord record;
  void* block = nullptr;
  id url = nullptr;
  ~panelData() override { release(url); }
};
struct contextData : payload {};
struct plainData : payload {
  std::string name;
};

// ---- world state ----

struct observer {
  id who;
  SEL selector;
  std::string name;
  id object;
};

struct world {
  bool mainThread = true;
  std::vector<observer> observers;
  std::vector<std::string> drawLog;
  std::vector<std::string> knownFonts = {"Tahoma", "Menlo"};
  bool pasteboardHas = false;
  std::string pasteboard;
  id lastPanel = nullptr;  // retained
  bool panelsUnavailable = false;
  int liveBlocks = 0;
  id currentContext = nullptr;
  id fill = nullptr, stroke = nullptr;  // retained colours
  std::vector<uint8_t> image;
  int imageWidth = 0, imageHeight = 0;
  double now = 1000;
  bool timersFail = false;
  bool panelEndDeferred = false;
  std::vector<id> shown;  // panels with a completion pending
  std::string eventFault;
  bool imagesFail = false;
};
world& w() {
  static auto* state = new world;
  return *state;
}

Class cls(const char* name) { return objc_getClass(name); }

std::string fmt(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
std::string fmtRect(rect r) { return fmt(r.x) + " " + fmt(r.y) + " " + fmt(r.w) + " " + fmt(r.h); }
std::string colourText(id c) {
  auto* d = dataOf<colorData>(c);
  if (d == nullptr) return "none";
  if (!d->name.empty() && d->a == 1) return d->name;
  if (!d->name.empty()) return d->name + "@" + fmt(d->a);
  return "rgba(" + fmt(std::round(d->r * 255)) + "," + fmt(std::round(d->g * 255)) + "," +
         fmt(std::round(d->b * 255)) + "," + fmt(std::round(d->a * 1000) / 1000) + ")";
}
void record(std::string line) { w().drawLog.push_back(std::move(line)); }

bool validUTF8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}
uint64_t utf16Length(const std::string& s) {
  uint64_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >> 6) == 2) continue;
    n += (c >> 3) == 30 ? 2 : 1;
  }
  return n;
}

id newString(const std::string& text) {
  auto* d = new stringData;
  d->text = text;
  return makeObject(cls("NSString"), d);
}
std::string textOf(id s) {
  auto* d = dataOf<stringData>(s);
  return d == nullptr ? std::string() : d->text;
}
id newColor(double r, double g, double b, double a, std::string name = {}) {
  auto* d = new colorData;
  d->r = r;
  d->g = g;
  d->b = b;
  d->a = a;
  d->name = std::move(name);
  return autorelease(makeObject(cls("NSColor"), d));
}
void setColour(id& slot, id colour) {
  retain(colour);
  release(slot);
  slot = colour;
}

// ---- NSString ----
id stringWithUTF8(id, SEL, const char* text) {
  if (text == nullptr) return nullptr;
  return autorelease(newString(text));
}
id stringInitBytes(id self, SEL, const void* bytes, uint64_t length, uint64_t encoding) {
  std::string text(static_cast<const char*>(bytes), length);
  if (encoding != 4 || !validUTF8(text)) {
    release(self);
    return nullptr;
  }
  auto* d = new stringData;
  d->text = text;
  reinterpret_cast<object*>(self)->data = d;
  return self;
}
uint64_t stringLength(id self, SEL) { return utf16Length(textOf(self)); }
const char* stringUTF8(id self, SEL) { return dataOf<stringData>(self)->text.c_str(); }
id stringDeletingLast(id self, SEL) {
  std::string t = textOf(self);
  const size_t slash = t.rfind('/');
  return autorelease(newString(slash == std::string::npos ? "" : slash == 0 ? "/" : t.substr(0, slash)));
}
id stringLastComponent(id self, SEL) {
  std::string t = textOf(self);
  const size_t slash = t.rfind('/');
  return autorelease(newString(slash == std::string::npos ? t : t.substr(slash + 1)));
}

// ---- NSColor ----
id colorSRGB(id, SEL, double r, double g, double b, double a) { return newColor(r, g, b, a); }
id colorNamed(id, SEL selector) { return newColor(0, 0, 0, 1, selName(selector)); }
id colorAlpha(id self, SEL, double a) {
  auto* d = dataOf<colorData>(self);
  return newColor(d->r, d->g, d->b, a, d->name);
}
void colorSetFill(id self, SEL) { setColour(w().fill, self); }
void colorSetStroke(id self, SEL) { setColour(w().stroke, self); }

// ---- NSFont ----
id fontNamed(id, SEL, id name, double size) {
  const std::string n = textOf(name);
  if (std::find(w().knownFonts.begin(), w().knownFonts.end(), n) == w().knownFonts.end()) return nullptr;
  auto* d = new fontData;
  d->name = n;
  d->size = size;
  return autorelease(makeObject(cls("NSFont"), d));
}
id fontSystem(id, SEL selector, double size) {
  auto* d = new fontData;
  d->bold = std::strcmp(selName(selector), "boldSystemFontOfSize:") == 0;
  d->name = d->bold ? "system-bold" : "system";
  d->size = size;
  return autorelease(makeObject(cls("NSFont"), d));
}
std::string fontText(id f) {
  auto* d = dataOf<fontData>(f);
  return d == nullptr ? "nofont" : d->name + " " + fmt(d->size);
}

// ---- dictionaries, arrays, numbers ----
id dictionaryNew(id, SEL) { return autorelease(makeObject(cls("NSMutableDictionary"), new dictionaryData)); }
void dictionarySet(id self, SEL, id value, id key) {
  auto* d = dataOf<dictionaryData>(self);
  retain(value);
  const std::string k = textOf(key);
  for (auto& e : d->entries)
    if (e.first == k) {
      release(e.second);
      e.second = value;
      return;
    }
  d->entries.emplace_back(k, value);
}
id dictionaryGet(id self, SEL, id key) {
  auto* d = dataOf<dictionaryData>(self);
  for (auto& e : d->entries)
    if (e.first == textOf(key)) return e.second;
  return nullptr;
}
id arrayNew(id, SEL) { return autorelease(makeObject(cls("NSMutableArray"), new arrayData)); }
void arrayAdd(id self, SEL, id item) {
  retain(item);
  dataOf<arrayData>(self)->items.push_back(item);
}
id numberWithBool(id, SEL, BOOL value) {
  auto* d = new numberData;
  d->value = value ? 1 : 0;
  return autorelease(makeObject(cls("NSNumber"), d));
}

// ---- attributed strings ----
id attributedInit(id self, SEL, id string, id attributes) {
  auto* d = new attributedData;
  d->text = textOf(string);
  retain(attributes);
  d->attributes = attributes;
  reinterpret_cast<object*>(self)->data = d;
  return self;
}
uint64_t attributedLength(id self, SEL) { return utf16Length(dataOf<attributedData>(self)->text); }
id attributedValue(id self, const std::string& name) {
  auto* d = dataOf<attributedData>(self);
  for (auto& o : d->overrides)
    if (o.first == name) return o.second;
  auto* dict = dataOf<dictionaryData>(d->attributes);
  for (auto& e : dict->entries)
    if (e.first == name) return e.second;
  return nullptr;
}
id attributedAttribute(id self, SEL, id name, uint64_t, void*) { return attributedValue(self, textOf(name)); }
void attributedAdd(id self, SEL, id name, id value, range r) {
  auto* d = dataOf<attributedData>(self);
  if (r.location != 0 || r.length != utf16Length(d->text)) {
    std::fprintf(stderr, "objc stand-in: attributes over part of a string are not modelled\n");
    std::abort();
  }
  retain(value);
  d->overrides.emplace_back(textOf(name), value);
}
size attributedSize(id self, SEL) {
  auto* font = dataOf<fontData>(attributedValue(self, "NSFont"));
  const double s = font != nullptr ? font->size : 12;
  return {static_cast<double>(utf16Length(dataOf<attributedData>(self)->text)) * s * 0.5, s * 1.25};
}
void attributedDraw(id self, SEL, rect r, uint64_t options) {
  record("text \"" + dataOf<attributedData>(self)->text + "\" at " + fmt(r.x) + " " + fmt(r.y) + " options " +
         fmt(static_cast<double>(options)) + " font " + fontText(attributedValue(self, "NSFont")) +
         " colour " + colourText(attributedValue(self, "NSColor")));
}
void stringDraw(id self, SEL, rect r, uint64_t options, id attributes) {
  record("text \"" + textOf(self) + "\" at " + fmt(r.x) + " " + fmt(r.y) + " options " +
         fmt(static_cast<double>(options)) + " font " +
         fontText(dictionaryGet(attributes, nullptr, newString("NSFont"))) + " colour " +
         colourText(dictionaryGet(attributes, nullptr, newString("NSColor"))));
}

// ---- NSLayoutManager ----
std::string& layoutText() {
  static auto* text = new std::string;
  return *text;
}
void layoutSetBehavior(id, SEL, long behavior) {
  layoutText() += "typesetter " + std::to_string(behavior) + " ";
}
void layoutSetLeading(id, SEL, BOOL uses) {
  layoutText() += std::string("leading ") + (uses ? "YES " : "NO ");
}
double layoutLineHeight(id, SEL, id font) {
  auto* f = dataOf<fontData>(font);
  return f == nullptr ? 0 : std::round(f->size * 1.2);
}
double layoutBaseline(id, SEL, id font) {
  auto* f = dataOf<fontData>(font);
  return f == nullptr ? 0 : f->size * 0.8;
}

// ---- views ----
viewData* view(id v) { return dataOf<viewData>(v); }
id viewInitFrame(id self, SEL, rect frame) {
  auto* d = new viewData;
  d->frame = frame;
  d->bounds = {0, 0, frame.w, frame.h};
  reinterpret_cast<object*>(self)->data = d;
  return self;
}
id viewWindow(id self, SEL) {
  for (id v = self; v != nullptr; v = view(v)->superview)
    if (view(v)->window != nullptr) return view(v)->window;
  return nullptr;
}
void collect(id v, std::vector<id>& out) {
  out.push_back(v);
  for (id s : view(v)->subviews) collect(s, out);
}
void willMove(id v, id newWindow) {
  std::vector<id> subtree;
  collect(v, subtree);
  for (id s : subtree) send<void>(s, "viewWillMoveToWindow:", newWindow);
}
void leaveWindow(id v, id oldWindow) {
  if (oldWindow == nullptr) return;
  auto* wd = dataOf<windowData>(oldWindow);
  std::vector<id> subtree;
  collect(v, subtree);
  if (std::find(subtree.begin(), subtree.end(), wd->firstResponder) != subtree.end())
    wd->firstResponder = oldWindow;
}
void viewAddSubview(id self, SEL, id child) {
  id oldWindow = viewWindow(child, nullptr);
  id newWindow = viewWindow(self, nullptr);
  if (oldWindow != newWindow) willMove(child, newWindow);
  retain(child);
  if (view(child)->superview != nullptr) {
    auto& sv = view(view(child)->superview)->subviews;
    sv.erase(std::find(sv.begin(), sv.end(), child));
    release(child);
  }
  if (oldWindow != newWindow) leaveWindow(child, oldWindow);
  view(child)->superview = self;
  view(self)->subviews.push_back(child);
}
void viewRemove(id self, SEL) {
  id parent = view(self)->superview;
  if (parent == nullptr) return;
  record(std::string("remove ") + className(classOf(self)));
  id oldWindow = viewWindow(self, nullptr);
  if (oldWindow != nullptr) willMove(self, nullptr);
  leaveWindow(self, oldWindow);
  auto& sv = view(parent)->subviews;
  sv.erase(std::find(sv.begin(), sv.end(), self));
  view(self)->superview = nullptr;
  release(self);
}
void viewDealloc(id self, SEL) {
  for (id s : view(self)->subviews) {
    view(s)->superview = nullptr;
    release(s);
  }
  view(self)->subviews.clear();
  // On to the root class's dealloc.
  struct {
    id receiver;
    Class cls;
  } super{self, objc_getClass("NSObject")};
  void (*f)(void*, SEL);
  void* p = reinterpret_cast<void*>(&objc_msgSendSuper);
  std::memcpy(&f, &p, sizeof f);
  f(&super, sel("dealloc"));
}
rect viewBounds(id self, SEL) { return view(self)->bounds; }
rect viewFrame(id self, SEL) { return view(self)->frame; }
BOOL viewIsFlipped(id self, SEL) { return view(self)->flipped ? 1 : 0; }
BOOL viewNo(id, SEL) { return 0; }
BOOL viewYes(id, SEL) { return 1; }
BOOL viewNoArg(id, SEL, id) { return 0; }
void viewSetFrame(id self, SEL, rect frame) {
  view(self)->frame = frame;
  view(self)->bounds.w = frame.w;
  view(self)->bounds.h = frame.h;
}
void viewSetFrameSize(id self, SEL, size s) {
  view(self)->frame.w = s.w;
  view(self)->frame.h = s.h;
  view(self)->bounds.w = s.w;
  view(self)->bounds.h = s.h;
}
id viewSuperview(id self, SEL) { return view(self)->superview; }
void viewSetNeedsDisplay(id self, SEL, BOOL yes) {
  if (yes) ++view(self)->displayRequests;
}
void viewSetAppearance(id self, SEL, id appearance) {
  retain(appearance);
  release(view(self)->appearance);
  view(self)->appearance = appearance;
}
id viewEffectiveAppearance(id self, SEL) {
  for (id v = self; v != nullptr; v = view(v)->superview)
    if (view(v)->appearance != nullptr) return view(v)->appearance;
  id win = viewWindow(self, nullptr);
  auto* d = new appearanceData;
  d->name = win != nullptr ? dataOf<windowData>(win)->appearance : "NSAppearanceNameAqua";
  return autorelease(makeObject(cls("NSAppearance"), d));
}
id viewNextResponder(id self, SEL) {
  if (view(self)->superview != nullptr) return view(self)->superview;
  return view(self)->window;
}
void responderForward(id self, SEL selector, id event) {
  id next = send<id>(self, "nextResponder");
  if (next != nullptr) send<void>(next, selName(selector), event);
}
void viewNothing(id, SEL) {}
void viewNothingArg(id, SEL, id) {}
void viewDrawRect(id, SEL, rect) {}
void viewAddCursorRect(id, SEL, rect r, id cursor) {
  record("cursor " + dataOf<plainData>(cursor)->name + " " + fmtRect(r));
}
// Converts a point between a view's superview and the view.
point toLocal(id v, point p) {
  id parent = view(v)->superview;
  const bool parentFlipped = parent != nullptr && send<BOOL>(parent, "isFlipped") != 0;
  const bool flipped = send<BOOL>(v, "isFlipped") != 0;
  const rect f = view(v)->frame;
  const rect b = view(v)->bounds;
  const double dy = p.y - f.y;
  return {b.x + p.x - f.x, b.y + (flipped == parentFlipped ? dy : f.h - dy)};
}
point fromLocal(id v, point p) {
  id parent = view(v)->superview;
  const bool parentFlipped = parent != nullptr && send<BOOL>(parent, "isFlipped") != 0;
  const bool flipped = send<BOOL>(v, "isFlipped") != 0;
  const rect f = view(v)->frame;
  const rect b = view(v)->bounds;
  const double ly = p.y - b.y;
  return {f.x + p.x - b.x, f.y + (flipped == parentFlipped ? ly : f.h - ly)};
}
point viewConvertFromWindow(id self, SEL, point p, id from) {
  if (from != nullptr) {
    std::fprintf(stderr, "objc stand-in: convertPoint:fromView: only from the window\n");
    std::abort();
  }
  std::vector<id> chain;
  for (id v = self; v != nullptr; v = view(v)->superview) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = toLocal(*it, p);
  return p;
}

// ---- windows ----
windowData* win(id v) { return dataOf<windowData>(v); }
id windowFirstResponder(id self, SEL) { return win(self)->firstResponder; }
BOOL windowMakeFirstResponder(id self, SEL, id responder) {
  windowData* d = win(self);
  if (d->firstResponder == responder) return 1;
  if (d->firstResponder != nullptr && d->firstResponder != self) {
    if (send<BOOL>(d->firstResponder, "resignFirstResponder") == 0) return 0;
  }
  if (responder == nullptr || responder == self) {
    d->firstResponder = self;
    return 1;
  }
  if (send<BOOL>(responder, "becomeFirstResponder") == 0) {
    d->firstResponder = self;
    return 0;
  }
  d->firstResponder = responder;
  return 1;
}
BOOL windowIsKey(id self, SEL) { return win(self)->key ? 1 : 0; }
BOOL windowIsSheet(id self, SEL) { return win(self)->isSheet ? 1 : 0; }
id windowAttachedSheet(id self, SEL) { return win(self)->attachedSheet; }
void windowInvalidateCursors(id self, SEL, id) { ++win(self)->cursorInvalidations; }
void windowPass(id self, SEL selector, id event) {
  auto* e = dataOf<eventData>(event);
  win(self)->passed.push_back(std::string(selName(selector)) + " " +
                              std::to_string(e != nullptr ? e->fields.keyCode : 0));
}
id windowNextResponder(id, SEL) { return nullptr; }
void windowEndSheet(id self, SEL, id sheet, long code);

// ---- events and notifications ----
eventData* ev(id e) { return dataOf<eventData>(e); }
void maybeFault() {
  if (!w().eventFault.empty()) throw std::runtime_error(w().eventFault);
}
uint64_t eventType(id self, SEL) {
  maybeFault();
  return ev(self)->fields.type;
}
point eventLocation(id self, SEL) { return ev(self)->fields.location; }
uint64_t eventModifiers(id self, SEL) { return ev(self)->fields.modifiers; }
uint16_t eventKeyCode(id self, SEL) {
  maybeFault();
  return ev(self)->fields.keyCode;
}
id eventCharacters(id self, SEL) { return autorelease(newString(ev(self)->fields.characters)); }
id eventCharactersIgnoring(id self, SEL) {
  return autorelease(newString(ev(self)->fields.charactersIgnoringModifiers));
}
double eventScrollY(id self, SEL) { return ev(self)->fields.scrollingDeltaY; }
id notificationObject(id self, SEL) { return dataOf<notificationData>(self)->object; }

id centerDefault(id, SEL) {
  static id center = makeObject(cls("NSNotificationCenter"), nullptr);
  return center;
}
void centerAdd(id, SEL, id who, SEL selector, id name, id object) {
  w().observers.push_back({who, selector, textOf(name), object});
}
void centerRemove(id, SEL, id who) {
  auto& o = w().observers;
  o.erase(std::remove_if(o.begin(), o.end(), [&](const observer& x) { return x.who == who; }), o.end());
}
void centerRemoveNamed(id, SEL, id who, id name, id object) {
  auto& o = w().observers;
  const std::string n = name != nullptr ? textOf(name) : "";
  o.erase(std::remove_if(o.begin(), o.end(),
                         [&](const observer& x) {
                           return x.who == who && (name == nullptr || x.name == n) &&
                                  (object == nullptr || x.object == object);
                         }),
          o.end());
}
void post(const std::string& name, id object) {
  void* pool = objc_autoreleasePoolPush();
  auto* d = new notificationData;
  d->name = name;
  d->object = object;
  id note = autorelease(makeObject(cls("NSNotification"), d));
  std::vector<observer> snapshot = w().observers;
  for (const observer& o : snapshot) {
    if (o.name != name || (o.object != nullptr && o.object != object)) continue;
    // Still registered? A handler may remove later observers.
    bool still = false;
    for (const observer& x : w().observers) still = still || (x.who == o.who && x.selector == o.selector);
    if (still) send<void>(o.who, selName(o.selector), note);
  }
  objc_autoreleasePoolPop(pool);
}

// ---- pasteboard ----
id pasteboardGeneral(id, SEL) {
  static id board = makeObject(cls("NSPasteboard"), nullptr);
  return board;
}
long pasteboardClear(id, SEL) {
  w().pasteboardHas = false;
  w().pasteboard.clear();
  return 1;
}
BOOL pasteboardSet(id, SEL, id string, id type) {
  if (textOf(type) != "public.utf8-plain-text") return 0;
  w().pasteboardHas = true;
  w().pasteboard = textOf(string);
  return 1;
}
id pasteboardGet(id, SEL, id type) {
  if (textOf(type) != "public.utf8-plain-text" || !w().pasteboardHas) return nullptr;
  return autorelease(newString(w().pasteboard));
}

// ---- panels and URLs ----
panelData* panel(id p) { return dataOf<panelData>(p); }
id panelMake(bool save) {
  if (w().panelsUnavailable) return nullptr;
  auto* d = new panelData;
  d->record.save = save;
  id p = makeObject(cls(save ? "NSSavePanel" : "NSOpenPanel"), d);
  d->record.panel = p;
  retain(p);
  release(w().lastPanel);
  w().lastPanel = p;
  return autorelease(p);
}
id panelSave(id, SEL) { return panelMake(true); }
id panelOpen(id, SEL) { return panelMake(false); }
void panelTitle(id self, SEL, id title) { panel(self)->record.title = textOf(title); }
void panelChooseFiles(id self, SEL, BOOL v) { panel(self)->record.canChooseFiles = v != 0; }
void panelChooseDirectories(id self, SEL, BOOL v) { panel(self)->record.canChooseDirectories = v != 0; }
void panelMultiple(id self, SEL, BOOL v) { panel(self)->record.multiple = v != 0; }
void panelPackages(id self, SEL, BOOL v) { panel(self)->record.packages = v != 0; }
void panelTypes(id self, SEL, id array) {
  panel(self)->record.allowedTypes.clear();
  for (id s : dataOf<arrayData>(array)->items) panel(self)->record.allowedTypes.push_back(textOf(s));
}
void panelDirectory(id self, SEL, id url) { panel(self)->record.directory = dataOf<urlData>(url)->path; }
void panelName(id self, SEL, id name) { panel(self)->record.nameField = textOf(name); }
void panelBegin(id self, SEL, void* block) {
  retain(self);  // a shown panel keeps itself alive until it ends
  panel(self)->block = _Block_copy(block);
  ++w().liveBlocks;
  w().shown.push_back(self);
  panel(self)->record.hasHandler = true;
}
void panelBeginSheet(id self, SEL, id window, void* block) {
  panelBegin(self, nullptr, block);
  panel(self)->record.asSheet = true;
  panel(self)->record.sheetWindow = window;
  win(window)->attachedSheet = self;
}
void panelEnd(id self, long response) {
  panelData* d = panel(self);
  void* block = d->block;
  if (block == nullptr) return;
  d->block = nullptr;
  w().shown.erase(std::find(w().shown.begin(), w().shown.end(), self));
  if (d->record.asSheet && win(d->record.sheetWindow)->attachedSheet == self)
    win(d->record.sheetWindow)->attachedSheet = nullptr;
  struct layout {
    void* isa;
    int flags;
    int reserved;
    void (*invoke)(void*, long);
  };
  void* pool = objc_autoreleasePoolPush();
  static_cast<layout*>(block)->invoke(block, response);
  objc_autoreleasePoolPop(pool);
  _Block_release(block);
  --w().liveBlocks;
  release(self);
}
void panelCancel(id self, SEL, id) {
  ++panel(self)->record.cancels;
  record("panel cancel");
  if (!w().panelEndDeferred) panelEnd(self, 0);
}
id panelSheetParent(id self, SEL) {
  return panel(self)->record.asSheet ? panel(self)->record.sheetWindow : nullptr;
}
id panelURL(id self, SEL) { return panel(self)->url; }
void windowEndSheet(id self, SEL, id sheet, long code) {
  if (win(self)->attachedSheet != sheet) return;
  ++panel(sheet)->record.endSheets;
  record("panel end sheet");
  if (!w().panelEndDeferred) panelEnd(sheet, code);
}
id urlWithPath(id, SEL, id path, BOOL) {
  auto* d = new urlData;
  d->path = textOf(path);
  return autorelease(makeObject(cls("NSURL"), d));
}
BOOL urlIsFile(id self, SEL) { return dataOf<urlData>(self)->fileURL ? 1 : 0; }
id urlPath(id self, SEL) { return autorelease(newString(dataOf<urlData>(self)->path)); }
const char* urlFileSystem(id self, SEL) { return dataOf<urlData>(self)->path.c_str(); }

// ---- appearance, thread, cursors, paths, gradients, graphics context ----
id appearanceNamed(id, SEL, id name) {
  auto* d = new appearanceData;
  d->name = textOf(name);
  return autorelease(makeObject(cls("NSAppearance"), d));
}
id appearanceName(id self, SEL) {
  auto* d = dataOf<appearanceData>(self);
  if (d->name.empty()) return nullptr;
  return autorelease(newString(d->name));
}
BOOL threadIsMain(id, SEL) { return w().mainThread ? 1 : 0; }
id cursorNamed(id, SEL selector) {
  static std::map<std::string, id>* cursors = new std::map<std::string, id>;
  id& c = (*cursors)[selName(selector)];
  if (c == nullptr) {
    auto* d = new plainData;
    d->name = selName(selector);
    c = makeObject(cls("NSCursor"), d);
  }
  return c;
}
id pathRounded(id, SEL, rect r, double rx, double ry) {
  auto* d = new pathData;
  d->shape = "rounded " + fmtRect(r) + " radius " + fmt(rx) + " " + fmt(ry);
  return autorelease(makeObject(cls("NSBezierPath"), d));
}
id pathEmpty(id, SEL) {
  auto* d = new pathData;
  d->shape = "lines";
  return autorelease(makeObject(cls("NSBezierPath"), d));
}
void pathMove(id self, SEL, point p) { dataOf<pathData>(self)->shape += " M " + fmt(p.x) + " " + fmt(p.y); }
void pathLine(id self, SEL, point p) { dataOf<pathData>(self)->shape += " L " + fmt(p.x) + " " + fmt(p.y); }
void pathWidth(id self, SEL, double width) { dataOf<pathData>(self)->lineWidth = width; }
void pathFill(id self, SEL) {
  record("path fill " + dataOf<pathData>(self)->shape + " " + colourText(w().fill));
}
void pathStroke(id self, SEL) {
  record("path stroke " + dataOf<pathData>(self)->shape + " width " + fmt(dataOf<pathData>(self)->lineWidth) +
         " " + colourText(w().stroke));
}
id gradientInit(id self, SEL, id from, id to) {
  auto* d = new gradientData;
  d->from = colourText(from);
  d->to = colourText(to);
  reinterpret_cast<object*>(self)->data = d;
  return self;
}
void gradientDraw(id self, SEL, point from, point to, uint64_t options) {
  record("gradient " + dataOf<gradientData>(self)->from + " to " + dataOf<gradientData>(self)->to + " from " +
         fmt(from.x) + " " + fmt(from.y) + " to " + fmt(to.x) + " " + fmt(to.y) + " options " +
         fmt(static_cast<double>(options)));
}
id contextCurrent(id, SEL) { return w().currentContext; }
void* contextCG(id self, SEL) { return self; }
void contextSave(id, SEL) { record("save"); }
void contextRestore(id, SEL) { record("restore"); }

#define M(c, s, f, t) addMethod(c, s, imp(&f), t)
#define CM(c, s, f, t) addClassMethod(c, s, imp(&f), t)

id makeConstantString(const char* text) { return newString(text); }

struct frameworksSetup {
  frameworksSetup() {
    Class root = cls("NSObject");
    Class string = defineClass("NSString", root);
    CM(string, "stringWithUTF8String:", stringWithUTF8, "@24@0:8r*16");
    M(string, "initWithBytes:length:encoding:", stringInitBytes, "@40@0:8r^v16Q24Q32");
    M(string, "length", stringLength, "Q16@0:8");
    M(string, "UTF8String", stringUTF8, "r*16@0:8");
    M(string, "stringByDeletingLastPathComponent", stringDeletingLast, "@16@0:8");
    M(string, "lastPathComponent", stringLastComponent, "@16@0:8");
    M(string, "drawWithRect:options:attributes:", stringDraw, "v64@0:8{CGRect=dddd}16Q48@56");

    Class color = defineClass("NSColor", root);
    CM(color, "colorWithSRGBRed:green:blue:alpha:", colorSRGB, "@48@0:8d16d24d32d40");
    for (const char* n :
         {"textColor", "keyboardFocusIndicatorColor", "controlAccentColor", "labelColor", "blackColor"})
      CM(color, n, colorNamed, "@16@0:8");
    M(color, "colorWithAlphaComponent:", colorAlpha, "@24@0:8d16");
    M(color, "setFill", colorSetFill, "v16@0:8");
    M(color, "setStroke", colorSetStroke, "v16@0:8");

    Class font = defineClass("NSFont", root);
    CM(font, "fontWithName:size:", fontNamed, "@32@0:8@16d24");
    CM(font, "systemFontOfSize:", fontSystem, "@24@0:8d16");
    CM(font, "boldSystemFontOfSize:", fontSystem, "@24@0:8d16");

    Class dictionary = defineClass("NSMutableDictionary", root);
    CM(dictionary, "dictionary", dictionaryNew, "@16@0:8");
    M(dictionary, "setObject:forKey:", dictionarySet, "v32@0:8@16@24");
    M(dictionary, "objectForKey:", dictionaryGet, "@24@0:8@16");
    Class array = defineClass("NSMutableArray", root);
    CM(array, "array", arrayNew, "@16@0:8");
    M(array, "addObject:", arrayAdd, "v24@0:8@16");
    Class number = defineClass("NSNumber", root);
    CM(number, "numberWithBool:", numberWithBool, "@20@0:8c16");

    Class attributed = defineClass("NSMutableAttributedString", root);
    M(attributed, "initWithString:attributes:", attributedInit, "@32@0:8@16@24");
    M(attributed, "length", attributedLength, "Q16@0:8");
    M(attributed, "attribute:atIndex:effectiveRange:", attributedAttribute, "@40@0:8@16Q24^{_NSRange=QQ}32");
    M(attributed, "addAttribute:value:range:", attributedAdd, "v48@0:8@16@24{_NSRange=QQ}32");
    M(attributed, "size", attributedSize, "{CGSize=dd}16@0:8");
    M(attributed, "drawWithRect:options:", attributedDraw, "v56@0:8{CGRect=dddd}16Q48");

    Class layout = defineClass("NSLayoutManager", root);
    M(layout, "setTypesetterBehavior:", layoutSetBehavior, "v24@0:8q16");
    M(layout, "setUsesFontLeading:", layoutSetLeading, "v20@0:8c16");
    M(layout, "defaultLineHeightForFont:", layoutLineHeight, "d24@0:8@16");
    M(layout, "defaultBaselineOffsetForFont:", layoutBaseline, "d24@0:8@16");

    Class responder = defineClass("NSResponder", root);
    M(responder, "keyDown:", responderForward, "v24@0:8@16");
    M(responder, "keyUp:", responderForward, "v24@0:8@16");
    M(responder, "mouseDown:", responderForward, "v24@0:8@16");
    M(responder, "mouseDragged:", responderForward, "v24@0:8@16");
    M(responder, "mouseUp:", responderForward, "v24@0:8@16");
    M(responder, "scrollWheel:", responderForward, "v24@0:8@16");
    M(responder, "acceptsFirstResponder", viewNo, "c16@0:8");
    M(responder, "becomeFirstResponder", viewYes, "c16@0:8");
    M(responder, "resignFirstResponder", viewYes, "c16@0:8");

    Class nsview = defineClass("NSView", responder);
    M(nsview, "initWithFrame:", viewInitFrame, "@48@0:8{CGRect=dddd}16");
    M(nsview, "dealloc", viewDealloc, "v16@0:8");
    M(nsview, "bounds", viewBounds, "{CGRect=dddd}16@0:8");
    M(nsview, "frame", viewFrame, "{CGRect=dddd}16@0:8");
    M(nsview, "isFlipped", viewIsFlipped, "c16@0:8");
    M(nsview, "isOpaque", viewNo, "c16@0:8");
    M(nsview, "acceptsFirstMouse:", viewNoArg, "c24@0:8@16");
    M(nsview, "setFrame:", viewSetFrame, "v48@0:8{CGRect=dddd}16");
    M(nsview, "setFrameSize:", viewSetFrameSize, "v32@0:8{CGSize=dd}16");
    M(nsview, "addSubview:", viewAddSubview, "v24@0:8@16");
    M(nsview, "removeFromSuperview", viewRemove, "v16@0:8");
    M(nsview, "superview", viewSuperview, "@16@0:8");
    M(nsview, "window", viewWindow, "@16@0:8");
    M(nsview, "setNeedsDisplay:", viewSetNeedsDisplay, "v20@0:8c16");
    M(nsview, "setAppearance:", viewSetAppearance, "v24@0:8@16");
    M(nsview, "effectiveAppearance", viewEffectiveAppearance, "@16@0:8");
    M(nsview, "nextResponder", viewNextResponder, "@16@0:8");
    M(nsview, "drawRect:", viewDrawRect, "v48@0:8{CGRect=dddd}16");
    M(nsview, "resetCursorRects", viewNothing, "v16@0:8");
    M(nsview, "addCursorRect:cursor:", viewAddCursorRect, "v56@0:8{CGRect=dddd}16@48");
    M(nsview, "viewWillMoveToWindow:", viewNothingArg, "v24@0:8@16");
    M(nsview, "convertPoint:fromView:", viewConvertFromWindow, "{CGPoint=dd}40@0:8{CGPoint=dd}16@32");
    M(nsview, "isAccessibilityElement", viewNo, "c16@0:8");

    Class window = defineClass("NSWindow", responder);
    M(window, "firstResponder", windowFirstResponder, "@16@0:8");
    M(window, "makeFirstResponder:", windowMakeFirstResponder, "c24@0:8@16");
    M(window, "isKeyWindow", windowIsKey, "c16@0:8");
    M(window, "isSheet", windowIsSheet, "c16@0:8");
    M(window, "attachedSheet", windowAttachedSheet, "@16@0:8");
    M(window, "invalidateCursorRectsForView:", windowInvalidateCursors, "v24@0:8@16");
    M(window, "keyDown:", windowPass, "v24@0:8@16");
    M(window, "keyUp:", windowPass, "v24@0:8@16");
    M(window, "nextResponder", windowNextResponder, "@16@0:8");
    M(window, "endSheet:returnCode:", windowEndSheet, "v32@0:8@16q24");

    Class event = defineClass("NSEvent", root);
    M(event, "type", eventType, "Q16@0:8");
    M(event, "locationInWindow", eventLocation, "{CGPoint=dd}16@0:8");
    M(event, "modifierFlags", eventModifiers, "Q16@0:8");
    M(event, "keyCode", eventKeyCode, "S16@0:8");
    M(event, "characters", eventCharacters, "@16@0:8");
    M(event, "charactersIgnoringModifiers", eventCharactersIgnoring, "@16@0:8");
    M(event, "scrollingDeltaY", eventScrollY, "d16@0:8");
    Class notification = defineClass("NSNotification", root);
    M(notification, "object", notificationObject, "@16@0:8");
    Class center = defineClass("NSNotificationCenter", root);
    CM(center, "defaultCenter", centerDefault, "@16@0:8");
    M(center, "addObserver:selector:name:object:", centerAdd, "v48@0:8@16:24@32@40");
    M(center, "removeObserver:", centerRemove, "v24@0:8@16");
    M(center, "removeObserver:name:object:", centerRemoveNamed, "v40@0:8@16@24@32");

    Class pasteboard = defineClass("NSPasteboard", root);
    CM(pasteboard, "generalPasteboard", pasteboardGeneral, "@16@0:8");
    M(pasteboard, "clearContents", pasteboardClear, "q16@0:8");
    M(pasteboard, "setString:forType:", pasteboardSet, "c32@0:8@16@24");
    M(pasteboard, "stringForType:", pasteboardGet, "@24@0:8@16");

    Class save = defineClass("NSSavePanel", window);
    CM(save, "savePanel", panelSave, "@16@0:8");
    M(save, "setTitle:", panelTitle, "v24@0:8@16");
    M(save, "setAllowedFileTypes:", panelTypes, "v24@0:8@16");
    M(save, "setDirectoryURL:", panelDirectory, "v24@0:8@16");
    M(save, "setNameFieldStringValue:", panelName, "v24@0:8@16");
    M(save, "setCanChooseDirectories:", panelChooseDirectories, "v20@0:8c16");
    M(save, "setTreatsFilePackagesAsDirectories:", panelPackages, "v20@0:8c16");
    M(save, "beginWithCompletionHandler:", panelBegin, "v24@0:8@?16");
    M(save, "beginSheetModalForWindow:completionHandler:", panelBeginSheet, "v32@0:8@16@?24");
    M(save, "cancel:", panelCancel, "v24@0:8@16");
    M(save, "sheetParent", panelSheetParent, "@16@0:8");
    M(save, "URL", panelURL, "@16@0:8");
    Class open = defineClass("NSOpenPanel", save);
    CM(open, "openPanel", panelOpen, "@16@0:8");
    M(open, "setCanChooseFiles:", panelChooseFiles, "v20@0:8c16");
    M(open, "setAllowsMultipleSelection:", panelMultiple, "v20@0:8c16");
    Class url = defineClass("NSURL", root);
    CM(url, "fileURLWithPath:isDirectory:", urlWithPath, "@28@0:8@16c24");
    M(url, "isFileURL", urlIsFile, "c16@0:8");
    M(url, "path", urlPath, "@16@0:8");
    M(url, "fileSystemRepresentation", urlFileSystem, "r*16@0:8");

    Class appearance = defineClass("NSAppearance", root);
    CM(appearance, "appearanceNamed:", appearanceNamed, "@24@0:8@16");
    M(appearance, "name", appearanceName, "@16@0:8");
    Class thread = defineClass("NSThread", root);
    CM(thread, "isMainThread", threadIsMain, "c16@0:8");
    Class cursor = defineClass("NSCursor", root);
    CM(cursor, "IBeamCursor", cursorNamed, "@16@0:8");
    CM(cursor, "resizeUpDownCursor", cursorNamed, "@16@0:8");
    Class path = defineClass("NSBezierPath", root);
    CM(path, "bezierPathWithRoundedRect:xRadius:yRadius:", pathRounded, "@64@0:8{CGRect=dddd}16d48d56");
    CM(path, "bezierPath", pathEmpty, "@16@0:8");
    M(path, "moveToPoint:", pathMove, "v32@0:8{CGPoint=dd}16");
    M(path, "lineToPoint:", pathLine, "v32@0:8{CGPoint=dd}16");
    M(path, "setLineWidth:", pathWidth, "v24@0:8d16");
    M(path, "fill", pathFill, "v16@0:8");
    M(path, "stroke", pathStroke, "v16@0:8");
    Class gradient = defineClass("NSGradient", root);
    M(gradient, "initWithStartingColor:endingColor:", gradientInit, "@32@0:8@16@24");
    M(gradient, "drawFromPoint:toPoint:options:", gradientDraw, "v48@0:8{CGPoint=dd}16{CGPoint=dd}32Q48");
    Class context = defineClass("NSGraphicsContext", root);
    CM(context, "currentContext", contextCurrent, "@16@0:8");
    CM(context, "saveGraphicsState", contextSave, "v16@0:8");
    CM(context, "restoreGraphicsState", contextRestore, "v16@0:8");
    M(context, "CGContext", contextCG, "^v16@0:8");
  }
};
frameworksSetup frameworks;

}  // namespace
}  // namespace objc_standin

// ---- Core Foundation and Core Graphics ----

namespace objc_standin {
namespace {

struct cfObject {
  virtual ~cfObject() = default;
  int refs = 1;
};
int& liveCF() {
  static int count = 0;
  return count;
}
template <class T>
T* newCF() {
  ++liveCF();
  return new T;
}
void releaseCF(const void* o) {
  if (o == nullptr) return;
  auto* c = static_cast<cfObject*>(const_cast<void*>(o));
  if (--c->refs == 0) {
    --liveCF();
    delete c;
  }
}

struct timerContext {
  intptr_t version;
  void* info;
  const void* (*retain)(const void*);
  void (*release)(const void*);
  const void* (*copyDescription)(const void*);
};
struct cfTimer : cfObject {
  timerRecord record;
  void (*callout)(void*, void*) = nullptr;
  timerContext context{};
};
std::vector<cfTimer*>& allTimers() {
  static auto* list = new std::vector<cfTimer*>;
  return *list;
}
struct cfData : cfObject {
  std::vector<uint8_t> bytes;
};
struct cgColorSpace : cfObject {};
struct cgProvider : cfObject {
  cfData* data = nullptr;
  ~cgProvider() override { releaseCF(data); }
};
struct cgImage : cfObject {
  int width = 0, height = 0;
  cgProvider* provider = nullptr;
  ~cgImage() override { releaseCF(provider); }
};

int mainLoopToken = 0;
struct cfConstant : cfObject {};

}  // namespace
}  // namespace objc_standin

using namespace objc_standin;

extern "C" {

// Data symbols: each holds an object reference, as the platform's do.
id NSFontAttributeName = makeConstantString("NSFont");
id NSForegroundColorAttributeName = makeConstantString("NSColor");
id NSWindowDidResignKeyNotification = makeConstantString("NSWindowDidResignKeyNotification");
id NSPasteboardTypeString = makeConstantString("public.utf8-plain-text");
const void* kCFRunLoopCommonModes = new cfConstant;
const void* kCGColorSpaceSRGB = new cfConstant;

void NSRectFill(rect r) { record("fill " + fmtRect(r) + " " + colourText(w().fill)); }
void NSRectClip(rect r) { record("clip " + fmtRect(r)); }

double CFAbsoluteTimeGetCurrent() { return w().now; }
void* CFRunLoopGetMain() { return &mainLoopToken; }
void* CFRunLoopTimerCreate(const void*, double fireDate, double interval, unsigned long, long,
                           void (*callout)(void*, void*), timerContext* context) {
  if (w().timersFail) return nullptr;
  auto* t = newCF<cfTimer>();
  t->record.fireDate = fireDate;
  t->record.interval = interval;
  t->callout = callout;
  t->context = *context;
  t->refs = 1;
  allTimers().push_back(t);
  ++t->refs;  // the list's own reference, dropped by reset()
  return t;
}
void CFRunLoopAddTimer(void* loop, void* timer, const void* mode) {
  auto* t = static_cast<cfTimer*>(timer);
  t->record.added = true;
  t->record.onMainLoop = loop == &mainLoopToken;
  t->record.commonModes = mode == kCFRunLoopCommonModes;
}
void CFRunLoopTimerInvalidate(void* timer) {
  auto* t = static_cast<cfTimer*>(timer);
  t->record.valid = false;
  ++t->record.invalidations;
  record("timer invalidate");
}
void CFRelease(const void* object) {
  for (cfTimer* t : allTimers())
    if (t == object) ++t->record.releases;
  releaseCF(object);
}
void* CFDataCreate(const void*, const uint8_t* bytes, long length) {
  auto* d = newCF<cfData>();
  d->bytes.assign(bytes, bytes + length);
  return d;
}
void* CGColorSpaceCreateWithName(const void* name) {
  if (name != kCGColorSpaceSRGB) return nullptr;
  return newCF<cgColorSpace>();
}
void CGColorSpaceRelease(void* space) { releaseCF(space); }
void* CGDataProviderCreateWithCFData(void* data) {
  auto* p = newCF<cgProvider>();
  p->data = static_cast<cfData*>(data);
  ++p->data->refs;
  return p;
}
void CGDataProviderRelease(void* provider) { releaseCF(provider); }
void* CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                    size_t bytesPerRow, void* space, uint32_t bitmapInfo, void* provider,
                    const double* decode, bool interpolate, int intent) {
  record("image create " + std::to_string(width) + "x" + std::to_string(height) + " bpc " +
         std::to_string(bitsPerComponent) + " bpp " + std::to_string(bitsPerPixel) + " row " +
         std::to_string(bytesPerRow) + " info " + std::to_string(bitmapInfo) + " space " +
         (space != nullptr ? "yes" : "no") + " decode " + (decode != nullptr ? "yes" : "no") +
         " interpolate " + (interpolate ? "yes" : "no") + " intent " + std::to_string(intent));
  if (w().imagesFail) return nullptr;
  auto* i = newCF<cgImage>();
  i->width = static_cast<int>(width);
  i->height = static_cast<int>(height);
  i->provider = static_cast<cgProvider*>(provider);
  ++i->provider->refs;
  return i;
}
void CGImageRelease(void* image) { releaseCF(image); }
void CGContextSaveGState(void*) { record("cg save"); }
void CGContextRestoreGState(void*) { record("cg restore"); }
void CGContextSetInterpolationQuality(void*, int quality) {
  record("cg interpolation " + std::to_string(quality));
}
void CGContextTranslateCTM(void*, double x, double y) { record("cg translate " + fmt(x) + " " + fmt(y)); }
void CGContextScaleCTM(void*, double x, double y) { record("cg scale " + fmt(x) + " " + fmt(y)); }
void CGContextDrawImage(void*, rect r, void* image) {
  auto* i = static_cast<cgImage*>(image);
  record("cg image " + std::to_string(i->width) + "x" + std::to_string(i->height) + " in " + fmtRect(r));
  w().image = i->provider->data->bytes;
  w().imageWidth = i->width;
  w().imageHeight = i->height;
}

}  // extern "C"

// ---- the test's controls ----

namespace objc_standin {

void reset() {
  world& s = w();
  // Panels still open end without calling their completion.
  for (id p : std::vector<id>(s.shown)) {
    _Block_release(panel(p)->block);
    panel(p)->block = nullptr;
    --s.liveBlocks;
    release(p);
  }
  s.shown.clear();
  release(s.lastPanel);
  s.lastPanel = nullptr;
  s.observers.clear();
  s.drawLog.clear();
  s.knownFonts = {"Tahoma", "Menlo"};
  s.pasteboardHas = false;
  s.pasteboard.clear();
  s.panelsUnavailable = false;
  s.panelEndDeferred = false;
  s.eventFault.clear();
  s.imagesFail = false;
  s.mainThread = true;
  s.timersFail = false;
  s.now = 1000;
  setColour(s.fill, nullptr);
  setColour(s.stroke, nullptr);
  for (cfTimer* t : allTimers()) releaseCF(t);
  allTimers().clear();
}
void setMainThread(bool main) { w().mainThread = main; }

id makeView(rect frame, bool flipped) {
  id v = send<id>(send<id>(reinterpret_cast<id>(cls("NSView")), "alloc"), "initWithFrame:", frame);
  view(v)->flipped = flipped;
  return v;
}
id makeWindow(rect contentFrame) {
  auto* d = new windowData;
  d->contentFrame = contentFrame;
  id window = makeObject(cls("NSWindow"), d);
  id content = makeView({0, 0, contentFrame.w, contentFrame.h}, false);
  view(content)->window = window;
  d->content = content;
  d->firstResponder = window;
  return window;
}
id contentView(id window) { return win(window)->content; }
void setKeyWindow(id window, bool key) {
  if (win(window)->key == key) return;
  win(window)->key = key;
  post(key ? "NSWindowDidBecomeKeyNotification" : "NSWindowDidResignKeyNotification", window);
}
void setSheet(id window, bool isSheet) { win(window)->isSheet = isSheet; }
void setAttachedSheet(id window, id sheet) { win(window)->attachedSheet = sheet; }
void addSubview(id parent, id child) { send<void>(parent, "addSubview:", child); }
void removeFromSuperview(id v) { send<void>(v, "removeFromSuperview"); }
id superviewOf(id v) { return view(v)->superview; }
id windowOf(id v) { return viewWindow(v, nullptr); }
std::vector<id> subviewsOf(id v) { return view(v)->subviews; }
rect frameOf(id v) { return view(v)->frame; }
void setBoundsOrigin(id v, point origin) {
  view(v)->bounds.x = origin.x;
  view(v)->bounds.y = origin.y;
}
void setFlipped(id v, bool flipped) { view(v)->flipped = flipped; }
int displayRequests(id v) { return view(v)->displayRequests; }
id firstResponder(id window) { return win(window)->firstResponder; }
BOOL makeFirstResponder(id window, id v) { return windowMakeFirstResponder(window, nullptr, v); }
int cursorRectInvalidations(id window) { return win(window)->cursorInvalidations; }
std::vector<std::string> passedToWindow(id window) { return win(window)->passed; }
point windowPoint(id v, point local) {
  for (id x = v; x != nullptr; x = view(x)->superview) local = fromLocal(x, local);
  return local;
}
id appearanceName(id v) {
  id a = view(v)->appearance;
  return a == nullptr ? nullptr : appearanceName(a, nullptr);
}

id makeEvent(const eventFields& fields) {
  auto* d = new eventData;
  d->fields = fields;
  return autorelease(makeObject(cls("NSEvent"), d));
}
void setEventFault(const std::string& message) { w().eventFault = message; }
id makeString(const std::string& utf8) { return autorelease(newString(utf8)); }
std::string stringText(id s) { return textOf(s); }

void setKnownFonts(std::vector<std::string> names) { w().knownFonts = std::move(names); }

std::string pasteboardText() { return w().pasteboard; }
bool pasteboardHasText() { return w().pasteboardHas; }
void setPasteboardText(const std::string* text) {
  w().pasteboardHas = text != nullptr;
  w().pasteboard = text != nullptr ? *text : "";
}

panelRecord lastPanel() {
  if (w().lastPanel == nullptr) return {};
  return panel(w().lastPanel)->record;
}
void completePanel(long response, const std::string& path, bool fileURL) {
  completePanelObject(w().lastPanel, response, path, fileURL);
}
void setPanelEndDeferred(bool deferred) { w().panelEndDeferred = deferred; }
void completePanelObject(id p, long response, const std::string& path, bool fileURL) {
  if (p == nullptr) return;
  release(panel(p)->url);
  panel(p)->url = nullptr;
  if (!path.empty()) {
    auto* d = new urlData;
    d->path = path;
    d->fileURL = fileURL;
    panel(p)->url = makeObject(cls("NSURL"), d);
  }
  panelEnd(p, response);
}
int liveBlocks() { return w().liveBlocks; }
void setPanelsUnavailable(bool unavailable) { w().panelsUnavailable = unavailable; }

std::vector<timerRecord> timers() {
  std::vector<timerRecord> out;
  for (cfTimer* t : allTimers()) out.push_back(t->record);
  return out;
}
void fireTimers() {
  std::vector<cfTimer*> snapshot = allTimers();
  for (cfTimer* t : snapshot)
    if (t->record.added && t->record.valid) t->callout(t, t->context.info);
}
void fireTimerAnyway(size_t index) {
  cfTimer* t = allTimers().at(index);
  t->callout(t, t->context.info);
}
void setTimerCreationFails(bool fails) { w().timersFail = fails; }
void setNow(double now) { w().now = now; }

void display(id v) {
  void* pool = objc_autoreleasePoolPush();
  id context = makeObject(cls("NSGraphicsContext"), new contextData);
  w().currentContext = context;
  send<void>(v, "drawRect:", view(v)->bounds);
  w().currentContext = nullptr;
  release(context);
  objc_autoreleasePoolPop(pool);
}
std::vector<std::string> drawLog() { return w().drawLog; }
void clearDrawLog() { w().drawLog.clear(); }
std::vector<uint8_t> lastDrawnImage(int* width, int* height) {
  *width = w().imageWidth;
  *height = w().imageHeight;
  return w().image;
}
int liveCFObjects() { return liveCF(); }
void setImagesFail(bool fail) { w().imagesFail = fail; }
std::string layoutSettings() { return layoutText(); }
int observerCount() { return static_cast<int>(w().observers.size()); }

}  // namespace objc_standin

namespace objc_standin {
void setWindowAppearance(id window, const std::string& name) { win(window)->appearance = name; }
}  // namespace objc_standin
