/*
 * Shows the script editor in an NSView subclass that is built at run time through the Objective-C
 * runtime. The first use binds the system functions and registers the class; the outcome is kept
 * for the whole process. Open creates a view and enters it in a registry, through which the
 * class's callbacks find their surface and pass input, focus and scale changes to the owning
 * editor. In the other direction the editor hands finished pixels to Present, which stores them as
 * an image and asks for a redraw; SurfaceDraw paints them later. Close takes the view out of the
 * registry before dismantling it, so late callbacks find no surface.
 */
#include "quirnel/editor/cocoa/cocoa_surface.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "platform/dynamic_library.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/view/view_editor.h"
#include "ui/cocoa/text_line.h"

namespace quirnel::editor {
namespace {

namespace kit = tavrok::ui::cocoa;
using kit::CgPoint;
using kit::CgRect;
using kit::Msg;
using kit::ObjcBool;
using kit::S;
using kit::Selector;

// The bindings the surface needs beyond the kit's, made once per process.
struct ScriptCocoaApi {
  CocoaId base = 0;     // NSView
  CocoaId surface = 0;  // the registered surface class
  // The color space's name, a CoreFoundation string, not the color space itself; each surface
  // creates its own from it.
  const void* srgb = nullptr;
  CocoaId resign_notice = 0;
  CocoaId font_key = 0;
  CocoaId color_key = 0;
  CocoaId paste_type = 0;
  void (*fill_rect)(CgRect) = nullptr;
  void (*clip_rect)(CgRect) = nullptr;
  // Copies the bytes, so the pixels given to Present need not outlive that call.
  const void* (*make_data)(const void* allocator, const uint8_t* bytes, long length) = nullptr;
  void* (*make_colors)(const void* name) = nullptr;
  void* (*make_provider)(const void* data) = nullptr;
  void (*release_cf)(const void* object) = nullptr;
  void (*release_colors)(void* space) = nullptr;
  void (*release_provider)(void* provider) = nullptr;
  void (*release_image)(void* image) = nullptr;
  void* (*make_image)(size_t width, size_t height, size_t bits_per_component, size_t bits_per_pixel,
                      size_t bytes_per_row, void* space, uint32_t bitmap_info, void* provider,
                      const double* decode, bool interpolate, int intent) = nullptr;
  void (*save)(void* context) = nullptr;
  void (*restore)(void* context) = nullptr;
  void (*interpolate)(void* context, int quality) = nullptr;
  void (*translate)(void* context, double x, double y) = nullptr;
  void (*scale)(void* context, double x, double y) = nullptr;
  void (*draw_image)(void* context, CgRect rect, void* image) = nullptr;
};

std::once_flag api_once;
base::Immortal<base::Error> api_err_storage;
base::Error& api_err = *api_err_storage;  // never destroyed: late calls at exit read it
// Filled by BindApi. The pointers are usable only after LoadScriptCocoa has returned no error.
ScriptCocoaApi api;

// Every open surface by its view; callbacks of other views find nothing.
std::map<CocoaId, std::weak_ptr<ScriptCocoaSurface>>& ScriptCocoaSurfaces() {
  // Weak entries, so the registry does not keep a surface alive. The map has no lock: it is to be
  // used on the AppKit main thread only.
  static base::Immortal<std::map<CocoaId, std::weak_ptr<ScriptCocoaSurface>>> surfaces;
  return *surfaces;
}

std::shared_ptr<ScriptCocoaSurface> Registered(CocoaId view) {
  auto found = ScriptCocoaSurfaces().find(view);
  // lock() answers null as well when the surface's last owner has gone, so callers need to test
  // only one thing.
  return found == ScriptCocoaSurfaces().end() ? nullptr : found->second.lock();
}

// 16384 for the byte order plus 3 for the place of the alpha, so a pixel lies in memory as R, G,
// B, A.
constexpr uint32_t kBitmapInfo = 16387;  // 32-bit big-endian, non-premultiplied alpha last
constexpr int kInterpolationNone = 1;
constexpr uint64_t kLeftMouseDown = 1, kLeftMouseUp = 2, kLeftMouseDragged = 6, kScrollWheel = 22;

// Keeps a view alive for the length of a callback.
struct Retained {
  // The editor may close its surface while handling an event, which releases the view; this extra
  // reference keeps `self` valid until the callback returns.
  explicit Retained(CocoaId v) : view(v) { Msg(view, "retain"); }
  ~Retained() { Msg(view, "release"); }
  Retained(const Retained&) = delete;
  Retained& operator=(const Retained&) = delete;
  CocoaId view;
};

std::string Utf8Of(CocoaId string) {
  if (string == 0) return {};
  const char* text = Msg<const char*>(string, "UTF8String");
  return text != nullptr ? std::string(text) : std::string();
}

// The single UTF-16 unit of a string, 0 unless it has exactly one.
uint16_t SingleUnit(CocoaId string) {
  // The length counts UTF-16 units, so a character outside the basic plane, a pair of two units,
  // gives 0.
  if (string == 0 || Msg<uint64_t>(string, "length") != 1) return 0;
  const std::string text = Utf8Of(string);
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  if (text.size() == 1) return b[0];
  // Joins the payload bits of a two-byte sequence: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is é.
  if (text.size() == 2) return static_cast<uint16_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
  // Three bytes cover the rest of the basic plane, including the private range AppKit uses for
  // function keys: EF 9C 80 gives 0xF000 | 0x700 | 0 = 0xF700, the up arrow.
  if (text.size() == 3)
    return static_cast<uint16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
  return 0;
}

// ---- the surface class's methods ----

ObjcBool SurfaceYes(CocoaId, Selector) { return kit::kYes; }
// Accepting the first mouse lets the click that activates the window act in the editor too.
ObjcBool SurfaceFirstMouse(CocoaId, Selector, CocoaId) { return kit::kYes; }

// NSView decides first; the editor hears of the lost focus only if the view really gives it up.
ObjcBool SurfaceResign(CocoaId self, Selector) {
  return base::GuardEntry("quirnel", kSurfaceEntry, kit::kNo, [&] {
    Retained keep(self);
    const ObjcBool answer = kit::MsgSuperBool(self, "resignFirstResponder");
    if (answer != kit::kNo) {
      if (std::shared_ptr<ScriptCocoaSurface> s = Registered(self)) s->Owner().SurfaceBlurred(*s);
    }
    return answer;
  });
}

// Paints the last image from Present, or plain grey while there is none, and then the diagnostic
// text on top. It always redraws the full bounds and ignores the dirty rectangle.
void SurfaceDraw(CocoaId self, Selector, CgRect) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    const CgRect bounds = kit::MsgRect(self, "bounds");
    if (void* image = s->Image()) {
      const CocoaId current = Msg<CocoaId>(kit::ClassNamed("NSGraphicsContext"), "currentContext");
      void* cg = current != 0 ? Msg<void*>(current, "CGContext") : nullptr;
      if (cg == nullptr) return;
      api.save(cg);
      // The image may have more pixels than the view has points; without interpolation its text
      // and edges are not smoothed.
      api.interpolate(cg, kInterpolationNone);
      // The view is flipped; the image is drawn upright once the context is.
      api.translate(cg, 0, bounds.h);
      // After both steps a height y lands at bounds.h - y: in a view 350 points high, the image's
      // lower edge at 0 lands at 350, which is the bottom of a flipped view.
      api.scale(cg, 1, -1);
      api.draw_image(cg, bounds, image);
      // Undoes the flip, so that the diagnostic below is placed in the view's own coordinates.
      api.restore(cg);
    } else {
      const double grey = 245.0 / 255.0;
      Msg(Msg<CocoaId>(kit::ClassNamed("NSColor"), "colorWithSRGBRed:green:blue:alpha:", grey, grey, grey,
                       1.0),
          "setFill");
      api.fill_rect(bounds);
    }
    if (!s->Diagnostic().empty()) {
      const auto top = static_cast<double>(s->StatusTop());
      const CocoaId graphics = kit::ClassNamed("NSGraphicsContext");
      // Saved separately so that the clip ends with this one line of text.
      Msg(graphics, "saveGraphicsState");
      // The status pane's first line: as wide as the editor, as tall as the
      // pane is at the initial size, which always holds one line.
      api.clip_rect({2, top + 2, static_cast<double>(s->Width() - 4), 350 - top});
      kit::DrawTextLine(s->Diagnostic(), s->Attributes(), 2, top + 2);
      Msg(graphics, "restoreGraphicsState");
    }
  });
}

