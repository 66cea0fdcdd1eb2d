// The script source chunk of the plug-in state: "QNL1", a little-endian
// 32-bit length (0 to 131072; 0 means no script) and the source bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"

namespace quirnel {

extern const base::Error& err_invalid_source_state;  // "invalid Quirnel source state"

// Writes the chunk: the 8-byte header in one write, then the source.
base::Error WriteSourceChunk(base::Writer& writer, std::string_view source);

// Reads one chunk and nothing beyond it; an empty source means "no script".
base::Result<std::string> ReadSourceChunk(base::Reader& reader);

}  // namespace quirnel
