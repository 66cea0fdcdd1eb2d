// The slots' side of declared parameters: the host's description agrees
// with what the script reads, texts go both ways, values carry across
// recompiles, and the processor tells the host only of a changed set.
#include "quirnel/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/io.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"
#include "processor_fixture.h"
#include "quirnel/processor.h"
#include "quirnel/source_chunk.h"

namespace quirnel {
namespace {

ParameterDeclaration Range(std::string name, double lo, double hi, double def, std::string unit = "",
                           int32_t steps = 0, bool log = false) {
  return ParameterDeclaration{std::move(name), std::move(unit), lo, hi, def, steps, log, {}};
}

const ParameterDeclaration kGain = Range("Gain", -24, 12, -6, "dB");
const ParameterDeclaration kCutoff = Range("Cutoff", 20, 20000, 1000, "Hz", 0, true);
const ParameterDeclaration kTaps = Range("Taps", 1, 8, 4, "", 7);
const ParameterDeclaration kShape{"Shape", "", 0, 2, 1, 2, false, {"Sine", "Triangle", "Square"}};

TEST(Knobs, TheHostSeesThePlainValueTheScriptReads) {
  // A log range too narrow for the curve runs straight, on both sides.
  const ParameterDeclaration narrow = Range("Narrow", 1, 1.0000000000000002, 1, "", 0, true);
  const ParameterDeclaration off_by_one_ulp = Range("X", -0.1, 0.2, 0.1);
  for (const ParameterDeclaration* d : {&kGain, &kCutoff, &kTaps, &kShape, &narrow, &off_by_one_ulp}) {
    SCOPED_TRACE(d->name);
    const auto described = DescribeKnob(3, d);
    EXPECT_EQ(described->id, KnobId(3));
    EXPECT_EQ(described->default_value, d->Position(d->default_value));
    EXPECT_EQ(d->Plain(described->default_value), d->default_value);
    for (int i = -2; i <= 1026; ++i) {
      const double x = i / 1024.0;
      ASSERT_EQ(described->Denormalize(x), d->Plain(x)) << x;
      ASSERT_EQ(described->Normalize(d->Plain(x)), d->Position(d->Plain(x))) << x;
    }
  }
}

TEST(Knobs, TextsBothWays) {
  const ParameterDeclaration mix = Range("Mix", 0, 1, 0);
  struct TextCase {
    const ParameterDeclaration* d;
    double plain;
    const char* shown;
  };
  for (const TextCase& c :
       {TextCase{&kGain, -6, "-6.0 dB"}, TextCase{&kGain, -0.04, "0.0 dB"},
        TextCase{&kCutoff, 1000, "1000 Hz"}, TextCase{&kCutoff, 20.4, "20 Hz"}, TextCase{&kTaps, 4, "4"},
        TextCase{&kShape, 2, "Square"}, TextCase{&mix, 0.125, "0.12"}}) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(FormatKnob(*c.d, c.plain), c.shown);
  }
  EXPECT_EQ(ParseKnob(kGain, " -6.5 DB ").value(), -6.5);
  EXPECT_EQ(ParseKnob(kGain, "3").value(), 3.0);
  EXPECT_EQ(ParseKnob(kCutoff, "440Hz").value(), 440.0);
  EXPECT_EQ(ParseKnob(kShape, "triangle").value(), 1.0);
  EXPECT_EQ(ParseKnob(kShape, "Saw").error().Message(), "unknown option: Saw");
  EXPECT_EQ(ParseKnob(kGain, "dB").error().Message(), "invalid number: \"dB\"");
  const auto neutral = DescribeKnob(0, nullptr);
  EXPECT_EQ(neutral->name, "Parameter 1");
  EXPECT_EQ(neutral->FormatValue(0.5), "0.50");
}

// Ranges whose span rounds: the top read one rounding step off the maximum,
// in the script and in the host's text.
TEST(Knobs, TheTopOfTheRangeIsTheMaximum) {
  struct TopCase {
    ParameterDeclaration d;
    const char* shown;
  };
  for (const TopCase& c :
       {TopCase{Range("X", -0.1, 0.2, 0), "0.200"}, TopCase{Range("X", -0.7, 0.1, 0), "0.100"},
        TopCase{Range("X", -0.1, 0.2, 0.2), "0.200"}}) {
    SCOPED_TRACE(c.d.maximum);
    EXPECT_EQ(c.d.Plain(1.0), c.d.maximum);
    const auto described = DescribeKnob(0, &c.d);
    EXPECT_EQ(described->Denormalize(1.0), c.d.maximum);
    EXPECT_EQ(described->FormatValue(1.0), c.shown);
    EXPECT_EQ(described->ParseValue(c.shown).value(), 1.0);
  }
}

// Whatever blanks a unit carries, the texts shown read back.
TEST(Knobs, EveryUnitsTextsReadBack) {
  struct UnitCase {
    const char* unit;
    const char* shown;
  };
  for (const UnitCase& c : {UnitCase{"ms", "7.5 ms"}, UnitCase{"ms ", "7.5 ms "}, UnitCase{" ms", "7.5  ms"},
                            UnitCase{"\tms\t", "7.5 \tms\t"}, UnitCase{"  ", "7.5   "},
                            UnitCase{"m s", "7.5 m s"}, UnitCase{"5", "7.5 5"}}) {
    SCOPED_TRACE(c.unit);
    const ParameterDeclaration d = Range("Time", 0, 10, 7.5, c.unit);
    const auto described = DescribeKnob(0, &d);
    const double at = d.Position(7.5);
    EXPECT_EQ(described->FormatValue(at), c.shown);
    EXPECT_EQ(described->ParseValue(c.shown).value(), at);
    EXPECT_EQ(ParseKnob(d, "7.5").value(), 7.5);
  }
}

TEST(Knobs, ValuesAcrossARecompile) {
  const ParameterDeclaration wider = Range("GAIN", -48, 0, -12, "dB");
  const ParameterDeclaration other = Range("Level", 0, 1, 0.25);
  // The same parameter keeps its normalised value untouched.
  EXPECT_EQ(CarriedKnobValue(&kGain, &kGain, 0.123), 0.123);
  // The same name over a new range keeps the plain value, clamped.
  EXPECT_EQ(DescribeKnob(0, &wider)->Denormalize(CarriedKnobValue(&kGain, &wider, 0.5)), -6.0);
  EXPECT_EQ(CarriedKnobValue(&kGain, &wider, 1.0), 1.0);  // 12 dB clamps to 0 dB
  // Anything else starts at the default; an unused slot at 0.
  EXPECT_EQ(CarriedKnobValue(&kGain, &other, 0.9), 0.25);
  EXPECT_EQ(CarriedKnobValue(nullptr, &kGain, 0.9), 0.5);
  EXPECT_EQ(CarriedKnobValue(&kGain, nullptr, 0.9), 0.0);
}

constexpr const char* kHeader = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";

TEST(Knobs, TheProcessorTellsOnlyOfAChangedSet) {
  ScriptProcessor p;
  int notices = 0;
  p.SetParameterChangeNotifier([&] { ++notices; });
  const std::string gain = std::string("parameters Gain : -24 .. 12 = -6 'dB';\n") + kHeader;
  ASSERT_FALSE(p.SetScript(gain + "begin Data := Gain end;"));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(p.DescribeParameter(KnobId(0))->name, "Gain");
  EXPECT_EQ(p.DescribeParameter(KnobId(1))->name, "Parameter 2");
  EXPECT_EQ(p.DescribeParameter(0), nullptr);  // the program list describes itself
  EXPECT_EQ(p.DescribeParameter(KnobId(kKnobSlots)), nullptr);
  ASSERT_FALSE(p.SetScript(gain + "begin Data := Gain * 2 end;"));
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(p.SetScript(gain + "begin Data := Gin end;"));  // a failed compile changes nothing
  EXPECT_EQ(notices, 1);

  // A state load tells once its values are in place.
  base::MemoryWriter chunk;
  ASSERT_FALSE(WriteSourceChunk(chunk, std::string(kHeader) + "begin end;"));
  const std::vector<uint8_t> bytes = chunk.Take();
  base::MemoryReader reader(bytes);
  ASSERT_FALSE(p.LoadCustomState(reader));
  EXPECT_EQ(notices, 1);
  p.ParameterStateApplied();
  EXPECT_EQ(notices, 2);
  p.ParameterStateApplied();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(p.DescribeParameter(KnobId(0))->name, "Parameter 1");
}

// A state's own knob values go in with its script, and the processor takes
// them from the state manager so that nobody applies them after the script
// is already running; slots the state does not name carry over as for a
// compile, and values of other parameters are left to the manager.
TEST(Knobs, AStateInstallsItsValuesWithItsScript) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript("parameters Gain : -24 .. 12 = -6 'dB'; Level : 0 .. 1 = 0.25;\n" +
                           std::string(kHeader) + "begin Data := Gain + Level end;"));
  tavrok::param::Registry& slots = *p.GetParameters();
  slots.GetOk(KnobId(1))->SetNormalized(0.5);
  base::MemoryWriter chunk;
  ASSERT_FALSE(WriteSourceChunk(chunk, "parameters Gain : -24 .. 12 = -6 'dB'; Level : 0 .. 1 = 0.25;\n" +
                                           std::string(kHeader) + "begin Data := Level - Gain end;"));
  const std::vector<uint8_t> bytes = chunk.Take();
  base::MemoryReader reader(bytes);
  std::vector<tavrok::state::StateValue> values = {
      {0, 1.0, false}, {KnobId(0), 0.75, false}, {KnobId(31), 0.5, false}};
  ASSERT_FALSE(p.LoadCustomStateWithValues(reader, values));
  EXPECT_FALSE(values[0].taken);  // the program list is the manager's
  EXPECT_TRUE(values[1].taken);
  EXPECT_TRUE(values[2].taken);
  EXPECT_EQ(slots.GetOk(KnobId(0))->GetNormalized(), 0.75);
  EXPECT_EQ(slots.GetOk(KnobId(1))->GetNormalized(), 0.5);  // kept: the same parameter
  EXPECT_EQ(slots.GetOk(KnobId(31))->GetNormalized(), 0.5);

  // The first block already runs with them: Level - Gain = 0.5 - 3 dB.
  testing::StereoHarness h(4);
  h.Process(p);
  EXPECT_EQ(h.Out()[0], std::vector<float>(4, -2.5f));

  // A refused load takes nothing and changes nothing.
  std::vector<uint8_t> broken = bytes;
  broken.push_back('!');
  base::MemoryReader broken_reader(broken);
  std::vector<tavrok::state::StateValue> other = {{KnobId(0), 0.0, false}};
  EXPECT_TRUE(p.LoadCustomStateWithValues(broken_reader, other));
  EXPECT_FALSE(other[0].taken);
  EXPECT_EQ(slots.GetOk(KnobId(0))->GetNormalized(), 0.75);
}

}  // namespace
}  // namespace quirnel
