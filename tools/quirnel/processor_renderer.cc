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
class processorRenderer final : public blockRenderer {
 public:
  explicit processorRenderer(int maxBlock)
      : maxBlock_(static_cast<size_t>(maxBlock)),
        context_(tavrok::process::Capacities::ForMaxBlockSize(maxBlock)) {}

  base::Error start(const std::string& scriptText, double sampleRate) {
    if (base::Error err = processor_.setScript(scriptText)) return err;
    if (base::Error err = processor_.Initialize(sampleRate, static_cast<int32_t>(maxBlock_))) return err;
    context_.SampleRate = sampleRate;
    return processor_.SetActive(true);
  }

  base::Error process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      size_t frames) override {
    if (frames > maxBlock_) return base::Errorf("block of %d frames exceeds %d", frames, maxBlock_);
    context_.Input.Clear();
    context_.Output.Clear();
    // The processor only reads its inputs; the context's lists are mutable
    // spans because in-place hosts hand the same buffer to both sides.
    context_.Input.Append(std::span<float>(const_cast<float*>(inLeft), frames));
    context_.Input.Append(std::span<float>(const_cast<float*>(inRight), frames));
    context_.Output.Append(std::span<float>(outLeft, frames));
    context_.Output.Append(std::span<float>(outRight, frames));
    context_.SetNumSamples(static_cast<int64_t>(frames));
    processor_.ProcessAudio(context_);
    if (context_.Transport.IsPlaying) {
      context_.Transport.ProjectTimeSamples += static_cast<int64_t>(frames);
    }
    return {};
  }

  base::Error setParameter(size_t slot, double value) override {
    const std::shared_ptr<tavrok::param::Parameter> p = processor_.GetParameters()->GetOK(knobID(slot));
    if (p == nullptr) return base::Errorf("no parameter slot %d", slot);
    p->SetNormalized(value);
    return {};
  }

  void setTransport(double tempo, bool playing) override {
    context_.Transport.Tempo = tempo;
    context_.Transport.HasTempo = true;
    context_.Transport.IsPlaying = playing;
  }

 private:
  size_t maxBlock_;
  processor processor_;
  tavrok::process::Context context_;
};

}  // namespace

base::Result<std::unique_ptr<blockRenderer>> makeProcessorRenderer(const std::string& scriptText,
                                                                   double sampleRate, int maxBlock) {
  auto renderer = std::make_unique<processorRenderer>(maxBlock);
  if (base::Error err = renderer->start(scriptText, sampleRate)) return err;
  return std::unique_ptr<blockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
