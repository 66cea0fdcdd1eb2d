// Event lists as a host hands them over: an input list of copied events,
// sorted by time as the host must give them, and an output list that keeps
// what the plug-in pushes.
#pragma once

#include <cstdint>
#include <vector>

#include "clap/abi/clap.h"

namespace claphost {

namespace abi = tavrok::clap::abi;

class InputEventList {
 public:
  InputEventList();
  InputEventList(const InputEventList&) = delete;
  InputEventList& operator=(const InputEventList&) = delete;

  // A global parameter value (no note, port, channel or key).
  void AddParamValue(uint32_t time, abi::Id id, double value);
  void AddNote(uint32_t time, bool on, int16_t channel, int16_t key, double velocity);
  // Any record; `event.size` bytes are copied. Keeps the list sorted by
  // time (stable for equal times).
  void Add(const abi::EventHeader& event);
  void Clear() { events_.clear(); }
  const abi::InputEvents* Record() const { return &record_; }

 private:
  struct Stored {
    uint32_t time;
    std::vector<uint64_t> words;  // 8-byte aligned copy of the event
  };
  std::vector<Stored> events_;
  abi::InputEvents record_{};
};

class OutputEventList {
 public:
  OutputEventList();
  OutputEventList(const OutputEventList&) = delete;
  OutputEventList& operator=(const OutputEventList&) = delete;

  const abi::OutputEvents* Record() const { return &record_; }
  // The headers pushed, in order; valid until Clear.
  std::vector<const abi::EventHeader*> Events() const;
  void Clear() { events_.clear(); }

 private:
  std::vector<std::vector<uint64_t>> events_;
  abi::OutputEvents record_{};
};

}  // namespace claphost
