// The editor's drawing surface on macOS: an NSView subclass registered at
// run time ("TavrokQuirnelSurface_%p") that shows the editor's pixels as one
// Core Graphics image, draws the status line on top with AppKit text, keeps
// the I-beam and splitter cursors, and forwards keys, pointer, wheel and
// focus changes to the editor (scriptCocoa). AppKit, Core Graphics and Core
// Foundation are bound by name on the first surface.
//
// Every AppKit callback ends in the surface fault guard ("Quirnel Cocoa
// callback: %v"), so a fault never reaches AppKit.
//
// Threads: everything on the AppKit main thread. [main-thread]
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quirnel/editor/view/clipboard.h"
#include "quirnel/editor/view/view_frontend.h"
#include "ui/cocoa/runtime.h"

namespace quirnel::editor {

using cocoaId = tavrok::ui::cocoa::id;

class scriptCocoaSurface final : public editorSurface,
                                 public std::enable_shared_from_this<scriptCocoaSurface> {
 public:
  ~scriptCocoaSurface() override;

  void present(std::span<const uint8_t> pixels, std::string_view status, int64_t debugTop) override;
  void takeKeyFocus() override;
  // Unregisters the view, stops its notifications, removes it from its
  // parent and releases it with its image and colours. A second call does
  // nothing.
  void close() override;

  cocoaId view() const { return view_; }
  scriptCocoa& owner() const { return *owner_; }
  int64_t debugTop() const { return debugTop_; }
  const std::string& diagnostic() const { return diagnostic_; }
  cocoaId attributes() const { return attributes_; }
  void* image() const { return image_; }

  // Opens a surface filling `parent` for `owner`. [main-thread]
  static base::Result<std::shared_ptr<scriptCocoaSurface>> open(cocoaId parent, scriptCocoa& owner);

 private:
  scriptCocoaSurface() = default;

  scriptCocoa* owner_ = nullptr;
  cocoaId view_ = 0;
  cocoaId attributes_ = 0;
  void* colors_ = nullptr;
  void* image_ = nullptr;
  std::string diagnostic_;
  int64_t debugTop_ = 304;
  bool closed_ = false;
};

base::Result<std::shared_ptr<scriptCocoaSurface>> openScriptCocoaSurface(cocoaId parent, scriptCocoa& owner);

// The general pasteboard as the editor's clipboard. Until the surface's
// bindings are loaded it holds nothing and refuses text.
class scriptPasteboard final : public clipboard {
 public:
  std::optional<std::string> text() override;
  bool setText(std::string_view text) override;
};

// The registered surface class, 0 before the first surface; for tests.
cocoaId scriptCocoaSurfaceClass();

}  // namespace quirnel::editor