// Turns edges into origin and size: left 10, top 20, right 110, bottom 50 become x 10, y 20, width
// 100, height 30.
CgRect PointsOf(const EditorRect& r) {
  return {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
          static_cast<double>(r.bottom - r.top)};
}

void SurfaceCursors(CocoaId self, Selector) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    // Called before the lookup, so NSView's own reset takes place even when the view has no
    // surface any more.
    kit::MsgSuperVoid(self, api.base, "resetCursorRects");
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    // Uses the geometry stored by the last Present, which invalidates the cursor rectangles
    // whenever that geometry changes.
    const CursorRegions regions = EditorCursorRegions(s->StatusTop(), s->Width(), s->Height());
    const CocoaId cursors = kit::ClassNamed("NSCursor");
    Msg(self, "addCursorRect:cursor:", PointsOf(regions.text), Msg<CocoaId>(cursors, "IBeamCursor"));
    Msg(self, "addCursorRect:cursor:", PointsOf(regions.splitter),
        Msg<CocoaId>(cursors, "resizeUpDownCursor"));
    Msg(self, "addCursorRect:cursor:", PointsOf(regions.grip), Msg<CocoaId>(cursors, "crosshairCursor"));
  });
}

// Serves mouseDown:, mouseDragged:, mouseUp: and scrollWheel: alike and tells them apart by the
// event's type.
void SurfacePointer(CocoaId self, Selector, CocoaId event) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    Retained keep(self);
    const auto type = Msg<uint64_t>(event, "type");
    // Handled first because the wheel needs no position, only the vertical distance.
    if (type == kScrollWheel) {
      s->Owner().WheelEvent(*s, Msg<double>(event, "scrollingDeltaY"));
      return;
    }
    ScriptPointerKind kind;
    switch (type) {
      case kLeftMouseDown: kind = kPointerPress; break;
      case kLeftMouseDragged: kind = kPointerDrag; break;
      case kLeftMouseUp: kind = kPointerRelease; break;
      default: return;
    }
    const CgPoint location = Msg<CgPoint>(event, "locationInWindow");
    // Converting from view 0 means from window coordinates. The result is in the flipped view's
    // points, so y grows downward from the top edge, as the editor's layout does.
    const CgPoint p = Msg<CgPoint>(self, "convertPoint:fromView:", location, CocoaId{0});
    s->Owner().PointerEvent(*s, kind, p.x, p.y, Msg<uint64_t>(event, "modifierFlags"));
  });
}

