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
  int64_t claimedEnd = -1;

  int32_t readResult = 0;     // answered by read instead of 0
  int32_t writeResult = 0;    // answered by write instead of 0
  int32_t seekResult = 0;     // answered by every seek instead of 0
  int32_t seekSetResult = 0;  // answered by seeks from the start only
  int32_t tellResult = 0;
  // Caps on what one call moves; -1: no cap.
  int32_t readCap = -1;
  // Per-call caps for the first reads, before readCap applies.
  std::vector<int32_t> readCaps;
  int32_t writeCap = -1;
  // Overrides the count read reports.
  std::optional<int32_t> reportedReadCount;

  std::vector<int32_t> readRequests;
  std::vector<int32_t> writeRequests;
  std::vector<uint8_t> written;
  int seekCalls = 0;

  int32_t read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override {
    readRequests.push_back(numBytes);
    if (readResult != 0) return readResult;
    int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - position);
    int64_t n = std::min<int64_t>(numBytes, available);
    int32_t cap = readRequests.size() <= readCaps.size() ? readCaps[readRequests.size() - 1] : readCap;
    if (cap >= 0) n = std::min<int64_t>(n, cap);
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    *numBytesRead = reportedReadCount.value_or(static_cast<int32_t>(n));
    return 0;
  }

  int32_t write(const void* buffer, int32_t numBytes, int32_t* numBytesWritten) override {
    writeRequests.push_back(numBytes);
    if (writeResult != 0) return writeResult;
    int32_t n = writeCap >= 0 ? std::min(numBytes, writeCap) : numBytes;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    written.insert(written.end(), bytes, bytes + n);
    *numBytesWritten = n;
    return 0;
  }

  int32_t seek(int64_t offset, int32_t mode, int64_t* result) override {
    ++seekCalls;
    if (seekResult != 0) return seekResult;
    if (mode == kSeekSet && seekSetResult != 0) return seekSetResult;
    int64_t end = claimedEnd >= 0 ? claimedEnd : static_cast<int64_t>(data.size());
    switch (mode) {
      case kSeekSet: position = offset; break;
      case kSeekCurrent: position += offset; break;
      case kSeekEnd: position = end + offset; break;
      default: return 2;
    }
    *result = position;
    return 0;
  }

  int32_t tell(int64_t* out) override {
    if (tellResult != 0) return tellResult;
    *out = position;
    return 0;
  }
};

}  // namespace tavrok::vst3::fakes
