// The component core: one plug-in instance around its processor. It answers
// the host's lifecycle, bus, processing, controller, state, program and MIDI
// mapping calls, and owns the per-instance processing state that the audio
// thread uses.
//
// Threads: lifecycle calls come from the host's main thread and take `mu`
// where they change what processing uses; Process runs on the audio thread
// and takes no lock. Everything Process touches was sized by
// SetupProcessing and is published as one `processState` through an atomic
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
#include "host/component.h"
#include "host/factory_programs.h"

namespace tavrok::host {

class componentWrapper;

// What one processing set-up prepares for the audio thread. Every list here
// is sized when it is built, so a process call never allocates.
struct processState {
  explicit processState(process::Capacities capacities) : context(capacities) {}

  process::Context context;
  // The views of one piece of a block cut at parameter changes.
  process::ChannelList chunkInput;
  process::ChannelList chunkOutput;
  std::vector<process::BusBuffers> chunkInputBuses;
  std::vector<process::BusBuffers> chunkOutputBuses;
  // The block's converted input events; never grows past its reserved room.
  std::vector<midi::Event> blockEvents;
  // The output notes being sent back; room for the whole output queue.
  std::vector<midi::Event> outputEvents;
  // The first event output bus; null when there is none.
  const bus::Info* noteOutputBus = nullptr;
};

class componentImpl final : public Component {
 public:
  // [main-thread]
  explicit componentImpl(std::unique_ptr<plugin::Processor> processor);
  ~componentImpl() override;

  // Creation steps that follow the constructor. [main-thread]
  void attachPrograms(std::unique_ptr<factoryPrograms> list);
  void linkWrapper(componentWrapper* live) { wrapper = live; }
  componentWrapper* linkedWrapper() const { return wrapper; }
  plugin::Processor& processorRef() const { return *processor; }
  factoryPrograms* programList() const { return programs.get(); }
  // The state Process would use now; for inspection. [main-thread]
  const processState* publishedState() const { return processCtx.load(); }

  base::Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) override;
  base::Error CanProcessSampleSize(int32_t symbolicSampleSize) override;
  base::Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) override;
  int32_t GetBusCount(int32_t mediaType, int32_t direction) override;
  base::Result<BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) override;
  ClassID GetControllerClassID() override;
  uint32_t GetLatencySamples() override;
  double GetParamNormalized(uint32_t id) override;
  base::Result<std::string> GetParamStringByValue(uint32_t id, double value) override;
  base::Result<double> GetParamValueByString(uint32_t id, std::string_view text) override;
  int32_t GetParameterCount() override;
  base::Result<ParameterInfo> GetParameterInfo(int32_t index) override;
  base::Result<std::vector<uint8_t>> GetState() override;
  uint32_t GetTailSamples() override;
  base::Error Initialize(vst3::abi::FUnknown* hostContext) override;
  double NormalizedParamToPlain(uint32_t id, double value) override;
  double PlainParamToNormalized(uint32_t id, double value) override;
  base::Error Process(const vst3::abi::ProcessData* data) override;
  base::Error SetActive(bool state) override;
  base::Error SetBusArrangements(std::span<const uint64_t> inputs,
                                 std::span<const uint64_t> outputs) override;
  base::Error SetIOMode(int32_t mode) override;
  base::Error SetParamNormalized(uint32_t id, double value) override;
  base::Error SetProcessing(bool state) override;
  base::Error SetState(std::span<const uint8_t> image) override;
  base::Error SetupProcessing(const ProcessSetup* setup) override;
  base::Error Terminate() override;

  bool HasFactoryPrograms() override { return programs != nullptr; }
  std::optional<ProgramListInfo> FactoryProgramListInfo() override;
  std::optional<std::string> FactoryProgramName(int32_t listID, int32_t index) override;
  bool HasMIDIControllerMapping() override;
  std::optional<uint32_t> GetMIDIControllerAssignment(int32_t bus, int16_t channel,
                                                      int16_t controller) override;
  bool ReportsLatencyChanges() override;
  bool HasEditorState() override;
  base::Error LoadEditorState(std::span<const uint8_t> bytes) override;
  base::Result<std::vector<uint8_t>> SaveEditorState() override;
  void ReportHostCall(const plugin::HostCall& call) override;

 private:
  // [thread-safe] Reports to the observing processor, if any.
  void report(std::string_view method, int64_t a = 0, int64_t b = 0, int64_t c = 0, double f = 0) {
    if (hostCallObserver != nullptr)
      hostCallObserver->ObserveHostCall(plugin::HostCall{method, {a, b, c}, f});
  }
  // The bus configuration the host's bus queries see.
  bus::Configuration* buses() const;
  base::Result<uint64_t> busArrangement(int32_t direction, int32_t index) const;
  std::unique_ptr<processState> buildProcessState(bus::Configuration* config);
  // Publishes `next` and frees the state it replaces once no Process call
  // uses it any more. [main-thread]
  void publish(std::unique_ptr<processState> next);
  base::Result<param::Registry*> parameterRegistry() const;

  // The processing path (process_path.cc). [audio-thread]
  void mapAudioBuffers(processState& ps, const vst3::abi::ProcessData& data, int64_t n);
  void collectInputEvents(processState& ps, vst3::abi::IEventList* list);
  void collectParameterChanges(processState& ps, vst3::abi::IParameterChanges* changes);
  void processSampleAccurate(processState& ps, const vst3::abi::ProcessData& data, int64_t n);
  void applyParameterChanges(processState& ps, std::span<const process::ParameterChange> group);
  void processChunk(processState& ps, const vst3::abi::ProcessData& data,
                    const process::ChannelList& blockInput, const process::ChannelList& blockOutput,
                    int64_t a, int64_t c);
  void publishInputEvents(processState& ps, int64_t a, int64_t c);
  void sendOutputNotes(processState& ps, vst3::abi::IEventList* list, int64_t a);

  std::unique_ptr<plugin::Processor> processor;
  plugin::HostCallObserver* hostCallObserver = nullptr;
  std::unique_ptr<factoryPrograms> programs;

  std::atomic<processState*> processCtx{nullptr};
  std::unique_ptr<processState> ownedState;  // what processCtx points at
  std::atomic<int32_t> processCalls{0};      // Process calls under way

  bus::Configuration* busConfig = nullptr;
  std::atomic<uint64_t> sampleRateBits{0};
  std::atomic<bool> processing{false};
  int32_t maxBlockSize = 8192;
  bool active = false;
  bool terminated = false;
  std::mutex mu;  // serialises SetActive, SetupProcessing and the processor's termination
  componentWrapper* wrapper = nullptr;
};

}  // namespace tavrok::host