// The window's backing scale: 2 on a Retina screen. The editor paints at it
// while the view keeps its size in points.
void SurfaceBacking(CocoaId self, Selector) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    Retained keep(self);
    const CocoaId window = Msg<CocoaId>(self, "window");
    // The view has just been taken out of its window, so there is no scale to report and the
    // editor keeps the last one.
    if (window == 0) return;
    s->Owner().SurfaceScaleChanged(*s, Msg<double>(window, "backingScaleFactor"));
  });
}

void SurfaceKey(CocoaId self, Selector, CocoaId event) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    Retained keep(self);
    // Two readings of the same key: the unit without most modifiers identifies the key, while
    // `characters` below carries the text it would type.
    const uint16_t unit = SingleUnit(Msg<CocoaId>(event, "charactersIgnoringModifiers"));
    const auto modifiers = Msg<uint64_t>(event, "modifierFlags");
    const std::string characters = Utf8Of(Msg<CocoaId>(event, "characters"));
    // Keys the editor does not take go on, so host and system shortcuts work.
    if (!s->Owner().KeyDown(*s, unit, modifiers, characters)) {
      kit::MsgSuperObject(self, api.base, "keyDown:", event);
    }
  });
}

// Runs before the view changes windows, with `window` 0 when it is being removed. It moves the
// focus observer from the old window to the new one.
void SurfaceWillMove(CocoaId self, Selector, CocoaId window) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    Retained keep(self);
    const CocoaId center = Msg<CocoaId>(kit::ClassNamed("NSNotificationCenter"), "defaultCenter");
    // Object 0 matches any window, so the old registration goes without the old window being
    // known. Left in place, it would report a blur for a window the view no longer belongs to.
    Msg(center, "removeObserver:name:object:", self, api.resign_notice, CocoaId{0});
    kit::MsgSuperObject(self, api.base, "viewWillMoveToWindow:", window);
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    if (window != 0) {
      Msg(center, "addObserver:selector:name:object:", self, S("quirnelWindowResigned:"), api.resign_notice,
          window);
    }
    // The view still reports its old window here. A first attachment (0 to A) is not announced; a
    // move from A to B, or from A to 0, is.
    const CocoaId old = Msg<CocoaId>(self, "window");
    if (old != 0 && old != window) s->Owner().SurfaceChangedWindow(*s);
  });
}

