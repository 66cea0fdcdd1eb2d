// Records of the processing path: setup, channel buffers, transport context
// and the per-block data handed to IAudioProcessor::process.
#pragma once

#include "vst3/abi/event.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/types.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct ProcessSetup {
  int32 processMode;         // kRealtime, kPrefetch, kOffline
  int32 symbolicSampleSize;  // kSample32, kSample64
  // The upper bound for ProcessData::numSamples. Blocks may be shorter, so buffers are sized from
  // this and loops run on numSamples.
  int32 maxSamplesPerBlock;
  // Three int32 fields end at 12 and the double needs 8-byte alignment, so four bytes of padding
  // put it at 16.
  double sampleRate;
};

static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
  int32 numChannels;
  // For a stereo bus, 3 (binary 11) marks both channels silent and 2 marks only channel 1. The 64
  // bits cover channels 0 to 63.
  uint64 silenceFlags;  // bit i: channel i is silent
  // Both members share one pointer. ProcessData::symbolicSampleSize decides which may be read:
  // kSample32 the float form, kSample64 the double form.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

// ProcessContext::state bits: which fields the host filled in.
inline constexpr uint32 kPlaying = 1u << 1;
// Like kPlaying and kRecording, this is a transport state and does not vouch for a field; the
// cycle's bounds have their own bit, kCycleValid.
inline constexpr uint32 kCycleActive = 1u << 2;
inline constexpr uint32 kRecording = 1u << 3;
inline constexpr uint32 kSystemTimeValid = 1u << 8;
inline constexpr uint32 kProjectTimeMusicValid = 1u << 9;
inline constexpr uint32 kTempoValid = 1u << 10;
inline constexpr uint32 kBarPositionValid = 1u << 11;
// Covers cycleStartMusic and cycleEndMusic together, as kTimeSigValid covers both parts of the
// time signature.
inline constexpr uint32 kCycleValid = 1u << 12;
inline constexpr uint32 kTimeSigValid = 1u << 13;
// Covers both smpteOffsetSubframes and frameRate.
inline constexpr uint32 kSmpteValid = 1u << 14;
inline constexpr uint32 kClockValid = 1u << 15;
// Covers continousTimeSamples. The positions are fixed by the interface and not consecutive: bit
// 16 has no constant here, so do not renumber.
inline constexpr uint32 kContTimeValid = 1u << 17;
inline constexpr uint32 kChordValid = 1u << 18;

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  // Test the matching bit before reading an optional field. With kTempoValid clear, for example,
  // `tempo` holds nothing usable. sampleRate and projectTimeSamples have no bit, as the interface
  // requires them to be filled in.
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;  // sic: the field's published name
  // Musical positions count quarter notes, not samples or bars.
  double projectTimeMusic;
  double barPositionMusic;
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

static_assert(sizeof(Chord) == 4);
static_assert(sizeof(FrameRate) == 8);
// The last field ends at 104 + 4 = 108; the 8-byte alignment of the doubles rounds the size up to
// 112.
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, state) == 0);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

struct ProcessData {
  int32 processMode;
  // Selects the member of the AudioBusBuffers union for input and output buses alike.
  int32 symbolicSampleSize;
  // Can be 0 when the host calls only to deliver parameter changes; there are then no samples to
  // read or write.
  int32 numSamples;
  int32 numInputs;   // audio input buses
  int32 numOutputs;  // audio output buses
  // An array of numInputs buses, each with its own channel count. Five int32 fields end at 20, so
  // four bytes of padding put this pointer at 24.
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  // The parameter-change and event pointers are optional, so check each for null before calling
  // through its table.
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;  // may be null
};

// Seven 8-byte pointers follow offset 24, and 24 + 7 * 8 = 80. This holds only where pointers are
// 64 bits wide, so a 32-bit build stops here.
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
