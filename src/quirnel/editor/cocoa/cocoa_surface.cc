#include "quirnel/editor/cocoa/cocoa_surface.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/format.h"
#include "base/immortal.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/view/view_editor.h"
#include "ui/cocoa/text_line.h"

namespace quirnel::editor {
namespace {

namespace kit = tavrok::ui::cocoa;
using kit::cgPoint;
using kit::cgRect;
using kit::msg;
using kit::objcBool;
using kit::S;
using kit::sel;

// The bindings the surface needs beyond the kit's, made once per process.
struct scriptCocoaAPI {
  cocoaId base = 0;     // NSView
  cocoaId surface = 0;  // the registered surface class
  const void* srgb = nullptr;
  cocoaId resignNotice = 0;
  cocoaId fontKey = 0;
  cocoaId colorKey = 0;
  cocoaId pasteType = 0;
  void (*fillRect)(cgRect) = nullptr;
  void (*clipRect)(cgRect) = nullptr;
  const void* (*makeData)(const void* allocator, const uint8_t* bytes, long length) = nullptr;
  void* (*makeColors)(const void* name) = nullptr;
  void* (*makeProvider)(const void* data) = nullptr;
  void (*releaseCF)(const void* object) = nullptr;
  void (*releaseColors)(void* space) = nullptr;
  void (*releaseProvider)(void* provider) = nullptr;
  void (*releaseImage)(void* image) = nullptr;
  void* (*makeImage)(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                     size_t bytesPerRow, void* space, uint32_t bitmapInfo, void* provider,
                     const double* decode, bool interpolate, int intent) = nullptr;
  void (*save)(void* context) = nullptr;
  void (*restore)(void* context) = nullptr;
  void (*interpolate)(void* context, int quality) = nullptr;
  void (*translate)(void* context, double x, double y) = nullptr;
  void (*scale)(void* context, double x, double y) = nullptr;
  void (*drawImage)(void* context, cgRect rect, void* image) = nullptr;
};

std::once_flag apiOnce;
base::Immortal<base::Error> apiErrStorage;
base::Error& apiErr = *apiErrStorage;  // never destroyed: late calls at exit read it
scriptCocoaAPI api;

// Every open surface by its view; callbacks of other views find nothing.
std::map<cocoaId, std::weak_ptr<scriptCocoaSurface>>& scriptCocoaSurfaces() {
  static base::Immortal<std::map<cocoaId, std::weak_ptr<scriptCocoaSurface>>> surfaces;
  return *surfaces;
}

std::shared_ptr<scriptCocoaSurface> registered(cocoaId view) {
  auto found = scriptCocoaSurfaces().find(view);
  return found == scriptCocoaSurfaces().end() ? nullptr : found->second.lock();
}

constexpr uint32_t kBitmapInfo = 16387;  // 32-bit big-endian, non-premultiplied alpha last
constexpr int kInterpolationNone = 1;
constexpr uint64_t kLeftMouseDown = 1, kLeftMouseUp = 2, kLeftMouseDragged = 6, kScrollWheel = 22;

// Keeps a view alive for the length of a callback.
struct retained {
  explicit retained(cocoaId v) : view(v) { msg(view, "retain"); }
  ~retained() { msg(view, "release"); }
  retained(const retained&) = delete;
  retained& operator=(const retained&) = delete;
  cocoaId view;
};

std::string utf8Of(cocoaId string) {
  if (string == 0) return {};
  const char* text = msg<const char*>(string, "UTF8String");
  return text != nullptr ? std::string(text) : std::string();
}

// The single UTF-16 unit of a string, 0 unless it has exactly one.
uint16_t singleUnit(cocoaId string) {
  if (string == 0 || msg<uint64_t>(string, "length") != 1) return 0;
  const std::string text = utf8Of(string);
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  if (text.size() == 1) return b[0];
  if (text.size() == 2) return static_cast<uint16_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
  if (text.size() == 3)
    return static_cast<uint16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
  return 0;
}

// ---- the surface class's methods ----

objcBool surfaceYes(cocoaId, sel) { return kit::kYes; }
objcBool surfaceFirstMouse(cocoaId, sel, cocoaId) { return kit::kYes; }

objcBool surfaceResign(cocoaId self, sel) {
  return guardSurfaceCallback(kit::kNo, [&] {
    retained keep(self);
    const objcBool answer = kit::msgSuperBool(self, "resignFirstResponder");
    if (answer != kit::kNo) {
      if (std::shared_ptr<scriptCocoaSurface> s = registered(self)) s->owner().surfaceBlurred(*s);
    }
    return answer;
  });
}

void surfaceDraw(cocoaId self, sel, cgRect) {
  guardSurfaceCallback([&] {
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    const cgRect bounds = kit::msgRect(self, "bounds");
    if (void* image = s->image()) {
      const cocoaId current = msg<cocoaId>(kit::classNamed("NSGraphicsContext"), "currentContext");
      void* cg = current != 0 ? msg<void*>(current, "CGContext") : nullptr;
      if (cg == nullptr) return;
      api.save(cg);
      api.interpolate(cg, kInterpolationNone);
      // The view is flipped; the image is drawn upright once the context is.
      api.translate(cg, 0, bounds.H);
      api.scale(cg, 1, -1);
      api.drawImage(cg, bounds, image);
      api.restore(cg);
    } else {
      const double grey = 245.0 / 255.0;
      msg(msg<cocoaId>(kit::classNamed("NSColor"), "colorWithSRGBRed:green:blue:alpha:", grey, grey, grey,
                       1.0),
          "setFill");
      api.fillRect(bounds);
    }
    if (!s->diagnostic().empty()) {
      const auto top = static_cast<double>(s->debugTop());
      const cocoaId graphics = kit::classNamed("NSGraphicsContext");
      msg(graphics, "saveGraphicsState");
      api.clipRect({2, top + 2, 564, 350 - top});
      kit::DrawTextLine(s->diagnostic(), s->attributes(), 2, top + 2);
      msg(graphics, "restoreGraphicsState");
    }
  });
}

cgRect pointsOf(const editorRect& r) {
  return {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
          static_cast<double>(r.bottom - r.top)};
}

void surfaceCursors(cocoaId self, sel) {
  guardSurfaceCallback([&] {
    kit::msgSuperVoid(self, api.base, "resetCursorRects");
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    const cursorRegions regions = editorCursorRegions(s->debugTop());
    const cocoaId cursors = kit::classNamed("NSCursor");
    msg(self, "addCursorRect:cursor:", pointsOf(regions.text), msg<cocoaId>(cursors, "IBeamCursor"));
    msg(self, "addCursorRect:cursor:", pointsOf(regions.splitter),
        msg<cocoaId>(cursors, "resizeUpDownCursor"));
  });
}

void surfacePointer(cocoaId self, sel, cocoaId event) {
  guardSurfaceCallback([&] {
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    retained keep(self);
    const auto type = msg<uint64_t>(event, "type");
    if (type == kScrollWheel) {
      s->owner().wheelEvent(*s, msg<double>(event, "scrollingDeltaY"));
      return;
    }
    scriptPointerKind kind;
    switch (type) {
      case kLeftMouseDown: kind = pointerPress; break;
      case kLeftMouseDragged: kind = pointerDrag; break;
      case kLeftMouseUp: kind = pointerRelease; break;
      default: return;
    }
    const cgPoint location = msg<cgPoint>(event, "locationInWindow");
    const cgPoint p = msg<cgPoint>(self, "convertPoint:fromView:", location, cocoaId{0});
    s->owner().pointerEvent(*s, kind, p.X, p.Y, msg<uint64_t>(event, "modifierFlags"));
  });
}

void surfaceKey(cocoaId self, sel, cocoaId event) {
  guardSurfaceCallback([&] {
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    retained keep(self);
    const uint16_t unit = singleUnit(msg<cocoaId>(event, "charactersIgnoringModifiers"));
    const auto modifiers = msg<uint64_t>(event, "modifierFlags");
    const std::string characters = utf8Of(msg<cocoaId>(event, "characters"));
    // Keys the editor does not take go on, so host and system shortcuts work.
    if (!s->owner().keyDown(*s, unit, modifiers, characters)) {
      kit::msgSuperObject(self, api.base, "keyDown:", event);
    }
  });
}

void surfaceWillMove(cocoaId self, sel, cocoaId window) {
  guardSurfaceCallback([&] {
    retained keep(self);
    const cocoaId center = msg<cocoaId>(kit::classNamed("NSNotificationCenter"), "defaultCenter");
    msg(center, "removeObserver:name:object:", self, api.resignNotice, cocoaId{0});
    kit::msgSuperObject(self, api.base, "viewWillMoveToWindow:", window);
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    if (window != 0) {
      msg(center, "addObserver:selector:name:object:", self, S("quirnelWindowResigned:"), api.resignNotice,
          window);
    }
    const cocoaId old = msg<cocoaId>(self, "window");
    if (old != 0 && old != window) s->owner().surfaceChangedWindow(*s);
  });
}

void surfaceWindowResigned(cocoaId self, sel, cocoaId) {
  guardSurfaceCallback([&] {
    std::shared_ptr<scriptCocoaSurface> s = registered(self);
    if (!s) return;
    retained keep(self);
    s->owner().surfaceBlurred(*s);
  });
}

template <class F>
void* impOf(F function) {
  void* out;
  static_assert(sizeof out == sizeof function);
  std::memcpy(&out, &function, sizeof out);
  return out;
}

base::Error makeSurfaceClass() {
  const kit::runtimeBindings& rt = kit::runtime();
  const std::string name = kit::kitClassName("TavrokQuirnelSurface", &scriptCocoaSurfaces());
  const cocoaId cls = rt.allocateClassPair(rt.clsNSView, name.c_str(), 0);
  if (cls == 0) return base::Error::New("could not create the Quirnel Cocoa surface class");
  const std::pair<const char*, void*> overrides[] = {
      {"isOpaque", impOf(&surfaceYes)},
      {"isFlipped", impOf(&surfaceYes)},
      {"acceptsFirstMouse:", impOf(&surfaceFirstMouse)},
      {"acceptsFirstResponder", impOf(&surfaceYes)},
      {"resignFirstResponder", impOf(&surfaceResign)},
      {"drawRect:", impOf(&surfaceDraw)},
      {"resetCursorRects", impOf(&surfaceCursors)},
      {"mouseDown:", impOf(&surfacePointer)},
      {"mouseDragged:", impOf(&surfacePointer)},
      {"mouseUp:", impOf(&surfacePointer)},
      {"scrollWheel:", impOf(&surfacePointer)},
      {"keyDown:", impOf(&surfaceKey)},
      {"viewWillMoveToWindow:", impOf(&surfaceWillMove)},
  };
  for (const auto& [selector, imp] : overrides) {
    void* method = rt.instanceMethod(rt.clsNSView, S(selector));
    const char* types = method != nullptr ? rt.methodTypes(method) : nullptr;
    if (types == nullptr || rt.addMethod(cls, S(selector), imp, types) == kit::kNo) {
      rt.disposeClassPair(cls);
      return base::Error::New("could not override a Quirnel Cocoa surface method");
    }
  }
  if (rt.addMethod(cls, S("quirnelWindowResigned:"), impOf(&surfaceWindowResigned), "v@:@") == kit::kNo) {
    rt.disposeClassPair(cls);
    return base::Error::New("could not register the Quirnel Cocoa focus notification");
  }
  rt.registerClassPair(cls);
  api.surface = cls;
  return {};
}

template <class F>
void bindSymbol(void* library, const char* name, F& out, base::Error& err) {
  if (err) return;
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    err = base::Error::New(tavrok::ui::loaderError(name));
    return;
  }
  out = tavrok::ui::symbolAs<F>(symbol);
}

base::Error bindAPI() {
  if (base::Error err = kit::load()) return err;
  if (base::Error err = kit::loadTextEntryPaint()) return err;
  using tavrok::ui::platformLibrary;
  void* handles[4] = {};
  const platformLibrary libraries[4] = {platformLibrary::objcRuntime, platformLibrary::appKit,
                                        platformLibrary::coreGraphics, platformLibrary::coreFoundation};
  for (int i = 0; i < 4; ++i) {
    const char* path = tavrok::ui::platformLibraryPath(libraries[i]);
    handles[i] = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) return base::Error::New(tavrok::ui::loaderError(path));
  }
  void* appKit = handles[1];
  void* graphics = handles[2];
  void* foundation = handles[3];
  base::Error err;
  api.base = kit::runtime().clsNSView;
  bindSymbol(appKit, "NSRectFill", api.fillRect, err);
  bindSymbol(appKit, "NSRectClip", api.clipRect, err);
  bindSymbol(foundation, "CFDataCreate", api.makeData, err);
  bindSymbol(graphics, "CGColorSpaceCreateWithName", api.makeColors, err);
  bindSymbol(graphics, "CGDataProviderCreateWithCFData", api.makeProvider, err);
  bindSymbol(foundation, "CFRelease", api.releaseCF, err);
  bindSymbol(graphics, "CGColorSpaceRelease", api.releaseColors, err);
  bindSymbol(graphics, "CGDataProviderRelease", api.releaseProvider, err);
  bindSymbol(graphics, "CGImageRelease", api.releaseImage, err);
  bindSymbol(graphics, "CGImageCreate", api.makeImage, err);
  bindSymbol(graphics, "CGContextSaveGState", api.save, err);
  bindSymbol(graphics, "CGContextRestoreGState", api.restore, err);
  bindSymbol(graphics, "CGContextSetInterpolationQuality", api.interpolate, err);
  bindSymbol(graphics, "CGContextTranslateCTM", api.translate, err);
  bindSymbol(graphics, "CGContextScaleCTM", api.scale, err);
  bindSymbol(graphics, "CGContextDrawImage", api.drawImage, err);
  const void* const* srgb = nullptr;
  bindSymbol(graphics, "kCGColorSpaceSRGB", srgb, err);
  const cocoaId* notice = nullptr;
  const cocoaId* fontKey = nullptr;
  const cocoaId* colorKey = nullptr;
  const cocoaId* pasteType = nullptr;
  bindSymbol(appKit, "NSWindowDidResignKeyNotification", notice, err);
  bindSymbol(appKit, "NSFontAttributeName", fontKey, err);
  bindSymbol(appKit, "NSForegroundColorAttributeName", colorKey, err);
  bindSymbol(appKit, "NSPasteboardTypeString", pasteType, err);
  if (err) return err;
  api.srgb = *srgb;
  api.resignNotice = *notice;
  api.fontKey = *fontKey;
  api.colorKey = *colorKey;
  api.pasteType = *pasteType;
  return makeSurfaceClass();
}