// The view can stay first responder while its window loses the keyboard, so this is treated as a
// blur just like a resignation.
void SurfaceWindowResigned(CocoaId self, Selector, CocoaId) {
  base::GuardEntry("quirnel", kSurfaceEntry, [&] {
    std::shared_ptr<ScriptCocoaSurface> s = Registered(self);
    if (!s) return;
    Retained keep(self);
    s->Owner().SurfaceBlurred(*s);
  });
}

// Copies the bits of a function pointer into the untyped pointer the runtime expects; the
// assertion stops the build where the two differ in size.
template <class F>
void* ImpOf(F function) {
  void* out;
  static_assert(sizeof out == sizeof function);
  std::memcpy(&out, &function, sizeof out);
  return out;
}

// Builds the subclass in three steps: allocate the class, add its methods, register it. A failure
// on the way disposes of the unregistered class and leaves api.surface at 0.
base::Error MakeSurfaceClass() {
  const kit::RuntimeBindings& rt = kit::Runtime();
  const std::string name = kit::KitClassName("TavrokQuirnelSurface", &ScriptCocoaSurfaces());
  const CocoaId cls = rt.allocate_class_pair(rt.cls_ns_view, name.c_str(), 0);
  if (cls == 0) return base::Error::New("could not create the Quirnel Cocoa surface class");
  const std::pair<const char*, void*> overrides[] = {
      {"isOpaque", ImpOf(&SurfaceYes)},
      {"isFlipped", ImpOf(&SurfaceYes)},
      {"acceptsFirstMouse:", ImpOf(&SurfaceFirstMouse)},
      {"acceptsFirstResponder", ImpOf(&SurfaceYes)},
      {"resignFirstResponder", ImpOf(&SurfaceResign)},
      {"drawRect:", ImpOf(&SurfaceDraw)},
      {"resetCursorRects", ImpOf(&SurfaceCursors)},
      {"mouseDown:", ImpOf(&SurfacePointer)},
      {"mouseDragged:", ImpOf(&SurfacePointer)},
      {"mouseUp:", ImpOf(&SurfacePointer)},
      {"scrollWheel:", ImpOf(&SurfacePointer)},
      {"keyDown:", ImpOf(&SurfaceKey)},
      {"viewWillMoveToWindow:", ImpOf(&SurfaceWillMove)},
      {"viewDidMoveToWindow", ImpOf(&SurfaceBacking)},
      {"viewDidChangeBackingProperties", ImpOf(&SurfaceBacking)},
  };
  for (const auto& [selector, imp] : overrides) {
    // The type encoding is taken from NSView's own method, so each override is registered with the
    // signature the running system uses. A selector NSView does not have counts as a failure.
    void* method = rt.instance_method(rt.cls_ns_view, S(selector));
    const char* types = method != nullptr ? rt.method_types(method) : nullptr;
    if (types == nullptr || rt.add_method(cls, S(selector), imp, types) == kit::kNo) {
      rt.dispose_class_pair(cls);
      return base::Error::New("could not override a Quirnel Cocoa surface method");
    }
  }
  // NSView has no such method to copy from, so the encoding is written out: returns void, takes
  // self, the selector and one object.
  if (rt.add_method(cls, S("quirnelWindowResigned:"), ImpOf(&SurfaceWindowResigned), "v@:@") == kit::kNo) {
    rt.dispose_class_pair(cls);
    return base::Error::New("could not register the Quirnel Cocoa focus notification");
  }
  // Instances may be made only once the class is registered, so api.surface is set last.
  rt.register_class_pair(cls);
  api.surface = cls;
  return {};
}

