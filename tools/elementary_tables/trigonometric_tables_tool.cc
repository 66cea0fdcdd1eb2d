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

// The Taylor coefficients of arcsin (or arctan) around c = j/64 for j <
// `nodes`: f(c + d) = sum of a_k d^k with a_0 = f(c) and a_(k+1) = b_k / (k +
// 1) for the coefficients b_k of the derivative g, which (1 - x^2) g' = x g
// gives for arcsin, (1 - c^2)(n + 1) b_(n+1) = (2n + 1) c b_n + n b_(n-1),
// and (1 + x^2) g' = -2x g for arctan, (1 + c^2) b_(n+1) = -2c b_n -
// b_(n-1). The degree is the least that leaves below 2^-75 of the result
// for |d| <= 1/128 (the terms fall at least by 2^-6 each, so twice the first
// left out bounds them).
void Nodes(const char* function, const char* name, int nodes, bool arctan) {
  constexpr int kMaxTerms = 24;
  static double coefficients[65][kMaxTerms];
  static double heads[65][4];
  int degree = 0;
  mpfr_t b[kMaxTerms], a, t, low, v, w;
  for (auto& bk : b) mpfr_init2(bk, 2000);
  mpfr_inits2(2000, a, t, low, v, w, nullptr);
  for (int j = 0; j < nodes; ++j) {
    mpfr_set_ui(v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, 64, MPFR_RNDN);  // c
    mpfr_sqr(w, v, MPFR_RNDN);
    if (arctan) {
      mpfr_add_ui(w, w, 1, MPFR_RNDN);  // 1 + c^2
      mpfr_ui_div(b[0], 1, w, MPFR_RNDN);
    } else {
      mpfr_ui_sub(w, 1, w, MPFR_RNDN);  // 1 - c^2
      mpfr_rec_sqrt(b[0], w, MPFR_RNDN);
    }
    for (int n = 0; n + 1 < kMaxTerms; ++n) {
      if (arctan) {
        mpfr_mul(t, v, b[n], MPFR_RNDN);
        mpfr_mul_si(t, t, -2, MPFR_RNDN);
        if (n > 0) mpfr_sub(t, t, b[n - 1], MPFR_RNDN);
        mpfr_div(b[n + 1], t, w, MPFR_RNDN);
      } else {
        mpfr_mul(t, v, b[n], MPFR_RNDN);
        mpfr_mul_ui(t, t, 2 * n + 1, MPFR_RNDN);
        if (n > 0) {
          mpfr_mul_ui(a, b[n - 1], n, MPFR_RNDN);
          mpfr_add(t, t, a, MPFR_RNDN);
        }
        mpfr_div(t, t, w, MPFR_RNDN);
        mpfr_div_ui(b[n + 1], t, n + 1, MPFR_RNDN);
      }
    }
    // The smallest result on the interval, f((j - 1/2)/64); for j = 0 the
    // terms are taken relative to d itself.
    mpfr_set_d(low, j == 0 ? 1.0 : (j - 0.5) / 64.0, MPFR_RNDN);
    if (j > 0) arctan ? mpfr_atan(low, low, MPFR_RNDN) : mpfr_asin(low, low, MPFR_RNDN);
    for (int k = 1; k < kMaxTerms; ++k) {
      mpfr_div_ui(t, b[k - 1], k, MPFR_RNDN);  // a_k
      coefficients[j][k] = mpfr_get_d(t, MPFR_RNDN);
      mpfr_abs(t, t, MPFR_RNDN);
      mpfr_mul_2si(t, t, j == 0 ? -7 * (k - 1) : -7 * k, MPFR_RNDN);
      mpfr_div(t, t, low, MPFR_RNDN);
      if (k > 2 && mpfr_cmp_ui_2exp(t, 1, -76) > 0 && k > degree) degree = k;
    }
    arctan ? mpfr_atan(a, v, MPFR_RNDN) : mpfr_asin(a, v, MPFR_RNDN);
    heads[j][0] = mpfr_get_d(a, MPFR_RNDN);
    mpfr_sub_d(t, a, heads[j][0], MPFR_RNDN);
    heads[j][1] = mpfr_get_d(t, MPFR_RNDN);
    mpfr_t top;
    mpfr_init2(top, 26);
    mpfr_set(top, b[0], MPFR_RNDN);
    heads[j][2] = mpfr_get_d(top, MPFR_RNDN);
    mpfr_sub(t, b[0], top, MPFR_RNDN);
    heads[j][3] = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(top);
  }
  std::printf(
      "};\n// %s(j/64 + d) for j = 0..%d and |d| <= 1/128: %s(j/64) as a pair, the\n"
      "// coefficient of d as its top 26 bits and the rest, then those of d^2 to\n"
      "// d^%d, the rest of the series below 2^-75 of the result.\n"
      "inline constexpr double %s[%d][%d] = {\n",
      function, nodes - 1, function, degree, name, nodes, degree + 3);
  for (int j = 0; j < nodes; ++j) {
    std::printf("    {%a, %a, %a, %a", heads[j][0], heads[j][1], heads[j][2], heads[j][3]);
    for (int k = 2; k <= degree; ++k) std::printf(", %a", coefficients[j][k]);
    std::printf("},\n");
  }
  for (auto& bk : b) mpfr_clear(bk);
  mpfr_clears(a, t, low, v, w, nullptr);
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
  Nodes("arcsin", "kArcSinNodes", 33, false);
  Nodes("arctan", "kArcTanNodes", 65, true);
  std::puts("};\n// clang-format on\n\n}  // namespace quirnel::math::detail");
  mpfr_clears(pi, step, v, w, nullptr);
  return 0;
}
