// The slots' side of declared parameters: the host's description agrees
// with what the script reads, texts go both ways, values carry across
// recompiles, and the processor tells the host only of a changed set.
#include "quirnel/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/io.h"
#include "quirnel/processor.h"
#include "quirnel/source_chunk.h"

namespace quirnel {
namespace {

parameterDeclaration range(std::string name, double lo, double hi, double def, std::string unit = "",
                           int32_t steps = 0, bool log = false) {
  return parameterDeclaration{std::move(name), std::move(unit), lo, hi, def, steps, log, {}};
}

const parameterDeclaration kGain = range("Gain", -24, 12, -6, "dB");
const parameterDeclaration kCutoff = range("Cutoff", 20, 20000, 1000, "Hz", 0, true);
const parameterDeclaration kTaps = range("Taps", 1, 8, 4, "", 7);
const parameterDeclaration kShape{"Shape", "", 0, 2, 1, 2, false, {"Sine", "Triangle", "Square"}};

TEST(Knobs, TheHostSeesThePlainValueTheScriptReads) {
  // A log range too narrow for the curve runs straight, on both sides.
  const parameterDeclaration narrow = range("Narrow", 1, 1.0000000000000002, 1, "", 0, true);
  for (const parameterDeclaration* d : {&kGain, &kCutoff, &kTaps, &kShape, &narrow}) {
    SCOPED_TRACE(d->name);
    const auto described = describeKnob(3, d);
    EXPECT_EQ(described->ID, knobID(3));
    EXPECT_EQ(described->DefaultValue, d->position(d->defaultValue));
    EXPECT_EQ(d->plain(described->DefaultValue), d->defaultValue);
    for (int i = -2; i <= 1026; ++i) {
      const double x = i / 1024.0;
      if (x == described->DefaultValue) continue;
      ASSERT_EQ(described->Denormalize(x), d->plain(x)) << x;
      ASSERT_EQ(described->Normalize(d->plain(x)), d->position(d->plain(x))) << x;
    }
  }
}

TEST(Knobs, TextsBothWays) {
  const parameterDeclaration mix = range("Mix", 0, 1, 0);
  struct textCase {
    const parameterDeclaration* d;
    double plain;
    const char* shown;
  };
  for (const textCase& c :
       {textCase{&kGain, -6, "-6.0 dB"}, textCase{&kGain, -0.04, "0.0 dB"},
        textCase{&kCutoff, 1000, "1000 Hz"}, textCase{&kCutoff, 20.4, "20 Hz"}, textCase{&kTaps, 4, "4"},
        textCase{&kShape, 2, "Square"}, textCase{&mix, 0.125, "0.12"}}) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(formatKnob(*c.d, c.plain), c.shown);
  }
  EXPECT_EQ(parseKnob(kGain, " -6.5 DB ").value(), -6.5);
  EXPECT_EQ(parseKnob(kGain, "3").value(), 3.0);
  EXPECT_EQ(parseKnob(kCutoff, "440Hz").value(), 440.0);
  EXPECT_EQ(parseKnob(kShape, "triangle").value(), 1.0);
  EXPECT_EQ(parseKnob(kShape, "Saw").error().Message(), "unknown option: Saw");
  EXPECT_EQ(parseKnob(kGain, "dB").error().Message(), "invalid number: \"dB\"");
  const auto neutral = describeKnob(0, nullptr);
  EXPECT_EQ(neutral->Name, "Unused 1");
  EXPECT_EQ(neutral->FormatValue(0.5), "0.50");
}

TEST(Knobs, ValuesAcrossARecompile) {
  const parameterDeclaration wider = range("GAIN", -48, 0, -12, "dB");
  const parameterDeclaration other = range("Level", 0, 1, 0.25);
  // The same parameter keeps its normalised value untouched.
  EXPECT_EQ(carriedKnobValue(&kGain, &kGain, 0.123), 0.123);
  // The same name over a new range keeps the plain value, clamped.
  EXPECT_EQ(describeKnob(0, &wider)->Denormalize(carriedKnobValue(&kGain, &wider, 0.5)), -6.0);
  EXPECT_EQ(carriedKnobValue(&kGain, &wider, 1.0), 1.0);  // 12 dB clamps to 0 dB
  // Anything else starts at the default; an unused slot at 0.
  EXPECT_EQ(carriedKnobValue(&kGain, &other, 0.9), 0.25);
  EXPECT_EQ(carriedKnobValue(nullptr, &kGain, 0.9), 0.5);
  EXPECT_EQ(carriedKnobValue(&kGain, nullptr, 0.9), 0.0);
}

constexpr const char* kHeader = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";

TEST(Knobs, TheProcessorTellsOnlyOfAChangedSet) {
  processor p;
  int notices = 0;
  p.SetParameterChangeNotifier([&] { ++notices; });
  const std::string gain = std::string("parameters Gain : -24 .. 12 = -6 'dB';\n") + kHeader;
  ASSERT_FALSE(p.setScript(gain + "begin Data := Gain end;"));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(p.DescribeParameter(knobID(0))->Name, "Gain");
  EXPECT_EQ(p.DescribeParameter(knobID(1))->Name, "Unused 2");
  EXPECT_EQ(p.DescribeParameter(0), nullptr);  // the program list describes itself
  EXPECT_EQ(p.DescribeParameter(knobID(kKnobSlots)), nullptr);
  ASSERT_FALSE(p.setScript(gain + "begin Data := Gain * 2 end;"));
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(p.setScript(gain + "begin Data := Gin end;"));  // a failed compile changes nothing
  EXPECT_EQ(notices, 1);

  // A state load tells once its values are in place.
  base::MemoryWriter chunk;
  ASSERT_FALSE(writeSourceChunk(chunk, std::string(kHeader) + "begin end;"));
  const std::vector<uint8_t> bytes = chunk.Take();
  base::MemoryReader reader(bytes);
  ASSERT_FALSE(p.LoadCustomState(reader));
  EXPECT_EQ(notices, 1);
  p.ParameterStateApplied();
  EXPECT_EQ(notices, 2);
  p.ParameterStateApplied();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(p.DescribeParameter(knobID(0))->Name, "Unused 1");
}

}  // namespace
}  // namespace quirnel