base::Error loadScriptCocoa() {
  std::call_once(apiOnce, [] {
    try {
      apiErr = bindAPI();
    } catch (...) {
      apiErr = base::Errorf("Quirnel Cocoa bindings: %v", kit::faultText(std::current_exception()));
    }
  });
  return apiErr;
}

}  // namespace

base::Result<std::shared_ptr<scriptCocoaSurface>> scriptCocoaSurface::open(cocoaId parent,
                                                                           scriptCocoa& owner) {
  if (base::Error err = loadScriptCocoa()) return err;
  kit::autoreleasePool pool;
  const cgRect bounds = kit::msgRect(parent, "bounds");
  const cocoaId view = msg<cocoaId>(msg<cocoaId>(api.surface, "alloc"), "initWithFrame:", bounds);
  if (view == 0) return base::Error::New("could not open the Quirnel Cocoa surface");
  void* colors = api.makeColors(api.srgb);
  if (colors == nullptr) {
    msg(view, "release");
    return base::Error::New("could not create the Quirnel sRGB color space");
  }
  // The status line's text style: Tahoma 11, or the system font, in black.
  const cocoaId fonts = kit::classNamed("NSFont");
  const cocoaId name = msg<cocoaId>(kit::classNamed("NSString"), "stringWithUTF8String:", "Tahoma");
  cocoaId font = msg<cocoaId>(fonts, "fontWithName:size:", name, 11.0);
  if (font == 0) font = msg<cocoaId>(fonts, "systemFontOfSize:", 11.0);
  const cocoaId attributes =
      msg<cocoaId>(msg<cocoaId>(kit::classNamed("NSMutableDictionary"), "dictionary"), "retain");
  msg(attributes, "setObject:forKey:", font, api.fontKey);
  msg(attributes, "setObject:forKey:", msg<cocoaId>(kit::classNamed("NSColor"), "blackColor"), api.colorKey);

  std::shared_ptr<scriptCocoaSurface> surface(new scriptCocoaSurface);
  surface->owner_ = &owner;
  surface->view_ = view;
  surface->attributes_ = attributes;
  surface->colors_ = colors;
  surface->debugTop_ = kInitialDebugTop;
  scriptCocoaSurfaces()[view] = surface;
  msg(parent, "addSubview:", view);
  return surface;
}

