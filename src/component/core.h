// The component core: one plug-in instance around its processor. It answers
// the host's lifecycle, bus, processing, controller, state, program and MIDI
// mapping calls, owns the per-instance processing state that the audio
// thread uses, and holds the host's component handler with the
// notifications sent through it.
//
// It takes the VST3 host's input records as they come (the process set-up
// and the process data) and answers in the framework's own records
// (bus::Info, param::Parameter, the factory program list); the interface
// objects (interface/) convert those into the host's binary records and
// result codes. Other formats' adapters (clap/) hand blocks over through
// BlockIo and ProcessBlock, the same path VST3's process data takes.
//
// Threads: lifecycle calls come from the host's main thread and take `mu_`
// where they change what processing uses; Process runs on the audio thread
// and takes no lock. Everything Process touches was sized by
// SetupProcessing and is published as one `ProcessState` through an atomic
// pointer; a state that a running Process call has loaded stays alive until
// the call returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "component/factory_programs.h"
#include "framework/bus/configuration.h"
#include "framework/midi/event.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "framework/process/multi_bus.h"
#include "vst3/abi/component_handler.h"
#include "vst3/abi/constants.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/process_data.h"

namespace tavrok::component {

// What one processing set-up prepares for the audio thread. Every list here
// is sized when it is built, so a process call never allocates.
struct ProcessState {
  explicit ProcessState(process::Capacities capacities) : context(capacities) {}

  process::Context context;
  // The views of one piece of a block cut at parameter changes.
  process::ChannelList chunk_input;
  process::ChannelList chunk_output;
  process::ChannelList64 chunk_input64;
  process::ChannelList64 chunk_output64;
  std::vector<process::BusBuffers> chunk_input_buses;
  std::vector<process::BusBuffers> chunk_output_buses;
  // The block's converted input events; never grows past its reserved room.
  std::vector<midi::Event> block_events;
  // The output notes being sent back; room for the whole output queue.
  std::vector<midi::Event> output_events;
  // The first event output bus; null when there is none.
  const bus::Info* note_output_bus = nullptr;
};

// The host's side of one block, whatever the plug-in format: its audio
// buses, its events in and its output notes. A format adapter implements it
// over its host's block record. [audio-thread] No call may allocate or lock.
class BlockIo {
 public:
  virtual ~BlockIo() = default;
  // How many buses of `direction` the host passes.
  virtual int32_t AudioBusCount(bus::Direction direction) const = 0;
  // The 32-bit channel pointers of bus `index` and their count; null when
  // the host passes none.
  virtual float* const* AudioBusChannels(bus::Direction direction, int32_t index,
                                         int32_t& channel_count) const = 0;
  // The sample size of the block's channels, and the 64-bit channel
  // pointers of a block in 64-bit samples (as AudioBusChannels).
  virtual process::SampleSize BlockSampleSize() const { return process::SampleSize::k32; }
  virtual double* const* AudioBusChannels64(bus::Direction direction, int32_t index,
                                            int32_t& channel_count) const {
    (void)direction;
    (void)index;
    channel_count = 0;
    return nullptr;
  }
  // Appends the block's note events (offsets in the block) while `out` has
  // room; growing it would allocate.
  virtual void ReadNotes(std::vector<midi::Event>& out) = 0;
  // Records the block's parameter changes, normalised, in `context`.
  virtual void ReadParameterChanges(process::Context& context) = 0;
  // One output note at `offset` samples into the block.
  virtual void WriteNote(int32_t offset, uint8_t channel, uint8_t note, uint8_t velocity, bool on) = 0;
};

// What a format adapter other than VST3's hears from the core: the calls it
// turns into its host's notifications. [thread-safe] Calls come from the
// thread the processor's change happened on, never the audio thread.
class HostNotifier {
 public:
  virtual ~HostNotifier() = default;
  virtual void LatencyChanged() = 0;
  virtual void ParametersChanged() = 0;
};

class Core {
 public:
  // Builds a component around `processor`: the core, its factory programs
  // when the processor offers them, and the processor's latency and
  // parameter notifications through the host's handler. Fails with the
  // program list's error. [main-thread]
  static base::Result<std::shared_ptr<Core>> New(std::unique_ptr<plugin::Processor> processor);

