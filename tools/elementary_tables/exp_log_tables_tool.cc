// exp-log-tables: prints src/engine/exp_log_tables.h, the tables of the fast
// exponential and logarithm, from MPFR at 2000 bits. Only needed to change
// them:
//   cmake -DQUIRNEL_BUILD_TABLES_TOOL=ON ... && build/<preset>/bin/exp-log-tables >
//   src/engine/exp_log_tables.h
#include <mpfr.h>

#include <cmath>
#include <cstdio>

namespace {

// v rounded to nearest with `bits` significant bits.
double Rounded(mpfr_t v, int bits) {
  mpfr_t t;
  mpfr_init2(t, bits);
  // The rounding happens here, in the precision of t. Reading t back as a double is then exact, as
  // callers ask for at most 31 bits.
  mpfr_set(t, v, MPFR_RNDN);
  const double d = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return d;
}

// v rounded to the nearest multiple of 2^-scale.
double RoundedToMultiple(mpfr_t v, int scale) {
  mpfr_t t;
  mpfr_init2(t, 2000);
  // Scaling by a power of two is exact, so the rounding to an integer below is the one that sets
  // the result.
  mpfr_mul_2si(t, v, scale, MPFR_RNDN);
  mpfr_rint(t, t, MPFR_RNDN);
  mpfr_div_2si(t, t, scale, MPFR_RNDN);
  const double d = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return d;
}

// The nearest double to v - d.
double Rest(mpfr_t v, double d) {
  mpfr_t t;
  mpfr_init2(t, 2000);
  // The subtraction cancels the leading digits that d holds, so it runs at 2000 bits to leave a
  // full double of what remains.
  mpfr_sub_d(t, v, d, MPFR_RNDN);
  const double r = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return r;
}

// For j = 0 .. 63: 2^(j/n) rounded to `bits` significant bits (t), and
// ln t - j ln2/n to the nearest double.
void ExpTable(const char* name, int n, int bits) {
  std::printf("inline constexpr ExpEntry %s[64] = {\n", name);
  mpfr_t v, w, ln2;
  mpfr_inits2(2000, v, w, ln2, nullptr);
  mpfr_const_log2(ln2, MPFR_RNDN);
  for (int j = 0; j < 64; ++j) {
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_si(v, v, n, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    const double t = Rounded(v, bits);
    // The logarithm is taken of the rounded t, not of the exact power, so that the difference from
    // j ln2/n records what rounding t changed. For j = 0, t is 1 and the difference is zero.
    mpfr_set_d(w, t, MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_mul_si(v, ln2, j, MPFR_RNDN);
    mpfr_div_si(v, v, n, MPFR_RNDN);
    mpfr_sub(w, w, v, MPFR_RNDN);
    std::printf("    {%a, %a},\n", t, mpfr_get_d(w, MPFR_RNDN));
  }
  std::printf("};\n");
  mpfr_clears(v, w, ln2, nullptr);
}

}  // namespace

int main() {
  std::fputs(
      "// Tables of the fast exponential and logarithm, written by\n"
      "// tools/elementary_tables/exp_log_tables_tool.cc from MPFR at 2000 bits.\n"
      "// Regenerate rather than edit.\n"
      "#pragma once\n"
      "\n"
      "namespace quirnel::math::detail {\n"
      "\n"
      "// clang-format off\n"
      "\n",
      stdout);
  mpfr_t v, w;
  mpfr_inits2(2000, v, w, nullptr);
  mpfr_const_log2(v, MPFR_RNDN);
  std::puts(
      "// ln2/4096 in two parts, the first of 31 bits: k times it is exact for\n"
      "// |k| < 2^22. 4096/ln2 to the nearest double.");
  mpfr_div_ui(w, v, 4096, MPFR_RNDN);
  // 31 bits times a k of at most 22 bits fit the 53 of a double. The second part must be taken
  // from w before w is reused for 4096/ln2.
  const double part1 = Rounded(w, 31);
  std::printf("inline constexpr double kLn2Over4096Part1 = %a;\n", part1);
  std::printf("inline constexpr double kLn2Over4096Part2 = %a;\n", Rest(w, part1));
  mpfr_ui_div(w, 4096, v, MPFR_RNDN);
  std::printf("inline constexpr double kScaleTo4096ths = %a;\n", mpfr_get_d(w, MPFR_RNDN));
  std::puts(
      "// ln 2 in two parts, the first a multiple of 2^-42 (42 bits): e times it is\n"
      "// exact for |e| < 2^11.");
  // A fixed grid of 2^-42, rather than a count of significant bits, lets multiples of this part
  // add exactly to the high parts of the logarithm tables, which lie on the same grid.
  const double ln2_hi = RoundedToMultiple(v, 42);
  std::printf("inline constexpr double kLn2High = %a;\n", ln2_hi);
  std::printf("inline constexpr double kLn2Low = %a;\n", Rest(v, ln2_hi));
  std::puts(
      "\n"
      "// exp x = 2^e t1 t2 exp r: t1 near 2^(j1/64) with 26 significant bits, t2\n"
      "// near 2^(j2/4096) with 27, so that t1 t2 is exact; d is ln t - j ln2/n,\n"
      "// which the reduced argument r takes back.\n"
      "struct ExpEntry {\n"
      "  double t;\n"
      "  double d;\n"
      "};");
  // With j1 and j2 from 0 to 63, j1/64 + j2/4096 reaches every 4096th below 1: 130/4096 is j1 = 2,
  // j2 = 2.
  ExpTable("kExpCoarse", 64, 26);
  ExpTable("kExpFine", 4096, 27);
  std::puts(
      "\n"
      "// Minus the logarithm of kLogReciprocals[i] in two parts, the first a\n"
      "// multiple of 2^-42, so that e kLn2High plus it is exact.\n"
      "struct LogEntry {\n"
      "  double hi;\n"
      "  double lo;\n"
      "};\n"
      "inline constexpr LogEntry kMinusLogOfReciprocalsSplit[128] = {");
  // The reciprocals of the fast logarithm's table, as elementary_tables_tool
  // chooses them (eight significant bits, |m r - 1| <= 2^-7).
  double reciprocals[128];
  for (int i = 0; i < 128; ++i) {
    // Interval 53 starts at 1.4140625, just below the square root of 2. Halving from there on
    // keeps the arguments between about 0.707 and 1.414, around 1.
    const double scale = i >= 53 ? 0.5 : 1.0;
    const double a = (1.0 + i / 128.0) * scale;
    const double b = (1.0 + (i + 1) / 128.0) * scale;
    // Reciprocals below 1 need steps of 2^-8 for eight significant bits, those from 1 up steps of
    // 2^-7.
    const double step = i >= 53 ? 0x1p-7 : 0x1p-8;
    double best = 1.0;
    double best_error = 1.0;
    // The first and last intervals touch 1 after scaling, so they keep r = 1, whose logarithm is
    // zero.
    if (i != 0 && i != 127) {
      const double ideal = 2.0 / (a + b);
      for (int k = -2; k <= 2; ++k) {
        // The cast truncates, so neighbours on both sides are tried. For i = 1 the ideal is about
        // 253.04 steps, and 253/256 wins with an error near 0.0040.
        const double r = (static_cast<long>(ideal / step) + k) * step;
        // m r - 1 is linear in m, so its largest size over the interval is at an end.
        const double error = std::fmax(std::fabs(a * r - 1.0), std::fabs(b * r - 1.0));
        if (error < best_error) {
          best = r;
          best_error = error;
        }
      }
    }
    reciprocals[i] = best;
    mpfr_set_d(w, best, MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    const double hi = RoundedToMultiple(w, 42);
    std::printf("    {%a, %a},  // r = %a\n", hi, Rest(w, hi), best);
  }
  std::puts(
      "};\n"
      "// Minus the base-2 logarithm of kLogReciprocals[i], split the same way.\n"
      "inline constexpr LogEntry kMinusLog2OfReciprocalsSplit[128] = {");
  for (int i = 0; i < 128; ++i) {
    // The reciprocals kept from the loop above make both tables describe the same r at the same
    // index.
    mpfr_set_d(w, reciprocals[i], MPFR_RNDN);
    mpfr_log2(w, w, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    const double hi = RoundedToMultiple(w, 42);
    std::printf("    {%a, %a},\n", hi, Rest(w, hi));
  }
  std::printf("};\n\n// clang-format on\n\n}  // namespace quirnel::math::detail\n");
  mpfr_clears(v, w, nullptr);
}
