/*
 * Builds buses whose on/off state sits in an atomic flag shared by their copies, and switches a
 * bus through that flag or, lacking one, through its own field.
 */
#include "framework/bus/info.h"

namespace tavrok::bus {

Info Info::New(bus::MediaType media_type, bus::Direction direction, int32_t channel_count, std::string name,
               Type bus_type, bool default_active) {
  Info info;
  info.media_type = media_type;
  info.direction = direction;
  info.channel_count = channel_count;
  info.name = std::move(name);
  info.bus_type = bus_type;
  // Stays at the starting value: once a flag exists, SetActive and Active() both bypass this
  // field.
  info.is_active = default_active;
  info.default_active_ = default_active;
  info.active_ = std::make_shared<std::atomic<bool>>(default_active);
  return info;
}

void Info::SetActive(bool on) {
  if (active_) {
    active_->store(on, std::memory_order_relaxed);
  } else {
    is_active = on;
  }
}

}  // namespace tavrok::bus