template <class F>
void BindSymbol(void* library, const char* name, F& out, base::Error& err) {
  // The first failure sticks and later calls do nothing, so a long run of bindings needs a single
  // check at its end and reports the first missing symbol.
  if (err) return;
  void* symbol = quirnel::platform::FindSymbol(library, name);
  if (symbol == nullptr) {
    err = base::Error::New(tavrok::ui::LoaderError(name));
    return;
  }
  out = tavrok::ui::SymbolAs<F>(symbol);
}

// The kit must load first, since its runtime bindings supply NSView and the calls that create the
// class.
base::Error BindApi() {
  if (base::Error err = kit::Load()) return err;
  if (base::Error err = kit::LoadTextEntryPaint()) return err;
  using tavrok::ui::PlatformLibrary;
  void* handles[4] = {};
  const PlatformLibrary libraries[4] = {PlatformLibrary::kObjcRuntime, PlatformLibrary::kAppKit,
                                        PlatformLibrary::kCoreGraphics, PlatformLibrary::kCoreFoundation};
  for (int i = 0; i < 4; ++i) {
    const char* path = tavrok::ui::PlatformLibraryPath(libraries[i]);
    // The handles stay open on success, because the function pointers in `api` point into these
    // libraries.
    handles[i] = quirnel::platform::OpenLibrary(path, false);
    if (handles[i] == nullptr) return base::Error::New(tavrok::ui::LoaderError(path));
  }
  void* app_kit = handles[1];
  void* graphics = handles[2];
  void* foundation = handles[3];
  base::Error err;
  api.base = kit::Runtime().cls_ns_view;
  BindSymbol(app_kit, "NSRectFill", api.fill_rect, err);
  BindSymbol(app_kit, "NSRectClip", api.clip_rect, err);
  BindSymbol(foundation, "CFDataCreate", api.make_data, err);
  BindSymbol(graphics, "CGColorSpaceCreateWithName", api.make_colors, err);
  BindSymbol(graphics, "CGDataProviderCreateWithCFData", api.make_provider, err);
  BindSymbol(foundation, "CFRelease", api.release_cf, err);
  BindSymbol(graphics, "CGColorSpaceRelease", api.release_colors, err);
  BindSymbol(graphics, "CGDataProviderRelease", api.release_provider, err);
  BindSymbol(graphics, "CGImageRelease", api.release_image, err);
  BindSymbol(graphics, "CGImageCreate", api.make_image, err);
  BindSymbol(graphics, "CGContextSaveGState", api.save, err);
  BindSymbol(graphics, "CGContextRestoreGState", api.restore, err);
  BindSymbol(graphics, "CGContextSetInterpolationQuality", api.interpolate, err);
  BindSymbol(graphics, "CGContextTranslateCTM", api.translate, err);
  BindSymbol(graphics, "CGContextScaleCTM", api.scale, err);
  BindSymbol(graphics, "CGContextDrawImage", api.draw_image, err);
  // These symbols are variables, not functions: the lookup gives the variable's address, and the
  // value is read from it below.
  const void* const* srgb = nullptr;
  BindSymbol(graphics, "kCGColorSpaceSRGB", srgb, err);
  const CocoaId* notice = nullptr;
  const CocoaId* font_key = nullptr;
  const CocoaId* color_key = nullptr;
  const CocoaId* paste_type = nullptr;
  BindSymbol(app_kit, "NSWindowDidResignKeyNotification", notice, err);
  BindSymbol(app_kit, "NSFontAttributeName", font_key, err);
  BindSymbol(app_kit, "NSForegroundColorAttributeName", color_key, err);
  BindSymbol(app_kit, "NSPasteboardTypeString", paste_type, err);
  // Must come before the reads below, since after a failure some of these pointers are still null.
  if (err) return err;
  api.srgb = *srgb;
  api.resign_notice = *notice;
  api.font_key = *font_key;
  api.color_key = *color_key;
  api.paste_type = *paste_type;
  return MakeSurfaceClass();
}

// Makes the bindings on the first call and answers every later call with the same result, so a
// failure is not tried again.
base::Error LoadScriptCocoa() {
  std::call_once(api_once, [] {
    // An exception leaving call_once would keep the flag unset and run BindApi again over a
    // half-filled `api`; it is stored as an error instead.
    try {
      api_err = BindApi();
    } catch (...) {
      api_err = base::Errorf("Quirnel Cocoa bindings: %v", base::CurrentFaultText());
    }
  });
  return api_err;
}

}  // namespace

