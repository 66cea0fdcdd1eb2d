// The block entries over a host's own channels against the one over
// interleaved doubles, which the differential tests hold to the reference:
// the same outputs and cells bit for bit after every block, in blocks of 1,
// 2, 3, ... frames, alternately in place and into separate channels. The
// single-precision entry must give what narrowing the interleaved results
// gives: the nearest single where the result lies within single
// precision's range, else the input sample itself.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/script.h"
#include "script_generator.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace quirnel::testing {
namespace {

template <class Sample>
auto Bits(Sample v) {
  if constexpr (sizeof(Sample) == 4) {
    return std::bit_cast<uint32_t>(v);
  } else {
    return std::bit_cast<uint64_t>(v);
  }
}

// What the plug-in writes for a result: a float only where one holds it.
float Narrowed(double y, float x) {
  return std::fabs(y) <= 3.4028234663852886e38 ? static_cast<float>(y) : x;
}

template <class Sample>
bool RunChannels(Script& s, const Sample* const in[2], Sample* const out[2], size_t n) {
  if constexpr (sizeof(Sample) == 4) {
    return s.SampleFloatChannels(in, out, n);
  } else {
    return s.SampleDoubleChannels(in, out, n);
  }
}

template <class Sample>
::testing::AssertionResult ChannelsAgree(std::string_view source, const std::vector<Sample>& left,
                                         const std::vector<Sample>& right) {
  base::Result<Script> a = Compile(source);
  if (!a.Ok()) return ::testing::AssertionFailure() << "compile: " << a.error().Message();
  Script interleaved = *a;
  Script channels = *a;
#if defined(__x86_64__) || defined(__aarch64__)
  if (!channels.compiled.native) return ::testing::AssertionFailure() << "no machine code for this script";
#endif
  const size_t frames = left.size();
  std::vector<Sample> out_left(frames), out_right(frames);
  size_t done = 0;
  for (size_t group = 1; done < frames; ++group) {
    const size_t end = std::min(frames, done + group);
    const size_t n = end - done;
    // Knobs move between blocks as the processor moves them at a piece of a
    // block, so that values computed once per change are computed again.
    if (group % 3 == 0) {
      static constexpr double kKnobValues[] = {0.25, 1000.0, -3.5, 0.0, 1e300};
      for (const ParameterCell& p : channels.parameter_cells) {
        const double plain = kKnobValues[(group / 3 + p.index) % std::size(kKnobValues)];
        interleaved.SetParameter(p.index, plain);
        channels.SetParameter(p.index, plain);
      }
    }
    std::vector<double> want(2 * n);
    for (size_t i = 0; i < n; ++i) {
      want[2 * i] = static_cast<double>(left[done + i]);
      want[2 * i + 1] = static_cast<double>(right[done + i]);
    }
    interleaved.SampleBlock(want.data(), want.data(), n);
    const bool in_place = group % 2 == 1;
    if (in_place) {
      std::copy_n(left.begin() + static_cast<ptrdiff_t>(done), n,
                  out_left.begin() + static_cast<ptrdiff_t>(done));
      std::copy_n(right.begin() + static_cast<ptrdiff_t>(done), n,
                  out_right.begin() + static_cast<ptrdiff_t>(done));
    }
    const Sample* in[2] = {in_place ? out_left.data() + done : left.data() + done,
                           in_place ? out_right.data() + done : right.data() + done};
    Sample* out[2] = {out_left.data() + done, out_right.data() + done};
    if (!RunChannels(channels, in, out, n)) {
#if defined(__x86_64__) || defined(__aarch64__)
      return ::testing::AssertionFailure() << "the channel entry declined";
#else
      return ::testing::AssertionSuccess();
#endif
    }
    for (size_t i = 0; i < n; ++i) {
      for (int side = 0; side < 2; ++side) {
        const Sample x = (side == 0 ? left : right)[done + i];
        const double y = want[2 * i + static_cast<size_t>(side)];
        Sample expected;
        if constexpr (sizeof(Sample) == 4) {
          expected = Narrowed(y, x);
        } else {
          expected = y;
        }
        const Sample got = (side == 0 ? out_left : out_right)[done + i];
        if (Bits(got) != Bits(expected)) {
          return ::testing::AssertionFailure()
                 << "frame " << done + i << (side == 0 ? " left " : " right ") << "input "
                 << base::FormatDouble(static_cast<double>(x)) << ": "
                 << base::FormatDouble(static_cast<double>(got)) << ", expected "
                 << base::FormatDouble(static_cast<double>(expected));
        }
      }
    }
    for (size_t c = 0; c < channels.cells.size(); ++c) {
      if (Bits(channels.cells[c]) != Bits(interleaved.cells[c])) {
        return ::testing::AssertionFailure() << "cell " << c << " after frame " << end - 1;
      }
    }
    done = end;
  }
  if (channels.Faults().Samples() != interleaved.Faults().Samples()) {
    return ::testing::AssertionFailure()
           << channels.Faults().Samples() << " faulted, interleaved " << interleaved.Faults().Samples();
  }
  return ::testing::AssertionSuccess();
}

// Every odd input as a float (so beyond a float's range as infinity) and
// the floats at the edges of single precision.
std::vector<float> OddFloats(std::mt19937_64& rng, size_t count) {
  std::vector<float> pool;
  for (double v : OddInputs()) pool.push_back(static_cast<float>(v));
  for (float v : {FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 0.5f, -0.0f,
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN()}) {
    pool.push_back(v);
  }
  std::vector<float> out;
  for (size_t i = 0; i < count; ++i) out.push_back(pool[rng() % pool.size()]);
  return out;
}

std::vector<double> OddDoubles(std::mt19937_64& rng, size_t count) {
  const std::vector<double>& pool = OddInputs();
  std::vector<double> out;
  for (size_t i = 0; i < count; ++i) out.push_back(pool[rng() % pool.size()]);
  return out;
}

// Results beyond single precision, just inside and just beyond it, not a
// number from a fault, and a global that couples the channels.
const char* const kHandWritten[] = {
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin Data := Data * 1e30 end;",
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin if Channel = 0 then Data := 3.4028234663852886e38 else Data := 3.4028235e38 end;",
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin if Data > 0 then Data := 3.40282356779733661637539395458142568447e38 end;",
    "var Last : Double;\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin Data := Data + Last; Last := Data / (Data - Data) end;",
    "procedure VSTProcessFrame(var Left, Right : Double);\nvar M : Double;\n"
    "begin M := (Left + Right) * 1e300; Left := M * Left; Right := M - Right end;",
    // A coefficient computed once per change of its knob.
    "parameters\n  Cutoff : 100 .. 10000 = 1000;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin Data := Data * Sin(Cutoff / SampleRate) end;",
};

TEST(ChannelEntriesTest, HandWrittenProgramsAgreeWithTheInterleavedEntry) {
  std::mt19937_64 rng(20270102);
  for (const char* source : kHandWritten) {
    SCOPED_TRACE(source);
    EXPECT_TRUE(ChannelsAgree<float>(source, OddFloats(rng, 40), OddFloats(rng, 40)));
    EXPECT_TRUE(ChannelsAgree<double>(source, OddDoubles(rng, 40), OddDoubles(rng, 40)));
  }
}

TEST(ChannelEntriesTest, GeneratedProgramsAgreeWithTheInterleavedEntry) {
  std::mt19937_64 rng(20270104);
  for (std::string (*generate)(std::mt19937_64&) :
       {&GenerateScript, &GenerateScriptWithCalls, &GenerateFrameScript, &GenerateScriptWithStructure,
        &GenerateScriptWithKnobs}) {
    for (int i = 0; i < 150; ++i) {
      const std::string source = generate(rng);
      if (!Compile(source).Ok()) continue;
      ASSERT_TRUE(ChannelsAgree<float>(source, OddFloats(rng, 15), OddFloats(rng, 15))) << source;
      ASSERT_TRUE(ChannelsAgree<double>(source, OddDoubles(rng, 15), OddDoubles(rng, 15))) << source;
    }
  }
}

// The single-precision entry converts inside script code's floating-point
// mode, so it declines where the caller's differs; the double one has
// nothing to convert. Host values that move from frame to frame leave both
// to the caller.
TEST(ChannelEntriesTest, DeclinedWhereTheInterleavedEntryIsNeeded) {
  base::Result<Script> moving = Compile(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin Data := SamplePosition end;");
  ASSERT_TRUE(moving.Ok());
  moving->SetHost(HostState{48000.0, 120.0, true, 0.0, 0.0, 4.0, 4.0});
  float f[2] = {0.5f, 0.5f};
  const float* fin[2] = {&f[0], &f[1]};
  float* fout[2] = {&f[0], &f[1]};
  double d[2] = {0.5, 0.5};
  const double* din[2] = {&d[0], &d[1]};
  double* dout[2] = {&d[0], &d[1]};
  EXPECT_FALSE(moving->SampleFloatChannels(fin, fout, 1));
  EXPECT_FALSE(moving->SampleDoubleChannels(din, dout, 1));
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(d[0], 0.5);
#if defined(__x86_64__)
  base::Result<Script> plain = Compile(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin Data := Data * 3 end;");
  ASSERT_TRUE(plain.Ok());
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero, as many hosts leave them
  const bool taken = plain->SampleFloatChannels(fin, fout, 1);
  const bool taken64 = plain->SampleDoubleChannels(din, dout, 1);
  _mm_setcsr(saved);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(taken64);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_TRUE(plain->SampleFloatChannels(fin, fout, 1));
  EXPECT_EQ(f[0], 1.5f);
#endif
}

}  // namespace
}  // namespace quirnel::testing
