/*
 * Writes and reads two binary formats: a state image of parameters with an optional custom part,
 * and a chunk holding script source. ScriptState nests the second in the first. The decoders take
 * fields through Cursor in the order and with the types the encoders put them, so both sides must
 * change together. Decoding stops at the first bad field with a misuse error.
 */
#include "vsthost/state_image.h"

#include <cstring>

#include "base/format.h"
#include "vsthost/errors.h"

namespace vsthost {
namespace {

// Neither array has a terminating zero. The decoders use the lengths 6 and 4 as literals, which
// must match these sizes.
constexpr uint8_t kStateMagic[6] = {'T', 'A', 'V', 'R', 'O', 'K'};
constexpr uint8_t kChunkMagic[4] = {'Q', 'N', 'L', '1'};

// Appends by resizing and copying: g++ 12 misreads vector::insert of a
// small array as an out-of-bounds copy.
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) {
  // An empty source may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + count);
  std::memcpy(out.data() + at, bytes, count);
}

// The type of `value` sets the field's width, so callers cast a size() to a fixed-width type
// first.
template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  PutBytes(out, &value, sizeof(T));  // this host runs on little-endian machines only
}

// Reads fixed-size little-endian fields from the front of a byte span.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  base::Error Take(T& value, std::string_view what) {
    // `offset_` never passes the end, so the subtraction cannot wrap. With 2 bytes left, a 4-byte
    // field fails and the offset stays put.
    if (bytes_.size() - offset_ < sizeof(T)) return Truncated(what);
    // Copied and not read through a cast pointer, since fields are packed and may be unaligned;
    // the version starts at byte 6.
    std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
    offset_ += sizeof(T);
    return {};
  }
  base::Error TakeBytes(std::vector<uint8_t>& out, uint64_t count, std::string_view what) {
    // `count` can come straight from the input. Comparing it with the bytes left avoids an
    // overflowing sum and refuses a huge length before any allocation.
    if (bytes_.size() - offset_ < count) return Truncated(what);
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += static_cast<size_t>(count);
    return {};
  }
  bool AtEnd() const { return offset_ == bytes_.size(); }
  size_t Offset() const { return offset_; }

 private:
  base::Error Truncated(std::string_view what) const {
    return base::Error::Wrap(base::Sprintf("truncated %s at byte %d", what, offset_), kErrMisuse);
  }
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
};

base::Error Misuse(std::string message) { return base::Error::Wrap(std::move(message), kErrMisuse); }

}  // namespace

std::vector<uint8_t> ScriptChunk(std::string_view source) {
  std::vector<uint8_t> chunk;
  PutBytes(chunk, kChunkMagic, sizeof kChunkMagic);
  // The length counts bytes of source only: "ab" stores 2 and makes a chunk of 10 bytes.
  Put(chunk, static_cast<uint32_t>(source.size()));
  PutBytes(chunk, source.data(), source.size());
  return chunk;
}

std::vector<uint8_t> EncodeStateImage(const StateImage& image) {
  std::vector<uint8_t> out;
  PutBytes(out, kStateMagic, sizeof kStateMagic);
  Put(out, image.version);
  Put(out, static_cast<int32_t>(image.parameters.size()));
  for (const ParameterRecord& record : image.parameters) {
    Put(out, record.id);
    Put(out, record.value);
  }
  // The marker is written either way, which keeps an absent custom part (0) distinct from an empty
  // one (1, then length 0).
  Put(out, image.custom ? uint32_t{1} : uint32_t{0});
  if (image.custom) {
    Put(out, static_cast<uint64_t>(image.custom->size()));
    PutBytes(out, image.custom->data(), image.custom->size());
  }
  return out;
}

std::vector<uint8_t> ScriptState(std::string_view source) {
  StateImage image;
  image.parameters.push_back({0, 0.0});
  image.custom = ScriptChunk(source);
  return EncodeStateImage(image);
}

base::Result<StateImage> DecodeStateImage(std::span<const uint8_t> bytes) {
  Cursor cursor(bytes);
  std::vector<uint8_t> magic;
  if (base::Error err = cursor.TakeBytes(magic, 6, "magic")) return err;
  if (std::memcmp(magic.data(), kStateMagic, 6) != 0) return Misuse("bad magic");
  StateImage image;
  if (base::Error err = cursor.Take(image.version, "version")) return err;
  if (image.version != 2) return Misuse(base::Sprintf("version %d, expected 2", image.version));
  int32_t count = 0;
  if (base::Error err = cursor.Take(count, "parameter count")) return err;
  // A negative count would skip the loop, and the first record's bytes would be read as the
  // marker.
  if (count < 0) return Misuse(base::Sprintf("negative parameter count %d", count));
  // Nothing is reserved from `count`, so an exaggerated one fails at the first missing record
  // without a large allocation.
  for (int32_t i = 0; i < count; ++i) {
    ParameterRecord record;
    if (base::Error err = cursor.Take(record.id, "parameter id")) return err;
    if (base::Error err = cursor.Take(record.value, "parameter value")) return err;
    image.parameters.push_back(record);
  }
  uint32_t marker = 0;
  if (base::Error err = cursor.Take(marker, "custom marker")) return err;
  // Any nonzero marker means a custom part follows, though the encoder writes 1.
  if (marker != 0) {
    uint64_t length = 0;
    if (base::Error err = cursor.Take(length, "custom length")) return err;
    std::vector<uint8_t> custom;
    if (base::Error err = cursor.TakeBytes(custom, length, "custom data")) return err;
    image.custom = std::move(custom);
  }
  if (!cursor.AtEnd()) return Misuse(base::Sprintf("trailing bytes after byte %d", cursor.Offset()));
  return image;
}

base::Result<std::string> DecodeScriptChunk(std::span<const uint8_t> chunk) {
  Cursor cursor(chunk);
  std::vector<uint8_t> magic;
  if (base::Error err = cursor.TakeBytes(magic, 4, "chunk magic")) return err;
  if (std::memcmp(magic.data(), kChunkMagic, 4) != 0) return Misuse("bad chunk magic");
  uint32_t length = 0;
  if (base::Error err = cursor.Take(length, "chunk length")) return err;
  std::vector<uint8_t> source;
  if (base::Error err = cursor.TakeBytes(source, length, "chunk source")) return err;
  // The stored length must match exactly: for "ab", a length of 1 fails here and a length of 3
  // fails as truncated above.
  if (!cursor.AtEnd()) return Misuse("trailing bytes after the chunk");
  return std::string(source.begin(), source.end());
}

}  // namespace vsthost
