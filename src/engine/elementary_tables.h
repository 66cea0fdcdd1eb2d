// Constants of the elementary functions, written by
// tools/elementary_tables/elementary_tables_tool.cc from MPFR at 2000 bits:
// each dd is the nearest double and the nearest double to what it leaves.
// Regenerate rather than edit.
#pragma once

#include <cstdint>

#include "engine/double_double.h"

namespace quirnel::math::detail {

// ln 2 as one pair, and in three parts whose first has 40 bits (so k times it
// is exact for |k| < 2^13) and whose second has 53.
inline constexpr dd kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
inline constexpr double kLn2Part1 = 0x1.62e42fefa4p-1;
inline constexpr double kLn2Part2 = -0x1.8432a1b0e2634p-43;
inline constexpr double kLn2Part3 = 0x1.f97b57a079a19p-103;
inline constexpr dd kInvLn2 = {0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56};
inline constexpr dd kInvLn10 = {0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
// pi, pi/2, and pi/2 in three parts whose first two have 33 bits each.
inline constexpr dd kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline constexpr dd kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr double kHalfPiPart1 = 0x1.921fb544p+0;
inline constexpr double kHalfPiPart2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPiPart3 = 0x1.3198a2e037073p-69;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// 1/n! for n = 0..24, nearest double, then the rest.
inline constexpr dd kInverseFactorial[25] = {
    {0x1p+0, 0x0p+0},
    {0x1p+0, 0x0p+0},
    {0x1p-1, 0x0p+0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
};
// 1/n for n = 0..31 (entry 0 unused).
inline constexpr dd kInverse[32] = {
    {0.0, 0.0},
    {0x1p+0, 0x0p+0},
    {0x1p-1, 0x0p+0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1p-2, 0x0p+0},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1p-3, 0x0p+0},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.999999999999ap-4, -0x1.999999999999ap-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.5555555555555p-4, 0x1.5555555555555p-58},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.2492492492492p-4, 0x1.2492492492492p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1p-4, 0x0p+0},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.c71c71c71c71cp-5, 0x1.c71c71c71c71cp-59},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.999999999999ap-5, -0x1.999999999999ap-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.745d1745d1746p-5, -0x1.745d1745d1746p-60},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.3b13b13b13b14p-5, -0x1.3b13b13b13b14p-59},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
    {0x1.2492492492492p-5, 0x1.2492492492492p-59},
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {0x1.1111111111111p-5, 0x1.1111111111111p-61},
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},
};
// arctan(j/8) for j = 0..8.
inline constexpr dd kArcTanOfEighths[9] = {
    {0x0p+0, 0x0p+0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};
// 2/pi in 32-bit words, most significant first: 2/pi = sum of word[i] * 2^(-32(i+1)).
inline constexpr uint32_t kTwoOverPiWords[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041,
    0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c,
    0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d,
    0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

}  // namespace quirnel::math::detail
