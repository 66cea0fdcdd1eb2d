// Tables of the fast exponential and logarithm, written by
// tools/elementary_tables/exp_log_tables_tool.cc from MPFR at 2000 bits.
// Regenerate rather than edit.
#pragma once

namespace quirnel::math::detail {

// clang-format off

// ln2/4096 in two parts, the first of 31 bits: k times it is exact for
// |k| < 2^22. 4096/ln2 to the nearest double.
inline constexpr double kLn2Over4096Part1 = 0x1.62e42ffp-13;
inline constexpr double kLn2Over4096Part2 = -0x1.718432a1b0e26p-47;
inline constexpr double kScaleTo4096ths = 0x1.71547652b82fep+12;
// ln 2 in two parts, the first a multiple of 2^-42 (42 bits): e times it is
// exact for |e| < 2^11.
inline constexpr double kLn2High = 0x1.62e42fefa38p-1;
inline constexpr double kLn2Low = 0x1.ef35793c7673p-45;

// exp x = 2^e t1 t2 exp r: t1 near 2^(j1/64) with 26 significant bits, t2
// near 2^(j2/4096) with 27, so that t1 t2 is exact; d is ln t - j ln2/n,
// which the reduced argument r takes back.
struct ExpEntry {
  double t;
  double d;
};
inline constexpr ExpEntry kExpCoarse[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.02c9a4p+0, 0x1.84454184535b4p-28},
    {0x1.059b0dp+0, -0x1.824d3f5839177p-27},
    {0x1.0874518p+0, -0x1.c7650cf07779bp-30},
    {0x1.0b5587p+0, 0x1.72d09ece282f9p-27},
    {0x1.0e3ec3p+0, -0x1.56d51c9183c6fp-27},
    {0x1.11301dp+0, -0x1.133a6ecfe9fc4p-32},
    {0x1.1429abp+0, 0x1.3dca93236692bp-28},
    {0x1.172b84p+0, 0x1.9c0c2141fef92p-27},
    {0x1.1a35be8p+0, -0x1.8f0ada1beed9p-27},
    {0x1.1d4873p+0, -0x1.43b2cd70e139cp-28},
    {0x1.2063b88p+0, -0x1.5ded5e280908ap-30},
    {0x1.2387a7p+0, 0x1.5a85dbf35a1f5p-28},
    {0x1.26b4568p+0, 0x1.d664ce804fdf2p-28},
    {0x1.29e9df8p+0, 0x1.3c4812c9f9a1ep-27},
    {0x1.2d285a8p+0, 0x1.e2cf5b6a6108ep-29},
    {0x1.306fe08p+0, -0x1.d8582233b51e8p-28},
    {0x1.33c08bp+0, -0x1.fd28e62a4ef9fp-28},
    {0x1.371a738p+0, 0x1.44c49e3bfeddcp-29},
    {0x1.3a7db38p+0, 0x1.4350ed9d5ffb2p-27},
    {0x1.3dea65p+0, 0x1.94f4d19930d82p-27},
    {0x1.4160a2p+0, -0x1.90d1a32ee23adp-28},
    {0x1.44e086p+0, -0x1.336de2bca05ep-30},
    {0x1.486a2b8p+0, 0x1.c00751dc848cep-28},
    {0x1.4bfdad8p+0, 0x1.13389d0c95ep-27},
    {0x1.4f9b278p+0, 0x1.0ea91eba52bbfp-28},
    {0x1.5342b58p+0, 0x1.0ba46fc89add2p-28},
    {0x1.56f4738p+0, 0x1.edeb88304d44ap-29},
    {0x1.5ab07ep+0, 0x1.00d8abadaf8d3p-27},
    {0x1.5e76f18p+0, 0x1.b2872fe188355p-28},
    {0x1.6247ebp+0, -0x1.5136894f89649p-31},
    {0x1.662388p+0, -0x1.aad5bd1dc65c4p-28},
    {0x1.6a09e68p+0, 0x1.101228eded968p-28},
    {0x1.6dfb24p+0, 0x1.42c75e8bf7afbp-27},
    {0x1.71f75e8p+0, -0x1.471e65b672772p-29},
    {0x1.75feb58p+0, 0x1.310291dbb4a5bp-28},
    {0x1.7a1147p+0, -0x1.5394e3af5b5f2p-27},
    {0x1.7e2f338p+0, 0x1.98303b9e071cbp-29},
    {0x1.8258998p+0, -0x1.b90b9b91c07e7p-29},
    {0x1.868d998p+0, -0x1.122dd261de4d4p-27},
    {0x1.8ace54p+0, -0x1.67a1ca1d9d84ap-28},
    {0x1.8f1ae98p+0, -0x1.63f3cfcad71e9p-29},
    {0x1.93737bp+0, -0x1.0522eeac30e6ap-29},
    {0x1.97d82ap+0, 0x1.526431d4993c8p-32},
    {0x1.9c4918p+0, -0x1.a3b5e344f7bdfp-28},
    {0x1.a0c6678p+0, -0x1.08b4a49e36ae3p-27},
    {0x1.a5503bp+0, -0x1.5cdd5b223e272p-28},
    {0x1.a9e6b58p+0, 0x1.844d4a288685p-28},
    {0x1.ae89f98p+0, -0x1.9c72f009003bfp-29},
    {0x1.b33a2b8p+0, -0x1.74253dce9b5b2p-31},
    {0x1.b7f76fp+0, -0x1.bc2ce19848536p-28},
    {0x1.bcc1e9p+0, -0x1.5cd7d4b4600ep-31},
    {0x1.c199bep+0, 0x1.6961b3cf799ap-28},
    {0x1.c67f13p+0, 0x1.ddd9c70e6b11fp-29},
    {0x1.cb720ep+0, 0x1.b5151d6f4f7a4p-28},
    {0x1.d072d48p+0, -0x1.1e5d4257b13c5p-28},
    {0x1.d5818ep+0, 0x1.a5217cbeba37ep-28},
    {0x1.da9e6p+0, -0x1.0a3cc994836d8p-27},
    {0x1.dfc973p+0, -0x1.dbbc2130aab49p-28},
    {0x1.e502ee8p+0, 0x1.ecfca79bef76ap-31},
    {0x1.ea4afap+0, -0x1.61428daeb9d87p-28},
    {0x1.efa1bfp+0, 0x1.ac576e75c6b48p-29},
    {0x1.f507658p+0, -0x1.c0c04605a5a8cp-28},
    {0x1.fa7c18p+0, -0x1.a3148310733fdp-29},
};
inline constexpr ExpEntry kExpFine[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.000b174p+0, -0x1.efe84b48882bep-28},
    {0x1.00162f4p+0, 0x1.bed7ff1484aacp-30},
    {0x1.0021478p+0, -0x1.c1ff4cfc72b8fp-29},
    {0x1.002c604p+0, -0x1.e2952795326e1p-28},
    {0x1.003779cp+0, 0x1.69b84410ddf9ap-28},
    {0x1.0042938p+0, 0x1.051841788a35cp-28},
    {0x1.004dadcp+0, 0x1.dcf407968ff73p-29},
    {0x1.0058c88p+0, 0x1.257e2ce3a71acp-28},
    {0x1.0063e3cp+0, 0x1.a9c56a8c1e3d8p-28},
    {0x1.006eff4p+0, -0x1.83544c306a442p-28},
    {0x1.007a1b8p+0, -0x1.95e18ea5e2554p-30},
    {0x1.0085384p+0, 0x1.0488e88abf159p-28},
    {0x1.0090554p+0, -0x1.436f795cc1412p-28},
    {0x1.009b73p+0, 0x1.7bd703750a1fdp-29},
    {0x1.00a691p+0, -0x1.e631a1ffa65aep-29},
    {0x1.00b1afcp+0, 0x1.a41fa6f0610a1p-28},
    {0x1.00bccecp+0, 0x1.1126b33b24c63p-29},
    {0x1.00c7ee4p+0, -0x1.22d4e624b825ap-30},
    {0x1.00d30e4p+0, -0x1.a031e62e92786p-29},
    {0x1.00de2ecp+0, -0x1.0df6a7bad04cep-28},
    {0x1.00e94fcp+0, -0x1.02ad203d70708p-28},
    {0x1.00f4714p+0, -0x1.5d36330ace0d5p-29},
    {0x1.00ff934p+0, -0x1.21f449675acc8p-32},
    {0x1.010ab5cp+0, 0x1.a4cf72da534ffp-29},
    {0x1.0115d88p+0, -0x1.fd12075e93156p-28},
    {0x1.0120fcp+0, -0x1.12c89635fd149p-29},
    {0x1.012c2p+0, 0x1.3138f03e06e7fp-28},
    {0x1.0137444p+0, -0x1.9183385bfc348p-29},
    {0x1.0142694p+0, 0x1.7ecb6eb509d78p-28},
    {0x1.014d8e8p+0, 0x1.15c3255d0124ap-32},
    {0x1.0158b44p+0, -0x1.1644d7b1a7275p-28},
    {0x1.0163da8p+0, -0x1.f875fb22557c9p-28},
    {0x1.016f018p+0, 0x1.64b6af77167f4p-28},
    {0x1.017a28cp+0, 0x1.0c1e89166c7f5p-28},
    {0x1.0185508p+0, 0x1.efb75de67101ep-29},
    {0x1.019078cp+0, 0x1.279004aa4b3f7p-28},
    {0x1.019ba18p+0, 0x1.9add79ad84451p-28},
    {0x1.01a6ca8p+0, -0x1.a809a35896255p-28},
    {0x1.01b1f44p+0, -0x1.5cefbe27afbf6p-29},
    {0x1.01bd1e8p+0, 0x1.1b322fde6e83fp-29},
    {0x1.01c849p+0, -0x1.ed2019a726395p-28},
    {0x1.01d3744p+0, -0x1.67f23d3113086p-31},
    {0x1.01deap+0, 0x1.d4893ae66c0fap-28},
    {0x1.01e9ccp+0, 0x1.eb15801d3f3a5p-32},
    {0x1.01f4f88p+0, -0x1.56243b4bd8cd9p-28},
    {0x1.020025cp+0, 0x1.6dba214b99574p-28},
    {0x1.020b534p+0, 0x1.e690c98ff0953p-30},
    {0x1.0216814p+0, -0x1.d442580299157p-31},
    {0x1.0221afcp+0, -0x1.5e51be8c7dcfap-29},
    {0x1.022cdecp+0, -0x1.c9360e14397fep-29},
    {0x1.02380e4p+0, -0x1.b678664143d41p-29},
    {0x1.02433e4p+0, -0x1.26d3912faf9bbp-29},
    {0x1.024e6ecp+0, -0x1.b02417021029bp-33},
    {0x1.02599fcp+0, 0x1.6c40edf6495a3p-29},
    {0x1.0264d14p+0, 0x1.b71dbcc206a63p-28},
    {0x1.027003p+0, -0x1.013e03ba84c4ap-28},
    {0x1.027b358p+0, 0x1.e62be34816ef8p-30},
    {0x1.0286684p+0, -0x1.c5677c9f76466p-28},
    {0x1.02919bcp+0, 0x1.6dc5ab407d585p-31},
    {0x1.029ccf8p+0, -0x1.9944ceaa61437p-28},
    {0x1.02a804p+0, 0x1.a17ceb12a084bp-29},
    {0x1.02b338cp+0, -0x1.fef86388022dfp-30},
    {0x1.02be6ep+0, -0x1.956f9b237484p-28},
};

