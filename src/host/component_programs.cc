// Factory program queries and the MIDI controller mapping.
#include <algorithm>

#include "framework/param/registry.h"
#include "host/component_impl.h"

namespace tavrok::host {
namespace {

// The 128 controller numbers and the host's pseudo-controllers for
// aftertouch and pitch bend.
constexpr uint16_t kControllerCount = 130;
constexpr uint16_t kMIDIChannels = 16;
// A mapper that answers with this id is treated as having no assignment.
constexpr uint32_t kNoParameter = 0xFFFFFFFF;

}  // namespace

std::optional<ProgramListInfo> componentImpl::FactoryProgramListInfo() {
  if (programs == nullptr) return std::nullopt;
  const plugin::FactoryProgramList& list = programs->list();
  return ProgramListInfo{list.ID, list.Name, static_cast<int32_t>(list.Names.size())};
}

std::optional<std::string> componentImpl::FactoryProgramName(int32_t listID, int32_t index) {
  if (programs == nullptr) return std::nullopt;
  const plugin::FactoryProgramList& list = programs->list();
  // Both the list id and the index must fit: with three names, indices 0 to 2 answer and 3 gives
  // nothing.
  if (listID != list.ID || index < 0 || static_cast<size_t>(index) >= list.Names.size()) return std::nullopt;
  return list.Names[static_cast<size_t>(index)];
}

bool componentImpl::HasMIDIControllerMapping() {
  return dynamic_cast<plugin::MIDIControllerMapper*>(processor.get()) != nullptr;
}

// Checks the host's arguments before asking the mapper and the mapper's answer before returning
// it. Any failure along the way means no assignment.
std::optional<uint32_t> componentImpl::GetMIDIControllerAssignment(int32_t busIndex, int16_t channel,
                                                                   int16_t controller) {
  auto* mapper = dynamic_cast<plugin::MIDIControllerMapper*>(processor.get());
  if (mapper == nullptr) return std::nullopt;
  const bus::Configuration* config = processor->GetBuses();
  if (config == nullptr || busIndex < 0) return std::nullopt;
  const auto& events = config->EventBuses();
  // Only event input buses count, so with one input and one output bus, index 0 is the sole valid
  // one.
  const auto inputs = std::count_if(events.begin(), events.end(),
                                    [](const bus::Info& b) { return b.Direction == bus::Direction::Input; });
  // The casts to unsigned turn negative numbers into large ones, -1 into 65535, so one comparison
  // rejects both ends. Channels 0 to 15 and controllers 0 to 129 pass.
  if (busIndex >= inputs || static_cast<uint16_t>(channel) >= kMIDIChannels ||
      static_cast<uint16_t>(controller) >= kControllerCount) {
    return std::nullopt;
  }
  const std::optional<uint32_t> p = mapper->MIDIControllerAssignment(busIndex, channel, controller);
  const param::Registry* registry = processor->GetParameters();
  // The id must belong to a registered parameter, so the host is not handed one that the registry
  // cannot find. The empty answer is tested first because the later tests dereference it.
  if (!p || registry == nullptr || *p == kNoParameter || registry->GetOK(*p) == nullptr) return std::nullopt;
  return p;
}

}  // namespace tavrok::host
