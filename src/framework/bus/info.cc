#include "framework/bus/info.h"

namespace tavrok::bus {

Info Info::New(bus::MediaType mediaType, bus::Direction direction, int32_t channelCount, std::string name,
               Type busType, bool defaultActive) {
  Info info;
  info.MediaType = mediaType;
  info.Direction = direction;
  info.ChannelCount = channelCount;
  info.Name = std::move(name);
  info.BusType = busType;
  info.IsActive = defaultActive;
  info.defaultActive = defaultActive;
  info.active = std::make_shared<std::atomic<bool>>(defaultActive);
  return info;
}

void Info::setActive(bool on) {
  if (active) {
    active->store(on, std::memory_order_relaxed);
  } else {
    IsActive = on;
  }
}

}  // namespace tavrok::bus
