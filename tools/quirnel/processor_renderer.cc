#include <memory>

#include "base/format.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "quirnel/processor.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

// Drives the script processor the way the host boundary does: the rate and
// block size at Initialize, then one context per block over the caller's
// buffers, without copies.
class ProcessorRenderer final : public BlockRenderer {
 public:
  explicit ProcessorRenderer(int max_block)
      : max_block_(static_cast<size_t>(max_block)),
        context_(tavrok::process::Capacities::ForMaxBlockSize(max_block)) {}

  base::Error Start(const std::string& script_text, double sample_rate) {
    if (base::Error err = processor_.SetScript(script_text)) return err;
    if (base::Error err = processor_.Initialize(sample_rate, static_cast<int32_t>(max_block_))) return err;
    context_.sample_rate = sample_rate;
    return processor_.SetActive(true);
  }

  base::Error Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                      size_t frames) override {
    if (frames > max_block_) return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    context_.input.Clear();
    context_.output.Clear();
    // The processor only reads its inputs; the context's lists are mutable
    // spans because in-place hosts hand the same buffer to both sides.
    context_.input.Append(std::span<float>(const_cast<float*>(in_left), frames));
    context_.input.Append(std::span<float>(const_cast<float*>(in_right), frames));
    context_.output.Append(std::span<float>(out_left, frames));
    context_.output.Append(std::span<float>(out_right, frames));
    context_.SetNumSamples(static_cast<int64_t>(frames));
    processor_.ProcessAudio(context_);
    if (context_.transport.is_playing) {
      context_.transport.project_time_samples += static_cast<int64_t>(frames);
    }
    return {};
  }

  base::Error SetParameter(size_t slot, double value) override {
    const std::shared_ptr<tavrok::param::Parameter> p = processor_.GetParameters()->GetOk(KnobId(slot));
    if (p == nullptr) return base::Errorf("no parameter slot %d", slot);
    p->SetNormalized(value);
    return {};
  }

  FaultReport Faults() const override {
    const std::shared_ptr<Script> active = processor_.Active();
    return active ? active->ReportFaults() : FaultReport{};
  }

  void SetTransport(double tempo, bool playing) override {
    context_.transport.tempo = tempo;
    context_.transport.has_tempo = true;
    context_.transport.is_playing = playing;
  }

 private:
  size_t max_block_;
  ScriptProcessor processor_;
  tavrok::process::Context context_;
};

}  // namespace

base::Result<std::unique_ptr<BlockRenderer>> MakeProcessorRenderer(const std::string& script_text,
                                                                   double sample_rate, int max_block) {
  auto renderer = std::make_unique<ProcessorRenderer>(max_block);
  if (base::Error err = renderer->Start(script_text, sample_rate)) return err;
  return std::unique_ptr<BlockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
