// The component core as the interface objects reach it: every host call of
// the component, the controller, the programs and the MIDI mapping, with
// results in the core's own records. The interface objects convert them into the
// host's binary records and result codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "framework/plugin/processor.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/process_data.h"

namespace tavrok::component {

struct BusInfo {
  int32_t media_type = 0;
  int32_t direction = 0;
  int32_t channel_count = 0;
  std::string name;
  int32_t bus_type = 0;
  uint32_t flags = 0;  // 1: active by default
};

struct ParameterInfo {
  uint32_t id = 0;
  std::string title;
  std::string short_title;
  std::string units;
  int32_t step_count = 0;
  double default_value = 0;  // normalised
  int32_t unit_id = 0;
  int32_t flags = 0;
};

struct ProcessSetup {
  int32_t process_mode = 0;
  int32_t symbolic_sample_size = 0;
  int32_t max_samples_per_block = 0;
  double sample_rate = 0;
};

struct ProgramListInfo {
  int32_t id = 0;
  std::string name;
  int32_t program_count = 0;
};

using ClassId = std::array<uint8_t, 16>;

class Component {
 public:
  virtual ~Component() = default;

  // Lifecycle and buses. [main-thread]
  virtual base::Error ActivateBus(int32_t media_type, int32_t direction, int32_t index, bool state) = 0;
  virtual base::Error CanProcessSampleSize(int32_t symbolic_sample_size) = 0;
  virtual base::Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) = 0;
  virtual int32_t GetBusCount(int32_t media_type, int32_t direction) = 0;
  virtual base::Result<BusInfo> GetBusInfo(int32_t media_type, int32_t direction, int32_t index) = 0;
  virtual ClassId GetControllerClassId() = 0;
  virtual uint32_t GetLatencySamples() = 0;

  // Controller parameters. [main-thread]
  virtual double GetParamNormalized(uint32_t id) = 0;
  virtual base::Result<std::string> GetParamStringByValue(uint32_t id, double value) = 0;
  virtual base::Result<double> GetParamValueByString(uint32_t id, std::string_view text) = 0;
  virtual int32_t GetParameterCount() = 0;
  virtual base::Result<ParameterInfo> GetParameterInfo(int32_t index) = 0;

  // The component state image. [main-thread]
  virtual base::Result<std::vector<uint8_t>> GetState() = 0;

  virtual uint32_t GetTailSamples() = 0;                                  // [main-thread]
  virtual base::Error Initialize(vst3::abi::FUnknown* host_context) = 0;  // [main-thread]
  virtual double NormalizedParamToPlain(uint32_t id, double value) = 0;   // [main-thread]
  virtual double PlainParamToNormalized(uint32_t id, double value) = 0;   // [main-thread]
  // One host block. Allocates nothing and takes no lock. [audio-thread]
  virtual base::Error Process(const vst3::abi::ProcessData* data) = 0;
  virtual base::Error SetActive(bool state) = 0;  // [main-thread]
  virtual base::Error SetBusArrangements(std::span<const uint64_t> inputs,
                                         std::span<const uint64_t> outputs) = 0;  // [main-thread]
  virtual base::Error SetIoMode(int32_t mode) = 0;                                // [main-thread]
  virtual base::Error SetParamNormalized(uint32_t id, double value) = 0;          // [main-thread]
  // The host may switch processing from its audio thread. [thread-safe]
  virtual base::Error SetProcessing(bool state) = 0;
  virtual base::Error SetState(std::span<const uint8_t> image) = 0;  // [main-thread]
  // `setup` may be null. [main-thread]
  virtual base::Error SetupProcessing(const ProcessSetup* setup) = 0;
  virtual base::Error Terminate() = 0;  // [main-thread]

  // What the remaining interface methods need. [main-thread]
  virtual bool HasFactoryPrograms() = 0;
  virtual std::optional<ProgramListInfo> FactoryProgramListInfo() = 0;
  // Absent unless `listID` is the list's and the index names a program.
  virtual std::optional<std::string> FactoryProgramName(int32_t list_id, int32_t index) = 0;
  virtual bool HasMidiControllerMapping() = 0;
  // The parameter a MIDI controller of an input event bus drives, when the
  // processor maps it to a registered parameter.
  virtual std::optional<uint32_t> GetMidiControllerAssignment(int32_t bus, int16_t channel,
                                                              int16_t controller) = 0;
  // Whether the processor reports latency changes; a state load then
  // compares the latency before and after.
  virtual bool ReportsLatencyChanges() = 0;
  // The controller's own state, for processors that keep one.
  virtual bool HasEditorState() = 0;
  virtual base::Error LoadEditorState(std::span<const uint8_t> bytes) = 0;
  virtual base::Result<std::vector<uint8_t>> SaveEditorState() = 0;

  // Hands a record to the processor when it observes host calls. [thread-safe]
  virtual void ReportHostCall(const plugin::HostCall& call) = 0;
};

}  // namespace tavrok::component
