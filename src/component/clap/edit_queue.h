// The editor's parameter edits on their way from the user-interface thread
// to the thread that sends them to the host (the next process, or a flush):
// a fixed ring of one producer and one consumer.
//
// The consumer may be the audio thread or, for an inactive instance's
// flush, the main thread; the host never runs two of those calls at once,
// and each of them orders itself after the previous one, so one consumer at
// a time is all the ring needs. The ring never allocates after it is made
// and takes no lock.
//
// A gesture stays whole: a value or a begin is refused while the ring has
// no room left beside it for the ends of the open gestures, and the end of a gesture whose
// begin was refused is dropped as well, so the host never sees an end
// without its begin nor a begin without its end.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrok::component::clap {

enum class EditKind : uint8_t { kBegin, kValue, kEnd };

struct Edit {
  EditKind kind = EditKind::kValue;
  uint32_t id = 0;
  double value = 0;  // normalised; kValue only
};

class EditQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  // [main-thread] Whether the edit was queued.
  bool Push(const Edit& edit) {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t free = kCapacity - (head - tail_.load(std::memory_order_acquire));
    if (edit.kind == EditKind::kEnd) {
      // Room for every open gesture's end is kept, so this one fits.
      if (!CloseGesture(edit.id) || free < 1) return false;
    } else {
      const size_t ends = open_.size() + (edit.kind == EditKind::kBegin ? 1 : 0);
      if (free < ends + 1) return false;
      if (edit.kind == EditKind::kBegin) open_.push_back(edit.id);
    }
    slots_[head % kCapacity] = edit;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // [consumer] The oldest edit into `out`; false when there is none.
  bool Pop(Edit& out) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = slots_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  // Whether a begin for `id` went out; forgets it.
  bool CloseGesture(uint32_t id) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (*it != id) continue;
      open_.erase(it);
      return true;
    }
    return false;
  }

  std::array<Edit, kCapacity> slots_{};
  std::atomic<size_t> head_{0};  // written by the producer
  std::atomic<size_t> tail_{0};  // written by the consumer
  std::vector<uint32_t> open_;   // the producer's open gestures
};

}  // namespace tavrok::component::clap
