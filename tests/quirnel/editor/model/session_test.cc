#include "quirnel/editor/model/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "quirnel/processor.h"
#include "quirnel/source_chunk.h"
#include "support/portable.h"

namespace quirnel::editor {
namespace {

const std::string kScript =
    "var\n  Gain : Double;\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
    "  Data := Data * 0.5;\nend;";

// `count` lines of `width` letters each.
std::string linesOf(int count, int width) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += std::string(static_cast<size_t>(width), 'a');
  }
  return text;
}

editorSession sessionWith(std::string text) {
  editorSession s;
  s.draft = std::move(text);
  return s;
}

// Loads `source` into the processor as a host state load does.
void loadState(processor& p, const std::string& source) {
  base::MemoryWriter writer;
  ASSERT_FALSE(writeSourceChunk(writer, source));
  base::MemoryReader reader(writer.Bytes());
  ASSERT_FALSE(p.LoadCustomState(reader));
}

// --- diagnostics --------------------------------------------------------

TEST(EditorDiagnostic, FormatsCompileErrors) {
  struct Case {
    const char* name;
    compileError error;
    std::string text;
    std::string shown;
  };
  const std::string program = "var\n  y : Double;\n  x := Foo + 1;\n";
  const compileErrorKind unknown = compileErrorKind::unknownVariable;
  const std::vector<Case> cases = {
      {"UserSpelling",
       {3, 12, "unknown variable \"foo\"", "foo", unknown},
       program,
       "[Error] (3:8): Unknown identifier 'Foo'"},
      {"NameAfterColumnNotFound",
       {3, 5, "unknown variable \"foo\"", "foo", unknown},
       program,
       "[Error] (3:5): unknown variable \"foo\""},
      {"LastOccurrenceBeforeColumn",
       {1, 20, "unknown variable \"foo\"", "foo", unknown},
       "foo := FOO + fOo + 1;",
       "[Error] (1:14): Unknown identifier 'fOo'"},
      {"ColumnBeyondLineEnd",
       {1, 99, "unknown variable \"ab\"", "ab", unknown},
       "x := AB",
       "[Error] (1:6): Unknown identifier 'AB'"},
      {"LineBeyondText",
       {9, 3, "unknown variable \"x\"", "x", unknown},
       program,
       "[Error] (9:3): unknown variable \"x\""},
      {"NameWithEscapesInTheMessage",
       {1, 9, "unknown variable \"a\\x62\"", "ab", unknown},
       "q := AB;",
       "[Error] (1:6): Unknown identifier 'AB'"},
      {"EmptyName",
       {1, 4, "unknown variable \"\"", "", unknown},
       "foo",
       "[Error] (1:4): unknown variable \"\""},
      {"OtherKindKeepsTheMessage",
       {1, 5, "duplicate variable \"foo\"", "foo", compileErrorKind::duplicateVariable},
       "var foo, foo : Double;",
       "[Error] (1:5): duplicate variable \"foo\""},
      {"OtherMessage",
       {2, 7, "expected \";\"", "", compileErrorKind::general},
       program,
       "[Error] (2:7): expected \";\""},
      {"NoPosition",
       {0, 0, "script is larger than 131072 bytes", "", compileErrorKind::general},
       "",
       "script is larger than 131072 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editorDiagnostic(c.error, c.text), c.shown) << c.name;
  }
}

TEST(EditorDiagnostic, ShowsTheCompilersUnknownVariableInTheUsersSpelling) {
  processor p;
  const std::string text =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := GaIn;\nend;";
  compileError first;
  base::Error error = p.setScript(text, &first);
  ASSERT_TRUE(error);
  EXPECT_EQ(first.text(), error.Message());
  EXPECT_EQ(editorDiagnostic(first, text), "[Error] (3:11): Unknown identifier 'GaIn'") << error.Message();
}

// --- binding to the processor -------------------------------------------

TEST(AttachSource, WithoutScriptShowsTheDefaultScript) {
  processor p;
  editorSession s(&p);
  EXPECT_EQ(s.draft, kDefaultScript);
  EXPECT_EQ(s.firstLineEnd, 0);
  EXPECT_EQ(s.active, nullptr);
  EXPECT_EQ(s.debugTop, kInitialDebugTop);
  EXPECT_FALSE(s.displayStatus);
  EXPECT_EQ(s.frame().status, "");
}

TEST(AttachSource, ShowsTheActiveScriptAsMergedFirstLineAndStartsAfresh) {
  processor p;
  ASSERT_FALSE(p.setScript(kScript));
  editorSession s(&p);
  s.row = 3;
  s.column = 2;
  s.focused = true;
  s.debugTop = 120;
  s.status = "old";
  s.displayStatus = true;
  s.attachSource();
  EXPECT_EQ(s.draft, kScript + "\n\n" + std::string(kDefaultScriptTail));
  EXPECT_EQ(s.firstLineEnd, static_cast<int64_t>(kScript.size()) + 1);
  EXPECT_EQ(s.active, p.active());
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  EXPECT_FALSE(s.focused);
  EXPECT_EQ(s.debugTop, kInitialDebugTop);
  EXPECT_FALSE(s.displayStatus);
  EXPECT_EQ(s.status, "");
}

TEST(AttachSource, ShowsTheStartupDiagnostic) {
  processor p;
  ASSERT_TRUE(
      quirnel::testing_support::SetEnvironment(kStartupScriptVariable, "/nonexistent/quirnel/start.qnl"));
  ASSERT_FALSE(p.Initialize(48000.0, 512));
  quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
  ASSERT_NE(p.diagnostic(), nullptr);
  editorSession s(&p);
  EXPECT_TRUE(s.displayStatus);
  EXPECT_EQ(s.status, *p.diagnostic());
  EXPECT_EQ(s.frame().status, *p.diagnostic());
}

// --- compiling and external changes -------------------------------------

TEST(CompileDraft, SuccessInstallsAndReports) {
  processor p;
  editorSession s(&p);
  s.reset(kScript);
  EXPECT_TRUE(s.compileDraft());
  EXPECT_EQ(s.status, "Succesfully compiled");
  EXPECT_TRUE(s.displayStatus);
  ASSERT_NE(p.active(), nullptr);
  EXPECT_EQ(p.active()->source, kScript);
  EXPECT_EQ(s.active, p.active());
  // The editor's own compile is no external change.
  EXPECT_FALSE(s.syncSource());
  EXPECT_EQ(s.draft, kScript);
}

TEST(CompileDraft, UnchangedDraftKeepsTheRunningProgram) {
  processor p;
  ASSERT_FALSE(p.setScript(kScript));
  std::shared_ptr<script> running = p.active();
  editorSession s(&p);
  s.reset(kScript);
  EXPECT_TRUE(s.compileDraft());
  EXPECT_EQ(s.status, "Succesfully compiled");
  EXPECT_EQ(p.active(), running);
  EXPECT_FALSE(s.syncSource());
}

TEST(CompileDraft, FailureKeepsTheProgramAndShowsTheError) {
  processor p;
  ASSERT_FALSE(p.setScript(kScript));
  std::shared_ptr<script> running = p.active();
  editorSession s(&p);
  s.reset("procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Foo;\nend;");
  EXPECT_FALSE(s.compileDraft());
  EXPECT_TRUE(s.displayStatus);
  EXPECT_EQ(s.status, "[Error] (3:11): Unknown identifier 'Foo'");
  EXPECT_EQ(p.active(), running);
  EXPECT_EQ(s.active, running);
  EXPECT_FALSE(s.syncSource());
}

TEST(SyncSource, StateLoadReplacesTheDraftOnTheNextSync) {
  processor p;
  editorSession s(&p);
  EXPECT_FALSE(s.syncSource());
  ASSERT_TRUE(s.replace("unsaved edit "));
  s.caret = s.anchor = 5;
  s.row = 1;
  s.column = 4;
  s.status = "Succesfully compiled";
  s.displayStatus = true;

  loadState(p, kScript);
  EXPECT_TRUE(s.syncSource());
  EXPECT_EQ(s.draft, kScript);
  EXPECT_EQ(s.firstLineEnd, 0);
  EXPECT_EQ(s.caret, 0);
  EXPECT_EQ(s.anchor, 0);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  EXPECT_FALSE(s.displayStatus);
  EXPECT_EQ(s.frame().status, "");
  EXPECT_EQ(s.stateVersion, 1u);
  EXPECT_FALSE(s.syncSource());
}

TEST(SyncSource, ReloadOfTheSameSourceStillDiscardsEdits) {
  processor p;
  ASSERT_FALSE(p.setScript(kScript));
  editorSession s(&p);
  s.reset(kScript);
  ASSERT_TRUE(s.replace("// edit\n"));
  // A state load always installs anew and moves the version.
  loadState(p, kScript);
  EXPECT_TRUE(s.syncSource());
  EXPECT_EQ(s.draft, kScript);
}

TEST(SyncSource, EmptyStateShowsTheDefaultScript) {
  processor p;
  ASSERT_FALSE(p.setScript(kScript));
  editorSession s(&p);
  loadState(p, "");
  EXPECT_TRUE(s.syncSource());
  EXPECT_EQ(s.active, nullptr);
  EXPECT_EQ(s.draft, kDefaultScript);
}

TEST(SyncSource, VersionAloneIsAChange) {
  // No script before and after: only the state version tells of the load.
  processor p;
  editorSession s(&p);
  ASSERT_TRUE(s.replace("unsaved "));
  s.displayStatus = true;
  loadState(p, "");
  ASSERT_EQ(p.active(), nullptr);
  EXPECT_TRUE(s.syncSource());
  EXPECT_EQ(s.draft, kDefaultScript);
  EXPECT_FALSE(s.displayStatus);
  EXPECT_FALSE(s.syncSource());
}

TEST(SyncSource, ScriptInstalledElsewhereIsNoticed) {
  processor p;
  editorSession s(&p);
  ASSERT_FALSE(p.setScript(kScript));
  EXPECT_TRUE(s.syncSource());
  EXPECT_EQ(s.draft, kScript);
  EXPECT_EQ(s.stateVersion, 0u);
}

TEST(Session, WithoutProcessorNothingIsCompiledOrSynced) {
  editorSession s;
  s.reset(kScript);
  EXPECT_FALSE(s.syncSource());
  EXPECT_FALSE(s.compileDraft());
  EXPECT_EQ(s.draft, kScript);
}

// --- visual columns -----------------------------------------------------

TEST(VisualPosition, TabsAdvanceToMultiplesOfEight) {
  struct Case {
    std::string text;
    int64_t offset;
    visualPoint at;
  };
  const std::vector<Case> cases = {
      {"a\tb", 1, {0, 1}},          {"a\tb", 2, {0, 8}},          {"a\tb", 3, {0, 9}},
      {"abcdefgh\tx", 9, {0, 16}},  {"abcdefg\tx", 8, {0, 8}},    {"\t\t", 2, {0, 16}},
      {"x\n\xC3\xA9\t", 4, {1, 1}}, {"x\n\xC3\xA9\t", 5, {1, 8}}, {"ab\ncd", 5, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionWith(c.text).visualPosition(c.offset), c.at) << c.text << " @" << c.offset;
  }
}

TEST(VisualPosition, LineFeedsInsideTheMergedLineTakeOneColumn) {
  editorSession s;
  s.attach("ab\ncd");
  EXPECT_EQ(s.visualPosition(5), (visualPoint{0, 5}));
  EXPECT_EQ(s.visualPosition(6), (visualPoint{0, 6}));
  EXPECT_EQ(s.visualPosition(7), (visualPoint{1, 0}));
}

TEST(VisualOffset, InsideATabLandsBehindIt) {
  struct Case {
    std::string text;
    int64_t row, column, offset;
  };
  const std::vector<Case> cases = {
      {"a\tb", 0, 0, 0},  {"a\tb", 0, 1, 1},          {"a\tb", 0, 2, 2},    {"a\tb", 0, 7, 2},
      {"a\tb", 0, 8, 2},  {"a\tb", 0, 9, 3},          {"a\tb", 0, 50, 3},   {"ab\nc", 1, 5, 4},
      {"ab\nc", 5, 0, 4}, {"ab\n\xC3\xA9z", 1, 1, 5}, {"ab\ncd", -1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionWith(c.text).visualOffset(c.row, c.column), c.offset)
        << c.text << " r" << c.row << " c" << c.column;
  }
}

// --- scrolling ----------------------------------------------------------

TEST(VisibleRows, FollowTheSplitter) {
  struct Case {
    int64_t debugTop, rows;
  };
  for (const Case& c : std::vector<Case>{{304, 16}, {87, 2}, {333, 18}, {80, 2}, {64, 1}, {50, 1}, {0, 1}}) {
    editorSession s;
    s.debugTop = c.debugTop;
    EXPECT_EQ(s.visibleRows(), c.rows) << c.debugTop;
  }
}

TEST(ScrollLimits, RowsAndColumns) {
  struct Case {
    const char* name;
    std::string text;
    int64_t debugTop;
    scrollRange limits;
  };
  const std::vector<Case> cases = {
      {"TenLines", linesOf(10, 5), 304, {0, 0}},
      {"SixteenLines", linesOf(16, 5), 304, {0, 0}},
      {"SeventeenLines", linesOf(17, 5), 304, {1, 0}},
      {"FortyLines", linesOf(40, 5), 304, {24, 0}},
      {"FortyLinesSmallPane", linesOf(40, 5), 87, {38, 0}},
      {"Width46", linesOf(1, 46), 304, {0, 0}},
      {"Width47", linesOf(1, 47), 304, {0, 1}},
      {"WidestRowCounts", "ab\n" + linesOf(1, 60) + "\nc", 304, {0, 14}},
      {"TabsWiden", std::string(5, '\t') + "abcdefg", 304, {0, 1}},
      {"MultiByteIsOneColumn", std::string(47, 'x') + "\xC3\xA9", 304, {0, 2}},
      {"TrailingLineFeedIsARow", linesOf(17, 1) + "\n", 304, {2, 0}},
  };
  for (const Case& c : cases) {
    editorSession s = sessionWith(c.text);
    s.debugTop = c.debugTop;
    EXPECT_EQ(s.scrollLimits(), c.limits) << c.name;
  }
}

TEST(ScrollLimits, MergedFirstLineIsOneWideRow) {
  editorSession s;
  // 20 short lines merged: one row of 20 * 2 - 1 = 39 columns plus the
  // line feed, then the default tail's 8 rows.
  s.attach(linesOf(20, 1));
  EXPECT_EQ(s.firstLineEnd, 40);
  scrollRange limits = s.scrollLimits();
  EXPECT_EQ(limits.maxRow, 0);
  // The widest row: the tail's procedure line (65 columns).
  EXPECT_EQ(limits.maxColumn, 65 - 46);
  s.attach(linesOf(30, 3));  // 30 * 4 columns in one row
  EXPECT_EQ(s.scrollLimits().maxColumn, 120 - 46);
}

TEST(ScrollBy, ClampsIntoTheLimits) {
  editorSession s = sessionWith(linesOf(40, 60));
  s.scrollBy(-3, -3);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  s.scrollBy(3, 5);
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.column, 5);
  s.scrollBy(100, 100);
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 14);
  // Shrinking the text pulls the position back on the next clamp.
  s.debugTop = 333;
  s.scrollBy(0, 0);
  EXPECT_EQ(s.row, 22);

  editorSession small = sessionWith(linesOf(10, 5));
  small.scrollBy(3, 0);
  EXPECT_EQ(small.row, 0);
  EXPECT_EQ(small.frame().verticalThumbTop, -1);
}

