// Renders through a built CLAP plug-in, loaded and driven by the CLAP test
// host as a host application would bounce a track: offline render mode, the
// script in a state, the blocks through clap_plugin.process on the host's
// audio thread.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "base/format.h"
#include "claphost/host.h"
#include "claphost/module.h"
#include "quirnel/knobs.h"
#include "renderer.h"
#include "vsthost/state_image.h"

namespace quirnel::cli {
namespace {

namespace clap = claphost::abi;

// [main-thread] Owns the module, the host and the instance, dropped in
// the reverse order.
class ClapRenderer final : public BlockRenderer {
 public:
  ClapRenderer(std::unique_ptr<claphost::Module> module, std::unique_ptr<claphost::Host> host)
      : module_(std::move(module)), host_(std::move(host)) {}
  ~ClapRenderer() override { instance_.reset(); }

  base::Error Start(const std::string& script_text, double sample_rate, int max_block) {
    const std::vector<const clap::PluginDescriptor*> plugins = module_->Descriptors();
    if (plugins.empty() || plugins[0] == nullptr)
      return base::Error::New("the CLAP module offers no plug-in");
    auto instance = claphost::Instance::Create(*module_, *host_, plugins[0]->id);
    if (!instance) return instance.error();
    instance_ = std::move(instance).value();
    if (!instance_->Init()) return base::Error::New("clap_plugin.init answered false");
    if (!instance_->LoadState(vsthost::ScriptState(script_text))) {
      return base::Error::New("the plug-in refused the script state");
    }
    instance_->RunCallbacks();
    // A render has no deadline: tell the plug-in so when it asks for it.
    if (const auto* render = instance_->Extension<clap::PluginRender>(clap::kExtRender)) {
      (void)render->set(instance_->Plugin(), clap::kRenderOffline);
    }
    sample_rate_ = sample_rate;
    max_block_ = max_block;
    if (!instance_->Activate(sample_rate, static_cast<uint32_t>(max_block))) {
      return base::Error::New("clap_plugin.activate answered false");
    }
    if (!instance_->StartProcessing()) return base::Error::New("clap_plugin.start_processing answered false");
    left_.resize(static_cast<size_t>(max_block));
    right_.resize(static_cast<size_t>(max_block));
    return {};
  }

  base::Error Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                      size_t frames) override {
    if (frames > static_cast<size_t>(max_block_))
      return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    left_.assign(in_left, in_left + frames);
    right_.assign(in_right, in_right + frames);
    clap::EventTransport transport{};
    transport.header = {sizeof(transport), 0, clap::kCoreEventSpaceId, clap::kEventTransport, 0};
    transport.flags = clap::kTransportHasTempo | clap::kTransportHasBeatsTimeline |
                      (playing_ ? clap::kTransportIsPlaying : 0u);
    transport.tempo = tempo_;
    transport.song_pos_beats = static_cast<int64_t>(std::llround(beats_ * clap::kFixedPointFactor));
    const int32_t status = instance_->Process(left_, right_, &events_, nullptr, &transport);
    events_.Clear();
    if (status == clap::kProcessError) return base::Error::New("clap_plugin.process answered an error");
    std::copy(left_.begin(), left_.end(), out_left);
    std::copy(right_.begin(), right_.end(), out_right);
    if (playing_) beats_ += static_cast<double>(frames) / sample_rate_ * tempo_ / 60.0;
    return {};
  }

  base::Error SetParameter(size_t slot, double value) override {
    if (slot >= kKnobSlots || !std::isfinite(value)) {
      return base::Errorf("the plug-in refused a value for parameter slot %d", slot);
    }
    events_.AddParamValue(0, KnobId(slot), value);
    return {};
  }

  // The transport event is rebuilt for each block from these.
  void SetTransport(double tempo, bool playing) override {
    tempo_ = tempo;
    playing_ = playing;
  }

 private:
  std::unique_ptr<claphost::Module> module_;
  std::unique_ptr<claphost::Host> host_;
  std::unique_ptr<claphost::Instance> instance_;
  claphost::InputEventList events_;
  std::vector<float> left_, right_;
  double sample_rate_ = 0;
  int max_block_ = 0;
  double tempo_ = 120;
  bool playing_ = false;
  double beats_ = 0;
};

}  // namespace

base::Result<std::unique_ptr<BlockRenderer>> MakeClapRenderer(const std::string& path,
                                                              const std::string& script_text,
                                                              double sample_rate, int max_block) {
  // Kept mapped, as for VST3: the plug-in's registries live in its globals.
  auto module = claphost::Module::Open(path, /*keep_loaded=*/true);
  if (!module) return module.error();
  auto renderer =
      std::make_unique<ClapRenderer>(std::move(module).value(), std::make_unique<claphost::Host>());
  if (base::Error err = renderer->Start(script_text, sample_rate, max_block)) return err;
  return std::unique_ptr<BlockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