// Minus the logarithm of kLogReciprocals[i] in two parts, the first a
// multiple of 2^-42, so that e kLn2High plus it is exact.
struct LogEntry {
  double hi;
  double lo;
};
inline constexpr LogEntry kMinusLogOfReciprocalsSplit[128] = {
    {-0x0p+0, 0x0p+0},  // r = 0x1p+0
    {0x1.82448a388p-7, 0x1.4554412c584ep-44},  // r = 0x1.fap-1
    {0x1.432a92598p-6, 0x1.98139928637fep-47},  // r = 0x1.f6p-1
    {0x1.c63d2ec15p-6, -0x1.5439ce030a687p-44},  // r = 0x1.f2p-1
    {0x1.252f32f8dp-5, 0x1.83e9ae021b67bp-45},  // r = 0x1.eep-1
    {0x1.67c94f2d48p-5, 0x1.dac20827cca0cp-44},  // r = 0x1.eap-1
    {0x1.894aa149f8p-5, 0x1.9a19a8be97661p-44},  // r = 0x1.e8p-1
    {0x1.ccb73cddd8p-5, 0x1.965c36e09f5fep-44},  // r = 0x1.e4p-1
    {0x1.08598b59e4p-4, -0x1.7e5dd7009902cp-46},  // r = 0x1.ep-1
    {0x1.2aa04a447p-4, 0x1.7a48ba8b1cb41p-44},  // r = 0x1.dcp-1
    {0x1.3bdf5a7d2p-4, -0x1.19bd0ad125895p-44},  // r = 0x1.dap-1
    {0x1.5e95a4d978p-4, 0x1.1cb7ce1d17171p-44},  // r = 0x1.d6p-1
    {0x1.8197e2f41p-4, -0x1.c0fe460d20041p-44},  // r = 0x1.d2p-1
    {0x1.9335e5d594p-4, 0x1.3115c3abd47dap-45},  // r = 0x1.dp-1
    {0x1.b6ac88dad4p-4, 0x1.b1bdff50225c7p-44},  // r = 0x1.ccp-1
    {0x1.da72763844p-4, 0x1.a89401fa71733p-46},  // r = 0x1.c8p-1
    {0x1.ec739830ap-4, 0x1.11fcba80cdd1p-44},  // r = 0x1.c6p-1
    {0x1.08598b59e4p-3, -0x1.7e5dd7009902cp-45},  // r = 0x1.c2p-1
    {0x1.1178e8227ep-3, 0x1.1ef78ce2d07f2p-45},  // r = 0x1.cp-1
    {0x1.23d712a49cp-3, 0x1.00d238fd3df5cp-46},  // r = 0x1.bcp-1
    {0x1.2d1610c868p-3, 0x1.39d6ccb81b4a1p-47},  // r = 0x1.bap-1
    {0x1.3fb45a5992p-3, 0x1.19713c0cae559p-44},  // r = 0x1.b6p-1
    {0x1.4913d8333cp-3, -0x1.53e43558124c4p-44},  // r = 0x1.b4p-1
    {0x1.5bf406b544p-3, -0x1.27023eb68981cp-46},  // r = 0x1.bp-1
    {0x1.6574ebe8c2p-3, -0x1.98c1d34f0f462p-44},  // r = 0x1.aep-1
    {0x1.7898d85444p-3, 0x1.8e67be3dbaf3fp-44},  // r = 0x1.aap-1
    {0x1.823c16551ap-3, 0x1.e0ddb9a631e83p-46},  // r = 0x1.a8p-1
    {0x1.8beafeb39p-3, -0x1.73d54aae92cd1p-47},  // r = 0x1.a6p-1
    {0x1.9f6c40708ap-3, -0x1.337d94bcd3f43p-44},  // r = 0x1.a2p-1
    {0x1.a93ed3c8aep-3, -0x1.8724350562169p-45},  // r = 0x1.ap-1
    {0x1.b31d8575bcp-3, 0x1.c794e562a63cbp-44},  // r = 0x1.9ep-1
    {0x1.c6ffbc6fp-3, 0x1.ee138d3a69d43p-44},  // r = 0x1.9ap-1
    {0x1.d1037f2656p-3, -0x1.84a7e75b6f6e4p-47},  // r = 0x1.98p-1
    {0x1.db13db0d48p-3, 0x1.2806a847527e6p-44},  // r = 0x1.96p-1
    {0x1.e530effe72p-3, -0x1.fdbdbb13f7c18p-44},  // r = 0x1.94p-1
    {0x1.f991c6cb3cp-3, -0x1.90d04cd7cc834p-44},  // r = 0x1.9p-1
    {0x1.01eae5626cp-2, 0x1.a43dcfade85aep-44},  // r = 0x1.8ep-1
    {0x1.07138604d6p-2, -0x1.e76324e912b17p-44},  // r = 0x1.8cp-1
    {0x1.0c42d67616p-2, 0x1.7188b163ceae9p-45},  // r = 0x1.8ap-1
    {0x1.1178e8227ep-2, 0x1.1ef78ce2d07f2p-44},  // r = 0x1.88p-1
    {0x1.1bf99635a7p-2, -0x1.1ac89575c2125p-44},  // r = 0x1.84p-1
    {0x1.214456d0ecp-2, -0x1.caf0428b728a3p-44},  // r = 0x1.82p-1
    {0x1.269621134ep-2, -0x1.1b61f10522625p-44},  // r = 0x1.8p-1
    {0x1.2bef07cdc9p-2, 0x1.a9cfa4a5004f4p-45},  // r = 0x1.7ep-1
    {0x1.314f1e1d36p-2, -0x1.8e27ad3213cb8p-45},  // r = 0x1.7cp-1
    {0x1.36b6776be1p-2, 0x1.16ecdb0f177c8p-46},  // r = 0x1.7ap-1
    {0x1.3c25277333p-2, 0x1.83b54b606bd5cp-46},  // r = 0x1.78p-1
    {0x1.419b423d5fp-2, -0x1.ce379226de3ecp-44},  // r = 0x1.76p-1
    {0x1.4718dc271cp-2, 0x1.06c18fb4c14c5p-44},  // r = 0x1.74p-1
    {0x1.4c9e09e173p-2, -0x1.e20891b0ad8a4p-45},  // r = 0x1.72p-1
    {0x1.522ae0738ap-2, 0x1.ebe708164c759p-45},  // r = 0x1.7p-1
    {0x1.57bf753c8dp-2, 0x1.fadedee5d40efp-46},  // r = 0x1.6ep-1
    {0x1.5d5bddf596p-2, -0x1.a0b2a08a465dcp-47},  // r = 0x1.6cp-1
    {-0x1.62c82f2b9cp-2, -0x1.e54bdbd7c8a98p-44},  // r = 0x1.6ap+0
    {-0x1.5d1bdbf581p-2, 0x1.8d6bdc9c7c238p-44},  // r = 0x1.68p+0
    {-0x1.5767717456p-2, 0x1.64ead9524d7cap-44},  // r = 0x1.66p+0
    {-0x1.51aad872ep-2, 0x1.f4bd8db0a7cc1p-44},  // r = 0x1.64p+0
    {-0x1.4be5f95778p-2, 0x1.d7c92cd9ad824p-44},  // r = 0x1.62p+0
    {-0x1.4618bc21c6p-2, 0x1.3d82f484c84ccp-46},  // r = 0x1.6p+0
    {-0x1.404308686ap-2, -0x1.f8ef43049f7d3p-44},  // r = 0x1.5ep+0
    {-0x1.3a64c55694p-2, -0x1.7a71cbcd735dp-44},  // r = 0x1.5cp+0
    {-0x1.347dd9a988p-2, 0x1.5594dd4c58092p-45},  // r = 0x1.5ap+0
    {-0x1.2e8e2bae12p-2, 0x1.67b1e99b72bd8p-45},  // r = 0x1.58p+0
    {-0x1.2895a13de8p-2, -0x1.a8d7ad24c13fp-44},  // r = 0x1.56p+0
    {-0x1.22941fbcf8p-2, 0x1.a6976f5eb0963p-44},  // r = 0x1.54p+0
    {-0x1.1c898c169ap-2, 0x1.81410e5c62affp-44},  // r = 0x1.52p+0
    {-0x1.1675cababap-2, -0x1.8380e731f55c4p-44},  // r = 0x1.5p+0
    {-0x1.1675cababap-2, -0x1.8380e731f55c4p-44},  // r = 0x1.5p+0
    {-0x1.1058bf9ae5p-2, 0x1.4ab9d817d52cdp-44},  // r = 0x1.4ep+0
    {-0x1.0a324e2739p-2, -0x1.c6bee7ef4030ep-47},  // r = 0x1.4cp+0
    {-0x1.0402594b4dp-2, -0x1.036b89ef42d7fp-48},  // r = 0x1.4ap+0
    {-0x1.fb9186d5e4p-3, 0x1.d572aab993c87p-47},  // r = 0x1.48p+0
    {-0x1.ef0adcbdc6p-3, 0x1.b26b79c86af24p-45},  // r = 0x1.46p+0
    {-0x1.ef0adcbdc6p-3, 0x1.b26b79c86af24p-45},  // r = 0x1.46p+0
    {-0x1.e27076e2bp-3, 0x1.a342c2af0003cp-44},  // r = 0x1.44p+0
    {-0x1.d5c216b4fcp-3, 0x1.1ba91bbca681bp-45},  // r = 0x1.42p+0
    {-0x1.c8ff7c79aap-3, 0x1.7794f689f8434p-45},  // r = 0x1.4p+0
    {-0x1.bc286742d8p-3, -0x1.9ac53f39d121cp-44},  // r = 0x1.3ep+0
    {-0x1.bc286742d8p-3, -0x1.9ac53f39d121cp-44},  // r = 0x1.3ep+0
    {-0x1.af3c94e80cp-3, 0x1.a4e633fcd9066p-52},  // r = 0x1.3cp+0
    {-0x1.a23bc1fe2cp-3, 0x1.539cd91dc9f0bp-44},  // r = 0x1.3ap+0
    {-0x1.9525a9cf46p-3, 0x1.297137d9f158fp-44},  // r = 0x1.38p+0
    {-0x1.9525a9cf46p-3, 0x1.297137d9f158fp-44},  // r = 0x1.38p+0
    {-0x1.87fa06520cp-3, -0x1.22120401202fcp-44},  // r = 0x1.36p+0
    {-0x1.7ab890210ep-3, 0x1.bdb9072534a58p-45},  // r = 0x1.34p+0
    {-0x1.6d60fe719ep-3, 0x1.bc6e557134767p-44},  // r = 0x1.32p+0
    {-0x1.6d60fe719ep-3, 0x1.bc6e557134767p-44},  // r = 0x1.32p+0
    {-0x1.5ff3070a7ap-3, 0x1.8586f183bebf2p-44},  // r = 0x1.3p+0
    {-0x1.526e5e3a1cp-3, 0x1.790ba37fc5238p-44},  // r = 0x1.2ep+0
    {-0x1.526e5e3a1cp-3, 0x1.790ba37fc5238p-44},  // r = 0x1.2ep+0
    {-0x1.44d2b6ccb8p-3, 0x1.70cc16135783cp-46},  // r = 0x1.2cp+0
    {-0x1.371fc201e8p-3, -0x1.ee8779b2d8abcp-44},  // r = 0x1.2ap+0
    {-0x1.371fc201e8p-3, -0x1.ee8779b2d8abcp-44},  // r = 0x1.2ap+0
    {-0x1.29552f82p-3, 0x1.5b967f4471dfcp-44},  // r = 0x1.28p+0
    {-0x1.1b72ad52f6p-3, -0x1.e80a41811a396p-45},  // r = 0x1.26p+0
    {-0x1.1b72ad52f6p-3, -0x1.e80a41811a396p-45},  // r = 0x1.26p+0
    {-0x1.0d77e7cd08p-3, -0x1.cb2cd2ee2f482p-44},  // r = 0x1.24p+0
    {-0x1.fec9131dcp-4, 0x1.54555d1ae6607p-44},  // r = 0x1.22p+0
    {-0x1.fec9131dcp-4, 0x1.54555d1ae6607p-44},  // r = 0x1.22p+0
    {-0x1.e27076e2bp-4, 0x1.a342c2af0003cp-45},  // r = 0x1.2p+0
    {-0x1.c5e548f5bcp-4, -0x1.d0c57585fbe06p-46},  // r = 0x1.1ep+0
    {-0x1.c5e548f5bcp-4, -0x1.d0c57585fbe06p-46},  // r = 0x1.1ep+0
    {-0x1.a926d3a4acp-4, -0x1.563650bd22a9cp-44},  // r = 0x1.1cp+0
    {-0x1.a926d3a4acp-4, -0x1.563650bd22a9cp-44},  // r = 0x1.1cp+0
    {-0x1.8c345d6318p-4, -0x1.b20f5acb42a66p-44},  // r = 0x1.1ap+0
    {-0x1.6f0d28ae58p-4, 0x1.4b4641b664613p-44},  // r = 0x1.18p+0
    {-0x1.6f0d28ae58p-4, 0x1.4b4641b664613p-44},  // r = 0x1.18p+0
    {-0x1.51b073f06p-4, -0x1.83f69278e686ap-44},  // r = 0x1.16p+0
    {-0x1.51b073f06p-4, -0x1.83f69278e686ap-44},  // r = 0x1.16p+0
    {-0x1.341d7961bcp-4, -0x1.1d0929983761p-44},  // r = 0x1.14p+0
    {-0x1.16536eea38p-4, 0x1.47c5e768fa309p-46},  // r = 0x1.12p+0
    {-0x1.16536eea38p-4, 0x1.47c5e768fa309p-46},  // r = 0x1.12p+0
    {-0x1.f0a30c0118p-5, 0x1.d599e83368e91p-45},  // r = 0x1.1p+0
    {-0x1.f0a30c0118p-5, 0x1.d599e83368e91p-45},  // r = 0x1.1p+0
    {-0x1.b42dd71198p-5, 0x1.c827ae5d6704cp-46},  // r = 0x1.0ep+0
    {-0x1.b42dd71198p-5, 0x1.c827ae5d6704cp-46},  // r = 0x1.0ep+0
    {-0x1.77458f633p-5, 0x1.181dce586af09p-44},  // r = 0x1.0cp+0
    {-0x1.39e87b9fe8p-5, -0x1.eafd480ad9015p-44},  // r = 0x1.0ap+0
    {-0x1.39e87b9fe8p-5, -0x1.eafd480ad9015p-44},  // r = 0x1.0ap+0
    {-0x1.f829b0e78p-6, -0x1.980267c7e09e4p-45},  // r = 0x1.08p+0
    {-0x1.f829b0e78p-6, -0x1.980267c7e09e4p-45},  // r = 0x1.08p+0
    {-0x1.7b91b07d6p-6, 0x1.3b955b602ace4p-44},  // r = 0x1.06p+0
    {-0x1.7b91b07d6p-6, 0x1.3b955b602ace4p-44},  // r = 0x1.06p+0
    {-0x1.fc0a8b0fcp-7, -0x1.f1e7cf6d3a69cp-50},  // r = 0x1.04p+0
    {-0x1.fc0a8b0fcp-7, -0x1.f1e7cf6d3a69cp-50},  // r = 0x1.04p+0
    {-0x1.fe02a6b1p-8, -0x1.9e23f0dda40e4p-46},  // r = 0x1.02p+0
    {-0x1.fe02a6b1p-8, -0x1.9e23f0dda40e4p-46},  // r = 0x1.02p+0
    {-0x0p+0, 0x0p+0},  // r = 0x1p+0
};
// Minus the base-2 logarithm of kLogReciprocals[i], split the same way.
inline constexpr LogEntry kMinusLog2OfReciprocalsSplit[128] = {
    {-0x0p+0, 0x0p+0},
    {0x1.16a21e20ap-6, 0x1.48a179268271dp-47},
    {0x1.d23afc491p-6, 0x1.cfc4de6d73deap-45},
    {0x1.47aa073578p-5, -0x1.f61a96b8ce776p-46},
    {0x1.a6f9c377ep-5, -0x1.672b0c88d4dd6p-44},
    {0x1.0387efbca8p-4, 0x1.a768216f872ebp-46},
    {0x1.1bb32a6004p-4, 0x1.49d0cc62a295ep-44},
    {0x1.4c560fe68cp-4, -0x1.077f1f5f0cc83p-44},
    {0x1.7d60496cfcp-4, -0x1.2ce6312ebb81dp-46},
    {0x1.aed391ab68p-4, -0x1.8b1aff71c8605p-44},
    {0x1.c7b528b71p-4, -0x1.c760bc9b188c4p-45},
    {0x1.f9c95dc1dp-4, 0x1.164e932b2d51cp-44},
    {0x1.162593186ep-3, -0x1.640ef87ede14bp-45},
    {0x1.22dadc2ab4p-3, -0x1.6d25a5b8a19b2p-44},
    {0x1.3c6fb650cep-3, -0x1.af5e9bb5386c2p-47},
    {0x1.563dc29ffap-3, 0x1.964190e41bca7p-44},
    {0x1.633a8bf438p-3, -0x1.8f7aac147fdc1p-46},
    {0x1.7d60496cfcp-3, -0x1.2ce6312ebb81dp-45},
    {0x1.8a8980abfcp-3, -0x1.66cccab240e9p-46},
    {0x1.a5094b54d2p-3, 0x1.050809db75676p-44},
    {0x1.b2602497d6p-3, -0x1.974e6432d9ee8p-44},
    {0x1.cd3c712d32p-3, -0x1.ded9b44542fd9p-44},
    {0x1.dac22d3e44p-3, 0x1.d2fe4574e09b9p-47},
    {0x1.f5fd8a9064p-3, -0x1.cb6f70109b0f1p-47},
    {0x1.01d9bbcfa6p-2, 0x1.d45da26510033p-46},
    {0x1.0fa848044bp-2, 0x1.a8843781eda15p-45},
    {0x1.169c05363fp-2, 0x1.5872350f805d6p-46},
    {0x1.1d982c9d52p-2, 0x1.c20d74c0211bfp-44},
    {0x1.2baa0c34bep-2, 0x1.ebefecd51a1bfp-46},
    {0x1.32bfee370fp-2, -0x1.979a5db68721dp-46},
    {0x1.39de8e155ap-2, -0x1.2101a9685c779p-47},
    {0x1.48365e695dp-2, 0x1.e5aa8a607f6efp-44},
    {0x1.4f6fbb2cecp-2, 0x1.661e393a16b95p-44},
    {0x1.56b22e6b58p-2, -0x1.c6d8d86531d56p-44},
    {0x1.5dfdcf1eebp-2, -0x1.f1bbd2926f164p-46},
    {0x1.6cb0f6865dp-2, -0x1.c57f2495fb7fap-44},
    {0x1.7418acebbfp-2, 0x1.8eb650003fb32p-46},
    {0x1.7b89f02cf3p-2, -0x1.54b383b0e8a55p-44},
    {0x1.8304d90c12p-2, -0x1.66ae2a7ada553p-49},
    {0x1.8a8980abfcp-2, -0x1.66cccab240e9p-45},
    {0x1.99b072a96cp-2, 0x1.ac9bca36fd02ep-44},
    {0x1.a152f14298p-2, 0x1.b3d7b0e65d2cep-46},
    {0x1.a8ff971811p-2, -0x1.6879fa00b120ap-44},
    {0x1.b0b67f4f47p-2, -0x1.fc02bc277071dp-44},
    {0x1.b877c57b1bp-2, 0x1.bfbf899cf2b3cp-48},
    {0x1.c043859e3p-2, -0x1.2642415d47384p-45},
    {0x1.c819dc2d46p-2, -0x1.bc76a2753b99bp-50},
    {0x1.cffae611adp-2, 0x1.2b628e2d05d76p-46},
    {0x1.d7e6c0abc3p-2, 0x1.5e30f52d6ae75p-44},
    {0x1.dfdd89d587p-2, -0x1.d4f639bb5cdf6p-46},
    {0x1.e7df5fe539p-2, -0x1.532c412ba94dbp-44},
    {0x1.efec61b012p-2, -0x1.ea92d9e0e8ac2p-48},
    {0x1.f804ae8d0dp-2, -0x1.7f33943464056p-45},
    {-0x1.ffd799a84p-2, 0x1.9518ce032f41dp-48},
    {-0x1.f7a8568cbp-2, -0x1.b3b3864c60011p-44},
    {-0x1.ef6d67328ep-2, -0x1.103e8f00d41c8p-45},
    {-0x1.e726aa1e75p-2, -0x1.3483146784bd2p-44},
    {-0x1.ded3fd4423p-2, -0x1.9313aec658458p-44},
    {-0x1.d6753e032fp-2, 0x1.7c407050799bfp-44},
    {-0x1.ce0a4923a6p-2, 0x1.e0cda8bd74461p-44},
    {-0x1.c592fad296p-2, 0x1.2a606046ad444p-44},
    {-0x1.bd0f2e9e79p-2, -0x1.855a216719009p-49},
    {-0x1.b47ebf7388p-2, -0x1.50520a377c7ecp-45},
    {-0x1.abe18797f2p-2, 0x1.6e3cb71b554e7p-47},
    {-0x1.a33760a7f6p-2, -0x1.4275f1035e5e8p-48},
    {-0x1.9a802391e2p-2, -0x1.979a5db68721dp-45},
    {-0x1.91bba891f1p-2, -0x1.c22d2cad415aep-44},
    {-0x1.91bba891f1p-2, -0x1.c22d2cad415aep-44},
    {-0x1.88e9c72e0bp-2, -0x1.12d25b3252647p-45},
    {-0x1.800a563162p-2, 0x1.d5e6a8a4fb059p-45},
    {-0x1.771d2ba7fp-2, 0x1.3106e404cabb7p-44},
    {-0x1.6e221cd9d1p-2, 0x1.90d43956fa5d8p-45},
    {-0x1.6518fe4678p-2, 0x1.1646b761c48dep-44},
    {-0x1.6518fe4678p-2, 0x1.1646b761c48dep-44},
    {-0x1.5c01a39fbdp-2, -0x1.a1e7e802c4828p-44},
    {-0x1.52dbdfc4c9p-2, -0x1.acdf73d83987fp-44},
    {-0x1.49a784bcd2p-2, 0x1.1d406db502403p-44},
    {-0x1.406463b1bp-2, -0x1.125d6cbcd1095p-44},
    {-0x1.406463b1bp-2, -0x1.125d6cbcd1095p-44},
    {-0x1.37124cea4dp-2, 0x1.0993376649b5p-45},
    {-0x1.2db10fc4dap-2, 0x1.54243b21709cep-44},
    {-0x1.24407ab0ep-2, -0x1.ce60916e52e91p-44},
    {-0x1.24407ab0ep-2, -0x1.ce60916e52e91p-44},
    {-0x1.1ac05b291fp-2, -0x1.c14a31ce1b7e3p-48},
    {-0x1.11307dad31p-2, 0x1.228d3da3e961bp-44},
    {-0x1.0790adbb03p-2, -0x1.2de0634d33aa9p-51},
    {-0x1.0790adbb03p-2, -0x1.2de0634d33aa9p-51},
    {-0x1.fbc16b9026p-3, -0x1.0144751b3314fp-44},
    {-0x1.e840be74e6p-3, -0x1.4998f93e7aa3cp-44},
    {-0x1.e840be74e6p-3, -0x1.4998f93e7aa3cp-44},
    {-0x1.d49ee4c326p-3, 0x1.a40dc2d2a6bf7p-45},
    {-0x1.c0db6cdd94p-3, -0x1.bdc81c4db3134p-44},
    {-0x1.c0db6cdd94p-3, -0x1.bdc81c4db3134p-44},
    {-0x1.acf5e2db4ep-3, -0x1.927dfc23d978p-44},
    {-0x1.98edd077e8p-3, 0x1.e41fa0a62e6aep-44},
    {-0x1.98edd077e8p-3, 0x1.e41fa0a62e6aep-44},
    {-0x1.84c2bd02fp-3, -0x1.d97ee9124773bp-46},
    {-0x1.70742d4efp-3, -0x1.3f94e00e7d6bcp-46},
    {-0x1.70742d4efp-3, -0x1.3f94e00e7d6bcp-46},
    {-0x1.5c01a39fbep-3, 0x1.2f0c0bfe9dbecp-44},
    {-0x1.476a9f984p-3, 0x1.1659d8e2d7d38p-44},
    {-0x1.476a9f984p-3, 0x1.1659d8e2d7d38p-44},
    {-0x1.32ae9e278ap-3, -0x1.c343ea3e580ebp-44},
    {-0x1.32ae9e278ap-3, -0x1.c343ea3e580ebp-44},
    {-0x1.1dcd197552p-3, -0x1.6f6bd48a860fp-44},
    {-0x1.08c588cda8p-3, 0x1.871a7610e40bdp-45},
    {-0x1.08c588cda8p-3, 0x1.871a7610e40bdp-45},
    {-0x1.e72ec117fcp-4, 0x1.a4de3424a2624p-44},
    {-0x1.e72ec117fcp-4, 0x1.a4de3424a2624p-44},
    {-0x1.bc84240adcp-4, 0x1.4459c4d3a591bp-44},
    {-0x1.918a16e464p-4, 0x1.94aa31b9b6d65p-45},
    {-0x1.918a16e464p-4, 0x1.94aa31b9b6d65p-45},
    {-0x1.663f6fac9p-4, -0x1.3167ccc538261p-44},
    {-0x1.663f6fac9p-4, -0x1.3167ccc538261p-44},
    {-0x1.3aa2fdd28p-4, 0x1.c7a4ff65ddbc9p-45},
    {-0x1.3aa2fdd28p-4, 0x1.c7a4ff65ddbc9p-45},
    {-0x1.0eb389fa28p-4, -0x1.f9ab3cf74babap-44},
    {-0x1.c4dfab90a8p-5, -0x1.5af7a7c7c34f3p-44},
    {-0x1.c4dfab90a8p-5, -0x1.5af7a7c7c34f3p-44},
    {-0x1.6bad3758fp-5, 0x1.3c6764fc87b4ap-48},
    {-0x1.6bad3758fp-5, 0x1.3c6764fc87b4ap-48},
    {-0x1.11cd1d513p-5, -0x1.a0976c0a2827dp-44},
    {-0x1.11cd1d513p-5, -0x1.a0976c0a2827dp-44},
    {-0x1.6e79685c3p-6, 0x1.6eb3ac8ec0ef7p-45},
    {-0x1.6e79685c3p-6, 0x1.6eb3ac8ec0ef7p-45},
    {-0x1.6fe50b6fp-7, 0x1.ef5d00e390ap-44},
    {-0x1.6fe50b6fp-7, 0x1.ef5d00e390ap-44},
    {-0x0p+0, 0x0p+0},
};

// clang-format on

}  // namespace quirnel::math::detail
