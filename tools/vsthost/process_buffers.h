// Channel buffers of one main input and one main output bus, and the
// ProcessData record that points at them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vst3/abi/constants.h"
#include "vst3/abi/process_data.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

struct BufferLayout {
  int32_t input_channels = 2;   // 0: no input bus
  int32_t output_channels = 2;  // 0: no output bus
  // kSample32 or kSample64: which buffers exist and what ProcessData asks for
  // (64-bit to test that a plug-in refuses it).
  int32_t symbolic_sample_size = abi::kSample32;
};

// [audio-thread] for Prepare and the buffers during process; one thread at
// a time. Not movable: the record points into the object.
class ProcessBuffers {
 public:
  explicit ProcessBuffers(int32_t max_frames, BufferLayout layout = {});
  ProcessBuffers(const ProcessBuffers&) = delete;
  ProcessBuffers& operator=(const ProcessBuffers&) = delete;

  // Fills the record for a block of `frames` samples (at most max_frames; a
  // larger or negative number is passed on as given, to test a plug-in's
  // guard). Events, parameter changes and the context set on data() stay.
  abi::ProcessData& Prepare(int32_t frames);
  abi::ProcessData& data() { return data_; }

  // Whole channels of max_frames samples, for the layout's sample size.
  std::span<float> Input(int32_t channel) { return in32_[static_cast<size_t>(channel)]; }
  std::span<float> Output(int32_t channel) { return out32_[static_cast<size_t>(channel)]; }
  std::span<double> Input64(int32_t channel) { return in64_[static_cast<size_t>(channel)]; }
  std::span<double> Output64(int32_t channel) { return out64_[static_cast<size_t>(channel)]; }

  // Sets every output sample, so a test can tell untouched output apart.
  void FillOutputs(double value);

  const BufferLayout& Layout() const { return layout_; }
  int32_t MaxFrames() const { return max_frames_; }
  abi::AudioBusBuffers& InputBus() { return input_bus_; }
  abi::AudioBusBuffers& OutputBus() { return output_bus_; }

 private:
  const int32_t max_frames_;
  const BufferLayout layout_;
  std::vector<std::vector<float>> in32_, out32_;
  std::vector<std::vector<double>> in64_, out64_;
  std::vector<float*> in_ptr32_, out_ptr32_;
  std::vector<double*> in_ptr64_, out_ptr64_;
  abi::AudioBusBuffers input_bus_{};
  abi::AudioBusBuffers output_bus_{};
  abi::ProcessData data_{};
};

}  // namespace vsthost
