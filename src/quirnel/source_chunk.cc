/*
 * Frames a script's source for the plug-in state and reads it back, checking the shared 8-byte
 * header before the body is allocated or read.
 */
#include "quirnel/source_chunk.h"

#include <cstring>

#include "engine/script.h"

namespace quirnel {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'N', 'L', '1'};

base::Error WriteAll(base::Writer& writer, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  base::IoResult r = writer.Write(bytes);
  if (r.error) return r.error;
  // A short count without an error still fails, so a truncated chunk is not reported as written.
  if (r.count < bytes.size()) return base::err_short_write;
  return {};
}

}  // namespace

const base::Error& err_invalid_source_state = base::Sentinel("invalid Quirnel source state");

base::Error WriteSourceChunk(base::Writer& writer, std::string_view source) {
  uint8_t header[8];
  std::memcpy(header, kMagic, 4);
  // A 300-byte source gives the header 51 4E 4C 31 2C 01 00 00.
  base::PutU32(header + 4, static_cast<uint32_t>(source.size()));
  if (base::Error err = WriteAll(writer, header)) return err;
  return WriteAll(writer, std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
}

base::Result<std::string> ReadSourceChunk(base::Reader& reader) {
  uint8_t header[8];
  if (base::Error err = base::ReadFull(reader, header)) return err;
  uint32_t length = base::GetU32(header + 4);
  // Checked before the allocation, so a damaged length reserves at most kMaxSourceBytes; exactly
  // 131072 still passes.
  if (std::memcmp(header, kMagic, 4) != 0 || length > kMaxSourceBytes) return err_invalid_source_state;
  std::string source(length, '\0');
  if (length > 0) {
    if (base::Error err =
            base::ReadFull(reader, std::span(reinterpret_cast<uint8_t*>(source.data()), length))) {
      return err;
    }
  }
  return source;
}

}  // namespace quirnel
