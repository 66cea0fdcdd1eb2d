// The component core: one plug-in instance around its processor. It answers
// the host's lifecycle, bus, processing, controller, state, program and MIDI
// mapping calls, and owns the per-instance processing state that the audio
// thread uses.
//
// Threads: lifecycle calls come from the host's main thread and take `mu`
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
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/midi/event.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "framework/process/multi_bus.h"
#include "component/component.h"
#include "component/factory_programs.h"

namespace tavrok::component {

class ComponentWrapper;

// What one processing set-up prepares for the audio thread. Every list here
// is sized when it is built, so a process call never allocates.
struct ProcessState {
  explicit ProcessState(process::Capacities capacities) : context(capacities) {}

  process::Context context;
  // The views of one piece of a block cut at parameter changes.
  process::ChannelList chunk_input;
  process::ChannelList chunk_output;
  std::vector<process::BusBuffers> chunk_input_buses;
  std::vector<process::BusBuffers> chunk_output_buses;
  // The block's converted input events; never grows past its reserved room.
  std::vector<midi::Event> block_events;
  // The output notes being sent back; room for the whole output queue.
  std::vector<midi::Event> output_events;
  // The first event output bus; null when there is none.
  const bus::Info* note_output_bus = nullptr;
};

class ComponentImpl final : public Component {
 public:
  // [main-thread]
  explicit ComponentImpl(std::unique_ptr<plugin::Processor> processor);
  ~ComponentImpl() override;

  // Creation steps that follow the constructor. [main-thread]
  void AttachPrograms(std::unique_ptr<FactoryPrograms> list);
  void LinkWrapper(ComponentWrapper* live) { wrapper_ = live; }
  ComponentWrapper* LinkedWrapper() const { return wrapper_; }
  plugin::Processor& ProcessorRef() const { return *processor_; }
  FactoryPrograms* ProgramList() const { return programs_.get(); }
  // The state Process would use now; for inspection. [main-thread]
  const ProcessState* PublishedState() const { return process_ctx_.load(); }

  base::Error ActivateBus(int32_t media_type, int32_t direction, int32_t index, bool state) override;
  base::Error CanProcessSampleSize(int32_t symbolic_sample_size) override;
  base::Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) override;
  int32_t GetBusCount(int32_t media_type, int32_t direction) override;
  base::Result<BusInfo> GetBusInfo(int32_t media_type, int32_t direction, int32_t index) override;
  ClassId GetControllerClassId() override;
  uint32_t GetLatencySamples() override;
  double GetParamNormalized(uint32_t id) override;
  base::Result<std::string> GetParamStringByValue(uint32_t id, double value) override;
  base::Result<double> GetParamValueByString(uint32_t id, std::string_view text) override;
  int32_t GetParameterCount() override;
  base::Result<ParameterInfo> GetParameterInfo(int32_t index) override;
  base::Result<std::vector<uint8_t>> GetState() override;
  uint32_t GetTailSamples() override;
  base::Error Initialize(vst3::abi::FUnknown* host_context) override;
  double NormalizedParamToPlain(uint32_t id, double value) override;
  double PlainParamToNormalized(uint32_t id, double value) override;
  base::Error Process(const vst3::abi::ProcessData* data) override;
  base::Error SetActive(bool state) override;
  base::Error SetBusArrangements(std::span<const uint64_t> inputs,
                                 std::span<const uint64_t> outputs) override;
  base::Error SetIoMode(int32_t mode) override;
  base::Error SetParamNormalized(uint32_t id, double value) override;
  base::Error SetProcessing(bool state) override;
  base::Error SetState(std::span<const uint8_t> image) override;
  base::Error SetupProcessing(const ProcessSetup* setup) override;
  base::Error Terminate() override;

  bool HasFactoryPrograms() override { return programs_ != nullptr; }
  std::optional<ProgramListInfo> FactoryProgramListInfo() override;
  std::optional<std::string> FactoryProgramName(int32_t list_id, int32_t index) override;
  bool HasMidiControllerMapping() override;
  std::optional<uint32_t> GetMidiControllerAssignment(int32_t bus, int16_t channel,
                                                      int16_t controller) override;
  bool ReportsLatencyChanges() override;
  bool HasEditorState() override;
  base::Error LoadEditorState(std::span<const uint8_t> bytes) override;
  base::Result<std::vector<uint8_t>> SaveEditorState() override;
  void ReportHostCall(const plugin::HostCall& call) override;

 private:
  // [thread-safe] Reports to the observing processor, if any.
  void Report(std::string_view method, int64_t a = 0, int64_t b = 0, int64_t c = 0, double f = 0) {
    if (host_call_observer_ != nullptr)
      host_call_observer_->ObserveHostCall(plugin::HostCall{method, {a, b, c}, f});
  }
  // The bus configuration the host's bus queries see.
  bus::Configuration* Buses() const;
  base::Result<uint64_t> BusArrangement(int32_t direction, int32_t index) const;
  std::unique_ptr<ProcessState> BuildProcessState(bus::Configuration* config);
  // Publishes `next` and frees the state it replaces once no Process call
  // uses it any more. [main-thread]
  void Publish(std::unique_ptr<ProcessState> next);
  base::Result<param::Registry*> ParameterRegistry() const;

  // The processing path (process_path.cc). [audio-thread]
  void MapAudioBuffers(ProcessState& ps, const vst3::abi::ProcessData& data, int64_t n);
  void CollectInputEvents(ProcessState& ps, vst3::abi::IEventList* list);
  void CollectParameterChanges(ProcessState& ps, vst3::abi::IParameterChanges* changes);
  void ProcessSampleAccurate(ProcessState& ps, const vst3::abi::ProcessData& data, int64_t n);
  void ApplyParameterChanges(ProcessState& ps, std::span<const process::ParameterChange> group);
  void ProcessChunk(ProcessState& ps, const vst3::abi::ProcessData& data,
                    const process::ChannelList& block_input, const process::ChannelList& block_output,
                    int64_t a, int64_t c);
  void PublishInputEvents(ProcessState& ps, int64_t a, int64_t c);
  void SendOutputNotes(ProcessState& ps, vst3::abi::IEventList* list, int64_t a);

  std::unique_ptr<plugin::Processor> processor_;
  plugin::HostCallObserver* host_call_observer_ = nullptr;
  std::unique_ptr<FactoryPrograms> programs_;

  std::atomic<ProcessState*> process_ctx_{nullptr};
  std::unique_ptr<ProcessState> owned_state_;  // what processCtx points at
  std::atomic<int32_t> process_calls_{0};      // Process calls under way

  bus::Configuration* bus_config_ = nullptr;
  std::atomic<uint64_t> sample_rate_bits_{0};
  std::atomic<bool> processing_{false};
  int32_t max_block_size_ = 8192;
  bool active_ = false;
  bool terminated_ = false;
  std::mutex mu_;  // serialises SetActive, SetupProcessing and the processor's termination
  ComponentWrapper* wrapper_ = nullptr;
};

}  // namespace tavrok::component
