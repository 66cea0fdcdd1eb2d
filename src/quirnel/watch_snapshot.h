// The values of a script's global variables as the audio thread last left
// them, for the editor's watch list.
//
// After each block the audio thread copies the watched cells (each global's
// value, an array's first element) of the script it ran into a fixed array
// of atomic doubles under a sequence count, with the script's serial
// number; the editor reads them at its tick and keeps a reading only when
// the count says no publication overlapped it and the serial is the
// script's. The audio thread's part is a few plain stores and two
// increments: it never waits for a reader.
//
// Threads: Publish on the audio thread; Read on any other. [thread-safe]
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/script.h"

namespace quirnel {

// At most this many globals are watched, the first ones declared.
inline constexpr size_t kWatchedGlobals = 64;

// One global as the watch list shows it.
struct WatchValue {
  std::string name;
  double value = 0;
  bool array = false;
  bool integer = false;

  friend bool operator==(const WatchValue&, const WatchValue&) = default;
};

class WatchSnapshot {
 public:
  // [audio-thread] No allocation, no lock, no wait. The audio thread is the
  // only writer, so the count is stepped with plain stores: a locked add
  // twice a block cost more than publishing the values.
  void Publish(const Script& script) noexcept {
    const size_t count = std::min(script.globals.size(), kWatchedGlobals);
    const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);  // odd: being written
    // Release: a reader that sees one of these values sees the odd count
    // too, and drops its reading.
    for (size_t k = 0; k < count; ++k) {
      const auto cell = static_cast<size_t>(script.globals[k].cell);
      values_[k].store(cell < script.cells.size() ? script.cells[cell] : 0.0, std::memory_order_release);
    }
    serial_.store(script.serial, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);  // even: whole
  }

  // The values published for `script`; empty when the last block ran
  // another script (or none ran yet), or while a publication overlaps the
  // reading. [thread-safe, not audio] Allocates.
  std::vector<WatchValue> Read(const Script& script) const {
    std::vector<WatchValue> out;
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before % 2 != 0 || serial_.load(std::memory_order_relaxed) != script.serial) return out;
    const size_t count = std::min(script.globals.size(), kWatchedGlobals);
    for (size_t k = 0; k < count; ++k) {
      const WatchedGlobal& global = script.globals[k];
      out.push_back({global.name, values_[k].load(std::memory_order_acquire), global.array, global.integer});
    }
    if (sequence_.load(std::memory_order_relaxed) != before) out.clear();
    return out;
  }

 private:
  std::array<std::atomic<double>, kWatchedGlobals> values_{};
  std::atomic<uint64_t> sequence_{0};
  std::atomic<uint64_t> serial_{0};  // 0: nothing published (serials start at 1)
};

}  // namespace quirnel
