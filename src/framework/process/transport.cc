#include "framework/process/transport.h"

#include <cmath>

namespace tavrok::process {

void TransportInfo::Update(const HostTransport* host) {
  // Copied from a constant: clearing in place compiles to a string store,
  // whose start-up costs more than the rest of this function on every block.
  static constexpr TransportInfo kNone{};
  *this = kNone;
  if (!host) return;
  uint32_t s = host->state;
  is_playing = (s & kStatePlaying) != 0;
  is_recording = (s & kStateRecording) != 0;
  is_cycling = (s & kStateCycleActive) != 0;
  project_time_samples = host->project_time_samples;
  has_tempo = (s & kStateTempoValid) != 0;
  has_time_signature = (s & kStateTimeSigValid) != 0;
  has_musical_time = (s & kStateProjectTimeMusicValid) != 0;
  has_bar_position = (s & kStateBarPositionValid) != 0;
  has_cycle = (s & kStateCycleValid) != 0;
  has_continuous_time = (s & kStateContinuousTimeValid) != 0;
  // A field the host marks valid whose value is no usable number is taken
  // as not given: a processor never divides by a tempo of 0 or counts beats
  // at infinity.
  if (has_tempo && std::isfinite(host->tempo) && host->tempo > 0.0) {
    tempo = host->tempo;
  } else {
    has_tempo = false;
  }
  if (has_time_signature) {
    time_sig_numerator = host->time_sig_numerator;
    time_sig_denominator = host->time_sig_denominator;
  }
  has_musical_time = has_musical_time && std::isfinite(host->project_time_music);
  if (has_musical_time) project_time_music = host->project_time_music;
  has_bar_position = has_bar_position && std::isfinite(host->bar_position_music);
  if (has_bar_position) bar_position_music = host->bar_position_music;
  has_cycle = has_cycle && std::isfinite(host->cycle_start_music) && std::isfinite(host->cycle_end_music);
  if (has_cycle) {
    cycle_start_music = host->cycle_start_music;
    cycle_end_music = host->cycle_end_music;
  }
  if (has_continuous_time) continuous_time_samples = host->continuous_time_samples;
  if ((s & kStateClockValid) != 0) samples_to_next_clock = host->samples_to_next_clock;
}

double TransportInfo::GetBeatPosition() const {
  if (!has_musical_time || !has_bar_position) return 0.0;
  return project_time_music - bar_position_music;
}

}  // namespace tavrok::process
