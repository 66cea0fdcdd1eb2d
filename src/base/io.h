// Byte streams: the reader and writer interfaces that state loading and
// saving use, their end-of-data sentinels, and in-memory implementations.
//
// Thread safety: a stream object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace base {

// Reading reached the end of the data with nothing read.
extern const Error& err_end_of_data;
// The data ended in the middle of a value that had to be read whole.
extern const Error& err_unexpected_end;
// A writer accepted fewer bytes than it was given.
extern const Error& err_short_write;
// The same error, for a library that gives it another name: binding a
// reference to err_short_write in another file's static initialisation could
// happen before err_short_write itself is bound; this call always has it.
const Error& ShortWriteError();

struct IoResult {
  size_t count = 0;
  Error error;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buffer.size() bytes. A count of 0 with err_end_of_data marks the end.
  virtual IoResult Read(std::span<uint8_t> buffer) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes the bytes; a count below buffer.size() comes with an error.
  virtual IoResult Write(std::span<const uint8_t> buffer) = 0;
};

// Fills `buffer` completely: err_end_of_data when the data ended before the
// first byte, err_unexpected_end when it ended part way, or the reader's error.
Error ReadFull(Reader& reader, std::span<uint8_t> buffer);
// Reads and drops `count` bytes, with ReadFull's errors.
Error Discard(Reader& reader, uint64_t count);
// Reads and drops everything up to the end of the data.
Error DiscardAll(Reader& reader);
// Whether the data has ended, or the reader's error. Reads at most one
// byte, which is lost: it is for a reader that should have nothing more to
// give (after the last field of a record).
Result<bool> AtEnd(Reader& reader);

class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::span<const uint8_t> data) : data_(data) {}
  IoResult Read(std::span<uint8_t> buffer) override;
  size_t Remaining() const { return data_.size() - position_; }

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

// Passes at most `limit` bytes of the underlying reader through.
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& inner, uint64_t limit) : inner_(inner), remaining_(limit) {}
  IoResult Read(std::span<uint8_t> buffer) override;
  uint64_t Remaining() const { return remaining_; }

 private:
  Reader& inner_;
  uint64_t remaining_;
};

class MemoryWriter final : public Writer {
 public:
  IoResult Write(std::span<const uint8_t> buffer) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Little-endian helpers for fixed-layout records.
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace base
