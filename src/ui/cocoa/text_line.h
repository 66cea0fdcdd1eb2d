// The kit's text and colour helpers: NSString from byte strings, colours
// from 8-bit sRGB components, fonts looked up by name with fallbacks, the
// dark-appearance test, and one line of text drawn at a point. Everything is
// drawn inside a view's drawing pass in the view's (flipped) coordinates, so
// a line drawn at (x, y) has the top of its line box at y.
//
// Threads: the loaders from any thread; everything else on the main thread
// inside a drawing pass or a kit operation. [main-thread]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "ui/cocoa/runtime.h"

namespace tavrok::ui::cocoa {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// How a piece of text looks.
struct TextEntryStyle {
  std::string font_name;           // looked up by name first
  std::string fallback_font_name;  // then this one; empty: none
  double font_size = 0;            // for every font choice
  bool bold_system_fallback = false;
  Rgba8 background;  // not read here
  Rgba8 foreground;  // unless SystemBezel
  bool system_bezel = false;
};

// Bind the text drawing helpers once; later calls answer the outcome.
// [thread-safe]
base::Error LoadTextEntryPaint();
base::Error LoadTextLine();

// A new NSString from the UTF-8 bytes of `text`, owned by the caller (0 if
// the bytes are not valid UTF-8).
Id TextEntryNsString(std::string_view text);
// An autoreleased NSString of `text` up to its first zero byte.
Id TextEntryString(std::string_view text);
// Autoreleased colours.
Id TextEntryColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
Id TextEntryForeground(const TextEntryStyle& style);
// A font by name, or 0.
Id TextEntryNamedFont(std::string_view name, double size);
// A new attributed string owned by the caller (0 for invalid UTF-8) and its
// length in UTF-16 units.
std::pair<Id, uint64_t> TextEntryAttributed(std::string_view text, const TextEntryStyle& style);
// Whether `view`'s effective appearance is a dark one.
bool CocoaDarkAppearance(Id view);

// AppKit's NSRectFill and NSRectClip; only after LoadTextEntryPaint()
// succeeded.
void TextPaintFill(CgRect rect);
// The attribute names AppKit keeps in NSFontAttributeName and
// NSForegroundColorAttributeName.
Id TextPaintFontAttribute();
Id TextPaintColorAttribute();
void TextPaintClip(CgRect rect);

void DrawAttributedLine(Id attributed, double x, double y);
double AttributedLineHeight(Id attributed);

// Draws `text` (UTF-8) with `attributes` (a dictionary with at least a font)
// at (x, y) of the current view. Draws nothing when line drawing is not
// available. Pushes no autorelease pool: the drawing pass has one.
void DrawTextLine(std::string_view text, Id attributes, double x, double y);

}  // namespace tavrok::ui::cocoa
