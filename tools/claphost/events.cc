/*
 * Implements the event lists behind C records of function pointers. Each record's ctx points back
 * to its C++ object, which must therefore stay at its address and outlive the use of its record.
 * Events are byte copies in vectors of 64-bit words, so the headers handed out are aligned for
 * 8-byte fields.
 */
#include "claphost/events.h"

#include <algorithm>
#include <cstring>

namespace claphost {

InputEventList::InputEventList() {
  record_.ctx = this;
  record_.size = [](const abi::InputEvents* list) -> uint32_t {
    return static_cast<uint32_t>(static_cast<const InputEventList*>(list->ctx)->events_.size());
  };
  record_.get = [](const abi::InputEvents* list, uint32_t index) -> const abi::EventHeader* {
    const auto& events = static_cast<const InputEventList*>(list->ctx)->events_;
    if (index >= events.size()) return nullptr;
    return reinterpret_cast<const abi::EventHeader*>(events[index].words.data());
  };
}

void InputEventList::Add(const abi::EventHeader& event) {
  // Rounds up to whole words: 41 bytes take 6 words, and the unused tail stays zero.
  Stored stored{event.time, std::vector<uint64_t>((event.size + 7) / 8)};
  std::memcpy(stored.words.data(), &event, event.size);
  // Finds the first event with a later time, so a new event goes behind those of equal time.
  const auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                                   [](uint32_t time, const Stored& s) { return time < s.time; });
  events_.insert(at, std::move(stored));
}

void InputEventList::AddParamValue(uint32_t time, abi::Id id, double value) {
  abi::EventParamValue e{};
  e.header = {sizeof(e), time, abi::kCoreEventSpaceId, abi::kEventParamValue, 0};
  e.param_id = id;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  Add(e.header);
}

void InputEventList::AddNote(uint32_t time, bool on, int16_t channel, int16_t key, double velocity) {
  abi::EventNote e{};
  e.header = {sizeof(e), time, abi::kCoreEventSpaceId, on ? abi::kEventNoteOn : abi::kEventNoteOff, 0};
  e.note_id = -1;
  e.port_index = 0;
  e.channel = channel;
  e.key = key;
  e.velocity = velocity;
  Add(e.header);
}

OutputEventList::OutputEventList() {
  record_.ctx = this;
  record_.try_push = [](const abi::OutputEvents* list, const abi::EventHeader* event) -> bool {
    // A record smaller than its header would later be read past its end through Events.
    if (event == nullptr || event->size < sizeof(abi::EventHeader)) return false;
    auto& events = static_cast<OutputEventList*>(list->ctx)->events_;
    std::vector<uint64_t> words((event->size + 7) / 8);
    std::memcpy(words.data(), event, event->size);
    events.push_back(std::move(words));
    return true;
  };
}

std::vector<const abi::EventHeader*> OutputEventList::Events() const {
  std::vector<const abi::EventHeader*> out;
  // The pointers go to the inner buffers, which stay put when later pushes make the outer vector
  // grow.
  for (const auto& words : events_) out.push_back(reinterpret_cast<const abi::EventHeader*>(words.data()));
  return out;
}

}  // namespace claphost
