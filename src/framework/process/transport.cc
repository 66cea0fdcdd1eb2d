#include "framework/process/transport.h"

namespace tavrok::process {

void TransportInfo::Update(const HostTransport* host) {
  *this = TransportInfo();
  if (!host) return;
  uint32_t s = host->state;
  IsPlaying = (s & kStatePlaying) != 0;
  IsRecording = (s & kStateRecording) != 0;
  IsCycling = (s & kStateCycleActive) != 0;
  ProjectTimeSamples = host->projectTimeSamples;
  HasTempo = (s & kStateTempoValid) != 0;
  HasTimeSignature = (s & kStateTimeSigValid) != 0;
  HasMusicalTime = (s & kStateProjectTimeMusicValid) != 0;
  HasBarPosition = (s & kStateBarPositionValid) != 0;
  HasCycle = (s & kStateCycleValid) != 0;
  HasContinuousTime = (s & kStateContinuousTimeValid) != 0;
  if (HasTempo) Tempo = host->tempo;
  if (HasTimeSignature) {
    TimeSigNumerator = host->timeSigNumerator;
    TimeSigDenominator = host->timeSigDenominator;
  }
  if (HasMusicalTime) ProjectTimeMusic = host->projectTimeMusic;
  if (HasBarPosition) BarPositionMusic = host->barPositionMusic;
  if (HasCycle) {
    CycleStartMusic = host->cycleStartMusic;
    CycleEndMusic = host->cycleEndMusic;
  }
  if (HasContinuousTime) ContinuousTimeSamples = host->continuousTimeSamples;
  if ((s & kStateClockValid) != 0) SamplesToNextClock = host->samplesToNextClock;
}

double TransportInfo::GetBeatPosition() const {
  if (!HasMusicalTime || !HasBarPosition) return 0.0;
  return ProjectTimeMusic - BarPositionMusic;
}

}  // namespace tavrok::process
