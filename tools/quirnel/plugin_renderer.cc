// Renders through a built plug-in bundle, loaded and driven by the test
// host exactly as a host application would: the script travels in a
// component state, the blocks through IAudioProcessor::process.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "base/format.h"
#include "engine/script.h"
#include "quirnel/knobs.h"
#include "renderer.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"

namespace quirnel::cli {
namespace {

namespace abi = tavrok::vst3::abi;

// [main-thread] Owns the module, the instance and its processing, dropped
// in that reverse order.
class pluginRenderer final : public blockRenderer {
 public:
  pluginRenderer(std::unique_ptr<vsthost::Module> module, std::unique_ptr<vsthost::Instance> instance)
      : module_(std::move(module)), instance_(std::move(instance)), processing_(*instance_) {}
  ~pluginRenderer() override {
    processing_.reset();
    instance_.reset();
  }

  base::Error start(const std::string& scriptText, double sampleRate, int maxBlock) {
    if (base::Error err = instance_->Initialize()) return base::Errorf("initialize: %w", err);
    vsthost::MemoryStream state(vsthost::ScriptState(scriptText));
    abi::IComponent* component = instance_->component();
    if (component->vtbl->setState(component, state.stream()) != abi::kResultOk) {
      return base::Error::New("the plug-in refused the script state");
    }
    maxBlock_ = maxBlock;
    return processing_->Start(sampleRate, maxBlock);
  }

  base::Error process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      size_t frames) override {
    if (frames > static_cast<size_t>(maxBlock_))
      return base::Errorf("block of %d frames exceeds %d", frames, maxBlock_);
    const std::array<std::span<const float>, 2> in{std::span(inLeft, frames), std::span(inRight, frames)};
    const std::array<std::span<float>, 2> out{std::span(outLeft, frames), std::span(outRight, frames)};
    return processing_->Process(static_cast<int32_t>(frames), in, out);
  }

  base::Error setParameter(size_t slot, double value) override {
    abi::IEditController* e = instance_->controller();
    if (e == nullptr || e->vtbl->setParamNormalized(e, knobID(slot), value) != abi::kResultOk) {
      return base::Errorf("the plug-in refused a value for parameter slot %d", slot);
    }
    return {};
  }

  void setTransport(double tempo, bool playing) override {
    abi::ProcessContext& c = processing_->context();
    c.tempo = tempo;
    c.state = playing ? (c.state | abi::kPlaying) : (c.state & ~abi::kPlaying);
  }

 private:
  std::unique_ptr<vsthost::Module> module_;
  std::unique_ptr<vsthost::Instance> instance_;
  std::optional<vsthost::Processing> processing_;
  int maxBlock_ = 0;
};

}  // namespace

std::string defaultBundlePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "Quirnel.vst3";
  return (exe.parent_path() / ".." / "Quirnel.vst3").lexically_normal().string();
}

base::Result<std::unique_ptr<blockRenderer>> makePluginRenderer(const std::string& bundlePath,
                                                                const std::string& scriptText,
                                                                double sampleRate, int maxBlock) {
  // The plug-in only answers yes or no to a state; compiling here first
  // keeps the compiler's line and column in the message.
  if (!scriptText.empty()) {
    base::Result<script> compiled = compile(scriptText);
    if (!compiled) return compiled.error();
  }
  // Kept mapped: the plug-in keeps registries in globals that it never frees,
  // which would count as leaks once its code were unloaded.
  auto module = vsthost::Module::Open(bundlePath, {.keepLoaded = true});
  if (!module) return module.error();
  auto instance = vsthost::Instance::Create(**module);
  if (!instance) return instance.error();
  auto renderer = std::make_unique<pluginRenderer>(std::move(module).value(), std::move(instance).value());
  if (base::Error err = renderer->start(scriptText, sampleRate, maxBlock)) return err;
  return std::unique_ptr<blockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