base::Result<std::shared_ptr<scriptCocoaSurface>> openScriptCocoaSurface(cocoaId parent, scriptCocoa& owner) {
  return scriptCocoaSurface::open(parent, owner);
}

scriptCocoaSurface::~scriptCocoaSurface() { close(); }

void scriptCocoaSurface::present(std::span<const uint8_t> pixels, std::string_view status, int64_t debugTop) {
  if (closed_) return;
  kit::autoreleasePool pool;
  if (pixels.size() == kEditorPixelBytes) {
    const void* data = api.makeData(nullptr, pixels.data(), static_cast<long>(pixels.size()));
    void* provider = data != nullptr ? api.makeProvider(data) : nullptr;
    void* image = provider != nullptr ? api.makeImage(kEditorWidth, kEditorHeight, 8, 32, kEditorWidth * 4,
                                                      colors_, kBitmapInfo, provider, nullptr, false, 0)
                                      : nullptr;
    if (provider != nullptr) api.releaseProvider(provider);
    if (data != nullptr) api.releaseCF(data);
    // A failed image keeps the old picture.
    if (image != nullptr) {
      if (image_ != nullptr) api.releaseImage(image_);
      image_ = image;
    }
  }
  diagnostic_ = std::string(status);
  if (debugTop != debugTop_) {
    debugTop_ = debugTop;
    const cocoaId window = msg<cocoaId>(view_, "window");
    if (window != 0) msg(window, "invalidateCursorRectsForView:", view_);
  }
  if (registered(view_)) msg(view_, "setNeedsDisplay:", kit::kYes);
}

