/*
 * Runs a script in this process, without a plug-in bundle, and supplies the double-precision
 * fallback for renderers that only handle floats. One context lives as long as the renderer: each
 * block points its channel lists at the caller's buffers, runs the processor and then moves the
 * transport on. Tempo and play state set between blocks therefore hold until they are changed.
 * Start has to succeed before any block is processed, and the factory at the end hands out only
 * renderers for which it did.
 */
#include <algorithm>
#include <array>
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

  // The script is set first, so a text that the processor refuses ends the start before anything
  // is initialised. Activation comes last, once the rate and block size are known.
  base::Error Start(const std::string& script_text, double sample_rate) {
    if (base::Error err = processor_.SetScript(script_text)) return err;
    if (base::Error err = processor_.Initialize(sample_rate, static_cast<int32_t>(max_block_))) return err;
    context_.sample_rate = sample_rate;
    return processor_.SetActive(true);
  }

  base::Error Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                      size_t frames) override {
    if (frames > max_block_) return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    // Append adds to what is there, so without clearing, the second block would carry four
    // channels a side, two of them pointing at the previous block's buffers.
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
    // The song position moves only while playing, and after the block, so the processor sees the
    // position of the block's first frame. Two blocks of 512 frames move it by 1024; while stopped
    // it stays put.
    if (context_.transport.is_playing) {
      context_.transport.project_time_samples += static_cast<int64_t>(frames);
    }
    return {};
  }

  base::Error Process64(const double* in_left, const double* in_right, double* out_left, double* out_right,
                        size_t frames) override {
    if (frames > max_block_) return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    context_.input64.Clear();
    context_.output64.Clear();
    context_.input64.Append(std::span<double>(const_cast<double*>(in_left), frames));
    context_.input64.Append(std::span<double>(const_cast<double*>(in_right), frames));
    context_.output64.Append(std::span<double>(out_left, frames));
    context_.output64.Append(std::span<double>(out_right, frames));
    context_.SetNumSamples(static_cast<int64_t>(frames));
    context_.sample_size = tavrok::process::SampleSize::k64;
    processor_.ProcessAudio(context_);
    // Process does not set the sample size itself, so it must be back at 32 bits before a float
    // block follows.
    context_.sample_size = tavrok::process::SampleSize::k32;
    if (context_.transport.is_playing) {
      context_.transport.project_time_samples += static_cast<int64_t>(frames);
    }
    return {};
  }

  // The slot's id is looked up among the processor's parameters, and a slot without one is an
  // error rather than being ignored. `value` is on the normalized scale.
  base::Error SetParameter(size_t slot, double value) override {
    const std::shared_ptr<tavrok::param::Parameter> p = processor_.GetParameters()->GetOk(KnobId(slot));
    if (p == nullptr) return base::Errorf("no parameter slot %d", slot);
    p->SetNormalized(value);
    return {};
  }

  // The shared pointer keeps the script alive while its faults are read. With no active script the
  // report is empty.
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

// Narrows to float, runs the renderer's own Process and widens the result, so the output has no
// more than single precision. A call of 600 frames goes through as 256, 256 and 88, in order, so
// state the renderer keeps carries across the pieces. At the first error it stops, with the output
// of earlier pieces already written.
base::Error BlockRenderer::Process64(const double* in_left, const double* in_right, double* out_left,
                                     double* out_right, size_t frames) {
  // Through the stack in pieces: a renderer's blocks are small, and this
  // keeps the fallback free of allocation.
  constexpr size_t kPiece = 256;
  // Two input and two output channels, left uninitialised: only the first n entries of each are
  // used, and the outputs count on Process having filled them.
  std::array<std::array<float, kPiece>, 4> buffers;
  for (size_t at = 0; at < frames; at += kPiece) {
    // Never more than `frames`, so a call within the renderer's block limit stays within it piece
    // by piece.
    const size_t n = std::min(kPiece, frames - at);
    for (size_t i = 0; i < n; ++i) {
      buffers[0][i] = static_cast<float>(in_left[at + i]);
      buffers[1][i] = static_cast<float>(in_right[at + i]);
    }
    if (base::Error err =
            Process(buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data(), n))
      return err;
    // Both inputs of a piece were copied before this writes, so the output buffers may be the
    // input buffers.
    for (size_t i = 0; i < n; ++i) {
      out_left[at + i] = buffers[2][i];
      out_right[at + i] = buffers[3][i];
    }
  }
  return {};
}

base::Result<std::unique_ptr<BlockRenderer>> MakeProcessorRenderer(const std::string& script_text,
                                                                   double sample_rate, int max_block) {
  auto renderer = std::make_unique<ProcessorRenderer>(max_block);
  if (base::Error err = renderer->Start(script_text, sample_rate)) return err;
  return std::unique_ptr<BlockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
