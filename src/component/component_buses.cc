// Bus queries, bus activation and speaker arrangements.
#include <algorithm>
#include <limits>

#include "component/core.h"
#include "vst3/errors.h"

namespace tavrok::component {
namespace {

// The arrangement the host expects for a bus of `channels` channels: the
// usual layouts for the counts that have one, else the lowest n speakers.
uint64_t ArrangementFor(int32_t channels) {
  // Each listed mask has as many bits set as the bus has channels, but the bits need not be
  // adjacent: 51 is 1 + 2 + 16 + 32, four speakers with bits 2 and 3 skipped. A count of three has
  // no entry and falls through to the formula below.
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
  // A 64-bit value cannot be shifted by 64 or more, so such counts get every bit set instead.
  if (channels >= 64) return std::numeric_limits<uint64_t>::max();
  // The lowest n bits: three channels give 8 - 1 = 7.
  return (uint64_t{1} << channels) - 1;
}

// Directions are compared as plain integers, so a host value that matches no bus direction simply
// counts zero.
int32_t CountBuses(const std::vector<bus::Info>& buses, int32_t direction) {
  return static_cast<int32_t>(std::count_if(buses.begin(), buses.end(), [direction](const bus::Info& b) {
    return static_cast<int32_t>(b.direction) == direction;
  }));
}

// Whether the bus keeps its on/off state in a shared flag: such a bus ignores
// its own is_active field, a plain one answers it.
bool HasSharedFlag(const bus::Info& info) {
  // The probe is a copy whose own field is set to the opposite of the current answer. A plain bus
  // then answers the flipped value, so both sides agree and the result is false. With a shared
  // flag that is on, the field becomes false while Active() stays true, and the difference gives
  // true.
  bus::Info probe = info;
  probe.is_active = !info.Active();
  return probe.Active() != probe.is_active;
}

}  // namespace

bool ReportedActive(const bus::Info& info) {
  return HasSharedFlag(info) ? info.DefaultActive() : info.is_active;
}

// Until Initialize or SetupProcessing has stored a configuration, the processor is asked directly.
// The result can still be null, so callers test it.
bus::Configuration* Core::Buses() const {
  return bus_config_ != nullptr ? bus_config_ : processor_->GetBuses();
}

int32_t Core::GetBusCount(int32_t media_type, int32_t direction) {
  Report("IComponent.getBusCount", media_type, direction);
  const bus::Configuration* config = Buses();
  if (config == nullptr) return 0;
  switch (media_type) {
    case static_cast<int32_t>(bus::MediaType::kAudio): return CountBuses(config->AudioBuses(), direction);
    case static_cast<int32_t>(bus::MediaType::kEvent): return CountBuses(config->EventBuses(), direction);
    default: return 0;
  }
}

base::Result<bus::Info> Core::GetBusInfo(int32_t media_type, int32_t direction, int32_t index) {
  Report("IComponent.getBusInfo", media_type, direction, index);
  const bus::Configuration* config = Buses();
  // A missing configuration and a bus that is not found give the host the same error.
  if (config == nullptr) return vst3::err_not_implemented;
  const std::optional<bus::Info> found = config->GetBusInfo(static_cast<bus::MediaType>(media_type),
                                                            static_cast<bus::Direction>(direction), index);
  if (!found) return vst3::err_not_implemented;
  return *found;
}

base::Error Core::ActivateBus(int32_t media_type, int32_t direction, int32_t index, bool state) {
  Report("IComponent.activateBus", media_type, direction, index, state ? 1.0 : 0.0);
  // Activation uses the stored configuration alone, without the fallback of Buses(): before one is
  // stored it fails, even where the queries already answer.
  if (bus_config_ == nullptr) return bus::err_bus_not_found;
  return bus_config_->SetBusActive(static_cast<bus::MediaType>(media_type),
                                   static_cast<bus::Direction>(direction), index, state);
}

// Kept apart from GetBusArrangement so that SetBusArrangements can call it for each bus without
// reporting a host call every time.
base::Result<uint64_t> Core::BusArrangement(int32_t direction, int32_t index) const {
  const bus::Configuration* config = Buses();
  if (config == nullptr || index < 0) return bus::err_bus_not_found;
  int32_t seen = 0;
  for (const bus::Info& b : config->AudioBuses()) {
    if (static_cast<int32_t>(b.direction) != direction) continue;
    // The index counts only audio buses of the requested direction. With buses input, output,
    // input, index 1 for inputs skips the output and picks the third entry.
    if (seen++ == index) return ArrangementFor(b.channel_count);
  }
  return bus::err_bus_not_found;
}

base::Result<uint64_t> Core::GetBusArrangement(int32_t direction, int32_t index) {
  Report("IAudioProcessor.getBusArrangement", direction, index);
  return BusArrangement(direction, index);
}

// Accepts a request only when it equals what the buses already have, and changes nothing either
// way. With one stereo bus each way, {3} and {3} succeed, while {0x80000} for the input is
// refused.
base::Error Core::SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs) {
  Report("IAudioProcessor.setBusArrangements", static_cast<int64_t>(inputs.size()),
         static_cast<int64_t>(outputs.size()));
  const bus::Configuration* config = Buses();
  const auto matches = [&](int32_t direction, std::span<const uint64_t> wanted) {
    // Without a configuration the count is zero, so only empty lists match.
    const int32_t own = config != nullptr ? CountBuses(config->AudioBuses(), direction) : 0;
    if (wanted.size() != static_cast<size_t>(own)) return false;
    for (size_t j = 0; j < wanted.size(); ++j) {
      const base::Result<uint64_t> arrangement = BusArrangement(direction, static_cast<int32_t>(j));
      if (!arrangement.Ok() || arrangement.value() != wanted[j]) return false;
    }
    return true;
  };
  if (!matches(static_cast<int32_t>(bus::Direction::kInput), inputs) ||
      !matches(static_cast<int32_t>(bus::Direction::kOutput), outputs)) {
    return vst3::err_invalid_argument;
  }
  return base::Error();
}

}  // namespace tavrok::component
