#include "framework/bus/configuration.h"

#include <type_traits>

#include "base/format.h"

namespace tavrok::bus {

const base::Error& ErrBusNotFound = base::Sentinel("bus not found");

template <class Self>
auto* Configuration::find(Self& self, MediaType mediaType, Direction direction, int32_t index) {
  using Bus = std::remove_reference_t<decltype(self.audioBuses.front())>;
  // A number from the host outside the enumeration matches no bus.
  if (index < 0 || (mediaType != MediaType::Audio && mediaType != MediaType::Event))
    return static_cast<Bus*>(nullptr);
  auto& buses = mediaType == MediaType::Audio ? self.audioBuses : self.eventBuses;
  int32_t seen = 0;
  for (Bus& info : buses) {
    if (info.Direction != direction) continue;
    if (seen++ == index) return &info;
  }
  return static_cast<Bus*>(nullptr);
}

std::optional<Info> Configuration::GetBusInfo(MediaType mediaType, Direction direction, int32_t index) const {
  const Info* info = find(*this, mediaType, direction, index);
  if (!info) return std::nullopt;
  Info copy = *info;
  copy.IsActive = info->Active();
  return copy;
}

base::Error Configuration::SetBusActive(MediaType mediaType, Direction direction, int32_t index, bool on) {
  Info* info = find(*this, mediaType, direction, index);
  if (!info) {
    return base::Errorf("%w: mediaType=%d, direction=%d, index=%d", ErrBusNotFound,
                        static_cast<int32_t>(mediaType), static_cast<int32_t>(direction), index);
  }
  info->setActive(on);
  return base::Error();
}

namespace {

int32_t activeMainChannels(const std::vector<Info>& buses, Direction direction) {
  int32_t channels = 0;
  for (const Info& info : buses) {
    if (info.Direction == direction && info.BusType == Type::Main && info.Active())
      channels += info.ChannelCount;
  }
  return channels;
}

}  // namespace

int32_t Configuration::GetActiveInputChannelCount() const {
  return activeMainChannels(audioBuses, Direction::Input);
}

int32_t Configuration::GetActiveOutputChannelCount() const {
  return activeMainChannels(audioBuses, Direction::Output);
}

bool Configuration::HasSidechain() const {
  for (const Info& info : audioBuses) {
    if (info.Direction == Direction::Input && info.BusType == Type::Aux && info.Active()) return true;
  }
  return false;
}

Configuration Stereo() {
  return Configuration(
      {
          Info::New(MediaType::Audio, Direction::Input, 2, "Stereo In", Type::Main, true),
          Info::New(MediaType::Audio, Direction::Output, 2, "Stereo Out", Type::Main, true),
      },
      {});
}

}  // namespace tavrok::bus
