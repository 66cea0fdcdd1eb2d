// One audio or event bus of a processor: what it carries, which way, how many
// channels, and whether the host has switched it on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tavrok::bus {

// Numbered as the VST3 bus model numbers them.
enum class MediaType : int32_t { kAudio = 0, kEvent = 1 };
enum class Direction : int32_t { kInput = 0, kOutput = 1 };
enum class Type : int32_t { kMain = 0, kAux = 1 };

class Info {
 public:
  bus::MediaType media_type = bus::MediaType::kAudio;
  bus::Direction direction = bus::Direction::kInput;
  int32_t channel_count = 0;
  std::string name;
  Type bus_type = Type::kMain;
  // The on/off state of a bus without a shared flag.
  bool is_active = false;

  // A bus whose on/off state lives in a shared atomic flag, so that copies
  // (and the audio thread) see the host's switching.
  static Info New(bus::MediaType media_type, bus::Direction direction, int32_t channel_count,
                  std::string name, Type bus_type, bool default_active);

  // [thread-safe] for buses with a shared flag; [main-thread] otherwise.
  bool Active() const { return active_ ? active_->load(std::memory_order_relaxed) : is_active; }
  bool DefaultActive() const { return default_active_; }
  // [main-thread]
  void SetActive(bool on);

 private:
  bool default_active_ = false;
  std::shared_ptr<std::atomic<bool>> active_;
};

}  // namespace tavrok::bus
