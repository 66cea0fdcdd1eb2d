// The bytes of a Quirnel component state, built and taken apart on the host
// side, so a test can hand a plug-in a script without an editor and check
// what getState wrote.
//
// Layout (little-endian): "TAVROK", uint32 version 2, int32 count, count x
// (uint32 id, float64 normalised value), uint32 custom marker (0 none,
// 1 present), and when present uint64 length and that many bytes. The
// effect's custom data is its source chunk: "QNL1", uint32 length, source.
//
// [thread-safe] Pure functions; they allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vsthost {

struct ParameterRecord {
  uint32_t id = 0;
  double value = 0;
  friend bool operator==(const ParameterRecord&, const ParameterRecord&) = default;
};

struct StateImage {
  uint32_t version = 2;
  std::vector<ParameterRecord> parameters;
  // Absent: marker 0.
  std::optional<std::vector<uint8_t>> custom;
};

// The effect's source chunk for `source` (empty: no active script).
std::vector<uint8_t> ScriptChunk(std::string_view source);

// A version 2 image (the version field is written as given, to build
// images a plug-in must refuse).
std::vector<uint8_t> EncodeStateImage(const StateImage& image);

// The usual case: the effect's program parameter at 0 and `source` as its
// script.
std::vector<uint8_t> ScriptState(std::string_view source);

// Takes a version 2 image apart; errors wrap kErrMisuse with the reason
// ("bad magic", "truncated ...", "trailing bytes").
base::Result<StateImage> DecodeStateImage(std::span<const uint8_t> bytes);

// The source inside a source chunk; errors wrap kErrMisuse.
base::Result<std::string> DecodeScriptChunk(std::span<const uint8_t> chunk);

}  // namespace vsthost