  // Without factory programs or notifications; New is the way in for a
  // component a host sees. [main-thread]
  explicit Core(std::unique_ptr<plugin::Processor> processor);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core();

  plugin::Processor& ProcessorRef() const { return *processor_; }
  FactoryPrograms* ProgramList() const { return programs_.get(); }
  // The state Process would use now; for inspection. [main-thread]
  const ProcessState* PublishedState() const { return process_ctx_.load(); }

  // Lifecycle and buses. [main-thread]
  base::Error Initialize(vst3::abi::FUnknown* host_context);
  base::Error Terminate();
  base::Error SetIoMode(int32_t mode);
  base::Error SetActive(bool state);
  int32_t GetBusCount(int32_t media_type, int32_t direction);
  // The bus as the host's bus queries see it; "not implemented" when there is none.
  base::Result<bus::Info> GetBusInfo(int32_t media_type, int32_t direction, int32_t index);
  base::Error ActivateBus(int32_t media_type, int32_t direction, int32_t index, bool state);
  base::Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index);
  base::Error SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs);
  base::Error CanProcessSampleSize(int32_t symbolic_sample_size);
  uint32_t GetLatencySamples();
  uint32_t GetTailSamples();
  // `setup` may be null. [main-thread]
  base::Error SetupProcessing(const vst3::abi::ProcessSetup* setup);
  // The host may switch processing from its audio thread. [thread-safe]
  base::Error SetProcessing(bool state);
  // One host block. Allocates nothing and takes no lock. [audio-thread]
  base::Error Process(const vst3::abi::ProcessData* data);
  // One block of `frames` samples from any format; `transport` may be null.
  // The caller checked that processing is on. [audio-thread]
  base::Error ProcessBlock(int64_t frames, const process::HostTransport* transport, BlockIo& io);
  bool IsProcessing() const { return processing_.load(); }

  // Controller parameters. [main-thread]
  int32_t GetParameterCount();
  // What describes the parameter at `index` now: the processor's current
  // description when it gives one, else the registered parameter; null when
  // there is none.
  std::shared_ptr<const param::Parameter> GetParameterInfo(int32_t index);
  base::Result<std::string> GetParamStringByValue(uint32_t id, double value);
  base::Result<double> GetParamValueByString(uint32_t id, std::string_view text);
  double NormalizedParamToPlain(uint32_t id, double value);
  double PlainParamToNormalized(uint32_t id, double value);
  double GetParamNormalized(uint32_t id);
  base::Error SetParamNormalized(uint32_t id, double value);

  // The component state image and the controller's own state, for
  // processors that keep one. [main-thread]
  base::Error SetState(std::span<const uint8_t> image);
  base::Result<std::vector<uint8_t>> GetState();
  bool HasEditorState();
  base::Error LoadEditorState(std::span<const uint8_t> bytes);
  base::Result<std::vector<uint8_t>> SaveEditorState();

  // Factory programs and the MIDI mapping. [main-thread]
  bool HasFactoryPrograms() const { return programs_ != nullptr; }
  // Null without factory programs.
  const plugin::FactoryProgramList* FactoryProgramListInfo() const;
  // Absent unless `list_id` is the list's and the index names a program.
  std::optional<std::string> FactoryProgramName(int32_t list_id, int32_t index);
  bool HasMidiControllerMapping();
  // The parameter a MIDI controller of an input event bus drives, when the
  // processor maps it to a registered parameter.
  std::optional<uint32_t> GetMidiControllerAssignment(int32_t bus, int16_t channel, int16_t controller);
  // Whether the processor reports latency changes; a state load then
  // compares the latency before and after.
  bool ReportsLatencyChanges();

  // The host's component handler (component_handler.cc).
  // Takes a reference on `handler` (which may be null) and drops the one on
  // the handler it replaces. [main-thread]
  void SetComponentHandler(vst3::abi::IComponentHandler* handler);
  // Drops the plug-in's reference on the handler and forgets it. [main-thread]
  void ReleaseComponentHandler();
  // The handler with one more reference for the caller, or null. [thread-safe]
  vst3::abi::IComponentHandler* RetainComponentHandler();
  // restartComponent(kLatencyChanged) when a handler is set. Calls the host:
  // never from the audio thread. [thread-safe]
  void NotifyLatencyChanged();
  // restartComponent(kParamValuesChanged | kParamTitlesChanged) when a
  // handler is set. Calls the host: never from the audio thread. [thread-safe]
  void NotifyParametersChanged();
  // Another format's notifications; null drops them. The notifier must stay
  // valid until it is replaced. [main-thread]
  void SetHostNotifier(HostNotifier* notifier);
  // setDirty(true) through the host's IComponentHandler2; "not implemented"
  // without a handler or when the host refuses. [main-thread]
  base::Error MarkEditorDirty();

  // Hands a record to the processor when it observes host calls. [thread-safe]
  void ReportHostCall(const plugin::HostCall& call);
  // Reports {method, (value, 0, 0), 0} for calls that have no core operation
  // of their own to report from. `method` must be static text. [thread-safe]
  void TraceHostCall(std::string_view method, int64_t value);

 private:
  // [thread-safe] Reports to the observing processor, if any.
  void Report(std::string_view method, int64_t a = 0, int64_t b = 0, int64_t c = 0, double f = 0) {
    if (host_call_observer_ != nullptr)
      host_call_observer_->ObserveHostCall(plugin::HostCall{method, {a, b, c}, f});
  }
  void AttachPrograms(std::unique_ptr<FactoryPrograms> list);
  // The bus configuration the host's bus queries see.
  bus::Configuration* Buses() const;
  base::Result<uint64_t> BusArrangement(int32_t direction, int32_t index) const;
  std::unique_ptr<ProcessState> BuildProcessState(bus::Configuration* config);
  // Publishes `next` and frees the state it replaces once no Process call
  // uses it any more. [main-thread]
  void Publish(std::unique_ptr<ProcessState> next);
  base::Result<param::Registry*> ParameterRegistry() const;

  // The processing path (process_path.cc). [audio-thread]
  void MapAudioBuffers(ProcessState& ps, const BlockIo& io, int64_t n);
  void ProcessSampleAccurate(ProcessState& ps, BlockIo& io, int64_t n);
  void ApplyParameterChanges(ProcessState& ps, std::span<const process::ParameterChange> group);
  // The block's main channels, kept while its pieces are processed.
  struct BlockChannels {
    process::ChannelList input;
    process::ChannelList output;
    process::ChannelList64 input64;
    process::ChannelList64 output64;
  };
  void ProcessChunk(ProcessState& ps, BlockIo& io, const BlockChannels& block, int64_t a, int64_t c);
  void PublishInputEvents(ProcessState& ps, int64_t a, int64_t c);
  void SendOutputNotes(ProcessState& ps, BlockIo& io, int64_t a);

  // 32-bit samples always, 64-bit ones when the processor offers them.
  bool SampleSizeSupported(int32_t symbolic_sample_size) const {
    return symbolic_sample_size == vst3::abi::kSample32 ||
           (processes64_ && symbolic_sample_size == vst3::abi::kSample64);
  }

  std::unique_ptr<plugin::Processor> processor_;
  plugin::HostCallObserver* host_call_observer_ = nullptr;
  bool processes64_ = false;
  std::unique_ptr<FactoryPrograms> programs_;

  std::atomic<ProcessState*> process_ctx_{nullptr};
  std::unique_ptr<ProcessState> owned_state_;  // what process_ctx_ points at
  std::atomic<int32_t> process_calls_{0};      // Process calls under way

  bus::Configuration* bus_config_ = nullptr;
  std::atomic<uint64_t> sample_rate_bits_{0};
  std::atomic<bool> processing_{false};
  int32_t max_block_size_ = 8192;
  bool active_ = false;
  bool terminated_ = false;
  std::mutex mu_;  // serialises SetActive, SetupProcessing and the processor's termination

  vst3::abi::IComponentHandler* component_handler_ = nullptr;  // one reference held
  HostNotifier* host_notifier_ = nullptr;
  std::mutex handler_mu_;  // guards component_handler_ and host_notifier_ only (a plain mutex, as in
                           // param::Registry)
};

// A bus with a shared live flag reports the state it starts in, not the one
// the host has switched it to since; a plain bus reports its own. [main-thread]
bool ReportedActive(const bus::Info& info);

}  // namespace tavrok::component