TEST(Thumbs, FollowTheScrollPosition) {
  struct Case {
    const char* name;
    std::string text;
    int64_t row, column;
    int64_t vertical, horizontal;
  };
  // 40 lines: maxRow 24, vertical track 304 - 101 = 203; 60 columns:
  // maxColumn 14, horizontal track 491.
  const std::vector<Case> cases = {
      {"NothingToScroll", linesOf(10, 46), 0, 0, -1, 19},
      {"Top", linesOf(40, 60), 0, 0, 45, 19},
      {"Middle", linesOf(40, 60), 12, 7, 12 * 203 / 24 + 45, 7 * 491 / 14 + 19},
      {"End", linesOf(40, 60), 24, 14, 203 + 45, 491 + 19},
  };
  for (const Case& c : cases) {
    editorSession s = sessionWith(c.text);
    s.row = c.row;
    s.column = c.column;
    editorFrame f = s.frame();
    EXPECT_EQ(f.verticalThumbTop, c.vertical) << c.name;
    EXPECT_EQ(f.horizontalThumbLeft, c.horizontal) << c.name;
  }
}

TEST(TrackScroll, MapsThumbPositionsOntoTheRange) {
  struct Case {
    int64_t position;
    bool vertical;
    int64_t row, column;
  };
  const std::vector<Case> cases = {
      {53, true, 0, 0},        {0, true, 0, 0},         {53 + 203, true, 24, 0}, {900, true, 24, 0},
      {53 + 101, true, 11, 0}, {30, false, 0, 0},       {10, false, 0, 0},       {30 + 491, false, 0, 14},
      {2000, false, 0, 14},    {30 + 245, false, 0, 6},
  };
  for (const Case& c : cases) {
    editorSession s = sessionWith(linesOf(40, 60));
    s.trackScroll(c.position, c.vertical);
    EXPECT_EQ(s.row, c.row) << c.position << c.vertical;
    EXPECT_EQ(s.column, c.column) << c.position << c.vertical;
  }
}

