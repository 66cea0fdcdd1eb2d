/*
 * Loads the Objective-C runtime and AppKit when first asked and gives the rest of the kit typed
 * access to them. Load runs BindAll once, which resolves the entry points, finds two classes and
 * registers the selectors; the message helpers then read these shared tables without checking
 * them. Load must therefore have succeeded before any of the other calls that send messages or
 * look up classes. The remaining helpers convert rectangles to view frames, set a view's
 * appearance and build class names.
 */
#include "ui/cocoa/runtime.h"

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "platform/dynamic_library.h"

namespace tavrok::ui::cocoa {
namespace {

// Every selector the kit and the editor's surface send, registered once.
constexpr const char* kSelectorNames[] = {
    // host view
    "alloc", "init", "release", "retain", "autorelease", "initWithFrame:", "bounds", "frame", "isFlipped",
    "addSubview:", "superview", "setFrame:", "setFrameSize:", "removeFromSuperview", "isMainThread",
    "appearanceNamed:", "setAppearance:", "stringWithUTF8String:",
    // button
    "window", "convertPoint:fromView:", "locationInWindow", "keyCode", "firstResponder", "modifierFlags",
    "nextResponder",
    "keyDown:", "keyUp:", "mouseDown:", "mouseDragged:", "mouseUp:", "setNeedsDisplay:", "defaultCenter",
    "addObserver:selector:name:object:", "removeObserver:", "removeObserver:name:object:",
    "makeFirstResponder:", "object", "isKeyWindow", "saveGraphicsState", "restoreGraphicsState",
    "bezierPathWithRoundedRect:xRadius:yRadius:", "setFill", "fill", "setStroke", "setLineWidth:", "stroke",
    "keyboardFocusIndicatorColor", "colorWithSRGBRed:green:blue:alpha:", "initWithStartingColor:endingColor:",
    "drawFromPoint:toPoint:options:", "controlAccentColor", "labelColor",
    "colorWithAlphaComponent:", "bezierPath",
    "moveToPoint:", "lineToPoint:", "numberWithBool:", "becomeFirstResponder", "resignFirstResponder",
    "acceptsFirstMouse:", "acceptsFirstResponder",
    "drawRect:", "tavrokButtonWindowActive:", "tavrokButtonWindowBlur:", "isAccessibilityElement",
    "accessibilityRole", "accessibilityTitle", "accessibilityPerformPress", "accessibilityValue",
    // text
    "initWithBytes:length:encoding:", "fontWithName:size:", "systemFontOfSize:", "boldSystemFontOfSize:",
    "size", "addAttribute:value:range:", "dictionary",
    "setObject:forKey:", "initWithString:attributes:", "length", "textColor", "effectiveAppearance", "name",
    "UTF8String", "attribute:atIndex:effectiveRange:", "defaultLineHeightForFont:",
    "defaultBaselineOffsetForFont:", "drawWithRect:options:", "drawWithRect:options:attributes:",
    "objectForKey:", "setTypesetterBehavior:", "setUsesFontLeading:", "blackColor",
    // file picker
    "openPanel", "savePanel", "setTitle:", "setCanChooseFiles:", "setCanChooseDirectories:",
    "setAllowsMultipleSelection:", "setTreatsFilePackagesAsDirectories:", "setAllowedFileTypes:", "array",
    "addObject:", "attachedSheet", "isSheet",
    "beginWithCompletionHandler:", "beginSheetModalForWindow:completionHandler:", "cancel:", "sheetParent",
    "endSheet:returnCode:", "URL", "isFileURL", "path", "fileSystemRepresentation",
    "fileURLWithPath:isDirectory:", "setDirectoryURL:", "setNameFieldStringValue:",
    "stringByDeletingLastPathComponent", "lastPathComponent",
    // editor surface
    "isOpaque", "resetCursorRects", "scrollWheel:", "viewWillMoveToWindow:", "viewDidMoveToWindow",
    "viewDidChangeBackingProperties", "backingScaleFactor", "crosshairCursor",
    "quirnelWindowResigned:", "currentContext", "CGContext",
    "invalidateCursorRectsForView:", "addCursorRect:cursor:", "IBeamCursor", "resizeUpDownCursor", "type",
    "characters", "charactersIgnoringModifiers", "scrollingDeltaY", "generalPasteboard", "clearContents",
    "setString:forType:", "stringForType:"};

std::once_flag load_once;
base::Immortal<base::Error> load_err_storage;
base::Error& load_err = *load_err_storage;  // never destroyed: late calls at exit read it
// Both stay empty until BindAll has succeeded completely; a failed load publishes nothing.
RuntimeBindings bindings;
std::unordered_map<std::string_view, Selector>* selectors = nullptr;

// Once err is set, later lookups do nothing, so a run of calls needs one check at its end and
// reports the first missing symbol.
void* Lookup(void* library, const char* name, base::Error& err) {
  if (err) return nullptr;
  void* symbol = quirnel::platform::FindSymbol(library, name);
  if (symbol == nullptr) err = base::Error::New(LoaderError(name));
  return symbol;
}

template <class F>
void Bind(void* library, const char* name, F& out, base::Error& err) {
  void* symbol = Lookup(library, name, err);
  if (symbol != nullptr) out = SymbolAs<F>(symbol);
}

base::Error BindAll() {
  const char* objc_path = PlatformLibraryPath(PlatformLibrary::kObjcRuntime);
  void* objc = quirnel::platform::OpenSystemLibrary(objc_path);
  if (objc == nullptr) return base::Error::New(LoaderError(objc_path));
  const char* app_kit_path = PlatformLibraryPath(PlatformLibrary::kAppKit);
  void* app_kit = quirnel::platform::OpenSystemLibrary(app_kit_path);
  if (app_kit == nullptr) return base::Error::New(LoaderError(app_kit_path));

  RuntimeBindings b;
  b.objc = objc;
  b.app_kit = app_kit;
  base::Error err;
  Bind(objc, "objc_autoreleasePoolPush", b.pool_push, err);
  Bind(objc, "objc_autoreleasePoolPop", b.pool_pop, err);
  // The send functions stay untyped, because each call must cast them to the exact signature of
  // the method it reaches.
  b.msg_send_super = Lookup(objc, "objc_msgSendSuper", err);
  b.msg_send = Lookup(objc, "objc_msgSend", err);
#if defined(__x86_64__)
  // Only bound for x86_64: the arm64 runtime has no such symbol, and looking it up there would
  // make the whole load fail.
  b.msg_send_stret = Lookup(objc, "objc_msgSend_stret", err);
#endif
  Bind(objc, "objc_getClass", b.get_class, err);
  Bind(objc, "sel_registerName", b.register_name, err);
  Bind(objc, "objc_allocateClassPair", b.allocate_class_pair, err);
  Bind(objc, "objc_registerClassPair", b.register_class_pair, err);
  Bind(objc, "objc_disposeClassPair", b.dispose_class_pair, err);
  Bind(objc, "class_addMethod", b.add_method, err);
  Bind(objc, "class_getInstanceMethod", b.instance_method, err);
  Bind(objc, "method_getTypeEncoding", b.method_types, err);
  // Checked before the first use of b, whose function pointers may still be unset after a failed
  // lookup.
  if (err) return err;

  // NSView can be found only because AppKit was opened above. The third letter tells the two names
  // apart: 'V' for NSView, 'T' for NSThread.
  for (const char* name : {"NSView", "NSThread"}) {
    const Id cls = b.get_class(name);
    if (cls == 0) return base::Errorf("cocoa: class %s not found", name);
    (name[2] == 'V' ? b.cls_ns_view : b.cls_ns_thread) = cls;
  }

  // The keys are views of the string literals in kSelectorNames, which live as long as the
  // program. The table is not deleted, so late calls can still use it.
  auto* table = new std::unordered_map<std::string_view, Selector>;
  for (const char* name : kSelectorNames) table->emplace(name, b.register_name(name));
  selectors = table;
  bindings = b;
  return {};
}

// An exception leaving call_once would leave the flag unset and make the next Load try again.
// Turning it into load_err makes the first outcome final.
void LoadKit() {
  try {
    load_err = BindAll();
  } catch (...) {
    load_err = base::Errorf("cocoa: loading AppKit: %v", base::CurrentFaultText());
  }
}

}  // namespace

base::Error Load() {
  std::call_once(load_once, LoadKit);
  return load_err;
}

const RuntimeBindings& Runtime() { return bindings; }

// Knows only the names in kSelectorNames, so a new message needs its selector added there first;
// otherwise this throws at the first send. Before a successful Load the table pointer is null.
Selector S(std::string_view name) {
  auto found = selectors->find(name);
  if (found == selectors->end()) throw std::logic_error("cocoa: unregistered selector " + std::string(name));
  return found->second;
}

Id ClassNamed(const char* name) { return bindings.get_class(name); }

CgRect MsgRect(Id receiver, std::string_view selector) {
#if defined(__x86_64__)
  // A 32-byte structure comes back through memory: the stret entry point
  // takes the result's address as its hidden first argument.
  using F = CgRect (*)(Id, Selector);
  return SymbolAs<F>(bindings.msg_send_stret)(receiver, S(selector));
#else
  // On arm64 a structure of four doubles comes back in floating-point registers, so the ordinary
  // entry point serves.
  return Msg<CgRect>(receiver, S(selector));
#endif
}

namespace {
// The layout objc_msgSendSuper expects: the receiver, then the class where the method search
// starts. That must be a superclass of the class whose override is calling, or the override would
// call itself again.
struct SuperRecord {
  Id receiver;
  Id cls;
};
}  // namespace

// The search starts at NSView itself, so overrides in classes derived from it are skipped.
ObjcBool MsgSuperBool(Id view, std::string_view selector) {
  SuperRecord super{view, bindings.cls_ns_view};
  using F = ObjcBool (*)(SuperRecord*, Selector);
  return SymbolAs<F>(bindings.msg_send_super)(&super, S(selector));
}

void MsgSuperObject(Id view, Id cls, std::string_view selector, Id argument) {
  SuperRecord super{view, cls};
  using F = void (*)(SuperRecord*, Selector, Id);
  SymbolAs<F>(bindings.msg_send_super)(&super, S(selector), argument);
}

void MsgSuperVoid(Id view, Id cls, std::string_view selector) {
  SuperRecord super{view, cls};
  using F = void (*)(SuperRecord*, Selector);
  SymbolAs<F>(bindings.msg_send_super)(&super, S(selector));
}

bool IsMainThread() { return Msg<ObjcBool>(bindings.cls_ns_thread, "isMainThread") != 0; }

// The rectangle counts y downwards from the parent's top. With y0 = 10 and y1 = 40 in a parent 600
// high at origin 0, y is 10 if the parent is flipped and 600 - 40 = 560 if not, since the frame
// then starts at the lower edge; the height is 30 either way.
CgRect ViewFrame(Id parent, KitRect rect) {
  const CgRect b = MsgRect(parent, "bounds");
  const bool flipped = Msg<ObjcBool>(parent, "isFlipped") != 0;
  const double x = b.x + static_cast<double>(rect.x0);
  const double y = flipped ? b.y + static_cast<double>(rect.y0) : b.y + b.h - static_cast<double>(rect.y1);
  return {x, y, static_cast<double>(rect.x1 - rect.x0), static_cast<double>(rect.y1 - rect.y0)};
}

// Fixes the view to the light appearance, whatever the system setting. The string is autoreleased
// and no pool is opened here, so the caller should have one.
void UseAqua(Id view) {
  const Id name = Msg<Id>(ClassNamed("NSString"), "stringWithUTF8String:", "NSAppearanceNameAqua");
  const Id appearance = Msg<Id>(ClassNamed("NSAppearance"), "appearanceNamed:", name);
  Msg(view, "setAppearance:", appearance);
}

// Objective-C class names are shared by the whole process and a taken name cannot be registered
// again. The owner's address keeps the names of different owners apart.
std::string KitClassName(std::string_view prefix, const void* owner) {
  return base::Sprintf("%s_%p", prefix, owner);
}

}  // namespace tavrok::ui::cocoa
