/*
 * Takes a plug-in through set-up, activation and processing, then feeds it blocks. SetupProcessing
 * must succeed before the first block, because it creates the buffers. Both Process forms check
 * the sample width and share ProcessSamples, which copies the input in, calls the plug-in and
 * copies the output back. `active_` and `processing_` record what the destructor still has to
 * undo.
 */
#include "vsthost/processing.h"

#include <algorithm>

#include "base/format.h"
#include "vst3/abi/constants.h"
#include "vsthost/errors.h"

namespace vsthost {
namespace {

base::Error Misuse(std::string message) { return base::Error::Wrap(std::move(message), kErrMisuse); }

}  // namespace

Processing::Processing(Instance& instance, BufferLayout layout) : instance_(instance), layout_(layout) {}

// Undoes the steps in the reverse order of Start and drops the errors, which a destructor cannot
// return. The instance is held by reference, so it must outlive this object.
Processing::~Processing() {
  if (processing_) (void)SetProcessing(false);
  if (active_) (void)SetActive(false);
}

base::Error Processing::SetupProcessing(double sample_rate, int32_t max_block, int32_t process_mode) {
  abi::ProcessSetup setup{process_mode, layout_.symbolic_sample_size, max_block, sample_rate};
  abi::IAudioProcessor* processor = instance_.Processor();
  // Buffers and context are replaced only once the plug-in has accepted, so a refused second
  // set-up leaves the earlier ones in use.
  if (base::Error err = CallError("setupProcessing", processor->vtbl->setupProcessing(processor, &setup))) {
    return err;
  }
  // A repeated set-up frees the old buffers; pointers and spans taken from them become invalid.
  buffers_ = std::make_unique<ProcessBuffers>(max_block, layout_);
  // Resets the sample positions to zero and discards what a caller had set through Context().
  context_ = {};
  context_.state = abi::kTempoValid | abi::kTimeSigValid | abi::kContTimeValid;
  context_.sampleRate = sample_rate;
  context_.tempo = 120;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;
  return {};
}

base::Error Processing::SetActive(bool active) {
  abi::IComponent* component = instance_.Component();
  const abi::TBool state = active ? abi::kTrue : abi::kFalse;
  if (base::Error err = CallError(base::Sprintf("setActive(%d)", int{state}),
                                  component->vtbl->setActive(component, state))) {
    return err;
  }
  // Changed only on success: when deactivation is refused, the flag stays true and the destructor
  // tries again.
  active_ = active;
  return {};
}

base::Error Processing::SetProcessing(bool processing) {
  abi::IAudioProcessor* processor = instance_.Processor();
  const abi::TBool state = processing ? abi::kTrue : abi::kFalse;
  // The state is taken as the host asked even when the plug-in refuses, so
  // the destructor still undoes it.
  processing_ = processing;
  return CallError(base::Sprintf("setProcessing(%d)", int{state}),
                   processor->vtbl->setProcessing(processor, state));
}

// Ends at the first failure without undoing earlier steps. If the last step is refused, the
// plug-in stays active until Stop or the destructor.
base::Error Processing::Start(double sample_rate, int32_t max_block) {
  if (base::Error err = SetupProcessing(sample_rate, max_block)) return err;
  if (base::Error err = SetActive(true)) return err;
  return SetProcessing(true);
}

base::Error Processing::Stop() {
  // Deactivation is attempted even when this call fails, and Join reports both results.
  base::Error stop_err = SetProcessing(false);
  base::Error deactivate_err = SetActive(false);
  return base::Error::Join({stop_err, deactivate_err});
}

namespace {

// The unnamed pointer only selects the overload by sample type and is never read, so the template
// can pass a null one.
std::span<float> InputOf(ProcessBuffers& b, int32_t c, float*) { return b.Input(c); }
std::span<double> InputOf(ProcessBuffers& b, int32_t c, double*) { return b.Input64(c); }
std::span<float> OutputOf(ProcessBuffers& b, int32_t c, float*) { return b.Output(c); }
std::span<double> OutputOf(ProcessBuffers& b, int32_t c, double*) { return b.Output64(c); }

}  // namespace

base::Error Processing::Process(int32_t frames, std::span<const std::span<const float>> in,
                                std::span<const std::span<float>> out) {
  if (layout_.symbolic_sample_size != abi::kSample32)
    return Misuse("process: 32-bit samples in a 64-bit layout");
  return ProcessSamples(frames, in, out);
}

base::Error Processing::Process(int32_t frames, std::span<const std::span<const double>> in,
                                std::span<const std::span<double>> out) {
  if (layout_.symbolic_sample_size != abi::kSample64)
    return Misuse("process: 64-bit samples in a 32-bit layout");
  return ProcessSamples(frames, in, out);
}

template <class Sample>
base::Error Processing::ProcessSamples(int32_t frames, std::span<const std::span<const Sample>> in,
                                       std::span<const std::span<Sample>> out) {
  // The checks come before any change, so a refused call keeps the queued input, the transport
  // position and the last result.
  if (!buffers_) return Misuse("process: setupProcessing has not succeeded");
  if (frames < 0 || frames > buffers_->MaxFrames()) {
    return Misuse(
        base::Sprintf("process: %d frames for blocks of at most %d", frames, buffers_->MaxFrames()));
  }
  // `frames` is known not to be negative here, so the cast keeps its value. Spans beyond the
  // layout's channels are checked too.
  const auto short_span = [frames](const auto& span) { return span.size() < static_cast<size_t>(frames); };
  if (std::any_of(in.begin(), in.end(), short_span) || std::any_of(out.begin(), out.end(), short_span)) {
    return Misuse(base::Sprintf("process: a channel span holds fewer than %d samples", frames));
  }

  for (int32_t c = 0; c < layout_.input_channels; ++c) {
    std::span<Sample> channel = InputOf(*buffers_, c, static_cast<Sample*>(nullptr));
    // Clears the whole channel, not just this block: with room for 512 frames and a block of 64,
    // samples 64 to 511 are zero and not left from an earlier block.
    std::fill(channel.begin(), channel.end(), Sample{0});
    if (static_cast<size_t>(c) < in.size())
      std::copy_n(in[static_cast<size_t>(c)].begin(), frames, channel.begin());
  }
  buffers_->FillOutputs(0.0);
  // Cleared here and not after the call, so the caller can read the plug-in's output until the
  // next block.
  output_events_.Clear();
  output_changes_.Clear();

  abi::ProcessData& data = buffers_->Prepare(frames);
  data.inputEvents = input_events_.List();
  data.outputEvents = output_events_.List();
  data.inputParameterChanges = input_changes_.Changes();
  data.outputParameterChanges = output_changes_.Changes();
  data.processContext = send_context_ ? &context_ : nullptr;

  abi::IAudioProcessor* processor = instance_.Processor();
  // The result is kept and reported only at the end, so output is copied, input cleared and the
  // position advanced even when the plug-in answers an error.
  last_result_ = processor->vtbl->process(processor, &data);

  // With two channels and one output span, only channel 0 is copied; spans beyond the layout's
  // channels are left untouched.
  const size_t copied = std::min(out.size(), static_cast<size_t>(layout_.output_channels));
  for (size_t c = 0; c < copied; ++c) {
    std::copy_n(OutputOf(*buffers_, static_cast<int32_t>(c), static_cast<Sample*>(nullptr)).begin(), frames,
                out[c].begin());
  }
  input_events_.Clear();
  input_changes_.Clear();
  // Advanced after the call, so the plug-in sees the position of the block's first sample: 0, then
  // 512, then 1024 for blocks of 512.
  context_.projectTimeSamples += frames;
  context_.continousTimeSamples += frames;
  return CallError("process", last_result_);
}

}  // namespace vsthost
