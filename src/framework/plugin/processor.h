// The processor-side contract of a plug-in: the operations every processor
// offers, the optional interfaces a processor may add, and the description of
// a plug-in class that makes processors.
//
// The optional interfaces are separate abstract classes. A processor derives
// from Processor and from any of them; the component core finds them with
// dynamic_cast at the moment it needs them (the host-call observer once, at
// creation), so a processor pays nothing for what it does not offer.
//
// Ownership: the component core owns its processor. GetBuses and
// GetParameters answer objects that the processor owns and keeps at the same
// address for its whole life; the core holds the pointers without owning them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "framework/state/manager.h"

namespace tavrok::bus {
class Configuration;
}
namespace tavrok::param {
class Parameter;
class Registry;
}  // namespace tavrok::param
namespace tavrok::process {
class Context;
}

namespace tavrok::plugin {

struct Info;

class Processor {
 public:
  virtual ~Processor() = default;

  // The processor's buses, or nullptr for none. [main-thread]
  virtual bus::Configuration* GetBuses() = 0;
  // [main-thread]
  virtual int32_t GetLatencySamples() = 0;
  // The processor's parameters, or nullptr for none. The registry itself is
  // safe to use from any thread. [thread-safe]
  virtual param::Registry* GetParameters() = 0;
  // [main-thread]
  virtual int32_t GetTailSamples() = 0;
  // Called once by the host's initialise (48000 Hz, the current block size)
  // and again by every processing set-up with the host's values. [main-thread]
  virtual base::Error Initialize(double sample_rate, int32_t max_block_size) = 0;
  // One block or one piece of a block cut at parameter changes. Must not
  // allocate, lock or block. [audio-thread]
  virtual void ProcessAudio(process::Context& context) = 0;
  // [main-thread]
  virtual base::Error SetActive(bool active) = 0;
};

// Processes 64-bit samples as well as 32-bit ones: the core then accepts
// them from the host, and a block of them reaches ProcessAudio with the
// context's sample size k64. Asked once, when the core is made.
class Sample64Processor {
 public:
  virtual ~Sample64Processor() = default;
  virtual bool Processes64BitSamples() const = 0;
};

// Called by the core's Terminate until one call succeeds; a failed call is
// tried again by the next one. [main-thread]
class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor() = default;
  virtual base::Error Terminate() = 0;
};

// Told before the core switches processing on or off; an error leaves the
// core's processing flag unchanged. [main-thread]
class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor() = default;
  virtual base::Error SetProcessing(bool on) = 0;
};

// How many output notes one block of `max_block_size` samples may emit, so that
// the core can size the output queue before processing starts. The core never
// reserves fewer than 128. [main-thread]
class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider() = default;
  virtual int32_t OutputEventCapacity(int32_t max_block_size) = 0;
};

// The core hands over, once at creation, a callback that tells the host the
// latency changed. The callback may be called from any thread but takes a
// lock and calls the host, so never from the audio thread.
class LatencyChangeProcessor {
 public:
  virtual ~LatencyChangeProcessor() = default;
  // [main-thread]
  virtual void SetLatencyChangeNotifier(std::function<void()> notify) = 0;
};

// Parameters whose titles, ranges and texts follow what the processor runs
// (a loaded script, say) while their identifiers and count stay fixed, so the
// host's automation stays attached. The registry keeps the values; the
// descriptions come from here.
class ParameterDescriber {
 public:
  virtual ~ParameterDescriber() = default;
  // The current description of parameter `id` (its value is not used), or
  // nullptr when the registry's parameter describes itself. [main-thread]
  virtual std::shared_ptr<const param::Parameter> DescribeParameter(uint32_t id) = 0;
  // Handed over once at creation: tells the host that parameter titles and
  // values changed. Takes a lock and calls the host, so never from the audio
  // thread. [main-thread]
  virtual void SetParameterChangeNotifier(std::function<void()> notify) = 0;
  // The core's state load has applied its parameter values, after the
  // processor's own part: a change of descriptions made by the load is told
  // to the host now, with the values in place. [main-thread]
  virtual void ParameterStateApplied() = 0;
};

// A host automation change of a registered parameter, applied at its sample
// position; `value` is finite and within 0...1. [audio-thread]
class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor() = default;
  virtual void AutomationParameterChanged(uint32_t id, double value) = 0;
};

// A controller-side set of a registered parameter; `value` is finite and
// within 0...1. [main-thread]
class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor() = default;
  virtual void ControllerParameterChanged(uint32_t id, double value) = 0;
};

// One host call as the core reports it to an observing processor. `Method`
// always refers to static text, so a record can be made on the audio thread.
struct HostCall {
  std::string_view method;
  std::array<int64_t, 3> ints{};
  double number = 0;
};

// Sees every host call that reaches the core, including the process calls,
// so it must not allocate, lock or block when called on the audio thread.
// [thread-safe]
class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

// The processor's own part of the component state. A load should be
// all-or-nothing: the core applies parameter values only after the whole
// state, custom part included, has been read. [main-thread]
class StatefulProcessor {
 public:
  virtual ~StatefulProcessor() = default;
  virtual base::Error LoadCustomState(base::Reader& reader) = 0;
  virtual base::Error SaveCustomState(base::Writer& writer) = 0;
  // The custom part of a state together with the state's parameter values,
  // for a processor whose own part gives some of them their meaning (a
  // script and its knobs): it applies those with its part, in one step,
  // and marks them taken; the core applies the others afterwards. By
  // default the processor takes none.
  virtual base::Error LoadCustomStateWithValues(base::Reader& reader, std::span<state::StateValue> values) {
    (void)values;
    return LoadCustomState(reader);
  }
};

// A controller state of its own; without one the controller state is a copy
// of the component state. [main-thread]
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual base::Error LoadEditorState(base::Reader& reader) = 0;
  virtual base::Error SaveEditorState(base::Writer& writer) = 0;
};

// One list of factory programs, as a processor describes it. The core makes
// a program-change parameter with `ParameterID` from it.
struct FactoryProgramList {
  int32_t id = 0;
  std::string name;
  uint32_t parameter_id = 0;
  std::vector<std::string> names;
  int32_t default_index = 0;
};

class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider() = default;
  // Runs on the controller thread while processing is off and on the audio
  // thread while it is on, never on both for one selection; on the audio
  // thread it must not allocate, lock or block. [thread-safe]
  virtual void ApplyFactoryProgram(int32_t index) = 0;
  // Read once, when the component is created. [main-thread]
  virtual FactoryProgramList FactoryPrograms() = 0;
};

// Maps a MIDI controller of an input event bus to a parameter. `controller`
// runs up to 129: the 128 controller numbers and the host's two
// pseudo-controllers for aftertouch and pitch bend. [main-thread]
class MidiControllerMapper {
 public:
  virtual ~MidiControllerMapper() = default;
  virtual std::optional<uint32_t> MidiControllerAssignment(int32_t bus, int16_t channel,
                                                           int16_t controller) = 0;
};

// One plug-in class: the module registers these and the factory makes a
// processor for each new instance.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // A new processor, or nullptr when none can be made. [main-thread]
  virtual std::unique_ptr<Processor> CreateProcessor() = 0;
  // [thread-safe]
  virtual Info GetInfo() const = 0;
};

}  // namespace tavrok::plugin
