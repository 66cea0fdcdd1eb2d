#include "ui/cocoa/text_line.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "base/format.h"
#include "base/immortal.h"

namespace tavrok::ui::cocoa {
namespace {

struct paintBindings {
  id string = 0, attrString = 0, dictionary = 0, font = 0, color = 0, graphics = 0;
  id fontAttribute = 0, colorAttribute = 0;
  void (*fill)(cgRect) = nullptr;
  void (*clip)(cgRect) = nullptr;
};

std::once_flag paintOnce;
base::Immortal<base::Error> textPaintErrStorage;
base::Error& textPaintErr = *textPaintErrStorage;  // never destroyed, as all below
paintBindings paint;

std::once_flag lineOnce;
base::Immortal<base::Error> textLineErrStorage;
base::Error& textLineErr = *textLineErrStorage;
id textLineLayout = 0;

base::Error bindPaint() {
  if (base::Error err = load()) return err;
  const char* objcPath = platformLibraryPath(platformLibrary::objcRuntime);
  if (dlopen(objcPath, RTLD_NOW | RTLD_GLOBAL) == nullptr) return base::Error::New(loaderError(objcPath));
  const char* appKitPath = platformLibraryPath(platformLibrary::appKit);
  void* appKit = dlopen(appKitPath, RTLD_NOW | RTLD_GLOBAL);
  if (appKit == nullptr) return base::Error::New(loaderError(appKitPath));

  paintBindings b;
  const char* names[] = {"NSString", "NSMutableAttributedString", "NSMutableDictionary", "NSFont",
                         "NSColor",  "NSGraphicsContext"};
  id* slots[] = {&b.string, &b.attrString, &b.dictionary, &b.font, &b.color, &b.graphics};
  for (size_t i = 0; i < 6; ++i) {
    *slots[i] = classNamed(names[i]);
    if (*slots[i] == 0) return base::Errorf("cocoa: class %s not found", names[i]);
  }
  const char* keys[] = {"NSFontAttributeName", "NSForegroundColorAttributeName"};
  id* keySlots[] = {&b.fontAttribute, &b.colorAttribute};
  for (size_t i = 0; i < 2; ++i) {
    dlerror();
    void* symbol = dlsym(appKit, keys[i]);
    if (symbol == nullptr) return base::Error::New(loaderError(keys[i]));
    *keySlots[i] = *static_cast<const id*>(symbol);
  }
  const char* functions[] = {"NSRectFill", "NSRectClip"};
  void (**functionSlots[])(cgRect) = {&b.fill, &b.clip};
  for (size_t i = 0; i < 2; ++i) {
    dlerror();
    void* symbol = dlsym(appKit, functions[i]);
    if (symbol == nullptr) return base::Error::New(loaderError(functions[i]));
    *functionSlots[i] = symbolAs<void (*)(cgRect)>(symbol);
  }
  paint = b;
  return {};
}

base::Error bindLine() {
  if (base::Error err = loadTextEntryPaint()) return err;
  const char* objcPath = platformLibraryPath(platformLibrary::objcRuntime);
  if (dlopen(objcPath, RTLD_NOW | RTLD_GLOBAL) == nullptr) return base::Error::New(loaderError(objcPath));
  const id layoutClass = classNamed("NSLayoutManager");
  if (layoutClass == 0) return base::Errorf("cocoa: class %s not found", "NSLayoutManager");
  const id layout = msg<id>(msg<id>(layoutClass, "alloc"), "init");
  if (layout == 0) return base::Error::New("cocoa: could not create the line layout manager");
  msg(layout, "setTypesetterBehavior:", static_cast<int64_t>(4));
  msg(layout, "setUsesFontLeading:", kNo);
  textLineLayout = layout;
  return {};
}

double textLineBaseline(id font) {
  return msg<double>(textLineLayout, "defaultBaselineOffsetForFont:", font);
}
double textLineHeight(id font) { return msg<double>(textLineLayout, "defaultLineHeightForFont:", font); }
id attributedLineFont(id attributed) {
  return msg<id>(attributed, "attribute:atIndex:effectiveRange:", paint.fontAttribute,
                 static_cast<uint64_t>(0), static_cast<nsRange*>(nullptr));
}

}  // namespace

base::Error loadTextEntryPaint() {
  std::call_once(paintOnce, [] {
    try {
      textPaintErr = bindPaint();
    } catch (...) {
      textPaintErr =
          base::Errorf("cocoa: loading text field drawing: %v", faultText(std::current_exception()));
    }
  });
  return textPaintErr;
}

base::Error loadTextLine() {
  std::call_once(lineOnce, [] {
    try {
      textLineErr = bindLine();
    } catch (...) {
      textLineErr = base::Errorf("cocoa: loading line drawing: %v", faultText(std::current_exception()));
    }
    if (textLineErr) {
      const std::string line = textLineErr.Message() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  });
  return textLineErr;
}

id textEntryNSString(std::string_view text) {
  const id s = msg<id>(paint.string, "alloc");
  return msg<id>(s, "initWithBytes:length:encoding:", static_cast<const void*>(text.data()),
                 static_cast<uint64_t>(text.size()), static_cast<uint64_t>(4));
}

id textEntryString(std::string_view text) {
  const std::string copy(text.substr(0, text.find('\0')));
  return msg<id>(paint.string, "stringWithUTF8String:", copy.c_str());
}

id textEntryColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return msg<id>(paint.color, "colorWithSRGBRed:green:blue:alpha:", r / 255.0, g / 255.0, b / 255.0,
                 a / 255.0);
}

id textEntryForeground(const TextEntryStyle& style) {
  if (style.SystemBezel) return msg<id>(paint.color, "textColor");
  return textEntryColor(style.Foreground.R, style.Foreground.G, style.Foreground.B, style.Foreground.A);
}

id textEntryNamedFont(std::string_view name, double size) {
  const id n = textEntryNSString(name);
  const id font = msg<id>(paint.font, "fontWithName:size:", n, size);
  msg(n, "release");
  return font;
}

std::pair<id, uint64_t> textEntryAttributed(std::string_view text, const TextEntryStyle& style) {
  const id s = textEntryNSString(text);
  if (s == 0) return {0, 0};
  id font = textEntryNamedFont(style.FontName, style.FontSize);
  if (font == 0 && !style.FallbackFontName.empty())
    font = textEntryNamedFont(style.FallbackFontName, style.FontSize);
  if (font == 0) {
    font = msg<id>(paint.font,
                   style.BoldSystemFallback ? "boldSystemFontOfSize:" : "systemFontOfSize:", style.FontSize);
  }
  const id d = msg<id>(paint.dictionary, "dictionary");
  msg(d, "setObject:forKey:", font, paint.fontAttribute);
  msg(d, "setObject:forKey:", textEntryForeground(style), paint.colorAttribute);
  const id a = msg<id>(msg<id>(paint.attrString, "alloc"), "initWithString:attributes:", s, d);
  const uint64_t n = msg<uint64_t>(s, "length");
  msg(s, "release");
  return {a, n};
}

void textPaintFill(cgRect rect) { paint.fill(rect); }
void textPaintClip(cgRect rect) { paint.clip(rect); }
id textPaintFontAttribute() { return paint.fontAttribute; }
id textPaintColorAttribute() { return paint.colorAttribute; }

bool cocoaDarkAppearance(id view) {
  const id appearance = msg<id>(view, "effectiveAppearance");
  const id name = appearance != 0 ? msg<id>(appearance, "name") : 0;
  if (name == 0) return false;
  const char* text = msg<const char*>(name, "UTF8String");
  return text != nullptr && std::string_view(text).find("Dark") != std::string_view::npos;
}

double attributedLineHeight(id attributed) {
  if (loadTextLine()) return 0;
  if (msg<uint64_t>(attributed, "length") == 0) return 0;
  return textLineHeight(attributedLineFont(attributed));
}

void drawAttributedLine(id attributed, double x, double y) {
  if (loadTextLine()) return;
  if (msg<uint64_t>(attributed, "length") == 0) return;
  const double b = textLineBaseline(attributedLineFont(attributed));
  // With options 0 the origin is the baseline of a single line; the empty
  // size means neither wrapping nor clipping.
  msg(attributed, "drawWithRect:options:", cgRect{x, y + b, 0, 0}, static_cast<uint64_t>(0));
}

void DrawTextLine(std::string_view text, id attributes, double x, double y) {
  if (loadTextLine()) return;
  const id s = textEntryNSString(text);
  if (s == 0) return;
  struct releaser {
    id object;
    ~releaser() { msg(object, "release"); }
  } hold{s};
  const id font = msg<id>(attributes, "objectForKey:", paint.fontAttribute);
  const double b = textLineBaseline(font);
  msg(s, "drawWithRect:options:attributes:", cgRect{x, y + b, 0, 0}, static_cast<uint64_t>(0), attributes);
}

}  // namespace tavrok::ui::cocoa
