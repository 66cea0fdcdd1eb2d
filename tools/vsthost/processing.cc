#include "vsthost/processing.h"

#include <algorithm>

#include "base/format.h"
#include "vst3/abi/constants.h"
#include "vsthost/errors.h"

namespace vsthost {
namespace {

base::Error Misuse(std::string message) { return base::Error::Wrap(std::move(message), ErrMisuse); }

}  // namespace

Processing::Processing(Instance& instance, BufferLayout layout)
    : instance_(instance), layout_{layout.inputChannels, layout.outputChannels, abi::kSample32} {}

Processing::~Processing() {
  if (processing_) (void)SetProcessing(false);
  if (active_) (void)SetActive(false);
}

base::Error Processing::SetupProcessing(double sampleRate, int32_t maxBlock, int32_t processMode) {
  abi::ProcessSetup setup{processMode, abi::kSample32, maxBlock, sampleRate};
  abi::IAudioProcessor* processor = instance_.processor();
  if (base::Error err = CallError("setupProcessing", processor->vtbl->setupProcessing(processor, &setup))) {
    return err;
  }
  buffers_ = std::make_unique<ProcessBuffers>(maxBlock, layout_);
  context_ = {};
  context_.state = abi::kTempoValid | abi::kTimeSigValid | abi::kContTimeValid;
  context_.sampleRate = sampleRate;
  context_.tempo = 120;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;
  return {};
}

base::Error Processing::SetActive(bool active) {
  abi::IComponent* component = instance_.component();
  const abi::TBool state = active ? abi::kTrue : abi::kFalse;
  if (base::Error err = CallError(base::Sprintf("setActive(%d)", int{state}),
                                  component->vtbl->setActive(component, state))) {
    return err;
  }
  active_ = active;
  return {};
}

base::Error Processing::SetProcessing(bool processing) {
  abi::IAudioProcessor* processor = instance_.processor();
  const abi::TBool state = processing ? abi::kTrue : abi::kFalse;
  // The state is taken as the host asked even when the plug-in refuses, so
  // the destructor still undoes it.
  processing_ = processing;
  return CallError(base::Sprintf("setProcessing(%d)", int{state}),
                   processor->vtbl->setProcessing(processor, state));
}

base::Error Processing::Start(double sampleRate, int32_t maxBlock) {
  if (base::Error err = SetupProcessing(sampleRate, maxBlock)) return err;
  if (base::Error err = SetActive(true)) return err;
  return SetProcessing(true);
}

base::Error Processing::Stop() {
  base::Error stopErr = SetProcessing(false);
  base::Error deactivateErr = SetActive(false);
  return base::Error::Join({stopErr, deactivateErr});
}

base::Error Processing::Process(int32_t frames, std::span<const std::span<const float>> in,
                                std::span<const std::span<float>> out) {
  if (!buffers_) return Misuse("process: setupProcessing has not succeeded");
  if (frames < 0 || frames > buffers_->maxFrames()) {
    return Misuse(
        base::Sprintf("process: %d frames for blocks of at most %d", frames, buffers_->maxFrames()));
  }
  const auto shortSpan = [frames](const auto& span) { return span.size() < static_cast<size_t>(frames); };
  if (std::any_of(in.begin(), in.end(), shortSpan) || std::any_of(out.begin(), out.end(), shortSpan)) {
    return Misuse(base::Sprintf("process: a channel span holds fewer than %d samples", frames));
  }

  for (int32_t c = 0; c < layout_.inputChannels; ++c) {
    std::span<float> channel = buffers_->input(c);
    std::fill(channel.begin(), channel.end(), 0.0f);
    if (static_cast<size_t>(c) < in.size())
      std::copy_n(in[static_cast<size_t>(c)].begin(), frames, channel.begin());
  }
  buffers_->FillOutputs(0.0);
  outputEvents_.Clear();
  outputChanges_.Clear();

  abi::ProcessData& data = buffers_->Prepare(frames);
  data.inputEvents = inputEvents_.list();
  data.outputEvents = outputEvents_.list();
  data.inputParameterChanges = inputChanges_.changes();
  data.outputParameterChanges = outputChanges_.changes();
  data.processContext = sendContext_ ? &context_ : nullptr;

  abi::IAudioProcessor* processor = instance_.processor();
  lastResult_ = processor->vtbl->process(processor, &data);

  const size_t copied = std::min(out.size(), static_cast<size_t>(layout_.outputChannels));
  for (size_t c = 0; c < copied; ++c) {
    std::copy_n(buffers_->output(static_cast<int32_t>(c)).begin(), frames, out[c].begin());
  }
  inputEvents_.Clear();
  inputChanges_.Clear();
  context_.projectTimeSamples += frames;
  context_.continousTimeSamples += frames;
  return CallError("process", lastResult_);
}

}  // namespace vsthost