// Creates the view at the parent's current size and attaches it. The surface keeps a plain pointer
// to `owner`, which must stay valid for as long as callbacks can reach the surface.
base::Result<std::shared_ptr<ScriptCocoaSurface>> ScriptCocoaSurface::Open(CocoaId parent,
                                                                           ScriptEditor& owner) {
  if (base::Error err = LoadScriptCocoa()) return err;
  kit::AutoreleasePool pool;
  const CgRect bounds = kit::MsgRect(parent, "bounds");
  // alloc gives a reference this code owns; Close releases it.
  const CocoaId view = Msg<CocoaId>(Msg<CocoaId>(api.surface, "alloc"), "initWithFrame:", bounds);
  if (view == 0) return base::Error::New("could not open the Quirnel Cocoa surface");
  void* colors = api.make_colors(api.srgb);
  if (colors == nullptr) {
    // No surface owns the view yet, so it has to be released by hand.
    Msg(view, "release");
    return base::Error::New("could not create the Quirnel sRGB color space");
  }
  // The status line's text style: Tahoma 11, or the system font, in black.
  const CocoaId fonts = kit::ClassNamed("NSFont");
  const CocoaId name = Msg<CocoaId>(kit::ClassNamed("NSString"), "stringWithUTF8String:", "Tahoma");
  CocoaId font = Msg<CocoaId>(fonts, "fontWithName:size:", name, 11.0);
  if (font == 0) font = Msg<CocoaId>(fonts, "systemFontOfSize:", 11.0);
  // The dictionary comes back autoreleased and would vanish with the pool; the retain keeps it
  // until Close.
  const CocoaId attributes =
      Msg<CocoaId>(Msg<CocoaId>(kit::ClassNamed("NSMutableDictionary"), "dictionary"), "retain");
  Msg(attributes, "setObject:forKey:", font, api.font_key);
  Msg(attributes, "setObject:forKey:", Msg<CocoaId>(kit::ClassNamed("NSColor"), "blackColor"), api.color_key);

  std::shared_ptr<ScriptCocoaSurface> surface(new ScriptCocoaSurface);
  surface->owner_ = &owner;
  surface->view_ = view;
  surface->attributes_ = attributes;
  surface->colors_ = colors;
  surface->status_top_ = kInitialStatusTop;
  // Entered before addSubview, which triggers the window callbacks at once; they look the surface
  // up here and need its fields already set.
  ScriptCocoaSurfaces()[view] = surface;
  Msg(parent, "addSubview:", view);
  return surface;
}

base::Result<std::shared_ptr<ScriptCocoaSurface>> OpenScriptCocoaSurface(CocoaId parent,
                                                                         ScriptEditor& owner) {
  return ScriptCocoaSurface::Open(parent, owner);
}

// Close returns at once if it has already run, so an explicit Close followed by destruction is
// fine.
ScriptCocoaSurface::~ScriptCocoaSurface() { Close(); }

// Takes a finished picture, the status text and the height at which the status pane starts.
// Nothing is painted here; the view is only marked for redrawing.
void ScriptCocoaSurface::Present(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                                 std::string_view status, int64_t status_top) {
  if (closed_) return;
  kit::AutoreleasePool pool;
  // Four bytes per pixel: 800 by 700 needs 2,240,000 bytes. With any other size the old picture
  // stays, while the status and geometry below are still taken over.
  if (width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width * height * 4)) {
    const void* data = api.make_data(nullptr, pixels.data(), static_cast<long>(pixels.size()));
    void* provider = data != nullptr ? api.make_provider(data) : nullptr;
    void* image = provider != nullptr
                      ? api.make_image(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32,
                                       static_cast<size_t>(width) * 4, colors_, kBitmapInfo, provider,
                                       nullptr, false, 0)
                      : nullptr;
    // The image holds its own reference to the provider, and the provider to the data, so both can
    // be let go here whether or not the image was made.
    if (provider != nullptr) api.release_provider(provider);
    if (data != nullptr) api.release_cf(data);
    // A failed image keeps the old picture.
    if (image != nullptr) {
      if (image_ != nullptr) api.release_image(image_);
      image_ = image;
    }
  }
  diagnostic_ = std::string(status);
  // The picture's pixels at the paint scale; the view's places are points.
  const int64_t points_wide = width > 0 ? width / scale_ : width_;
  // A picture 700 pixels high at scale 2 covers 350 points. Without a picture height the last
  // known value is kept.
  const int64_t points_high = height > 0 ? height / scale_ : height_;
  // The cursor regions are computed from exactly these three values, so AppKit is asked to rebuild
  // them only when one has changed.
  if (status_top != status_top_ || points_wide != width_ || points_high != height_) {
    status_top_ = status_top;
    width_ = points_wide;
    height_ = points_high;
    const CocoaId window = Msg<CocoaId>(view_, "window");
    if (window != 0) Msg(window, "invalidateCursorRectsForView:", view_);
  }
  if (Registered(view_)) Msg(view_, "setNeedsDisplay:", kit::kYes);
}

