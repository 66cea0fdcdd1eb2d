// What the host tells a script, read through predeclared read-only
// variables, with its facts in one row: the enum, the name a script writes,
// the field of HostState and the value the cell takes for a frame are all
// generated from this table. Adding a host value is adding a row.
//
// Columns:
//   name     the enumerator's suffix (HostValue::kSampleRate)
//   word     the variable's name as the lexer gives it (lower case)
//   type     the HostState field's type
//   field    the HostState field
//   initial  what a script sees when the host gives nothing
//   moves    whether the value advances with the frames while playing
//   computes the cell's value for a frame, from `host` (the HostState),
//            `step` (frames since the host last spoke while playing, else
//            0) and `beats_per_sample`
//
// The row order is the enum's, and that of HostState's fields: append new
// rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// clang-format off
#define QUIRNEL_HOST_VALUES(X) \
  /* name            word                  type    field                 initial  moves  computes */                     \
  X(SampleRate,      "samplerate",         double, sample_rate,          48000.0, false, host.sample_rate)                \
  X(Tempo,           "tempo",              double, tempo,                120.0,   false, host.tempo)                      \
  X(Playing,         "playing",            bool,   playing,              false,   false, host.playing ? 1.0 : 0.0)        \
  /* of the first frame */                                                                                                \
  X(SamplePosition,  "sampleposition",     double, sample_position,      0.0,     true,  host.sample_position + step)     \
  /* of the first frame, in quarter notes */                                                                              \
  X(BeatPosition,    "beatposition",       double, beat_position,        0.0,     true,                                   \
    host.beat_position + step * beats_per_sample)                                                                         \
  X(TimeSigNumerator, "timesignumerator",  double, time_sig_numerator,   4.0,     false, host.time_sig_numerator)         \
  X(TimeSigDenominator, "timesigdenominator", double, time_sig_denominator, 4.0,  false, host.time_sig_denominator)
// clang-format on

namespace quirnel {

enum class HostValue : uint8_t {
#define QUIRNEL_ENUMERATOR(name, ...) k##name,
  QUIRNEL_HOST_VALUES(QUIRNEL_ENUMERATOR)
#undef QUIRNEL_ENUMERATOR
      kCount,
};

// The names of the host values as the lexer gives them, in HostValue order.
inline constexpr std::string_view kHostValueNames[] = {
#define QUIRNEL_NAME(name, word, ...) word,
    QUIRNEL_HOST_VALUES(QUIRNEL_NAME)
#undef QUIRNEL_NAME
};

// The host's set-up and transport for the frames that follow, with the
// values a script sees when the host gives none.
struct HostState {
#define QUIRNEL_FIELD(name, word, type, field, initial, ...) type field = initial;
  QUIRNEL_HOST_VALUES(QUIRNEL_FIELD)
#undef QUIRNEL_FIELD
};

// Whether `value` advances with the frames while the host plays.
inline constexpr bool HostValueMoves(HostValue value) {
  constexpr bool kMoves[] = {
#define QUIRNEL_MOVES(name, word, type, field, initial, moves, ...) moves,
      QUIRNEL_HOST_VALUES(QUIRNEL_MOVES)
#undef QUIRNEL_MOVES
  };
  return static_cast<size_t>(value) < std::size(kMoves) && kMoves[static_cast<size_t>(value)];
}

// The value of host value `value`'s cell `step` frames after the host
// last spoke (0 unless playing). [thread-safe]
inline double HostValueOf(HostValue value, const HostState& host, double step, double beats_per_sample) {
  switch (value) {
#define QUIRNEL_CASE(name, word, type, field, initial, moves, computes) \
  case HostValue::k##name: return computes;
    QUIRNEL_HOST_VALUES(QUIRNEL_CASE)
#undef QUIRNEL_CASE
    default: return 0.0;
  }
}

}  // namespace quirnel
