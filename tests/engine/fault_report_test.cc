// The engine counts the samples whose run faults and remembers the first
// fault: which operation (its position in the source) and what it was.
// Machine code and the interpreter, one sample per call or whole blocks,
// report the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script.h"

namespace quirnel {
namespace {

// Line 5 of every case is its body, so each position is 5:column.
std::string CaseScript(const std::string& body) {
  return "var T : Array [0..4095] of Double; U : Array [-2..2] of Single;\n"
         "  S : Single; N, I : Integer;\n"
         "procedure Twice(var X : Double); begin X := 2 * X; end;\n"
         "procedure VSTProcessSample(Channel : Integer; var Data : Double); begin\n" +
         body + "\nend;";
}

struct FaultCase {
  const char* name;
  std::string body;
  std::string report;  // after the frames below
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

// Eight frames of left k and right -k / 2 for k = 0 .. 7.
std::vector<double> Frames() {
  std::vector<double> frames;
  for (int k = 0; k < 8; ++k) {
    frames.push_back(k);
    frames.push_back(-k / 2.0);
  }
  return frames;
}

enum class Way { kNativeSamples, kNativeBlock, kInterpreterSamples, kInterpreterBlock };

std::string ReportOf(const std::string& source, Way way) {
  base::Result<Script> r = Compile(source);
  if (!r.Ok()) return "compile: " + r.error().Message();
  if (way == Way::kInterpreterSamples || way == Way::kInterpreterBlock) r->compiled.native.reset();
  std::vector<double> frames = Frames();
  if (way == Way::kNativeBlock || way == Way::kInterpreterBlock) {
    r->SampleBlock(frames.data(), frames.data(), frames.size() / 2);
  } else {
    for (size_t i = 0; i < frames.size(); ++i) r->Sample(static_cast<int64_t>(i % 2), frames[i]);
  }
  return r->ReportFaults().Text();
}

class FaultReportTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultReportTest, EveryWayCountsAndPlacesTheFirstFault) {
  const std::string source = CaseScript(GetParam().body);
  for (Way way : {Way::kNativeSamples, Way::kNativeBlock, Way::kInterpreterSamples, Way::kInterpreterBlock}) {
    SCOPED_TRACE(static_cast<int>(way));
    EXPECT_EQ(ReportOf(source, way), GetParam().report);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FaultKinds, FaultReportTest,
    ::testing::Values(
        FaultCase{"NoFault", "  Data := Data * 0.5", ""},
        // I runs 0, 1000, ... and stops at 5000, where every read faults.
        FaultCase{"IndexOfALoad", "  Data := T[I];  I := I + 1000",
                  "11 samples faulted; first at 5:11, array index 5000 outside 0..4095"},
        FaultCase{"IndexOfALoadInsideAnOperation", "  Data := 1 + T[I];  I := I + 1000",
                  "11 samples faulted; first at 5:15, array index 5000 outside 0..4095"},
        // Left k is a valid index, right -k / 2 only at k = 0.
        FaultCase{"IndexOfAStore", "  T[Data] := 1",
                  "7 samples faulted; first at 5:3, array index -0.5 outside 0..4095"},
        FaultCase{"IndexOfAStoreOfACell", "  I := Data * 1000;  T[I] := N",
                  "10 samples faulted; first at 5:22, array index -500 outside 0..4095"},
        FaultCase{"IndexBelowTheFirst", "  Data := U[Data - 3]",
                  "11 samples faulted; first at 5:11, array index -3 outside -2..2"},
        FaultCase{"FractionalIndex", "  Data := U[Data]",
                  "10 samples faulted; first at 5:11, array index -0.5 outside -2..2"},
        // The report names the index as the script computed it.
        FaultCase{"FractionBelowTheFirst", "  Data := U[Data - 2.9]",
                  "16 samples faulted; first at 5:11, array index -2.9 outside -2..2"},
        FaultCase{"UndefinedIndex", "  Data := U[(Data - Data) / 0]",
                  "16 samples faulted; first at 5:11, array index NaN outside -2..2"},
        FaultCase{"HugeIndex", "  Data := T[Data * 1e20]",
                  "14 samples faulted; first at 5:11, array index 1e+20 outside 0..4095"},
        FaultCase{"InfiniteIndex", "  Data := T[Data * 1e308 * 10]",
                  "14 samples faulted; first at 5:11, array index infinity outside 0..4095"},
        // A var argument's element is reached in the body, where the
        // fault is placed: at the read of X in Twice.
        FaultCase{"IndexOfAnElementArgument", "  I := Data * 2000;  Twice(T[I])",
                  "12 samples faulted; first at 3:49, array index -1000 outside 0..4095"},
        FaultCase{"IndexKnownToBeOutside", "  Data := 1;  T[4096] := Data",
                  "16 samples faulted; first at 5:15, array index 4096 outside 0..4095"},
        // The value is checked before the index.
        FaultCase{"ValueBeforeIndex", "  T[4096] := Data / 0",
                  "16 samples faulted; first at 5:3, assignment of a value that is not a finite number"},
        FaultCase{"DivisionByZero", "  Data := Data / (Channel * 0)",
                  "16 samples faulted; first at 5:3, assignment of a value that is not a finite number"},
        FaultCase{"InfinityFromAProduct", "  Data := Data * 1e308 * 10",
                  "14 samples faulted; first at 5:3, assignment of a value that is not a finite number"},
        FaultCase{"SingleOutOfRange", "  S := Data * 1e38",
                  "5 samples faulted; first at 5:3, assignment of a value outside Single's range"},
        FaultCase{"IntegerOutOfRange", "  Data := Data + 1;  N := Data * 1e9",
                  "7 samples faulted; first at 5:22, assignment of a value outside Integer's range"},
        // The first in time, not in the text: line 5 faults only in the
        // last frame, line 6 on every right channel.
        FaultCase{"FirstInTimeNotInText", "  if Data > 6 then U[9] := 0;\n  if Channel = 1 then T[5000] := 0",
                  "9 samples faulted; first at 6:23, array index 5000 outside 0..4095"}));

TEST(FaultReportTest, OneSampleIsNotPlural) {
  base::Result<Script> r = Compile(CaseScript("  if Data = 3 then Data := U[9]"));
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  for (double in : {1.0, 3.0, 2.0}) r->Sample(0, in);
  EXPECT_EQ(r->ReportFaults().Text(), "1 sample faulted; first at 5:28, array index 9 outside -2..2");
  EXPECT_EQ(r->Faults().Samples(), 1u);
}

}  // namespace
}  // namespace quirnel
