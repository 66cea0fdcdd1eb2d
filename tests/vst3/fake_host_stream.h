// An in-memory host stream whose calls can be made to fail, run short or
// claim a size it does not hold, and which records what it was asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "vst3/host_stream.h"

namespace tavrok::vst3::fakes {

class FakeHostStream final : public HostStream {
 public:
  std::vector<uint8_t> data;
  int64_t position = 0;
  // When set, the end reported by seek-from-end, whatever `data` holds.
  int64_t claimed_end = -1;

  int32_t read_result = 0;      // answered by read instead of 0
  int32_t write_result = 0;     // answered by write instead of 0
  int32_t seek_result = 0;      // answered by every seek instead of 0
  int32_t seek_set_result = 0;  // answered by seeks from the start only
  int32_t tell_result = 0;
  // Caps on what one call moves; -1: no cap.
  int32_t read_cap = -1;
  // Per-call caps for the first reads, before read_cap applies.
  std::vector<int32_t> read_caps;
  int32_t write_cap = -1;
  // Overrides the count read reports.
  std::optional<int32_t> reported_read_count;

  std::vector<int32_t> read_requests;
  std::vector<int32_t> write_requests;
  std::vector<uint8_t> written;
  int seek_calls = 0;

  int32_t Read(void* buffer, int32_t num_bytes, int32_t* num_bytes_read) override {
    read_requests.push_back(num_bytes);
    if (read_result != 0) return read_result;
    int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - position);
    int64_t n = std::min<int64_t>(num_bytes, available);
    int32_t cap = read_requests.size() <= read_caps.size() ? read_caps[read_requests.size() - 1] : read_cap;
    if (cap >= 0) n = std::min<int64_t>(n, cap);
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    *num_bytes_read = reported_read_count.value_or(static_cast<int32_t>(n));
    return 0;
  }

  int32_t Write(const void* buffer, int32_t num_bytes, int32_t* num_bytes_written) override {
    write_requests.push_back(num_bytes);
    if (write_result != 0) return write_result;
    int32_t n = write_cap >= 0 ? std::min(num_bytes, write_cap) : num_bytes;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    written.insert(written.end(), bytes, bytes + n);
    *num_bytes_written = n;
    return 0;
  }

  int32_t Seek(int64_t offset, int32_t mode, int64_t* result) override {
    ++seek_calls;
    if (seek_result != 0) return seek_result;
    if (mode == kSeekSet && seek_set_result != 0) return seek_set_result;
    int64_t end = claimed_end >= 0 ? claimed_end : static_cast<int64_t>(data.size());
    switch (mode) {
      case kSeekSet: position = offset; break;
      case kSeekCurrent: position += offset; break;
      case kSeekEnd: position = end + offset; break;
      default: return 2;
    }
    *result = position;
    return 0;
  }

  int32_t Tell(int64_t* out) override {
    if (tell_result != 0) return tell_result;
    *out = position;
    return 0;
  }
};

}  // namespace tavrok::vst3::fakes
