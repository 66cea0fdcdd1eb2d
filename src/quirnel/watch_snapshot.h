// The values of a script's global variables as the audio thread last left
// them, for the editor's watch list.
//
// After each block the audio thread copies the watched cells (each global's
// value, an array's first element) of the script it ran into a fixed array
// of atomic doubles and names the script it copied; the editor reads them at
// its tick. Each value is whole, but the values of one reading may come from
// two neighbouring blocks: a watch list shows them a tick at a time, so that
// is of no consequence, and it keeps the audio thread's part to a few plain
// stores.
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
  // [audio-thread] No allocation, no lock.
  void Publish(const Script& script) noexcept {
    const size_t count = std::min(script.globals.size(), kWatchedGlobals);
    for (size_t k = 0; k < count; ++k) {
      const auto cell = static_cast<size_t>(script.globals[k].cell);
      values_[k].store(cell < script.cells.size() ? script.cells[cell] : 0.0, std::memory_order_relaxed);
    }
    published_.store(&script, std::memory_order_release);
  }

  // The values published for `script`; empty when the last block ran
  // another script (or none ran yet). [thread-safe, not audio] Allocates.
  std::vector<WatchValue> Read(const Script& script) const {
    std::vector<WatchValue> out;
    if (published_.load(std::memory_order_acquire) != &script) return out;
    const size_t count = std::min(script.globals.size(), kWatchedGlobals);
    for (size_t k = 0; k < count; ++k) {
      const WatchedGlobal& global = script.globals[k];
      out.push_back({global.name, values_[k].load(std::memory_order_relaxed), global.array, global.integer});
    }
    return out;
  }

 private:
  std::array<std::atomic<double>, kWatchedGlobals> values_{};
  std::atomic<const Script*> published_{nullptr};
};

}  // namespace quirnel
