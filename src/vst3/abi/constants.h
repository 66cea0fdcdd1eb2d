// Numeric and text constants that cross the binary interface.
#pragma once

#include "vst3/abi/types.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// Media types of a bus.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;

// Bus directions.
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;

// Bus types.
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;

// BusInfo::flags.
inline constexpr uint32 kDefaultActive = 1u << 0;

// Symbolic sample sizes (ProcessSetup, ProcessData, canProcessSampleSize).
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;

// Process modes.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// Event::type.
inline constexpr uint16 kNoteOnEvent = 0;
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;
inline constexpr uint16 kNoteExpressionValueEvent = 4;
inline constexpr uint16 kNoteExpressionTextEvent = 5;
inline constexpr uint16 kChordEvent = 6;
inline constexpr uint16 kScaleEvent = 7;
inline constexpr uint16 kLegacyMIDICCOutEvent = 8;

// ParameterInfo::flags.
inline constexpr int32 kNoFlags = 0;
inline constexpr int32 kCanAutomate = 1 << 0;
inline constexpr int32 kIsReadOnly = 1 << 1;
inline constexpr int32 kIsWrapAround = 1 << 2;
inline constexpr int32 kIsList = 1 << 3;
inline constexpr int32 kIsHidden = 1 << 4;
inline constexpr int32 kIsProgramChange = 1 << 15;
inline constexpr int32 kIsBypass = 1 << 16;

// Unit and program list ids.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

// PFactoryInfo::flags.
inline constexpr int32 kUnicode = 1 << 4;

// PClassInfo::cardinality and ::category.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr char kVstAudioEffectClass[] = "Audio Module Class";

// IComponentHandler::restartComponent flags.
inline constexpr int32 kLatencyChanged = 1 << 3;

// IBStream::seek modes.
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

// Speaker arrangements.
inline constexpr SpeakerArrangement kMono = 0x80000;
inline constexpr SpeakerArrangement kStereo = 3;

// Platform types of a view's parent. On Linux the parent "pointer" is the
// X11 window id itself.
inline constexpr char kPlatformTypeNSView[] = "NSView";
inline constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
inline constexpr char kPlatformTypeHWND[] = "HWND";

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
