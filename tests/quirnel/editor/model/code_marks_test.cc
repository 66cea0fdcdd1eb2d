// The code pane's gutter and marks: the layout as a function of the line
// count, the line numbers, the compile error's mark and caret, the running
// script's first fault, and the status pane's details from the runtime
// report.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quirnel/editor/model/session.h"
#include "quirnel/processor.h"

namespace quirnel::editor {
namespace {

const std::string kGood =
    "var\n  Gain : Double;\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
    "  Data := Data * Gain;\nend;";
// The same with a misspelt name on line 5, column 18.
const std::string kMisspelt =
    "var\n  Gain : Double;\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
    "  Data := Data * Gian;\nend;";

TEST(CodeLayout, TheGutterWidensByACellForEachDigitPastThree) {
  struct Case {
    int64_t lines;
    int64_t extra_cells;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0}, {1, 0}, {9, 0}, {999, 0}, {1000, 1}, {99999, 2}, {131073, 3}}) {
    const CodeLayout layout = CodeLayoutFor(c.lines);
    EXPECT_EQ(layout.gutter_right, 30 + 11 * c.extra_cells) << c.lines;
    EXPECT_EQ(layout.pane_left, kTextPaneLeft + 11 * c.extra_cells) << c.lines;
    EXPECT_EQ(layout.text_left, kTextLeft + 11 * c.extra_cells) << c.lines;
    EXPECT_EQ(layout.VisibleColumns(), kVisibleColumns - c.extra_cells) << c.lines;
  }
}

TEST(Gutter, NumbersTheVisibleLinesFromTheFirstVisibleRow) {
  EditorSession s;
  s.Reset("a\nb\nc");
  std::vector<GutterRow> want = {{0, 1, kMarkNone}, {1, 2, kMarkNone}, {2, 3, kMarkNone}};
  EXPECT_EQ(s.Frame().gutter, want);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "x\n";
  s.Reset(many);  // 41 lines
  s.row = 30;
  const EditorFrame frame = s.Frame();
  ASSERT_FALSE(frame.gutter.empty());
  EXPECT_EQ(frame.gutter.front(), (GutterRow{0, 31, kMarkNone}));
  EXPECT_EQ(frame.gutter.back().line, 41);
  EXPECT_TRUE(frame.underlines.empty());
}

TEST(Gutter, AThousandLinesMoveTheTextRightByOneCell) {
  EditorSession s;
  s.Reset("abc" + std::string(999, '\n'));
  EXPECT_EQ(s.Layout().text_left, kTextLeft + kCellWidth);
  s.focused = true;
  s.SelectAt(kTextLeft + kCellWidth + 11 + 1, kTextTop + 1, false);
  EXPECT_EQ(s.caret, 1) << "the click lands in the moved cells";
}

TEST(CompileError, MarksTheLineUnderlinesTheNameAndMovesTheCaret) {
  ScriptProcessor p;
  EditorSession s(&p);
  s.Reset(kMisspelt);
  s.caret = s.anchor = 3;
  EXPECT_FALSE(s.CompileDraft());
  EXPECT_EQ(s.status, "[Error] (5:18): Unknown identifier 'Gian'");
  const int64_t at = s.LineBounds(4).start + 17;
  EXPECT_EQ(s.caret, at);
  EXPECT_EQ(s.anchor, at);
  EditorFrame frame = s.Frame();
  ASSERT_GE(frame.gutter.size(), 5u);
  EXPECT_EQ(frame.gutter[4], (GutterRow{4, 5, kMarkError}));
  EXPECT_EQ(frame.gutter[3].mark, kMarkNone);
  EXPECT_EQ(frame.underlines, (std::vector<CodeUnderline>{{4, 17, 4, kMarkError}}));

  // The mark belongs to the text as compiled: an edit takes it away.
  ASSERT_TRUE(s.Replace("a"));
  frame = s.Frame();
  EXPECT_EQ(frame.gutter[4].mark, kMarkNone);
  EXPECT_TRUE(frame.underlines.empty());

  // A compile that succeeds clears it for good.
  s.Reset(kGood);
  EXPECT_TRUE(s.CompileDraft());
  EXPECT_EQ(s.error_offset, -1);
  EXPECT_TRUE(s.Frame().underlines.empty());
}

