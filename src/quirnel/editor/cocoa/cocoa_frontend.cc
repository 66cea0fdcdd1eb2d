#include "quirnel/editor/cocoa/cocoa_frontend.h"

#include <utility>

#include "quirnel/editor/cocoa/cocoa_surface.h"
#include "ui/cocoa/button.h"
#include "ui/cocoa/file_picker.h"
#include "ui/cocoa/host_view.h"

namespace quirnel::editor {
namespace {

namespace kit = tavrok::ui::cocoa;

class cocoaHostView final : public hostView {
 public:
  explicit cocoaHostView(kit::View view) : view_(std::move(view)) {}
  base::Error resize(int32_t width, int32_t height) override { return view_.Resize({width, height}); }
  void close() override { view_.Close(); }
  cocoaId native() const { return view_.Native(); }

 private:
  kit::View view_;
};

class cocoaButton final : public toolbarButton {
 public:
  explicit cocoaButton(kit::Button button) : button_(std::move(button)) {}
  void close() override { button_.Close(); }

 private:
  kit::Button button_;
};

kit::FilePanelOptions kitOptions(const filePanelOptions& options) {
  kit::FilePanelOptions out;
  out.Title = options.title;
  out.Extensions = options.extensions;
  out.InitialPath = options.initialPath;
  out.RequireSheet = options.requireSheet;
  out.UseURLPath = options.useURLPath;
  return out;
}

cocoaId anchorOf(editorSurface& surface) {
  auto* cocoa = dynamic_cast<scriptCocoaSurface*>(&surface);
  return cocoa != nullptr ? cocoa->view() : 0;
}

class cocoaPicker final : public filePicker {
 public:
  base::Error open(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string&)> done) override {
    return picker_.Open(anchorOf(anchor), kitOptions(options), std::move(done));
  }
  base::Error save(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string&)> done) override {
    return picker_.Save(anchorOf(anchor), kitOptions(options), std::move(done));
  }
  bool picking() const override { return picker_.Picking(); }
  void close() override { picker_.Close(); }

 private:
  kit::FilePicker picker_;
};

class cocoaFrontend final : public editorFrontend {
 public:
  std::string_view platform() const override { return kCocoaPlatform; }

  base::Result<std::unique_ptr<hostView>> openHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    auto view = kit::Open(reinterpret_cast<cocoaId>(parent), {width, height}, interval, std::move(tick));
    if (!view) return view.error();
    return std::unique_ptr<hostView>(std::make_unique<cocoaHostView>(std::move(*view)));
  }

  base::Result<std::shared_ptr<editorSurface>> openSurface(hostView& view, scriptCocoa& owner) override {
    auto* host = dynamic_cast<cocoaHostView*>(&view);
    if (host == nullptr || host->native() == 0)
      return base::Error::New("could not open the Quirnel Cocoa surface");
    auto surface = openScriptCocoaSurface(host->native(), owner);
    if (!surface) return surface.error();
    return std::shared_ptr<editorSurface>(std::move(*surface));
  }

  base::Result<std::unique_ptr<toolbarButton>> openButton(editorSurface& parent, const buttonOptions& options,
                                                          std::function<void()> activate) override {
    kit::ButtonStyle style;
    style.FontName = options.fontName;
    style.FontSize = options.fontSize;
    style.Square = options.square;
    const editorRect& r = options.rect;
    auto button = kit::OpenButton(anchorOf(parent), {r.left, r.top, r.right, r.bottom}, options.title,
                                  std::move(activate), std::move(style));
    if (!button) return button.error();
    return std::unique_ptr<toolbarButton>(std::make_unique<cocoaButton>(std::move(*button)));
  }

  std::unique_ptr<filePicker> makeFilePicker() override { return std::make_unique<cocoaPicker>(); }
  clipboard& systemClipboard() override { return board_; }

 private:
  scriptPasteboard board_;
};

}  // namespace

std::shared_ptr<editorFrontend> makeCocoaFrontend() { return std::make_shared<cocoaFrontend>(); }

}  // namespace quirnel::editor
