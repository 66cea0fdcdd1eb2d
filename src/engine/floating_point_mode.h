// The processor's floating-point control as script code needs it, for as
// long as a guard lives: results are the same bits on every host only in
// round-to-nearest with subnormals kept, and hosts may leave another rounding
// mode, flush-to-zero or unmasked exceptions behind. Reading the control
// register costs a cycle; it is written only when the host's differs.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#elif !defined(__aarch64__)
#include <cfenv>
#endif

namespace quirnel {

class ScriptFloatingPointMode {
 public:
  ScriptFloatingPointMode() noexcept : saved_(Read()) {
    const uint64_t wanted = Wanted(saved_);
    if (wanted != saved_) Write(wanted);
  }
  ~ScriptFloatingPointMode() {
    if (Wanted(saved_) != saved_) Write(saved_);
  }
  // Whether the caller's mode was another than script code's.
  bool Changed() const noexcept { return Wanted(saved_) != saved_; }
  ScriptFloatingPointMode(const ScriptFloatingPointMode&) = delete;
  ScriptFloatingPointMode& operator=(const ScriptFloatingPointMode&) = delete;

 private:
#if defined(__x86_64__) || defined(_M_X64)
  // MXCSR: rounding control (bits 13-14) to nearest, flush-to-zero (15) and
  // denormals-are-zero (6) off, every exception masked (7-12).
  static uint64_t Read() noexcept { return _mm_getcsr(); }
  static void Write(uint64_t v) noexcept { _mm_setcsr(static_cast<unsigned>(v)); }
  static uint64_t Wanted(uint64_t v) noexcept { return (v & ~uint64_t{0xe040}) | 0x1f80; }
#elif defined(__aarch64__)
  // FPCR: rounding mode (bits 22-23) to nearest, flush-to-zero (24) and the
  // alternate handling bits (0-1) off, no exception traps (8-12, 15).
  static uint64_t Read() noexcept {
    uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v));
    return v;
  }
  static void Write(uint64_t v) noexcept { __asm__ __volatile__("msr fpcr, %0" : : "r"(v)); }
  static uint64_t Wanted(uint64_t v) noexcept { return v & ~uint64_t{0x01c09f03}; }
#else
  static uint64_t Read() noexcept { return static_cast<uint64_t>(std::fegetround()); }
  static void Write(uint64_t v) noexcept { std::fesetround(static_cast<int>(v)); }
  static uint64_t Wanted(uint64_t) noexcept { return FE_TONEAREST; }
#endif

  uint64_t saved_;
};

}  // namespace quirnel
