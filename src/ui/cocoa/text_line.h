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

struct rgba8 {
  uint8_t R = 0, G = 0, B = 0, A = 255;
};

// How a piece of text looks.
struct TextEntryStyle {
  std::string FontName;          // looked up by name first
  std::string FallbackFontName;  // then this one; empty: none
  double FontSize = 0;           // for every font choice
  bool BoldSystemFallback = false;
  rgba8 Background;  // not read here
  rgba8 Foreground;  // unless SystemBezel
  bool SystemBezel = false;
};

// Bind the text drawing helpers once; later calls answer the outcome.
// [thread-safe]
base::Error loadTextEntryPaint();
base::Error loadTextLine();

// A new NSString from the UTF-8 bytes of `text`, owned by the caller (0 if
// the bytes are not valid UTF-8).
id textEntryNSString(std::string_view text);
// An autoreleased NSString of `text` up to its first zero byte.
id textEntryString(std::string_view text);
// Autoreleased colours.
id textEntryColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
id textEntryForeground(const TextEntryStyle& style);
// A font by name, or 0.
id textEntryNamedFont(std::string_view name, double size);
// A new attributed string owned by the caller (0 for invalid UTF-8) and its
// length in UTF-16 units.
std::pair<id, uint64_t> textEntryAttributed(std::string_view text, const TextEntryStyle& style);
// Whether `view`'s effective appearance is a dark one.
bool cocoaDarkAppearance(id view);

// AppKit's NSRectFill and NSRectClip; only after loadTextEntryPaint()
// succeeded.
void textPaintFill(cgRect rect);
// The attribute names AppKit keeps in NSFontAttributeName and
// NSForegroundColorAttributeName.
id textPaintFontAttribute();
id textPaintColorAttribute();
void textPaintClip(cgRect rect);

void drawAttributedLine(id attributed, double x, double y);
double attributedLineHeight(id attributed);

// Draws `text` (UTF-8) with `attributes` (a dictionary with at least a font)
// at (x, y) of the current view. Draws nothing when line drawing is not
// available. Pushes no autorelease pool: the drawing pass has one.
void DrawTextLine(std::string_view text, id attributes, double x, double y);

}  // namespace tavrok::ui::cocoa
