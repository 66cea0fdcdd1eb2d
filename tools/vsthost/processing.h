// Drives an instance the way a host's audio engine does: setup, activation,
// then blocks of deinterleaved float samples with the block's events,
// parameter changes and transport context.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "vst3/abi/constants.h"
#include "vst3/abi/process_data.h"
#include "vsthost/event_list.h"
#include "vsthost/instance.h"
#include "vsthost/parameter_changes.h"
#include "vsthost/process_buffers.h"

namespace vsthost {

// [main-thread] for the setup calls, [audio-thread] for Process; a test
// drives both from one thread. Errors wrap kErrCallFailed (the plug-in
// answered something other than kResultOk) or kErrMisuse.
class Processing {
 public:
  // In the layout's sample size: set-up asks for it, and the blocks pass
  // through the buffers of that size.
  explicit Processing(Instance& instance, BufferLayout layout = {});
  // Stops processing and deactivates when the plug-in was left running.
  ~Processing();
  Processing(const Processing&) = delete;
  Processing& operator=(const Processing&) = delete;

  // setupProcessing for the layout's sample size, and buffers for
  // max_block frames.
  base::Error SetupProcessing(double sample_rate, int32_t max_block, int32_t process_mode = abi::kRealtime);
  base::Error SetActive(bool active);
  base::Error SetProcessing(bool processing);
  // The three above in a host's order.
  base::Error Start(double sample_rate, int32_t max_block);
  // SetProcessing(false), then SetActive(false).
  base::Error Stop();

  // One block of `frames` samples: in[c] is copied into input channel c
  // (missing channels are silent), the outputs start at zero, and output
  // channel c is copied into out[c] afterwards. Each span must hold at least
  // `frames` samples. The input events and changes apply to this block only
  // and are cleared after it; the output ones are cleared before it.
  base::Error Process(int32_t frames, std::span<const std::span<const float>> in,
                      std::span<const std::span<float>> out);
  // The same in 64-bit samples, for a layout of kSample64 (and the other way
  // round: each form is refused as misuse in the other layout).
  base::Error Process(int32_t frames, std::span<const std::span<const double>> in,
                      std::span<const std::span<double>> out);
  // What the last process call answered.
  abi::tresult LastResult() const { return last_result_; }

  EventList& InputEvents() { return input_events_; }
  EventList& OutputEvents() { return output_events_; }
  ParameterChanges& InputChanges() { return input_changes_; }
  ParameterChanges& OutputChanges() { return output_changes_; }
  // Sent with every block while send_context_ is on (the default); its sample
  // positions advance by each block's length.
  abi::ProcessContext& Context() { return context_; }
  void SetSendContext(bool send) { send_context_ = send; }
  // Null before SetupProcessing.
  ProcessBuffers* Buffers() { return buffers_.get(); }

 private:
  Instance& instance_;
  const BufferLayout layout_;
  std::unique_ptr<ProcessBuffers> buffers_;
  EventList input_events_;
  EventList output_events_;
  ParameterChanges input_changes_;
  ParameterChanges output_changes_;
  abi::ProcessContext context_{};
  bool send_context_ = true;
  bool active_ = false;
  bool processing_ = false;
  abi::tresult last_result_ = abi::kResultOk;

  template <class Sample>
  base::Error ProcessSamples(int32_t frames, std::span<const std::span<const Sample>> in,
                             std::span<const std::span<Sample>> out);
};

}  // namespace vsthost