TEST(TrackScroll, VerticalDragWithoutTrackLeavesTheRow) {
  for (int64_t debugTop : {101, 95, 87}) {
    editorSession s = sessionWith(linesOf(40, 5));
    s.debugTop = debugTop;
    s.row = 3;
    s.trackScroll(200, true);
    EXPECT_EQ(s.row, 3) << debugTop;
  }
}

TEST(ShowCaret, ScrollsJustEnough) {
  editorSession s = sessionWith(linesOf(40, 60));
  s.caret = s.offset(30, 50);
  s.showCaret();
  EXPECT_EQ(s.row, 30 - 16 + 1);
  EXPECT_EQ(s.column, 50 - 46);
  s.caret = s.offset(20, 10);
  s.showCaret();
  EXPECT_EQ(s.row, 15);
  EXPECT_EQ(s.column, 4);
  s.caret = s.offset(2, 0);
  s.showCaret();
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 0);
}

// --- pointer ------------------------------------------------------------

TEST(SelectAt, LandsOnTheNearestCharacterBoundary) {
  struct Case {
    int64_t x, y;
    int64_t caret;
  };
  // Rows: "abcdef", "\tx", "gh".
  const std::vector<Case> cases = {
      {38, 30, 0},  {39, 30, 1},  {49, 30, 1},  {50, 30, 2},   {0, 0, 0},
      {38, 42, 0},  {38, 43, 7},  {60, 44, 8},  {110, 44, 8},  {121, 44, 8},
      {127, 44, 9}, {900, 44, 9}, {39, 58, 11}, {38, 300, 12}, {39, 300, 12},
  };
  for (const Case& c : cases) {
    editorSession s = sessionWith("abcdef\n\tx\ngh");
    s.selectAt(c.x, c.y, false);
    EXPECT_EQ(s.caret, c.caret) << c.x << "," << c.y;
    EXPECT_EQ(s.anchor, c.caret) << c.x << "," << c.y;
  }
}

