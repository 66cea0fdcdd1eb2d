// trigonometric-tables: prints src/engine/trigonometric_tables.h, the tables
// of the fast sine, cosine and arctangent, from MPFR at 2000 bits. Only
// needed to change them:
//   cmake -DQUIRNEL_BUILD_TABLES_TOOL=ON ... && build/<preset>/bin/trigonometric-tables >
//   src/engine/trigonometric_tables.h
#include <mpfr.h>

#include <cstdio>

namespace {

const char kPreamble[] =
    "// Tables of the fast sine, cosine and arctangent, written by\n"
    "// tools/elementary_tables/trigonometric_tables_tool.cc from MPFR at 2000\n"
    "// bits. Regenerate rather than edit.\n"
    "#pragma once\n"
    "\n"
    "#include \"engine/double_double.h\"\n"
    "\n"
    "namespace quirnel::math::detail {\n"
    "\n"
    "// clang-format off\n"
    "\n";

// v as {its first `bits` significant bits rounded, the nearest double to the
// rest}; values below 2^-1000 (sin of a multiple of pi) are exact zeros.
void SplitEntry(mpfr_t v, int bits) {
  if (mpfr_zero_p(v) || mpfr_get_exp(v) < -1000) {
    std::printf("    {0x0p+0, 0x0p+0},\n");
    return;
  }
  mpfr_t top, rest;
  mpfr_init2(top, bits);
  mpfr_init2(rest, 2000);
  mpfr_set(top, v, MPFR_RNDN);
  mpfr_sub(rest, v, top, MPFR_RNDN);
  std::printf("    {%a, %a},\n", mpfr_get_d(top, MPFR_RNDN), mpfr_get_d(rest, MPFR_RNDN));
  mpfr_clears(top, rest, nullptr);
}

}  // namespace

int main() {
  std::fputs(kPreamble, stdout);
  mpfr_t pi, step, v, w;
  mpfr_inits2(2000, pi, step, v, w, nullptr);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_div_ui(step, pi, 256, MPFR_RNDN);
  // The step in three parts: its binary digits from 2^-7 to 2^-32, those
  // from 2^-33 to 2^-58 (26 each, so a 27-bit k times either is exact), and
  // the nearest double to the rest.
  std::puts(
      "// pi/256, the step of the sine's table, in three parts: its digits from\n"
      "// 2^-7 to 2^-32, from 2^-33 to 2^-58, and the nearest double to the rest.\n"
      "// k times either of the first two is exact for |k| < 2^27.");
  mpfr_set(v, step, MPFR_RNDN);
  for (int part = 1; part <= 3; ++part) {
    double d;
    if (part < 3) {
      mpfr_mul_2si(w, v, 32 + 26 * (part - 1), MPFR_RNDN);
      mpfr_floor(w, w);
      mpfr_mul_2si(w, w, -(32 + 26 * (part - 1)), MPFR_RNDN);
      d = mpfr_get_d(w, MPFR_RNDN);  // exact: at most 26 bits
    } else {
      d = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_sub_d(v, v, d, MPFR_RNDN);
    std::printf("inline constexpr double kPiOver256Part%d = %a;\n", part, d);
  }
  mpfr_ui_div(v, 256, pi, MPFR_RNDN);
  std::printf("inline constexpr double k256OverPi = %a;\n", mpfr_get_d(v, MPFR_RNDN));
  std::puts(
      "// sin(j pi/256) for j = 0..511 (so cos(j pi/256) is entry j + 128 mod 512):\n"
      "// its first 26 significant bits, so that their product with 27 bits is\n"
      "// exact, and the nearest double to the rest.\n"
      "inline constexpr Dd kSinOfPiOver256[512] = {");
  for (int j = 0; j < 512; ++j) {
    mpfr_mul_ui(v, step, j, MPFR_RNDN);
    mpfr_sin(v, v, MPFR_RNDN);
    SplitEntry(v, 26);
  }
  std::puts("};\n// arctan(j/64) for j = 0..64, the nearest double and the nearest double to the rest.");
  std::puts("inline constexpr Dd kArcTanOfSixtyFourths[65] = {");
  for (int j = 0; j <= 64; ++j) {
    mpfr_set_ui(v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, 64, MPFR_RNDN);
    mpfr_atan(v, v, MPFR_RNDN);
    SplitEntry(v, 53);
  }
  std::puts("};\n// clang-format on\n\n}  // namespace quirnel::math::detail");
  mpfr_clears(pi, step, v, w, nullptr);
  return 0;
}
