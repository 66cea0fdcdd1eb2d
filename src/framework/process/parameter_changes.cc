#include "framework/process/parameter_changes.h"

#include <algorithm>

namespace tavrok::process {

ParameterChangeList::ParameterChangeList(size_t capacity) : paramChanges(capacity), scratch(capacity) {}

void ParameterChangeList::Record(const ParameterChange& change) {
  if (changeCount < paramChanges.size()) {
    paramChanges[changeCount++] = change;
    return;
  }
  for (size_t i = changeCount; i-- > 0;) {
    if (paramChanges[i].ParamID == change.ParamID) {
      paramChanges[i].Value = change.Value;
      paramChanges[i].SampleOffset = change.SampleOffset;
      ++coalescedCount;
      return;
    }
  }
  ++droppedCount;
}

void ParameterChangeList::Reset() {
  changeCount = 0;
  coalescedCount = 0;
  droppedCount = 0;
}

// A bottom-up merge sort over the preallocated scratch array: the standard
// library's stable sort may take memory from the heap.
void ParameterChangeList::Sort() {
  size_t n = changeCount;
  if (n < 2) return;
  auto offsetLess = [](const ParameterChange& a, const ParameterChange& b) {
    return a.SampleOffset < b.SampleOffset;
  };
  // Already sorted is the common case: one change per parameter, or a
  // single automated parameter.
  if (std::is_sorted(paramChanges.begin(), paramChanges.begin() + static_cast<std::ptrdiff_t>(n), offsetLess))
    return;
  ParameterChange* from = paramChanges.data();
  ParameterChange* to = scratch.data();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      // std::merge takes from the first range on ties, which keeps it stable.
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, offsetLess);
    }
    std::swap(from, to);
  }
  if (from != paramChanges.data()) std::copy(from, from + n, paramChanges.data());
}

}  // namespace tavrok::process