// Pixels per point of the window the view is in; 0 means not known, because the surface is closed
// or has no window.
double ScriptCocoaSurface::NativeScale() const {
  if (closed_ || view_ == 0) return 0;
  const CocoaId window = Msg<CocoaId>(view_, "window");
  return window != 0 ? Msg<double>(window, "backingScaleFactor") : 0;
}

void ScriptCocoaSurface::TakeKeyFocus() {
  if (closed_) return;
  const CocoaId window = Msg<CocoaId>(view_, "window");
  if (window != 0) Msg(window, "makeFirstResponder:", view_);
}

// Releases what Open and Present acquired. Later calls do nothing.
void ScriptCocoaSurface::Close() {
  if (closed_) return;
  // Set first, so that a call coming back in from the steps below returns at once.
  closed_ = true;
  kit::AutoreleasePool pool;
  // Goes before removeFromSuperview, which makes AppKit call SurfaceWillMove: with the entry gone,
  // that callback no longer reaches the owner.
  ScriptCocoaSurfaces().erase(view_);
  // The notification center must forget the view before its last reference here is dropped.
  Msg(Msg<CocoaId>(kit::ClassNamed("NSNotificationCenter"), "defaultCenter"), "removeObserver:", view_);
  Msg(view_, "removeFromSuperview");
  Msg(view_, "release");
  Msg(attributes_, "release");
  if (image_ != nullptr) api.release_image(image_);
  image_ = nullptr;
  api.release_colors(colors_);
}

std::optional<std::string> ScriptPasteboard::Text() {
  // The clipboard may be used before any surface has been opened, so it loads the bindings itself;
  // a returned error counts as true.
  if (LoadScriptCocoa()) return std::nullopt;
  kit::AutoreleasePool pool;
  const CocoaId board = Msg<CocoaId>(kit::ClassNamed("NSPasteboard"), "generalPasteboard");
  const CocoaId string = Msg<CocoaId>(board, "stringForType:", api.paste_type);
  // No text on the pasteboard gives nullopt, which differs from an empty string that was really
  // copied.
  if (string == 0) return std::nullopt;
  return Utf8Of(string);
}

bool ScriptPasteboard::SetText(std::string_view text) {
  if (LoadScriptCocoa()) return false;
  kit::AutoreleasePool pool;
  // A string_view need not end in a null byte, which stringWithUTF8String: relies on.
  const std::string copy(text);
  const CocoaId string = Msg<CocoaId>(kit::ClassNamed("NSString"), "stringWithUTF8String:", copy.c_str());
  // Text that is not valid UTF-8 gives no string; returning before clearContents leaves the user's
  // clipboard as it was.
  if (string == 0) return false;
  const CocoaId board = Msg<CocoaId>(kit::ClassNamed("NSPasteboard"), "generalPasteboard");
  // The pasteboard must be cleared before writing, which also makes this process the owner of its
  // contents.
  Msg<int64_t>(board, "clearContents");
  return Msg<ObjcBool>(board, "setString:forType:", string, api.paste_type) != kit::kNo;
}

// 0 until the bindings have been made successfully; this call does not load them.
CocoaId ScriptCocoaSurfaceClass() { return api.surface; }

}  // namespace quirnel::editor