TEST(CompileError, AnErrorAtTheEndOfALineUnderlinesOneCell) {
  ScriptProcessor p;
  EditorSession s(&p);
  s.Reset("var");
  EXPECT_FALSE(s.CompileDraft());
  const EditorFrame frame = s.Frame();
  ASSERT_EQ(frame.underlines.size(), 1u) << s.status;
  EXPECT_EQ(frame.underlines[0].cells, 1);
  EXPECT_EQ(frame.gutter[0].mark, kMarkError);
}

TEST(RuntimeReport, FaultsAndCostShowInTheGutterAndUnderTheStatusLine) {
  ScriptProcessor p;
  EditorSession s(&p);
  ScriptFaults report;
  s.fault_report = [&](const ScriptProcessor&) { return report; };
  s.cost_report = [](const Script&) { return std::optional<ScriptCost>(ScriptCost{120, 64}); };
  s.Reset(kGood);
  ASSERT_TRUE(s.CompileDraft());
  EXPECT_FALSE(s.ReadFaults()) << "no faults, nothing new";
  EXPECT_EQ(s.Frame().details, "Worst case: 120 operations per sample, 64 bytes of memory");

  report = {3, 5, 3};
  EXPECT_TRUE(s.ReadFaults());
  EditorFrame frame = s.Frame();
  EXPECT_EQ(frame.gutter[4], (GutterRow{4, 5, kMarkFault}));
  EXPECT_EQ(frame.underlines, (std::vector<CodeUnderline>{{4, 2, 4, kMarkFault}}));  // "Data"
  EXPECT_EQ(frame.details,
            "Worst case: 120 operations per sample, 64 bytes of memory; Faults: 3, the first at (5:3)");
  EXPECT_FALSE(s.ReadFaults());

  // A draft that is not the running script shows no fault mark, but the
  // status pane still counts them.
  s.caret = s.anchor = 0;
  ASSERT_TRUE(s.Replace(" "));
  frame = s.Frame();
  EXPECT_EQ(frame.gutter[4].mark, kMarkNone);
  EXPECT_TRUE(frame.underlines.empty());
  EXPECT_NE(frame.details.find("Faults: 3, the first at (5:3)"), std::string::npos) << frame.details;
}

// The runtime report reads the engine's own figures: the compiler's worst
// case and cells, and the running script's fault tally with the first
// fault's place.
TEST(RuntimeReport, ReadsTheCompiledCostAndTheRunningScriptsFaults) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(
      "var T : Array [0..1] of Double;\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := T[Data];\nend;"));
  const std::optional<ScriptCost> cost = ReadScriptCost(*p.Active());
  ASSERT_TRUE(cost.has_value());
  EXPECT_EQ(cost->operations_per_sample, p.Active()->worst_case_operations);
  EXPECT_GT(cost->operations_per_sample, 0);
  EXPECT_EQ(cost->memory_bytes, 4 * 8) << "Channel, Data and two elements";
  EXPECT_EQ(ReadScriptFaults(p), ScriptFaults{}) << "nothing ran yet";
  std::vector<double> frames = {0.0, 1.0, 2.0, 0.5, 1.0, 1.0};
  p.Active()->SampleBlock(frames.data(), frames.data(), 3);
  EXPECT_EQ(ReadScriptFaults(p), (ScriptFaults{2, 4, 11}));
  EXPECT_EQ(ReadScriptFaults(ScriptProcessor()), ScriptFaults{}) << "no script at all";
  EXPECT_EQ(StatusDetails(std::nullopt, {}), "");
}

}  // namespace
}  // namespace quirnel::editor
