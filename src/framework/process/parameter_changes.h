// The sample-accurate parameter changes of one block, in an array whose
// capacity is fixed when the context is built: recording and sorting on the
// audio thread never allocate, and a full array coalesces or drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrok::process {

struct ParameterChange {
  uint32_t param_id = 0;
  double value = 0.0;         // normalised
  int64_t sample_offset = 0;  // position in the block

  friend bool operator==(const ParameterChange&, const ParameterChange&) = default;
};

class ParameterChangeList {
 public:
  // [main-thread] Allocates the array and the sort's scratch space.
  explicit ParameterChangeList(size_t capacity);

  // [audio-thread] Everything below is allocation-free.
  size_t Capacity() const { return param_changes_.size(); }
  std::span<const ParameterChange> Changes() const { return {param_changes_.data(), change_count_}; }
  size_t Count() const { return change_count_; }
  int64_t Coalesced() const { return coalesced_count_; }
  int64_t Dropped() const { return dropped_count_; }

  // Stores the change; when the array is full, overwrites the latest entry
  // of the same parameter (coalesced) or discards the change (dropped).
  void Record(const ParameterChange& change);
  // Empties the array and zeroes both counts; done at the start of a block.
  void Reset();
  // Stable sort by sample_offset: equal offsets keep their order of arrival.
  void Sort();

 private:
  std::vector<ParameterChange> param_changes_;
  std::vector<ParameterChange> scratch_;
  size_t change_count_ = 0;
  int64_t coalesced_count_ = 0;
  int64_t dropped_count_ = 0;
};

}  // namespace tavrok::process
