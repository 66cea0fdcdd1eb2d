#include "framework/state/manager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/format.h"
#include "framework/state/errors.h"

namespace tavrok::state {
namespace {

// A writer may report a short count without an error; that is a failure too.
base::Error WriteAll(base::Writer& writer, std::span<const uint8_t> bytes) {
  base::IoResult r = writer.Write(bytes);
  if (r.error) return r.error;
  if (r.count != bytes.size()) return base::err_short_write;
  return base::Error();
}

base::Error WriteU32(base::Writer& writer, uint32_t v) {
  uint8_t b[4];
  base::PutU32(b, v);
  return WriteAll(writer, b);
}

base::Error WriteU64(base::Writer& writer, uint64_t v) {
  uint8_t b[8];
  base::PutU64(b, v);
  return WriteAll(writer, b);
}

base::Error ReadU32(base::Reader& reader, uint32_t& v) {
  uint8_t b[4];
  if (base::Error err = base::ReadFull(reader, b)) return err;
  v = base::GetU32(b);
  return base::Error();
}

base::Error ReadU64(base::Reader& reader, uint64_t& v) {
  uint8_t b[8];
  if (base::Error err = base::ReadFull(reader, b)) return err;
  v = base::GetU64(b);
  return base::Error();
}

// Reads exactly `length` bytes into `out`. The buffer grows with the data
// that actually arrives, so a stream that claims 64 MiB and holds a few
// bytes costs a few bytes.
base::Error ReadExactly(base::Reader& reader, uint64_t length, std::vector<uint8_t>& out) {
  constexpr size_t kStep = 64 * 1024;
  out.clear();
  while (out.size() < length) {
    size_t at = out.size();
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(kStep, length - at));
    out.resize(at + chunk);
    if (base::Error err = base::ReadFull(reader, std::span<uint8_t>(out.data() + at, chunk))) {
      return at > 0 && err.Is(base::err_end_of_data) ? base::err_unexpected_end : err;
    }
  }
  return base::Error();
}

// Reads the rest of the stream, up to `limit` bytes, into `out`.
base::Error ReadRest(base::Reader& reader, uint64_t limit, std::vector<uint8_t>& out) {
  constexpr size_t kStep = 64 * 1024;
  out.clear();
  for (;;) {
    const size_t at = out.size();
    out.resize(at + kStep);
    base::IoResult r = reader.Read(std::span<uint8_t>(out.data() + at, kStep));
    out.resize(at + r.count);
    if (out.size() > limit) {
      return base::Errorf("%w: custom state length exceeds limit %d", err_invalid_format, limit);
    }
    if (r.error) return r.error.Is(base::err_end_of_data) ? base::Error() : r.error;
    if (r.count == 0) return base::Error();
  }
}

// The stream must end after its last field: bytes beyond it mean the
// fields before were not read as they were written.
base::Error ExpectStreamEnd(base::Reader& reader) {
  base::Result<bool> end = base::AtEnd(reader);
  if (!end) return base::Errorf("read past the state: %w", end.error());
  if (!*end) return base::Errorf("%w: data after the end of the state", err_invalid_format);
  return base::Error();
}

}  // namespace

base::Error Manager::Save(base::Writer& writer) const {
  if (registry_ == nullptr) return err_null_registry;
  std::vector<std::shared_ptr<param::Parameter>> all = registry_->All();

  if (base::Error err = WriteAll(
          writer, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic))) {
    return base::Errorf("write state header: %w", err);
  }
  if (base::Error err = WriteU32(writer, kVersion)) return base::Errorf("write state version: %w", err);

  if (all.size() > static_cast<uint64_t>(kMaxParameters)) {
    return base::Errorf("%w: %d parameters exceed the format limit", err_invalid_format, all.size());
  }
  if (base::Error err = WriteU32(writer, static_cast<uint32_t>(all.size()))) {
    return base::Errorf("write parameter count: %w", err);
  }
  for (const auto& p : all) {
    if (base::Error err = WriteU32(writer, p->id))
      return base::Errorf("write parameter %d id: %w", p->id, err);
    if (base::Error err = WriteU64(writer, std::bit_cast<uint64_t>(p->GetNormalized()))) {
      return base::Errorf("write parameter %d value: %w", p->id, err);
    }
  }

  if (!custom_save_) {
    if (base::Error err = WriteU32(writer, 0)) return base::Errorf("write custom state marker: %w", err);
    return base::Error();
  }
  // The custom data goes to memory first: its length precedes it, and a
  // failing save must not leave half a record behind.
  base::MemoryWriter custom;
  if (base::Error err = custom_save_(custom)) return base::Errorf("save custom state: %w", err);
  if (base::Error err = WriteU32(writer, 1)) return base::Errorf("write custom state marker: %w", err);
  if (base::Error err = WriteU64(writer, custom.Bytes().size())) {
    return base::Errorf("write custom state length: %w", err);
  }
  if (base::Error err = WriteAll(writer, custom.Bytes())) return base::Errorf("write custom state: %w", err);
  return base::Error();
}

