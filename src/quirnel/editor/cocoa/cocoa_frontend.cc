/*
 * Adapts the Cocoa kit's views, buttons and file panels to the interfaces the editor is written
 * against. Each adapter owns one kit object by value and forwards to it, and the frontend creates
 * them on request. An editor first opens a host view inside the parent's native view, then a
 * surface inside that host view; buttons and file panels are attached to the surface. Kit failures
 * are passed on as errors.
 */
#include "quirnel/editor/cocoa/cocoa_frontend.h"

#include <utility>

#include "quirnel/editor/cocoa/cocoa_surface.h"
#include "ui/cocoa/button.h"
#include "ui/cocoa/file_picker.h"
#include "ui/cocoa/host_view.h"

namespace quirnel::editor {
namespace {

namespace kit = tavrok::ui::cocoa;

// Owns the kit's view and gives out its native handle, which OpenSurface needs as the parent of
// the editor's own view.
class CocoaHostView final : public HostView {
 public:
  explicit CocoaHostView(kit::View view) : view_(std::move(view)) {}
  base::Error Resize(int32_t width, int32_t height) override { return view_.Resize({width, height}); }
  void Close() override { view_.Close(); }
  CocoaId Native() const { return view_.Native(); }

 private:
  kit::View view_;
};

class CocoaButton final : public NativeButton {
 public:
  explicit CocoaButton(kit::Button button) : button_(std::move(button)) {}
  void Close() override { button_.Close(); }

 private:
  kit::Button button_;
};

// Copies the options field by field, because the kit does not know the editor's types.
kit::FilePanelOptions KitOptions(const FileDialogOptions& options) {
  kit::FilePanelOptions out;
  out.title = options.title;
  out.extensions = options.extensions;
  out.initial_path = options.initial_path;
  out.require_sheet = options.require_sheet;
  out.use_url_path = options.use_url_path;
  return out;
}

// The native view behind a surface, or 0 when the surface is not a Cocoa one; buttons and file
// panels use it as their place of attachment.
CocoaId AnchorOf(EditorSurface& surface) {
  auto* cocoa = dynamic_cast<ScriptCocoaSurface*>(&surface);
  return cocoa != nullptr ? cocoa->View() : 0;
}

// Keeps one kit picker for both opening and saving, so Picking and Close apply to whichever panel
// was asked for last.
class CocoaPicker final : public FilePicker {
 public:
  base::Error Open(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string&)> done) override {
    return picker_.Open(AnchorOf(anchor), KitOptions(options), std::move(done));
  }
  base::Error Save(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string&)> done) override {
    return picker_.Save(AnchorOf(anchor), KitOptions(options), std::move(done));
  }
  bool Picking() const override { return picker_.Picking(); }
  void Close() override { picker_.Close(); }

 private:
  kit::FilePicker picker_;
};

class CocoaFrontend final : public EditorFrontend {
 public:
  std::string_view Platform() const override { return kCocoaPlatform; }

  base::Result<std::unique_ptr<HostView>> OpenHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    // The parent arrives as an untyped pointer and is reinterpreted as an Objective-C object
    // handle; the caller must pass an NSView.
    auto view = kit::Open(reinterpret_cast<CocoaId>(parent), {width, height}, interval, std::move(tick));
    if (!view) return view.error();
    return std::unique_ptr<HostView>(std::make_unique<CocoaHostView>(std::move(*view)));
  }

  base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView& view, ScriptEditor& owner) override {
    // A host view made by another frontend fails the cast and is answered with an error, as is one
    // without a native view.
    auto* host = dynamic_cast<CocoaHostView*>(&view);
    if (host == nullptr || host->Native() == 0)
      return base::Error::New("could not open the Quirnel Cocoa surface");
    auto surface = OpenScriptCocoaSurface(host->Native(), owner);
    if (!surface) return surface.error();
    return std::shared_ptr<EditorSurface>(std::move(*surface));
  }

  // The kit's square buttons and AppKit's text show the toolbar and the
  // status line, as in every Cocoa plug-in.
  bool NativeWidgets() const override { return true; }
  // AppKit sizes views in points; the surface paints at the window's
  // backing scale.
  bool SizesInPixels() const override { return false; }

  base::Result<std::unique_ptr<NativeButton>> OpenButton(EditorSurface& parent, const ButtonOptions& options,
                                                         std::function<void()> activate) override {
    kit::ButtonStyle style;
    style.font_name = options.font_name;
    style.font_size = options.font_size;
    style.square = options.square;
    const EditorRect& r = options.rect;
    // The rectangle goes over as its four edges, not as origin and size.
    auto button = kit::OpenButton(AnchorOf(parent), {r.left, r.top, r.right, r.bottom}, options.title,
                                  std::move(activate), std::move(style));
    if (!button) return button.error();
    return std::unique_ptr<NativeButton>(std::make_unique<CocoaButton>(std::move(*button)));
  }

  std::unique_ptr<FilePicker> MakeFilePicker() override { return std::make_unique<CocoaPicker>(); }
  Clipboard& SystemClipboard() override { return board_; }

 private:
  // One pasteboard object serves every editor on this frontend; SystemClipboard returns a
  // reference, so the frontend must outlive its users.
  ScriptPasteboard board_;
};

}  // namespace

std::shared_ptr<EditorFrontend> MakeCocoaFrontend() { return std::make_shared<CocoaFrontend>(); }

}  // namespace quirnel::editor
