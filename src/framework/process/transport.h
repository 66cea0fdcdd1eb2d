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
  int64_t project_time_samples = 0;
  int64_t continuous_time_samples = 0;
  double project_time_music = 0.0;
  double bar_position_music = 0.0;
  double cycle_start_music = 0.0;
  double cycle_end_music = 0.0;
  double tempo = 0.0;
  int32_t time_sig_numerator = 0;
  int32_t time_sig_denominator = 0;
  int32_t samples_to_next_clock = 0;
};

struct TransportInfo {
  bool is_playing = false;
  bool is_recording = false;
  bool is_cycling = false;
  double tempo = 0.0;
  int32_t time_sig_numerator = 0;
  int32_t time_sig_denominator = 0;
  double project_time_music = 0.0;
  double bar_position_music = 0.0;
  double cycle_start_music = 0.0;
  double cycle_end_music = 0.0;
  int64_t project_time_samples = 0;
  int64_t continuous_time_samples = 0;
  int32_t samples_to_next_clock = 0;
  bool has_tempo = false;
  bool has_time_signature = false;
  bool has_musical_time = false;
  bool has_bar_position = false;
  bool has_cycle = false;
  bool has_continuous_time = false;

  // [audio-thread] Everything zero, then the fields whose validity bits the
  // host set; `host` may be null when the host sent no context. A tempo
  // that is not finite and positive, and a musical position that is not
  // finite, count as not given.
  void Update(const HostTransport* host);

  // [audio-thread] Quarter notes since the last bar start (0 without
  // musical time and bar position).
  double GetBeatPosition() const;
};

}  // namespace tavrok::process
