// elementary-tables: prints src/engine/elementary_tables.h, the constants of
// the standard functions, from MPFR at 2000 bits. Only needed to change them:
//   cmake -DQUIRNEL_BUILD_TABLES_TOOL=ON ... && build/<preset>/bin/elementary-tables >
//   src/engine/elementary_tables.h
#include <mpfr.h>

#include <cmath>
#include <cstdio>

static const char kPreamble[] =
    "// Constants of the elementary functions, written by\n"
    "// tools/elementary_tables/elementary_tables_tool.cc from MPFR at 2000 bits:\n"
    "// each dd is the nearest double and the nearest double to what it leaves.\n"
    "// Regenerate rather than edit.\n"
    "#pragma once\n"
    "\n"
    "#include <cstdint>\n"
    "\n"
    "#include \"engine/double_double.h\"\n"
    "\n"
    "namespace quirnel::math::detail {\n"
    "\n"
    "// clang-format off\n"
    "\n"
    "// ln 2 as one pair, and in three parts whose first has 32 bits (so k times it\n"
    "// is exact for |k| < 2^21) and whose second has 53.\n";

// One constant as the nearest double, as a pair (the nearest double and the nearest
// double to the rest), or in three parts of b1, b2 and 53 bits.
static void Pd(const char* name, mpfr_t v) {
  // %a writes hexadecimal, so the constant in the header is bit for bit the double rounded here.
  double d = mpfr_get_d(v, MPFR_RNDN);
  std::printf("inline constexpr double %s = %a;\n", name, d);
}
static void Dd(const char* name, mpfr_t v) {
  mpfr_t t;
  mpfr_init2(t, 400);
  double h = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(t, v, h, MPFR_RNDN);
  double l = mpfr_get_d(t, MPFR_RNDN);
  std::printf("inline constexpr Dd %s = {%a, %a};\n", name, h, l);
  mpfr_clear(t);
}
// "    {hi, lo}," for a table of pairs.
static void PairEntry(mpfr_t v) {
  // A value that is itself a double, such as 1/0! = 1, gets a second half of zero.
  mpfr_t t;
  mpfr_init2(t, 2000);
  const double h = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(t, v, h, MPFR_RNDN);
  std::printf("    {%a, %a},\n", h, mpfr_get_d(t, MPFR_RNDN));
  mpfr_clear(t);
}
// `count` parts whose first ones have bits[0], bits[1], ... bits and whose
// last is the nearest double to what the others leave.
static void Parts(const char* name, mpfr_t v, const int* bits, int count) {
  // Rounding is to nearest, so what a part leaves can be negative, and later parts can have either
  // sign. `bits` needs count - 1 entries, as the last part does not read it.
  mpfr_t t, p;
  mpfr_init2(t, 400);
  mpfr_set(t, v, MPFR_RNDN);
  mpfr_init2(p, 53);
  for (int i = 0; i < count; ++i) {
    double a = mpfr_get_d(t, MPFR_RNDN);
    if (i + 1 < count) {
      // mpfr_set_prec discards the value of p, so p is set again from t straight after. With at
      // most 53 bits, p then converts to a double exactly.
      mpfr_set_prec(p, bits[i]);
      mpfr_set(p, t, MPFR_RNDN);
      a = mpfr_get_d(p, MPFR_RNDN);
    }
    mpfr_sub_d(t, t, a, MPFR_RNDN);
    std::printf("inline constexpr double %s%d = %a;\n", name, i + 1, a);
  }
  mpfr_clear(t);
  mpfr_clear(p);
}
// `v` holds ln 2 until pi replaces it, and `w` is scratch for each constant. The order of the
// output is the order of the header, and each printed table heading also closes the table before
// it.
int main() {
  std::fputs(kPreamble, stdout);
  mpfr_t v, w;
  mpfr_init2(v, 2000);
  mpfr_init2(w, 2000);
  mpfr_const_log2(v, MPFR_RNDN);
  Dd("kLn2", v);
  const int ln2_bits[] = {32, 53};
  Parts("kLn2Part", v, ln2_bits, 3);
  std::puts(
      "// ln2/64 in three parts of 36, 34 and 53 bits: k times the first two is\n"
      "// exact for |k| < 2^17.");
  mpfr_div_ui(w, v, 64, MPFR_RNDN);
  // A k below 2^17 has at most 17 bits, and 36 + 17 = 53 just fits a double.
  const int ln2_64_bits[] = {36, 34};
  Parts("kLn2Over64Part", w, ln2_64_bits, 3);
  // v is still ln 2 here, so this must come before pi is loaded.
  mpfr_ui_div(w, 1, v, MPFR_RNDN);
  Dd("kInvLn2", w);
  mpfr_set_ui(w, 10, MPFR_RNDN);
  mpfr_log(w, w, MPFR_RNDN);
  mpfr_ui_div(w, 1, w, MPFR_RNDN);
  Dd("kInvLn10", w);
  std::puts(
      "// pi, pi/2, and pi/2 in four parts whose first two have 33 bits each and\n"
      "// whose third has 53: k times the first three is exact for |k| < 2^20, and\n"
      "// what the four leave is below 2^-175.");
  // From here to the end v is pi and is not written again; the words of 2/pi at the bottom rely on
  // that.
  mpfr_const_pi(v, MPFR_RNDN);
  Dd("kPi", v);
  mpfr_div_ui(w, v, 2, MPFR_RNDN);
  Dd("kHalfPi", w);
  const int half_pi_bits[] = {33, 33, 53};
  Parts("kHalfPiPart", w, half_pi_bits, 4);
  mpfr_ui_div(w, 2, v, MPFR_RNDN);
  Pd("kTwoOverPi", w);
  // 1/n! and 1/n as pairs
  std::printf(
      "// 1/n! for n = 0..24, nearest double, then the rest.\ninline constexpr Dd kInverseFactorial[25] = "
      "{\n");
  mpfr_set_ui(w, 1, MPFR_RNDN);
  for (int n = 0; n <= 24; ++n) {
    // Each factorial reciprocal comes from the one before, and n = 0 skips the division and leaves
    // 1. The rounding of 24 divisions at 2000 bits is far below what a pair can show.
    if (n) mpfr_div_ui(w, w, n, MPFR_RNDN);
    PairEntry(w);
  }
  std::printf(
      "};\n// 1/n for n = 0..31 (entry 0 unused).\ninline constexpr Dd kInverse[32] = {\n    {0.0, 0.0},\n");
  // Slot 0 is already printed with the heading, so kInverse[n] is 1/n without an offset.
  for (int n = 1; n < 32; ++n) {
    mpfr_set_ui(w, 1, MPFR_RNDN);
    mpfr_div_ui(w, w, n, MPFR_RNDN);
    PairEntry(w);
  }
  std::printf("};\n// arctan(j/8) for j = 0..8.\ninline constexpr Dd kArcTanOfEighths[9] = {\n");
  // Both ends are included, hence nine entries; the last one is arctan 1 = pi/4.
  for (int j = 0; j <= 8; ++j) {
    mpfr_set_ui(w, j, MPFR_RNDN);
    mpfr_div_ui(w, w, 8, MPFR_RNDN);
    mpfr_atan(w, w, MPFR_RNDN);
    PairEntry(w);
  }
  std::printf("};\n// 2^(j/64) for j = 0..63.\ninline constexpr Dd kExp2OfSixtyFourths[64] = {\n");
  for (int j = 0; j < 64; ++j) {
    mpfr_set_ui(w, j, MPFR_RNDN);
    mpfr_div_ui(w, w, 64, MPFR_RNDN);
    mpfr_exp2(w, w, MPFR_RNDN);
    PairEntry(w);
  }
  std::printf(
      "};\n// 2^(j/64) for the fast exponential: its first 26 significant bits (so that\n"
      "// its product with 27 bits is exact) and the nearest double to the rest.\n"
      "inline constexpr Dd kExp2OfSixtyFourthsSplit[64] = {\n");
  for (int j = 0; j < 64; ++j) {
    mpfr_set_ui(w, j, MPFR_RNDN);
    mpfr_div_ui(w, w, 64, MPFR_RNDN);
    mpfr_exp2(w, w, MPFR_RNDN);
    mpfr_t top;
    // Rounding to 26 bits is to nearest, so the rest can be negative. 26 + 27 = 53 bits is what
    // keeps the product exact.
    mpfr_init2(top, 26);
    mpfr_set(top, w, MPFR_RNDN);
    const double h = mpfr_get_d(top, MPFR_RNDN);
    mpfr_sub_d(w, w, h, MPFR_RNDN);
    std::printf("    {%a, %a},\n", h, mpfr_get_d(w, MPFR_RNDN));
    mpfr_clear(top);
  }
  // sin and cos of j/64 for the fast sine and cosine, split as 2^(j/64) is.
  for (int which = 0; which < 2; ++which) {
    std::printf(
        "};\n// %s(j/64) for j = 0..51, split as kExp2OfSixtyFourthsSplit.\n"
        "inline constexpr Dd k%sOfSixtyFourths[52] = {\n",
        which == 0 ? "sin" : "cos", which == 0 ? "Sin" : "Cos");
    // The last entry, 51/64 = 0.797, lies just above pi/4 = 0.785.
    for (int j = 0; j < 52; ++j) {
      mpfr_set_ui(w, j, MPFR_RNDN);
      mpfr_div_ui(w, w, 64, MPFR_RNDN);
      if (which == 0) {
        mpfr_sin(w, w, MPFR_RNDN);
      } else {
        mpfr_cos(w, w, MPFR_RNDN);
      }
      mpfr_t top;
      mpfr_init2(top, 26);
      mpfr_set(top, w, MPFR_RNDN);
      const double h = mpfr_get_d(top, MPFR_RNDN);
      mpfr_sub_d(w, w, h, MPFR_RNDN);
      std::printf("    {%a, %a},\n", h, mpfr_get_d(w, MPFR_RNDN));
      mpfr_clear(top);
    }
  }
  std::printf(
      "};\n// For c = 0.6875 + j/64, j = 0..47: the double nearest 1/c, and minus the\n"
      "// logarithm of that double.\ninline constexpr double kLogInverses[48] = {\n");
  // c runs from 0.6875 to 1.421875 in steps that are exact in a double, and j = 20 gives c = 1.
  for (int j = 0; j < 48; ++j) {
    mpfr_set_d(w, 0.6875 + j / 64.0, MPFR_RNDN);
    mpfr_ui_div(w, 1, w, MPFR_RNDN);
    std::printf("    %a,\n", mpfr_get_d(w, MPFR_RNDN));
  }
  std::printf("};\ninline constexpr Dd kLogOfInverses[48] = {\n");
  for (int j = 0; j < 48; ++j) {
    mpfr_set_d(w, 0.6875 + j / 64.0, MPFR_RNDN);
    mpfr_ui_div(w, 1, w, MPFR_RNDN);
    // 1/c is rounded to a double before the logarithm is taken, so the pair belongs to the value
    // printed in kLogInverses and not to the exact 1/c. The two loops must keep the same c.
    mpfr_set_d(w, mpfr_get_d(w, MPFR_RNDN), MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    PairEntry(w);
  }
  // The fast logarithm's table: the mantissa M in [1, 2) of x picks i from its
  // top seven bits; from i = 53 on (M above about sqrt 2) m = M/2. r is the
  // value with eight significant bits nearest to making |m r - 1| smallest
  // over the interval (1 at both ends of the range, next to m = 1), which
  // keeps |m r - 1| <= 2^-7: so m r - 1 is exact in a double.
  std::printf(
      "};\n// For the fast logarithm, i = 0..127 from the top seven bits of the mantissa M\n"
      "// (m = M, or M/2 from i = 53 on): r with eight significant bits, |m r - 1| <=\n"
      "// 2^-7 over the interval, and minus the logarithm of r.\n"
      "inline constexpr double kLogReciprocals[128] = {\n");
  double reciprocals[128];
  for (int i = 0; i < 128; ++i) {
    const double scale = i >= 53 ? 0.5 : 1.0;
    const double a = (1.0 + i / 128.0) * scale;
    const double b = (1.0 + (i + 1) / 128.0) * scale;
    // In the first part r lies between 0.5 and 1, where eight significant bits mean steps of 2^-8;
    // from i = 53 on it is 1 or more, and the step doubles.
    const double step = i >= 53 ? 0x1p-7 : 0x1p-8;  // eight significant bits
    double best = 1.0;
    double best_error = 1.0;
    // The first and last intervals touch m = 1 and keep r = 1. Their errors are 2^-7 and 2^-8, so
    // the first one just meets the limit below.
    if (i != 0 && i != 127) {
      // This r makes the errors at both ends equal in size. For i = 53, a = 0.70703125 and b =
      // 0.7109375 give 1.4105, or 180.5 steps. The cast cuts that to 180, and of the candidates
      // 178 to 182 the best is 181/128 = 1.4140625 with an error of 0.0053.
      const double ideal = 2.0 / (a + b);
      for (int k = -2; k <= 2; ++k) {
        const double r = (static_cast<long>(ideal / step) + k) * step;
        const double error = std::fmax(std::fabs(a * r - 1.0), std::fabs(b * r - 1.0));
        if (error < best_error) {
          best = r;
          best_error = error;
        }
      }
    }
    // m r - 1 is linear in m, so its largest size over the interval is at one of the ends. On
    // failure part of the header is already on stdout, so the output of a run that exits with 1
    // must be thrown away.
    const double worst = std::fmax(std::fabs(a * best - 1.0), std::fabs(b * best - 1.0));
    if (worst > 0x1p-7) {
      std::fprintf(stderr, "no reciprocal for interval %d\n", i);
      return 1;
    }
    // Kept so that the next table takes the logarithms of exactly the values printed here.
    reciprocals[i] = best;
    std::printf("    %a,\n", best);
  }
  std::printf("};\ninline constexpr Dd kMinusLogOfReciprocals[128] = {\n");
  for (int i = 0; i < 128; ++i) {
    mpfr_set_d(w, reciprocals[i], MPFR_RNDN);
    mpfr_log(w, w, MPFR_RNDN);
    mpfr_neg(w, w, MPFR_RNDN);
    PairEntry(w);
  }
  std::printf(
      "};\n// 2/pi in 32-bit words, most significant first: 2/pi = sum of word[i] * 2^(-32(i+1)).\ninline "
      "constexpr uint32_t kTwoOverPiWords[40] = {\n");
  // The 40 words use 1280 bits, well within the 2000 that w carries.
  mpfr_ui_div(w, 2, v, MPFR_RNDN);
  for (int i = 0; i < 40; ++i) {
    // Each round moves the next 32 bits above the binary point, prints them as the integer part
    // and keeps the fraction. w stays below 1 between rounds, so a word always fits 32 bits; the
    // first is 0.63662 * 2^32 = 0xa2f9836e.
    mpfr_mul_2ui(w, w, 32, MPFR_RNDN);
    mpfr_t f;
    mpfr_init2(f, 2000);
    mpfr_floor(f, w);
    unsigned long u = mpfr_get_ui(f, MPFR_RNDN);
    mpfr_sub(w, w, f, MPFR_RNDN);
    // Six words go on a line, and the extra test for i = 39 ends the last line, which has only
    // four.
    std::printf("%s0x%08lx,%s", i % 6 == 0 ? "    " : " ", u, i % 6 == 5 || i == 39 ? "\n" : "");
    mpfr_clear(f);
  }
  std::printf("};\n// clang-format on\n\n}  // namespace quirnel::math::detail\n");
  mpfr_clear(v);
  mpfr_clear(w);
}
