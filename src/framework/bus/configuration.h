// The bus set of a processor and the host's queries on it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "framework/bus/info.h"

namespace tavrok::bus {

// "bus not found"; SetBusActive wraps it.
extern const base::Error& err_bus_not_found;

class Configuration {
 public:
  Configuration() = default;
  Configuration(std::vector<Info> audio, std::vector<Info> event)
      : audio_buses_(std::move(audio)), event_buses_(std::move(event)) {}

  const std::vector<Info>& AudioBuses() const { return audio_buses_; }
  const std::vector<Info>& EventBuses() const { return event_buses_; }

  // [main-thread] A copy of the index-th bus of that media type and
  // direction, with is_active giving the live state; absent when there is
  // none or the media type is unknown.
  std::optional<Info> GetBusInfo(MediaType media_type, Direction direction, int32_t index) const;
  // [main-thread] "%w: mediaType=%d, direction=%d, index=%d" (err_bus_not_found, ...)
  // when no bus matches.
  base::Error SetBusActive(MediaType media_type, Direction direction, int32_t index, bool on);

  // [thread-safe] for buses with shared flags: channels of the active main
  // buses of each direction; whether an active auxiliary audio input exists.
  int32_t GetActiveInputChannelCount() const;
  int32_t GetActiveOutputChannelCount() const;
  bool HasSidechain() const;

 private:
  // Shared by the const and the mutating queries.
  template <class Self>
  static auto* Find(Self& self, MediaType media_type, Direction direction, int32_t index);

  std::vector<Info> audio_buses_;
  std::vector<Info> event_buses_;
};

// The script effect's buses: "Stereo In" and "Stereo Out", two channels
// each, main, active, no event buses.
Configuration Stereo();

}  // namespace tavrok::bus
