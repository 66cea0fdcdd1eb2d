/*
 * Binds a handful of AppKit classes, attribute keys and drawing functions by name, then builds
 * strings, colours, fonts and attributed text from them and draws single lines. Binding has two
 * stages: the paint stage fills one shared table, and the line stage runs the paint stage first
 * and then creates a shared layout manager used only to measure fonts. The line functions run the
 * line stage themselves and do nothing, or answer 0, when it failed. The string, colour and font
 * helpers make no such check, so a loader must have succeeded before they are called.
 */
#include "ui/cocoa/text_line.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "platform/dynamic_library.h"

namespace tavrok::ui::cocoa {
namespace {

struct PaintBindings {
  Id string = 0, attr_string = 0, dictionary = 0, font = 0, color = 0, graphics = 0;
  Id font_attribute = 0, color_attribute = 0;
  void (*fill)(CgRect) = nullptr;
  void (*clip)(CgRect) = nullptr;
};

// Guards the paint stage alone. The line stage has its own flag because BindLine calls
// LoadTextEntryPaint while line_once is still held; with a single flag that nested call would
// deadlock.
std::once_flag paint_once;
base::Immortal<base::Error> text_paint_err_storage;
base::Error& text_paint_err = *text_paint_err_storage;  // never destroyed, as all below
PaintBindings paint;

std::once_flag line_once;
base::Immortal<base::Error> text_line_err_storage;
base::Error& text_line_err = *text_line_err_storage;
// Stays 0 until BindLine succeeds, then holds the one reference from alloc/init for the rest of
// the process.
Id text_line_layout = 0;

base::Error BindPaint() {
  if (base::Error err = Load()) return err;
  const char* objc_path = PlatformLibraryPath(PlatformLibrary::kObjcRuntime);
  if (quirnel::platform::OpenSystemLibrary(objc_path) == nullptr)
    return base::Error::New(LoaderError(objc_path));
  const char* app_kit_path = PlatformLibraryPath(PlatformLibrary::kAppKit);
  void* app_kit = quirnel::platform::OpenSystemLibrary(app_kit_path);
  if (app_kit == nullptr) return base::Error::New(LoaderError(app_kit_path));

  // Everything is collected in a local table first, so a lookup that fails halfway leaves the
  // shared one untouched.
  PaintBindings b;
  const char* names[] = {"NSString", "NSMutableAttributedString", "NSMutableDictionary", "NSFont",
                         "NSColor",  "NSGraphicsContext"};
  // Paired with names by index: slots[i] receives the class called names[i], so both lists must
  // keep the same order and the loop bound must match their length.
  Id* slots[] = {&b.string, &b.attr_string, &b.dictionary, &b.font, &b.color, &b.graphics};
  for (size_t i = 0; i < 6; ++i) {
    *slots[i] = ClassNamed(names[i]);
    if (*slots[i] == 0) return base::Errorf("cocoa: class %s not found", names[i]);
  }
  const char* keys[] = {"NSFontAttributeName", "NSForegroundColorAttributeName"};
  Id* key_slots[] = {&b.font_attribute, &b.color_attribute};
  for (size_t i = 0; i < 2; ++i) {
    // The symbol is the address of a variable that holds the key string, hence the extra
    // dereference below; a function symbol, as in the next loop, is itself the address wanted.
    void* symbol = quirnel::platform::FindSymbol(app_kit, keys[i]);
    if (symbol == nullptr) return base::Error::New(LoaderError(keys[i]));
    *key_slots[i] = *static_cast<const Id*>(symbol);
  }
  const char* functions[] = {"NSRectFill", "NSRectClip"};
  void (**function_slots[])(CgRect) = {&b.fill, &b.clip};
  for (size_t i = 0; i < 2; ++i) {
    void* symbol = quirnel::platform::FindSymbol(app_kit, functions[i]);
    if (symbol == nullptr) return base::Error::New(LoaderError(functions[i]));
    *function_slots[i] = SymbolAs<void (*)(CgRect)>(symbol);
  }
  paint = b;
  return {};
}

base::Error BindLine() {
  if (base::Error err = LoadTextEntryPaint()) return err;
  const char* objc_path = PlatformLibraryPath(PlatformLibrary::kObjcRuntime);
  if (quirnel::platform::OpenSystemLibrary(objc_path) == nullptr)
    return base::Error::New(LoaderError(objc_path));
  const Id layout_class = ClassNamed("NSLayoutManager");
  if (layout_class == 0) return base::Errorf("cocoa: class %s not found", "NSLayoutManager");
  const Id layout = Msg<Id>(Msg<Id>(layout_class, "alloc"), "init");
  if (layout == 0) return base::Error::New("cocoa: could not create the line layout manager");
  Msg(layout, "setTypesetterBehavior:", static_cast<int64_t>(4));
  Msg(layout, "setUsesFontLeading:", kNo);
  // Stored only once fully configured, so measuring never sees a half-prepared manager.
  text_line_layout = layout;
  return {};
}

double TextLineBaseline(Id font) {
  return Msg<double>(text_line_layout, "defaultBaselineOffsetForFont:", font);
}
double TextLineHeight(Id font) { return Msg<double>(text_line_layout, "defaultLineHeightForFont:", font); }
// The font at index 0 stands for the whole line, so a line of mixed fonts is measured by its first
// character. The string must not be empty, since index 0 would then be out of range; both callers
// test the length first.
Id AttributedLineFont(Id attributed) {
  return Msg<Id>(attributed, "attribute:atIndex:effectiveRange:", paint.font_attribute,
                 static_cast<uint64_t>(0), static_cast<NsRange*>(nullptr));
}

}  // namespace

base::Error LoadTextEntryPaint() {
  std::call_once(paint_once, [] {
    // An exception leaving call_once would keep the flag unset and make the next call bind again.
    // Turning it into a stored error makes the first outcome final.
    try {
      text_paint_err = BindPaint();
    } catch (...) {
      text_paint_err = base::Errorf("cocoa: loading text field drawing: %v", base::CurrentFaultText());
    }
  });
  return text_paint_err;
}

base::Error LoadTextLine() {
  std::call_once(line_once, [] {
    try {
      text_line_err = BindLine();
    } catch (...) {
      text_line_err = base::Errorf("cocoa: loading line drawing: %v", base::CurrentFaultText());
    }
    // The drawing functions drop the error, so it is written to stderr here; being inside
    // call_once, it appears at most once per process.
    if (text_line_err) {
      const std::string line = text_line_err.Message() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  });
  return text_line_err;
}

// The length is passed explicitly, so zero bytes inside the text are kept and the view needs no
// terminator.
Id TextEntryNsString(std::string_view text) {
  const Id s = Msg<Id>(paint.string, "alloc");
  return Msg<Id>(s, "initWithBytes:length:encoding:", static_cast<const void*>(text.data()),
                 static_cast<uint64_t>(text.size()), static_cast<uint64_t>(4));
}

Id TextEntryString(std::string_view text) {
  // The copy supplies the terminator that stringWithUTF8String: needs and a string_view may lack.
  // The bytes "ab\0cd" give "ab"; without a zero byte, find answers npos and substr keeps the
  // whole text.
  const std::string copy(text.substr(0, text.find('\0')));
  return Msg<Id>(paint.string, "stringWithUTF8String:", copy.c_str());
}

// Maps each component from 0..255 to 0.0..1.0, so 255 becomes 1.0 and 51 becomes 0.2.
Id TextEntryColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return Msg<Id>(paint.color, "colorWithSRGBRed:green:blue:alpha:", r / 255.0, g / 255.0, b / 255.0,
                 a / 255.0);
}

Id TextEntryForeground(const TextEntryStyle& style) {
  // textColor is a system colour that follows the appearance, so the style's own foreground is
  // ignored here.
  if (style.system_bezel) return Msg<Id>(paint.color, "textColor");
  return TextEntryColor(style.foreground.r, style.foreground.g, style.foreground.b, style.foreground.a);
}

Id TextEntryNamedFont(std::string_view name, double size) {
  const Id n = TextEntryNsString(name);
  const Id font = Msg<Id>(paint.font, "fontWithName:size:", n, size);
  // Only the name string is owned here; the font comes back autoreleased, so a caller that keeps
  // it beyond the current pool must retain it.
  Msg(n, "release");
  return font;
}

// Tries the named font, then the fallback name if there is one, then a system font, so a missing
// font changes the look but does not fail the call.
std::pair<Id, uint64_t> TextEntryAttributed(std::string_view text, const TextEntryStyle& style) {
  const Id s = TextEntryNsString(text);
  if (s == 0) return {0, 0};
  Id font = TextEntryNamedFont(style.font_name, style.font_size);
  if (font == 0 && !style.fallback_font_name.empty())
    font = TextEntryNamedFont(style.fallback_font_name, style.font_size);
  if (font == 0) {
    font =
        Msg<Id>(paint.font,
                style.bold_system_fallback ? "boldSystemFontOfSize:" : "systemFontOfSize:", style.font_size);
  }
  const Id d = Msg<Id>(paint.dictionary, "dictionary");
  Msg(d, "setObject:forKey:", font, paint.font_attribute);
  Msg(d, "setObject:forKey:", TextEntryForeground(style), paint.color_attribute);
  const Id a = Msg<Id>(Msg<Id>(paint.attr_string, "alloc"), "initWithString:attributes:", s, d);
  // Read before the release below, while the string is still owned here. The count is in UTF-16
  // units, so a character outside the basic plane, such as most emoji, counts as 2.
  const uint64_t n = Msg<uint64_t>(s, "length");
  Msg(s, "release");
  return {a, n};
}

void TextPaintFill(CgRect rect) { paint.fill(rect); }
void TextPaintClip(CgRect rect) { paint.clip(rect); }
Id TextPaintFontAttribute() { return paint.font_attribute; }
Id TextPaintColorAttribute() { return paint.color_attribute; }

// Decides by the appearance's name: NSAppearanceNameDarkAqua contains "Dark" and counts as dark. A
// missing appearance, name or text counts as light.
bool CocoaDarkAppearance(Id view) {
  const Id appearance = Msg<Id>(view, "effectiveAppearance");
  const Id name = appearance != 0 ? Msg<Id>(appearance, "name") : 0;
  if (name == 0) return false;
  const char* text = Msg<const char*>(name, "UTF8String");
  return text != nullptr && std::string_view(text).find("Dark") != std::string_view::npos;
}

double AttributedLineHeight(Id attributed) {
  // A height of 0 means either an empty string or that line drawing could not be loaded.
  if (LoadTextLine()) return 0;
  if (Msg<uint64_t>(attributed, "length") == 0) return 0;
  return TextLineHeight(AttributedLineFont(attributed));
}

void DrawAttributedLine(Id attributed, double x, double y) {
  if (LoadTextLine()) return;
  if (Msg<uint64_t>(attributed, "length") == 0) return;
  // Turns the top of the line box into a baseline: with y = 10 and a baseline offset of 12, the
  // text is drawn at 22.
  const double b = TextLineBaseline(AttributedLineFont(attributed));
  // With options 0 the origin is the baseline of a single line; the empty
  // size means neither wrapping nor clipping.
  Msg(attributed, "drawWithRect:options:", CgRect{x, y + b, 0, 0}, static_cast<uint64_t>(0));
}

void DrawTextLine(std::string_view text, Id attributes, double x, double y) {
  if (LoadTextLine()) return;
  const Id s = TextEntryNsString(text);
  if (s == 0) return;
  // Gives up the string from TextEntryNsString on every way out of the function, including an
  // exception.
  struct Releaser {
    Id object;
    ~Releaser() { Msg(object, "release"); }
  } hold{s};
  const Id font = Msg<Id>(attributes, "objectForKey:", paint.font_attribute);
  const double b = TextLineBaseline(font);
  Msg(s, "drawWithRect:options:attributes:", CgRect{x, y + b, 0, 0}, static_cast<uint64_t>(0), attributes);
}

}  // namespace tavrok::ui::cocoa
