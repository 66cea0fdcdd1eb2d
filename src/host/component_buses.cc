// Bus queries, bus activation and speaker arrangements.
#include <algorithm>
#include <limits>

#include "host/component_impl.h"
#include "vst3/errors.h"

namespace tavrok::host {
namespace {

// The arrangement the host expects for a bus of `channels` channels: the
// usual layouts for the counts that have one, else the lowest n speakers.
uint64_t arrangementFor(int32_t channels) {
  // Each value is a bit mask with one set bit per channel: 51 is 0x33, bits 0, 1, 4 and 5, for
  // four channels. Three channels have no case and get 7 from the formula at the end.
  switch (channels) {
    case 1: return 0x80000;  // mono: the centre speaker
    case 2: return 3;        // left, right
    case 4: return 51;
    case 5: return 55;
    case 6: return 63;
    case 7: return 1591;
    case 8: return 1599;
    default: break;
  }
  if (channels <= 0) return 0;
  // Shifting a 64-bit value by 64 or more is undefined, so such counts get all bits set before the
  // shift is reached.
  if (channels >= 64) return std::numeric_limits<uint64_t>::max();
  return (uint64_t{1} << channels) - 1;
}

// The direction is compared as a plain integer, so a value that matches no bus direction counts
// zero buses and is not an error.
int32_t countBuses(const std::vector<bus::Info>& buses, int32_t direction) {
  return static_cast<int32_t>(std::count_if(buses.begin(), buses.end(), [direction](const bus::Info& b) {
    return static_cast<int32_t>(b.Direction) == direction;
  }));
}

// Whether the bus keeps its on/off state in a shared flag: such a bus ignores
// its own IsActive field, a plain one answers it.
bool hasSharedFlag(const bus::Info& info) {
  // The test works on a copy, leaving the bus's own field alone. If the bus reads on, the copy's
  // field is set to off: a plain bus then answers off, which equals the field, while a shared flag
  // still answers on and so differs.
  bus::Info probe = info;
  probe.IsActive = !info.Active();
  return probe.Active() != probe.IsActive;
}

}  // namespace

// Until Initialize or SetupProcessing has stored a configuration, queries fall back to asking the
// processor directly.
bus::Configuration* componentImpl::buses() const {
  return busConfig != nullptr ? busConfig : processor->GetBuses();
}

int32_t componentImpl::GetBusCount(int32_t mediaType, int32_t direction) {
  report("IComponent.getBusCount", mediaType, direction);
  const bus::Configuration* config = buses();
  if (config == nullptr) return 0;
  switch (mediaType) {
    case static_cast<int32_t>(bus::MediaType::Audio): return countBuses(config->AudioBuses(), direction);
    case static_cast<int32_t>(bus::MediaType::Event): return countBuses(config->EventBuses(), direction);
    default: return 0;
  }
}

base::Result<BusInfo> componentImpl::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) {
  report("IComponent.getBusInfo", mediaType, direction, index);
  const bus::Configuration* config = buses();
  if (config == nullptr) return vst3::ErrNotImplemented;
  const std::optional<bus::Info> found = config->GetBusInfo(static_cast<bus::MediaType>(mediaType),
                                                            static_cast<bus::Direction>(direction), index);
  if (!found) return vst3::ErrNotImplemented;
  BusInfo info;
  info.MediaType = static_cast<int32_t>(found->MediaType);
  info.Direction = static_cast<int32_t>(found->Direction);
  info.ChannelCount = found->ChannelCount;
  info.Name = found->Name;
  info.BusType = static_cast<int32_t>(found->BusType);
  // A bus with a shared live flag reports the state it starts in, not the
  // one the host has switched it to since.
  const bool defaultOn = hasSharedFlag(*found) ? found->DefaultActive() : found->IsActive;
  info.Flags = defaultOn ? 1u : 0u;
  return info;
}

base::Error componentImpl::ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) {
  report("IComponent.activateBus", mediaType, direction, index, state ? 1.0 : 0.0);
  // Activation uses only the stored configuration, without the fallback in buses(). Before one is
  // stored it fails, even where the queries already answer.
  if (busConfig == nullptr) return bus::ErrBusNotFound;
  return busConfig->SetBusActive(static_cast<bus::MediaType>(mediaType),
                                 static_cast<bus::Direction>(direction), index, state);
}

base::Result<uint64_t> componentImpl::busArrangement(int32_t direction, int32_t index) const {
  const bus::Configuration* config = buses();
  if (config == nullptr || index < 0) return bus::ErrBusNotFound;
  // The index counts only audio buses of the wanted direction. In a list of input, output, input,
  // input index 1 is the third entry.
  int32_t seen = 0;
  for (const bus::Info& b : config->AudioBuses()) {
    if (static_cast<int32_t>(b.Direction) != direction) continue;
    if (seen++ == index) return arrangementFor(b.ChannelCount);
  }
  return bus::ErrBusNotFound;
}

// The lookup lives in busArrangement so that SetBusArrangements can use it without reporting extra
// host calls to the observer.
base::Result<uint64_t> componentImpl::GetBusArrangement(int32_t direction, int32_t index) {
  report("IAudioProcessor.getBusArrangement", direction, index);
  return busArrangement(direction, index);
}

base::Error componentImpl::SetBusArrangements(std::span<const uint64_t> inputs,
                                              std::span<const uint64_t> outputs) {
  report("IAudioProcessor.setBusArrangements", static_cast<int64_t>(inputs.size()),
         static_cast<int64_t>(outputs.size()));
  const bus::Configuration* config = buses();
  const auto matches = [&](int32_t direction, std::span<const uint64_t> wanted) {
    // The number of arrangements must equal the number of buses exactly. Without a configuration
    // the count is 0, so only an empty list matches.
    const int32_t own = config != nullptr ? countBuses(config->AudioBuses(), direction) : 0;
    if (wanted.size() != static_cast<size_t>(own)) return false;
    for (size_t j = 0; j < wanted.size(); ++j) {
      const base::Result<uint64_t> arrangement = busArrangement(direction, static_cast<int32_t>(j));
      if (!arrangement.Ok() || arrangement.value() != wanted[j]) return false;
    }
    return true;
  };
  // Nothing is changed here: a request succeeds only if it equals the present layout on both
  // sides. A single stereo output, for example, accepts the list {3} and refuses {0x80000}.
  if (!matches(static_cast<int32_t>(bus::Direction::Input), inputs) ||
      !matches(static_cast<int32_t>(bus::Direction::Output), outputs)) {
    return vst3::ErrInvalidArgument;
  }
  return base::Error();
}

}  // namespace tavrok::host
