// Bus description and routing records.
#pragma once

#include "vst3/abi/types.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct BusInfo {
  MediaType mediaType;     // kAudio, kEvent
  BusDirection direction;  // kInput, kOutput
  int32 channelCount;
  // Takes 256 bytes, 128 units of 16 bits, which puts busType at 12 + 256 = 268.
  String128 name;
  BusType busType;  // kMain, kAux
  uint32 flags;     // kDefaultActive
};

// The record crosses the binary interface, so its layout is fixed: 12 + 256 + 4 + 4 = 276 bytes
// with no padding.
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Three fields of 4 bytes each, again without padding.
static_assert(sizeof(RoutingInfo) == 12);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