base::Error Manager::Load(base::Reader& reader) const {
  if (registry_ == nullptr) return err_null_registry;

  uint8_t magic[sizeof kMagic];
  if (base::Error err = base::ReadFull(reader, magic)) return base::Errorf("read state header: %w", err);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    return base::Errorf("%w: bad magic header", err_invalid_format);

  uint32_t version = 0;
  if (base::Error err = ReadU32(reader, version)) return base::Errorf("read state version: %w", err);
  if (version == 0 || version > kVersion) {
    return base::Errorf("%w: %d (supported: 1..%d)", err_unsupported_version, version, kVersion);
  }

  uint32_t raw_count = 0;
  if (base::Error err = ReadU32(reader, raw_count)) return base::Errorf("read parameter count: %w", err);
  auto count = static_cast<int32_t>(raw_count);
  if (count < 0) return base::Errorf("%w: negative parameter count %d", err_invalid_format, count);

  // Grows with the records actually read, never with the claimed count. A
  // saved stream names each parameter once with a value Parameter keeps
  // (finite, 0..1); anything else is damage, even though applying it would
  // clamp or ignore it.
  std::vector<StateValue> values;
  std::vector<std::shared_ptr<param::Parameter>> targets;
  std::vector<uint32_t> seen;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (base::Error err = ReadU32(reader, id)) return base::Errorf("read parameter id: %w", err);
    uint64_t bits = 0;
    if (base::Error err = ReadU64(reader, bits)) return base::Errorf("read parameter %d value: %w", id, err);
    const double value = std::bit_cast<double>(bits);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
      return base::Errorf("%w: parameter %d appears twice", err_invalid_format, id);
    }
    seen.push_back(id);
    if (!(value >= 0.0 && value <= 1.0)) {
      return base::Errorf("%w: parameter %d value %v is outside 0..1", err_invalid_format, id, value);
    }
    if (std::shared_ptr<param::Parameter> p = registry_->GetOk(id)) {
      values.push_back({id, value, false});
      targets.push_back(std::move(p));
    }
  }

  base::Error custom;
  uint32_t marker = 0;
  if (base::Error err = ReadU32(reader, marker)) return base::Errorf("read custom state marker: %w", err);
  if (marker > 1) return base::Errorf("%w: custom state marker %d", err_invalid_format, marker);
  if (marker == 1) {
    uint64_t length = kMaxCustomLength;
    if (version == 2) {
      if (base::Error err = ReadU64(reader, length)) return base::Errorf("read custom state length: %w", err);
      if (length > kMaxCustomLength) {
        return base::Errorf("%w: custom state length %d exceeds limit %d", err_invalid_format, length,
                            kMaxCustomLength);
      }
    }
    if (custom_load_) {
      // The whole block is read, and the stream seen to end, before the
      // loader sees any of it: a loader that takes only its own record
      // would otherwise install it and leave a damaged remainder to fail
      // the load after the fact.
      std::vector<uint8_t> data;
      if (version == 2) {
        if (base::Error err = ReadExactly(reader, length, data))
          return base::Errorf("read custom state: %w", err);
      } else if (base::Error err = ReadRest(reader, length, data)) {
        // Version 1: the custom data is the rest of the stream.
        return base::Errorf("read custom state: %w", err);
      }
      if (base::Error err = ExpectStreamEnd(reader)) return err;
      base::MemoryReader chunk(data);
      // Whatever the loader leaves unread of its block is its own affair.
      if (base::Error err = custom_load_(chunk, values)) return base::Errorf("load custom state: %w", err);
    } else {
      base::Error skipped = version == 2 ? base::Discard(reader, length) : base::DiscardAll(reader);
      if (skipped) return base::Errorf("skip custom state: %w", skipped);
      custom = err_no_custom_loader;
    }
  }
  if (base::Error err = ExpectStreamEnd(reader)) return err;

  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i].taken) targets[i]->SetNormalized(values[i].normalized);
  }
  return custom;
}

}  // namespace tavrok::state