TEST(SelectAt, ExtendsAndFollowsTheScrollPosition) {
  editorSession s = sessionWith(linesOf(40, 60));
  s.selectAt(39, 30, false);
  s.row = 10;
  s.column = 5;
  s.selectAt(39, 30, true);
  EXPECT_EQ(s.anchor, 1);
  EXPECT_EQ(s.caret, s.offset(10, 6));
}

// --- frames -------------------------------------------------------------

std::vector<editorGlyph> cellsOf(editorSession& s) { return s.frame().glyphs; }

TEST(Frame, LaysOutCharactersTabsAndRows) {
  editorSession s = sessionWith("a\tb\n\xC3\xA9 end");
  std::vector<editorGlyph> cells = cellsOf(s);
  std::vector<editorGlyph> expected = {{0, 1, 0, 0, inkPlain, false}};
  for (int64_t c = 1; c < 8; ++c) expected.push_back({1, 1, 0, c, inkPlain, false});
  expected.push_back({2, 1, 0, 8, inkPlain, false});
  expected.push_back({4, 2, 1, 0, inkPlain, false});
  expected.push_back({6, 1, 1, 1, inkPlain, false});
  for (int64_t c = 0; c < 3; ++c) expected.push_back({7 + c, 1, 1, 2 + c, inkKeyword, false});
  EXPECT_EQ(cells, expected);
}

