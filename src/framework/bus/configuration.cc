/*
 * Looks up buses, switches them on or off and derives channel totals from them. Reading and
 * switching both go through Find, so the same media type, direction and index reach the same bus
 * in either. The channel counts and the sidechain test walk the audio list on every call instead
 * of keeping a total that a switch would have to update.
 */
#include "framework/bus/configuration.h"

#include <type_traits>

#include "base/format.h"

namespace tavrok::bus {

const base::Error& err_bus_not_found = base::Sentinel("bus not found");

// Self is deduced as const or non-const, so one search yields a read-only pointer for GetBusInfo
// and a writable one for SetBusActive.
template <class Self>
auto* Configuration::Find(Self& self, MediaType media_type, Direction direction, int32_t index) {
  using Bus = std::remove_reference_t<decltype(self.audio_buses_.front())>;
  // A number from the host outside the enumeration matches no bus.
  if (index < 0 || (media_type != MediaType::kAudio && media_type != MediaType::kEvent))
    return static_cast<Bus*>(nullptr);
  auto& buses = media_type == MediaType::kAudio ? self.audio_buses_ : self.event_buses_;
  int32_t seen = 0;
  for (Bus& info : buses) {
    if (info.direction != direction) continue;
    // The index counts only buses of the wanted direction: in a list of input, output, input,
    // asking for input 1 returns the third element.
    if (seen++ == index) return &info;
  }
  return static_cast<Bus*>(nullptr);
}

std::optional<Info> Configuration::GetBusInfo(MediaType media_type, Direction direction,
                                              int32_t index) const {
  const Info* info = Find(*this, media_type, direction, index);
  if (!info) return std::nullopt;
  Info copy = *info;
  // The copy's flag is overwritten with what Active() reports; changing the returned value leaves
  // the configuration untouched.
  copy.is_active = info->Active();
  return copy;
}

base::Error Configuration::SetBusActive(MediaType media_type, Direction direction, int32_t index, bool on) {
  Info* info = Find(*this, media_type, direction, index);
  if (!info) {
    return base::Errorf("%w: mediaType=%d, direction=%d, index=%d", err_bus_not_found,
                        static_cast<int32_t>(media_type), static_cast<int32_t>(direction), index);
  }
  info->SetActive(on);
  return base::Error();
}

namespace {

int32_t ActiveMainChannels(const std::vector<Info>& buses, Direction direction) {
  int32_t channels = 0;
  for (const Info& info : buses) {
    // Active auxiliary buses are left out; with no match the sum stays 0.
    if (info.direction == direction && info.bus_type == Type::kMain && info.Active())
      channels += info.channel_count;
  }
  return channels;
}

}  // namespace

int32_t Configuration::GetActiveInputChannelCount() const {
  return ActiveMainChannels(audio_buses_, Direction::kInput);
}

int32_t Configuration::GetActiveOutputChannelCount() const {
  return ActiveMainChannels(audio_buses_, Direction::kOutput);
}

bool Configuration::HasSidechain() const {
  for (const Info& info : audio_buses_) {
    if (info.direction == Direction::kInput && info.bus_type == Type::kAux && info.Active()) return true;
  }
  return false;
}

Configuration Stereo() {
  return Configuration(
      {
          Info::New(MediaType::kAudio, Direction::kInput, 2, "Stereo In", Type::kMain, true),
          Info::New(MediaType::kAudio, Direction::kOutput, 2, "Stereo Out", Type::kMain, true),
      },
      {});
}

}  // namespace tavrok::bus
