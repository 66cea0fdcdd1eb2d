// The editor's drawing surface on macOS: an NSView subclass registered at
// run time ("TavrokQuirnelSurface_%p") that shows the editor's pixels as one
// Core Graphics image, draws the status line on top with AppKit text, keeps
// the I-beam and splitter cursors, and forwards keys, pointer, wheel and
// focus changes to the editor (ScriptEditor). AppKit, Core Graphics and Core
// Foundation are bound by name on the first surface.
//
// Every AppKit callback runs behind the fault guard ("quirnel: panic in
// surface callback: ..."), so a fault never reaches AppKit.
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

using CocoaId = tavrok::ui::cocoa::Id;

class ScriptCocoaSurface final : public EditorSurface,
                                 public std::enable_shared_from_this<ScriptCocoaSurface> {
 public:
  ~ScriptCocoaSurface() override;

  void Present(std::span<const uint8_t> pixels, int64_t width, int64_t height, std::string_view status,
               int64_t status_top) override;
  void TakeKeyFocus() override;
  void Rescale(int scale) override { scale_ = scale > 0 ? scale : 1; }
  // The backing scale factor of the view's window; 0 outside a window.
  double NativeScale() const override;
  // Unregisters the view, stops its notifications, removes it from its
  // parent and releases it with its image and colours. A second call does
  // nothing.
  void Close() override;

  CocoaId View() const { return view_; }
  ScriptEditor& Owner() const { return *owner_; }
  int64_t StatusTop() const { return status_top_; }
  // The last picture's size in points.
  int64_t Width() const { return width_; }
  int64_t Height() const { return height_; }
  const std::string& Diagnostic() const { return diagnostic_; }
  CocoaId Attributes() const { return attributes_; }
  void* Image() const { return image_; }

  // Opens a surface filling `parent` for `owner`. [main-thread]
  static base::Result<std::shared_ptr<ScriptCocoaSurface>> Open(CocoaId parent, ScriptEditor& owner);

 private:
  ScriptCocoaSurface() = default;

  ScriptEditor* owner_ = nullptr;
  CocoaId view_ = 0;
  CocoaId attributes_ = 0;
  void* colors_ = nullptr;
  void* image_ = nullptr;
  std::string diagnostic_;
  int64_t status_top_ = 304;
  int64_t width_ = 568;  // of the last picture, in points
  int64_t height_ = 354;
  int scale_ = 1;  // its pixels per point
  bool closed_ = false;
};

base::Result<std::shared_ptr<ScriptCocoaSurface>> OpenScriptCocoaSurface(CocoaId parent, ScriptEditor& owner);

// The general pasteboard as the editor's clipboard. Until the surface's
// bindings are loaded it holds nothing and refuses text.
class ScriptPasteboard final : public Clipboard {
 public:
  std::optional<std::string> Text() override;
  bool SetText(std::string_view text) override;
};

// The registered surface class, 0 before the first surface; for tests.
CocoaId ScriptCocoaSurfaceClass();

}  // namespace quirnel::editor