TEST(Frame, HorizontalScrollCutsTabsAndTheRightEdge) {
  editorSession s = sessionWith("a\tb" + std::string(60, 'c') + "\n\t\t");
  s.column = 3;
  std::vector<editorGlyph> cells = cellsOf(s);
  // Row 0: tab cells at visual 3..7, "b" at 8, then "c" until visual 49.
  ASSERT_GE(cells.size(), 6u);
  for (int64_t c = 0; c < 5; ++c) {
    EXPECT_EQ(cells[static_cast<size_t>(c)], (editorGlyph{1, 1, 0, c, inkPlain, false}));
  }
  EXPECT_EQ(cells[5], (editorGlyph{2, 1, 0, 5, inkPlain, false}));
  int64_t lastColumnRow0 = -1;
  int64_t row1Cells = 0;
  for (const editorGlyph& g : cells) {
    if (g.row == 0) lastColumnRow0 = std::max(lastColumnRow0, g.column);
    if (g.row == 1) ++row1Cells;
  }
  EXPECT_EQ(lastColumnRow0, kVisibleColumns - 1);
  EXPECT_EQ(row1Cells, 16 - 3);
}

TEST(Frame, LaysOutRowsZeroToVisibleRowsFromTheScrollRow) {
  editorSession s = sessionWith(linesOf(40, 1));
  s.row = 5;
  std::vector<editorGlyph> cells = cellsOf(s);
  ASSERT_EQ(cells.size(), 17u);
  EXPECT_EQ(cells.front().start, s.lineBounds(5).start);
  EXPECT_EQ(cells.back().row, 16);
}

