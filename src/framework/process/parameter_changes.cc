#include "framework/process/parameter_changes.h"

#include <algorithm>

namespace tavrok::process {

ParameterChangeList::ParameterChangeList(size_t capacity) : param_changes_(capacity), scratch_(capacity) {}

void ParameterChangeList::Record(const ParameterChange& change) {
  if (change_count_ < param_changes_.size()) {
    param_changes_[change_count_++] = change;
    return;
  }
  for (size_t i = change_count_; i-- > 0;) {
    if (param_changes_[i].param_id == change.param_id) {
      param_changes_[i].value = change.value;
      param_changes_[i].sample_offset = change.sample_offset;
      ++coalesced_count_;
      return;
    }
  }
  ++dropped_count_;
}

void ParameterChangeList::Reset() {
  change_count_ = 0;
  coalesced_count_ = 0;
  dropped_count_ = 0;
}

// A bottom-up merge sort over the preallocated scratch array: the standard
// library's stable sort may take memory from the heap.
void ParameterChangeList::Sort() {
  size_t n = change_count_;
  if (n < 2) return;
  auto offset_less = [](const ParameterChange& a, const ParameterChange& b) {
    return a.sample_offset < b.sample_offset;
  };
  // Already sorted is the common case: one change per parameter, or a
  // single automated parameter.
  if (std::is_sorted(param_changes_.begin(), param_changes_.begin() + static_cast<std::ptrdiff_t>(n),
                     offset_less))
    return;
  ParameterChange* from = param_changes_.data();
  ParameterChange* to = scratch_.data();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      // std::merge takes from the first range on ties, which keeps it stable.
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, offset_less);
    }
    std::swap(from, to);
  }
  if (from != param_changes_.data()) std::copy(from, from + n, param_changes_.data());
}

}  // namespace tavrok::process
