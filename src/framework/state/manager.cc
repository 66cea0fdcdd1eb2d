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

// A decoded value waiting until the whole stream has been accepted.
struct pendingValue {
  std::shared_ptr<param::Parameter> param;
  double value = 0.0;
};

// A writer may report a short count without an error; that is a failure too.
base::Error writeAll(base::Writer& writer, std::span<const uint8_t> bytes) {
  base::IoResult r = writer.Write(bytes);
  if (r.error) return r.error;
  if (r.count != bytes.size()) return base::ErrShortWrite;
  return base::Error();
}

base::Error writeU32(base::Writer& writer, uint32_t v) {
  uint8_t b[4];
  base::PutU32(b, v);
  return writeAll(writer, b);
}

base::Error writeU64(base::Writer& writer, uint64_t v) {
  uint8_t b[8];
  base::PutU64(b, v);
  return writeAll(writer, b);
}

base::Error readU32(base::Reader& reader, uint32_t& v) {
  uint8_t b[4];
  if (base::Error err = base::ReadFull(reader, b)) return err;
  v = base::GetU32(b);
  return base::Error();
}

base::Error readU64(base::Reader& reader, uint64_t& v) {
  uint8_t b[8];
  if (base::Error err = base::ReadFull(reader, b)) return err;
  v = base::GetU64(b);
  return base::Error();
}

// Reads exactly `length` bytes into `out`. The buffer grows with the data
// that actually arrives, so a stream that claims 64 MiB and holds a few
// bytes costs a few bytes.
base::Error readExactly(base::Reader& reader, uint64_t length, std::vector<uint8_t>& out) {
  constexpr size_t kStep = 64 * 1024;
  out.clear();
  while (out.size() < length) {
    size_t at = out.size();
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(kStep, length - at));
    out.resize(at + chunk);
    if (base::Error err = base::ReadFull(reader, std::span<uint8_t>(out.data() + at, chunk))) {
      return at > 0 && err.Is(base::ErrEndOfData) ? base::ErrUnexpectedEnd : err;
    }
  }
  return base::Error();
}

}  // namespace

base::Error Manager::Save(base::Writer& writer) const {
  if (registry_ == nullptr) return ErrNullRegistry;
  std::vector<std::shared_ptr<param::Parameter>> all = registry_->All();

  if (base::Error err = writeAll(
          writer, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic))) {
    return base::Errorf("write state header: %w", err);
  }
  if (base::Error err = writeU32(writer, kVersion)) return base::Errorf("write state version: %w", err);

  if (all.size() > static_cast<uint64_t>(kMaxParameters)) {
    return base::Errorf("%w: %d parameters exceed the format limit", ErrInvalidFormat, all.size());
  }
  if (base::Error err = writeU32(writer, static_cast<uint32_t>(all.size()))) {
    return base::Errorf("write parameter count: %w", err);
  }
  for (const auto& p : all) {
    if (base::Error err = writeU32(writer, p->ID))
      return base::Errorf("write parameter %d id: %w", p->ID, err);
    if (base::Error err = writeU64(writer, std::bit_cast<uint64_t>(p->GetNormalized()))) {
      return base::Errorf("write parameter %d value: %w", p->ID, err);
    }
  }

  if (!customSave_) {
    if (base::Error err = writeU32(writer, 0)) return base::Errorf("write custom state marker: %w", err);
    return base::Error();
  }
  // The custom data goes to memory first: its length precedes it, and a
  // failing save must not leave half a record behind.
  base::MemoryWriter custom;
  if (base::Error err = customSave_(custom)) return base::Errorf("save custom state: %w", err);
  if (base::Error err = writeU32(writer, 1)) return base::Errorf("write custom state marker: %w", err);
  if (base::Error err = writeU64(writer, custom.Bytes().size())) {
    return base::Errorf("write custom state length: %w", err);
  }
  if (base::Error err = writeAll(writer, custom.Bytes())) return base::Errorf("write custom state: %w", err);
  return base::Error();
}

base::Error Manager::Load(base::Reader& reader) const {
  if (registry_ == nullptr) return ErrNullRegistry;

  uint8_t magic[sizeof kMagic];
  if (base::Error err = base::ReadFull(reader, magic)) return base::Errorf("read state header: %w", err);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    return base::Errorf("%w: bad magic header", ErrInvalidFormat);

  uint32_t version = 0;
  if (base::Error err = readU32(reader, version)) return base::Errorf("read state version: %w", err);
  if (version == 0 || version > kVersion) {
    return base::Errorf("%w: %d (supported: 1..%d)", ErrUnsupportedVersion, version, kVersion);
  }

  uint32_t rawCount = 0;
  if (base::Error err = readU32(reader, rawCount)) return base::Errorf("read parameter count: %w", err);
  auto count = static_cast<int32_t>(rawCount);
  if (count < 0) return base::Errorf("%w: negative parameter count %d", ErrInvalidFormat, count);

  // Grows with the records actually read, never with the claimed count.
  std::vector<pendingValue> pending;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (base::Error err = readU32(reader, id)) return base::Errorf("read parameter id: %w", err);
    uint64_t bits = 0;
    if (base::Error err = readU64(reader, bits)) return base::Errorf("read parameter %d value: %w", id, err);
    if (std::shared_ptr<param::Parameter> p = registry_->GetOK(id)) {
      pending.push_back({std::move(p), std::bit_cast<double>(bits)});
    }
  }

  base::Error custom;
  uint32_t marker = 0;
  if (base::Error err = readU32(reader, marker)) return base::Errorf("read custom state marker: %w", err);
  if (marker != 0 && version == 2) {
    uint64_t length = 0;
    if (base::Error err = readU64(reader, length)) return base::Errorf("read custom state length: %w", err);
    if (length > kMaxCustomLength) {
      return base::Errorf("%w: custom state length %d exceeds limit %d", ErrInvalidFormat, length,
                          kMaxCustomLength);
    }
    if (customLoad_) {
      // The whole block is read before the loader sees any of it: a loader
      // that takes only its own record would otherwise install it and leave
      // a truncated remainder to fail the load after the fact.
      std::vector<uint8_t> data;
      if (base::Error err = readExactly(reader, length, data))
        return base::Errorf("read custom state: %w", err);
      base::MemoryReader chunk(data);
      // Whatever the loader leaves unread is skipped with the buffer.
      if (base::Error err = customLoad_(chunk)) return base::Errorf("load custom state: %w", err);
    } else {
      if (base::Error err = base::Discard(reader, length)) return base::Errorf("skip custom state: %w", err);
      custom = ErrNoCustomLoader;
    }
  } else if (marker != 0) {
    if (customLoad_) {
      if (base::Error err = customLoad_(reader)) return base::Errorf("load custom state: %w", err);
    } else {
      if (base::Error err = base::DiscardAll(reader)) return base::Errorf("skip custom state: %w", err);
      custom = ErrNoCustomLoader;
    }
  }

  for (const pendingValue& v : pending) v.param->SetNormalized(v.value);
  return custom;
}

}  // namespace tavrok::state