TEST(Frame, MergedFirstLineIsOneRowWithLineFeedCells) {
  editorSession s;
  s.attach("x\ny");
  std::vector<editorGlyph> cells = cellsOf(s);
  ASSERT_GE(cells.size(), 5u);
  EXPECT_EQ(cells[0], (editorGlyph{0, 1, 0, 0, inkPlain, false}));
  EXPECT_EQ(cells[1], (editorGlyph{1, 1, 0, 1, inkPlain, false}));  // the line feed inside
  EXPECT_EQ(cells[2], (editorGlyph{2, 1, 0, 2, inkPlain, false}));
  EXPECT_EQ(cells[3], (editorGlyph{3, 1, 0, 3, inkPlain, false}));
  EXPECT_EQ(cells[4].row, 1);
  EXPECT_EQ(cells[4].start, 5);
}

TEST(Frame, SelectionAndCaretOnlyWithFocus) {
  editorSession s = sessionWith("var x;\nab");
  s.caret = 1;
  s.anchor = 3;
  editorFrame unfocused = s.frame();
  for (const editorGlyph& g : unfocused.glyphs) EXPECT_FALSE(g.selected);
  EXPECT_EQ(unfocused.caretRow, -1);
  EXPECT_EQ(unfocused.caretColumn, -1);

  s.focused = true;
  editorFrame focused = s.frame();
  for (const editorGlyph& g : focused.glyphs) EXPECT_EQ(g.selected, g.start >= 1 && g.start < 3) << g.start;
  EXPECT_EQ(focused.caretRow, -1);
  EXPECT_EQ(focused.glyphs[0].ink, inkKeyword);

  s.caret = s.anchor = 9;
  s.row = 1;
  s.column = 1;
  editorFrame caret = s.frame();
  EXPECT_EQ(caret.caretRow, 0);
  EXPECT_EQ(caret.caretColumn, 1);
}

TEST(Frame, RecoloursOnlyWhenTheDraftChanged) {
  editorSession s = sessionWith("begin");
  s.frame();
  EXPECT_EQ(s.styled, "begin");
  EXPECT_EQ(s.spans, (std::vector<inkSpan>{{0, 5, inkKeyword}}));
  s.spans.clear();  // a stale cache stays until the draft changes
  EXPECT_EQ(s.frame().glyphs[0].ink, inkPlain);
  ASSERT_TRUE(s.replace(" "));
  EXPECT_EQ(s.frame().glyphs[1].ink, inkKeyword);
}

TEST(Frame, CarriesStatusAndSplitter) {
  editorSession s = sessionWith("x");
  s.status = "Succesfully compiled";
  s.debugTop = 200;
  EXPECT_EQ(s.frame().status, "");
  EXPECT_EQ(s.frame().debugTop, 200);
  s.displayStatus = true;
  EXPECT_EQ(s.frame().status, "Succesfully compiled");
}

}  // namespace
}  // namespace quirnel::editor
