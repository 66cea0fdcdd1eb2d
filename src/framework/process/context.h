// One processing call: the block's channel buffers and sample count, its
// transport, its sample-accurate parameter changes and its events.
//
// The component core builds a context on the main thread, with every buffer
// sized for the largest block, and hands it to the audio thread, which owns
// it for the duration of a processing call. Nothing the audio thread calls
// allocates, locks or blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/midi/event_queue.h"
#include "framework/param/registry.h"
#include "framework/process/channel_list.h"
#include "framework/process/multi_bus.h"
#include "framework/process/parameter_changes.h"
#include "framework/process/transport.h"

namespace tavrok::process {

// Storage sizes of a context.
struct Capacities {
  size_t block_size = 8192;         // samples of the largest block
  size_t parameter_changes = 8192;  // entries of the parameter-change array
  size_t events = 1024;             // events of each event queue

  // When the component is created.
  static Capacities AtCreation() { return Capacities(); }
  // When processing is set up: a negative block size counts as 0; the change
  // array holds the block size clamped to 128..16384.
  static Capacities ForMaxBlockSize(int64_t max_block_size);
};

// The precision of a call's samples, as the host chose it at set-up.
enum class SampleSize : uint8_t { k32, k64 };

class Context {
 public:
  // [main-thread]
  explicit Context(Capacities capacities = Capacities::AtCreation());
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  ChannelList input;   // main input channels
  ChannelList output;  // main output channels
  // With k64 the main channels are input64 and output64 (and those of each
  // bus its channels64), the single-precision lists empty; with k32 the
  // other way round. Only a processor that offers 64-bit processing sees
  // k64.
  SampleSize sample_size = SampleSize::k32;
  ChannelList64 input64;
  ChannelList64 output64;
  double sample_rate = 0.0;
  // Present when the processor has a bus configuration.
  std::optional<MultiBusContext> buses;
  TransportInfo transport;

  // [main-thread] Builds Buses for `config`, which must outlive the context.
  void SetBusConfiguration(const bus::Configuration& config);
  // [main-thread] The parameters that ApplyParameterChange and Param reach.
  // The context takes a lookup table of the registry's present parameters,
  // so call it again after registering more.
  void SetParameters(const param::Registry* registry);
  const param::Registry* Parameters() const { return params_; }

  // [audio-thread] Everything below.
  // Values below 1 count as 0.
  void SetNumSamples(int64_t n);
  // The set count; else the first input channel's length; else (no input or
  // an empty one) the first output channel's; else 0. The channels are
  // those of the call's sample size.
  int64_t NumSamples() const;
  bool HasNumSamples() const { return has_num_samples_; }

  ParameterChangeList& ParameterChanges() { return param_changes_; }
  const ParameterChangeList& ParameterChanges() const { return param_changes_; }
  void RecordParameterChange(const ParameterChange& change) { param_changes_.Record(change); }
  void SortParameterChanges() { param_changes_.Sort(); }
  void ResetParameterChanges() { param_changes_.Reset(); }
  bool HasParameterChanges() const { return param_changes_.Count() > 0; }
  int64_t CoalescedParameterChanges() const { return param_changes_.Coalesced(); }
  int64_t DroppedParameterChanges() const { return param_changes_.Dropped(); }
  // Sets the parameter's normalised value; unknown identifiers are ignored.
  void ApplyParameterChange(uint32_t id, double value);
  // The parameter's normalised / plain value; absent for unknown identifiers.
  std::optional<double> Param(uint32_t id) const;
  std::optional<double> ParamPlain(uint32_t id) const;

  midi::EventBuffer& Events() { return event_buffer_; }
  const midi::EventBuffer& Events() const { return event_buffer_; }

  // Zeroes the first NumSamples() samples of every output channel.
  void Clear();
  // Copies each input channel to the output channel of the same index
  // (NumSamples() samples at most); works in place.
  void CopyInputToOutput();

 private:
  param::Parameter* Find(uint32_t id) const;

  int64_t num_samples_ = 0;
  bool has_num_samples_ = false;
  const param::Registry* params_ = nullptr;
  // The registry's parameters sorted by identifier, for lock-free lookup.
  std::vector<std::shared_ptr<param::Parameter>> param_index_;
  ParameterChangeList param_changes_;
  midi::EventBuffer event_buffer_;
};

}  // namespace tavrok::process
