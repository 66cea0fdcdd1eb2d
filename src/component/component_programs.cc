// Factory program queries and the MIDI controller mapping.
#include <algorithm>

#include "component/core.h"
#include "framework/param/registry.h"

namespace tavrok::component {
namespace {

// The 128 controller numbers and the host's pseudo-controllers for
// aftertouch and pitch bend.
constexpr uint16_t kControllerCount = 130;
constexpr uint16_t kMidiChannels = 16;
// A mapper may answer with this id to say that nothing is assigned; the host then gets no
// assignment.
constexpr uint32_t kNoParameter = 0xFFFFFFFF;

}  // namespace

// Hands out a pointer to the list that programs_ refers to, not a copy, and null when the core has
// no programs.
const plugin::FactoryProgramList* Core::FactoryProgramListInfo() const {
  return programs_ != nullptr ? &programs_->List() : nullptr;
}

std::optional<std::string> Core::FactoryProgramName(int32_t list_id, int32_t index) {
  if (programs_ == nullptr) return std::nullopt;
  const plugin::FactoryProgramList& list = programs_->List();
  // The sign is tested before the index is converted to an unsigned size. A foreign list id is
  // answered like a bad index, with no name.
  if (list_id != list.id || index < 0 || static_cast<size_t>(index) >= list.names.size()) return std::nullopt;
  return list.names[static_cast<size_t>(index)];
}

bool Core::HasMidiControllerMapping() {
  return dynamic_cast<plugin::MidiControllerMapper*>(processor_.get()) != nullptr;
}

std::optional<uint32_t> Core::GetMidiControllerAssignment(int32_t bus_index, int16_t channel,
                                                          int16_t controller) {
  auto* mapper = dynamic_cast<plugin::MidiControllerMapper*>(processor_.get());
  if (mapper == nullptr) return std::nullopt;
  const bus::Configuration* config = processor_->GetBuses();
  if (config == nullptr || bus_index < 0) return std::nullopt;
  const auto& events = config->EventBuses();
  // Only event inputs count, so with one input and one output event bus, index 1 is already out of
  // range.
  const auto inputs = std::count_if(events.begin(), events.end(),
                                    [](const bus::Info& b) { return b.direction == bus::Direction::kInput; });
  // The unsigned casts catch negative numbers too: channel -1 becomes 65535 and fails the same
  // test as channel 16.
  if (bus_index >= inputs || static_cast<uint16_t>(channel) >= kMidiChannels ||
      static_cast<uint16_t>(controller) >= kControllerCount) {
    return std::nullopt;
  }
  const std::optional<uint32_t> p = mapper->MidiControllerAssignment(bus_index, channel, controller);
  const param::Registry* registry = processor_->GetParameters();
  // The mapper's answer is checked against the registry, so the host never receives an id that has
  // no registered parameter. The empty answer is tested first because the later tests read its
  // value.
  if (!p || registry == nullptr || *p == kNoParameter || registry->GetOk(*p) == nullptr) return std::nullopt;
  return p;
}

}  // namespace tavrok::component
