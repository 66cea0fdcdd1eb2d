// The host's transport for one block.
#pragma once

#include <cstdint>

namespace tavrok::process {

// State bits of the host's process context.
inline constexpr uint32_t kStatePlaying = 1u << 1;
inline constexpr uint32_t kStateCycleActive = 1u << 2;
inline constexpr uint32_t kStateRecording = 1u << 3;
inline constexpr uint32_t kStateProjectTimeMusicValid = 1u << 9;
inline constexpr uint32_t kStateTempoValid = 1u << 10;
inline constexpr uint32_t kStateBarPositionValid = 1u << 11;
inline constexpr uint32_t kStateCycleValid = 1u << 12;
inline constexpr uint32_t kStateTimeSigValid = 1u << 13;
inline constexpr uint32_t kStateClockValid = 1u << 15;
inline constexpr uint32_t kStateContinuousTimeValid = 1u << 17;

// The fields of the host's process context that the transport reads; the
// host binding copies them out of the binary record.
struct HostTransport {
  uint32_t state = 0;
  int64_t projectTimeSamples = 0;
  int64_t continuousTimeSamples = 0;
  double projectTimeMusic = 0.0;
  double barPositionMusic = 0.0;
  double cycleStartMusic = 0.0;
  double cycleEndMusic = 0.0;
  double tempo = 0.0;
  int32_t timeSigNumerator = 0;
  int32_t timeSigDenominator = 0;
  int32_t samplesToNextClock = 0;
};

struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0.0;
  int32_t TimeSigNumerator = 0;
  int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0.0;
  double BarPositionMusic = 0.0;
  double CycleStartMusic = 0.0;
  double CycleEndMusic = 0.0;
  int64_t ProjectTimeSamples = 0;
  int64_t ContinuousTimeSamples = 0;
  int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;

  // [audio-thread] Everything zero, then the fields whose validity bits the
  // host set; `host` may be null when the host sent no context.
  void Update(const HostTransport* host);

  // [audio-thread] Quarter notes since the last bar start (0 without
  // musical time and bar position).
  double GetBeatPosition() const;
};

}  // namespace tavrok::process
