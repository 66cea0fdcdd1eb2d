// Scalar types, result codes and interface identifiers of the VST3 binary
// interface, as this platform lays them out. Linux and macOS (x86-64 and
// arm64) share one form; Windows (x86-64) answers COM result codes and
// stores identifiers in COM GUID byte order. This file is the only place
// that knows the difference.
//
// Everything under vst3/abi is plain declarations: the host and the plug-in
// exchange these bytes directly, so nothing here may add fields, virtual
// functions or logic that changes a layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char16 = char16_t;  // one UTF-16 code unit
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;

using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using TSamples = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;

// Result codes of every method that answers a tresult.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
#if defined(_WIN32)
// COM's HRESULT values, which Windows hosts compare against.
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFF);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000E);
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002);
#else
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
inline constexpr tresult kNoInterface = -1;
#endif

inline constexpr TBool kFalse = 0;
inline constexpr TBool kTrue = 1;

// A 16-byte class or interface identifier. Methods receive it as a plain
// `const char*` to its first byte (use data()).
using TUID = std::array<char, 16>;

// Whether interface identifiers are stored in COM GUID byte order.
#if defined(_WIN32)
inline constexpr bool kComByteOrder = true;
#else
inline constexpr bool kComByteOrder = false;
#endif

// Builds an identifier from its four 32-bit words in this platform's byte
// order. Off Windows each word is stored most significant byte first. On
// Windows the identifier is a COM GUID: the first word least significant
// byte first, then each half of the second word least significant byte
// first, then the last two words most significant byte first.
constexpr TUID MakeTUID(uint32 w0, uint32 w1, uint32 w2, uint32 w3) {
  const uint32 words[4] = {w0, w1, w2, w3};
  TUID id{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t b = 0; b < 4; ++b) {
      id[i * 4 + b] = static_cast<char>(static_cast<uint8>(words[i] >> (24 - 8 * b)));
    }
  }
  if (kComByteOrder) {
    const auto swap = [&id](std::size_t a, std::size_t b) {
      const char t = id[a];
      id[a] = id[b];
      id[b] = t;
    };
    swap(0, 3);
    swap(1, 2);
    swap(4, 5);
    swap(6, 7);
  }
  return id;
}

// Whether the 16 bytes at `iid` (as a method receives them) are `id`.
constexpr bool SameTUID(const char* iid, const TUID& id) {
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (iid[i] != id[i]) return false;
  }
  return true;
}

static_assert(sizeof(TUID) == 16 && alignof(TUID) == 1);
static_assert(sizeof(String128) == 256);
static_assert(sizeof(char16) == 2);
static_assert(sizeof(TBool) == 1);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