void scriptCocoaSurface::takeKeyFocus() {
  if (closed_) return;
  const cocoaId window = msg<cocoaId>(view_, "window");
  if (window != 0) msg(window, "makeFirstResponder:", view_);
}

void scriptCocoaSurface::close() {
  if (closed_) return;
  closed_ = true;
  kit::autoreleasePool pool;
  scriptCocoaSurfaces().erase(view_);
  msg(msg<cocoaId>(kit::classNamed("NSNotificationCenter"), "defaultCenter"), "removeObserver:", view_);
  msg(view_, "removeFromSuperview");
  msg(view_, "release");
  msg(attributes_, "release");
  if (image_ != nullptr) api.releaseImage(image_);
  image_ = nullptr;
  api.releaseColors(colors_);
}

std::optional<std::string> scriptPasteboard::text() {
  if (loadScriptCocoa()) return std::nullopt;
  kit::autoreleasePool pool;
  const cocoaId board = msg<cocoaId>(kit::classNamed("NSPasteboard"), "generalPasteboard");
  const cocoaId string = msg<cocoaId>(board, "stringForType:", api.pasteType);
  if (string == 0) return std::nullopt;
  return utf8Of(string);
}

bool scriptPasteboard::setText(std::string_view text) {
  if (loadScriptCocoa()) return false;
  kit::autoreleasePool pool;
  const std::string copy(text);
  const cocoaId string = msg<cocoaId>(kit::classNamed("NSString"), "stringWithUTF8String:", copy.c_str());
  if (string == 0) return false;
  const cocoaId board = msg<cocoaId>(kit::classNamed("NSPasteboard"), "generalPasteboard");
  msg<int64_t>(board, "clearContents");
  return msg<objcBool>(board, "setString:forType:", string, api.pasteType) != kit::kNo;
}

cocoaId scriptCocoaSurfaceClass() { return api.surface; }

}  // namespace quirnel::editor
