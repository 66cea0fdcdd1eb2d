#include "ui/cocoa/runtime.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "base/format.h"
#include "base/immortal.h"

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
    "isOpaque", "resetCursorRects",
    "scrollWheel:", "viewWillMoveToWindow:", "quirnelWindowResigned:", "currentContext", "CGContext",
    "invalidateCursorRectsForView:", "addCursorRect:cursor:", "IBeamCursor", "resizeUpDownCursor", "type",
    "characters", "charactersIgnoringModifiers", "scrollingDeltaY", "generalPasteboard", "clearContents",
    "setString:forType:", "stringForType:"};

std::once_flag loadOnce;
base::Immortal<base::Error> loadErrStorage;
base::Error& loadErr = *loadErrStorage;  // never destroyed: late calls at exit read it
runtimeBindings bindings;
std::unordered_map<std::string_view, sel>* selectors = nullptr;

void* lookup(void* library, const char* name, base::Error& err) {
  if (err) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) err = base::Error::New(loaderError(name));
  return symbol;
}

template <class F>
void bind(void* library, const char* name, F& out, base::Error& err) {
  void* symbol = lookup(library, name, err);
  if (symbol != nullptr) out = symbolAs<F>(symbol);
}

base::Error bindAll() {
  const char* objcPath = platformLibraryPath(platformLibrary::objcRuntime);
  void* objc = dlopen(objcPath, RTLD_NOW | RTLD_GLOBAL);
  if (objc == nullptr) return base::Error::New(loaderError(objcPath));
  const char* appKitPath = platformLibraryPath(platformLibrary::appKit);
  void* appKit = dlopen(appKitPath, RTLD_NOW | RTLD_GLOBAL);
  if (appKit == nullptr) return base::Error::New(loaderError(appKitPath));

  runtimeBindings b;
  b.objc = objc;
  b.appKit = appKit;
  base::Error err;
  bind(objc, "objc_autoreleasePoolPush", b.poolPush, err);
  bind(objc, "objc_autoreleasePoolPop", b.poolPop, err);
  b.msgSendSuper = lookup(objc, "objc_msgSendSuper", err);
  b.msgSend = lookup(objc, "objc_msgSend", err);
#if defined(__x86_64__)
  b.msgSendStret = lookup(objc, "objc_msgSend_stret", err);
#endif
  bind(objc, "objc_getClass", b.getClass, err);
  bind(objc, "sel_registerName", b.registerName, err);
  bind(objc, "objc_allocateClassPair", b.allocateClassPair, err);
  bind(objc, "objc_registerClassPair", b.registerClassPair, err);
  bind(objc, "objc_disposeClassPair", b.disposeClassPair, err);
  bind(objc, "class_addMethod", b.addMethod, err);
  bind(objc, "class_getInstanceMethod", b.instanceMethod, err);
  bind(objc, "method_getTypeEncoding", b.methodTypes, err);
  if (err) return err;

  for (const char* name : {"NSView", "NSThread"}) {
    const id cls = b.getClass(name);
    if (cls == 0) return base::Errorf("cocoa: class %s not found", name);
    (name[2] == 'V' ? b.clsNSView : b.clsNSThread) = cls;
  }

  auto* table = new std::unordered_map<std::string_view, sel>;
  for (const char* name : kSelectorNames) table->emplace(name, b.registerName(name));
  selectors = table;
  bindings = b;
  return {};
}

void loadKit() {
  try {
    loadErr = bindAll();
  } catch (...) {
    loadErr = base::Errorf("cocoa: loading AppKit: %v", faultText(std::current_exception()));
  }
}

}  // namespace

base::Error load() {
  std::call_once(loadOnce, loadKit);
  return loadErr;
}

const runtimeBindings& runtime() { return bindings; }

sel S(std::string_view name) {
  auto found = selectors->find(name);
  if (found == selectors->end()) throw std::logic_error("cocoa: unregistered selector " + std::string(name));
  return found->second;
}

id classNamed(const char* name) { return bindings.getClass(name); }

cgRect msgRect(id receiver, std::string_view selector) {
#if defined(__x86_64__)
  // A 32-byte structure comes back through memory: the stret entry point
  // takes the result's address as its hidden first argument.
  using F = cgRect (*)(id, sel);
  return symbolAs<F>(bindings.msgSendStret)(receiver, S(selector));
#else
  return msg<cgRect>(receiver, S(selector));
#endif
}

namespace {
struct superRecord {
  id receiver;
  id cls;
};
}  // namespace

objcBool msgSuperBool(id view, std::string_view selector) {
  superRecord super{view, bindings.clsNSView};
  using F = objcBool (*)(superRecord*, sel);
  return symbolAs<F>(bindings.msgSendSuper)(&super, S(selector));
}

void msgSuperObject(id view, id cls, std::string_view selector, id argument) {
  superRecord super{view, cls};
  using F = void (*)(superRecord*, sel, id);
  symbolAs<F>(bindings.msgSendSuper)(&super, S(selector), argument);
}

void msgSuperVoid(id view, id cls, std::string_view selector) {
  superRecord super{view, cls};
  using F = void (*)(superRecord*, sel);
  symbolAs<F>(bindings.msgSendSuper)(&super, S(selector));
}

bool isMainThread() { return msg<objcBool>(bindings.clsNSThread, "isMainThread") != 0; }

cgRect viewFrame(id parent, kitRect rect) {
  const cgRect b = msgRect(parent, "bounds");
  const bool flipped = msg<objcBool>(parent, "isFlipped") != 0;
  const double x = b.X + static_cast<double>(rect.x0);
  const double y = flipped ? b.Y + static_cast<double>(rect.y0) : b.Y + b.H - static_cast<double>(rect.y1);
  return {x, y, static_cast<double>(rect.x1 - rect.x0), static_cast<double>(rect.y1 - rect.y0)};
}

void useAqua(id view) {
  const id name = msg<id>(classNamed("NSString"), "stringWithUTF8String:", "NSAppearanceNameAqua");
  const id appearance = msg<id>(classNamed("NSAppearance"), "appearanceNamed:", name);
  msg(view, "setAppearance:", appearance);
}

std::string kitClassName(std::string_view prefix, const void* owner) {
  return base::Sprintf("%s_%p", prefix, owner);
}

std::string faultText(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

}  // namespace tavrok::ui::cocoa
