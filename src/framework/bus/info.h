// One audio or event bus of a processor: what it carries, which way, how many
// channels, and whether the host has switched it on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tavrok::bus {

// Numbered as the VST3 bus model numbers them.
enum class MediaType : int32_t { Audio = 0, Event = 1 };
enum class Direction : int32_t { Input = 0, Output = 1 };
enum class Type : int32_t { Main = 0, Aux = 1 };

class Info {
 public:
  bus::MediaType MediaType = bus::MediaType::Audio;
  bus::Direction Direction = bus::Direction::Input;
  int32_t ChannelCount = 0;
  std::string Name;
  Type BusType = Type::Main;
  // The on/off state of a bus without a shared flag.
  bool IsActive = false;

  // A bus whose on/off state lives in a shared atomic flag, so that copies
  // (and the audio thread) see the host's switching.
  static Info New(bus::MediaType mediaType, bus::Direction direction, int32_t channelCount, std::string name,
                  Type busType, bool defaultActive);

  // [thread-safe] for buses with a shared flag; [main-thread] otherwise.
  bool Active() const { return active ? active->load(std::memory_order_relaxed) : IsActive; }
  bool DefaultActive() const { return defaultActive; }
  // [main-thread]
  void setActive(bool on);

 private:
  bool defaultActive = false;
  std::shared_ptr<std::atomic<bool>> active;
};

}  // namespace tavrok::bus
