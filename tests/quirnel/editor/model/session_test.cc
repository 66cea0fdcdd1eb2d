/*
 * Checks the editor session, which adds a script processor, a scroll position, a status line and
 * drawable frames to the document. A session made with a processor shows its active script;
 * CompileDraft hands the draft back to it, and SyncSource picks up scripts installed by others by
 * comparing the active script and the state version. The view tests set fields such as row, column
 * and status_top directly and check how Frame, scrolling and pointer hits convert between byte
 * offsets, visual columns and pixels. The calls returning a base::Error convert to true on
 * failure, so ASSERT_FALSE means success.
 */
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

// Holds line feeds and no carriage returns, so it comes back from the draft byte for byte and can
// be compared directly.
const std::string kScript =
    "var\n  Gain : Double;\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
    "  Data := Data * 0.5;\nend;";

// `count` lines of `width` letters each.
std::string LinesOf(int count, int width) {
  // Line feeds stand between the lines and not after the last, so `count` is also the number of
  // rows.
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += std::string(static_cast<size_t>(width), 'a');
  }
  return text;
}

// Has no processor, and leaves the caret, scroll position and splitter at their defaults.
EditorSession SessionWith(std::string text) {
  EditorSession s;
  s.draft = std::move(text);
  return s;
}

// Loads `source` into the processor as a host state load does.
void LoadState(ScriptProcessor& p, const std::string& source) {
  // Returns void because the ASSERT macros need it. A failure here ends just this helper, not the
  // test that called it.
  base::MemoryWriter writer;
  ASSERT_FALSE(WriteSourceChunk(writer, source));
  base::MemoryReader reader(writer.Bytes());
  ASSERT_FALSE(p.LoadCustomState(reader));
}

// --- diagnostics --------------------------------------------------------

TEST(EditorDiagnostic, FormatsCompileErrors) {
  struct Case {
    const char* name;
    CompileError error;
    std::string text;
    std::string shown;
  };
  const std::string program = "var\n  y : Double;\n  x := Foo + 1;\n";
  const CompileErrorKind unknown = CompileErrorKind::kUnknownVariable;
  const std::vector<Case> cases = {
      {"UserSpelling",
       {3, 12, "unknown variable \"foo\"", "foo", unknown},
       program,
       "[Error] (3:8): Unknown identifier 'Foo'"},
      {"ColumnAtTheName",
       {3, 8, "unknown variable \"foo\"", "foo", unknown},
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
       {1, 5, "duplicate variable \"foo\"", "foo", CompileErrorKind::kDuplicateVariable},
       "var foo, foo : Double;",
       "[Error] (1:5): duplicate variable \"foo\""},
      {"OtherMessage",
       {2, 7, "expected \";\"", "", CompileErrorKind::kGeneral},
       program,
       "[Error] (2:7): expected \";\""},
      {"NoPosition",
       {0, 0, "script is larger than 131072 bytes", "", CompileErrorKind::kGeneral},
       "",
       "script is larger than 131072 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditorDiagnostic(c.error, c.text), c.shown) << c.name;
  }
}

TEST(EditorDiagnostic, ShowsTheCompilersUnknownVariableInTheUsersSpelling) {
  ScriptProcessor p;
  const std::string text =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := GaIn;\nend;";
  CompileError first;
  base::Error error = p.SetScript(text, &first);
  ASSERT_TRUE(error);
  // The error object and the structured CompileError must describe the same failure, as the editor
  // formats the second one.
  EXPECT_EQ(first.Text(), error.Message());
  EXPECT_EQ(EditorDiagnostic(first, text), "[Error] (3:11): Unknown identifier 'GaIn'") << error.Message();
}

// --- binding to the processor -------------------------------------------

TEST(AttachSource, WithoutScriptShowsTheDefaultScript) {
  ScriptProcessor p;
  EditorSession s(&p);
  EXPECT_EQ(s.draft, kDefaultScript);
  EXPECT_EQ(s.active, nullptr);
  EXPECT_EQ(s.status_top, kInitialStatusTop);
  EXPECT_FALSE(s.display_status);
  EXPECT_EQ(s.Frame().status, "");
}

TEST(AttachSource, ShowsTheActiveScriptAsCompiledAndStartsAfresh) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kScript));
  EditorSession s(&p);
  // Every field the attach has to reset is first given a value different from its initial one.
  s.row = 3;
  s.column = 2;
  s.focused = true;
  s.status_top = 120;
  s.status = "old";
  s.display_status = true;
  s.AttachSource();
  EXPECT_EQ(s.draft, kScript);
  EXPECT_EQ(s.caret, 0);
  EXPECT_EQ(s.anchor, 0);
  EXPECT_EQ(s.active, p.Active());
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  EXPECT_FALSE(s.focused);
  EXPECT_EQ(s.status_top, kInitialStatusTop);
  EXPECT_FALSE(s.display_status);
  EXPECT_EQ(s.status, "");
}

TEST(AttachSource, ShowsTheStartupDiagnostic) {
  ScriptProcessor p;
  ASSERT_TRUE(
      quirnel::testing_support::SetEnvironment(kStartupScriptVariable, "/nonexistent/quirnel/start.qnl"));
  // A startup script that cannot be opened does not make Initialize fail; the problem is reported
  // through Diagnostic(). The session has to be created afterwards, as it takes the diagnostic
  // over when it attaches.
  ASSERT_FALSE(p.Initialize(48000.0, 512));
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
  ASSERT_NE(p.Diagnostic(), nullptr);
  EditorSession s(&p);
  EXPECT_TRUE(s.display_status);
  EXPECT_EQ(s.status, *p.Diagnostic());
  EXPECT_EQ(s.Frame().status, *p.Diagnostic());
}

// --- compiling and external changes -------------------------------------

TEST(CompileDraft, SuccessInstallsAndReports) {
  ScriptProcessor p;
  EditorSession s(&p);
  s.Reset(kScript);
  EXPECT_TRUE(s.CompileDraft());
  EXPECT_EQ(s.status, "Succesfully compiled");
  EXPECT_TRUE(s.display_status);
  ASSERT_NE(p.Active(), nullptr);
  EXPECT_EQ(p.Active()->source, kScript);
  EXPECT_EQ(s.active, p.Active());
  // The editor's own compile is no external change.
  EXPECT_FALSE(s.SyncSource());
  EXPECT_EQ(s.draft, kScript);
}

// After a compile the status line follows the script's faults: how many
// samples faulted and where the first was; other messages stay as they are.
TEST(ShowFaults, TheStatusLineCountsFaultedSamplesAfterACompile) {
  ScriptProcessor p;
  EditorSession s(&p);
  s.Reset(
      "var T : Array [0..1] of Double;\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := T[Data];\nend;");
  ASSERT_TRUE(s.CompileDraft());
  // ShowFaults returns true when it has changed the status line, so without a new fault it reports
  // false.
  EXPECT_FALSE(s.ShowFaults());  // nothing ran yet
  EXPECT_EQ(s.status, "Succesfully compiled");
  // The array accepts indexes 0 and 1, so the value 2.0 is out of range. The buffer is both input
  // and output, and each later run continues with what the previous one left in it.
  std::vector<double> frames = {0.0, 1.0, 2.0, 0.5, 1.0, 1.0};
  s.active->SampleBlock(frames.data(), frames.data(), 3);
  EXPECT_TRUE(s.ShowFaults());
  EXPECT_EQ(s.status, "2 samples faulted; first at 4:11, array index 2 outside 0..1");
  EXPECT_FALSE(s.ShowFaults());  // no new fault
  s.active->SampleBlock(frames.data(), frames.data(), 3);
  EXPECT_TRUE(s.ShowFaults());
  // The total grows from 2 to 4, while the position and reason stay those of the first fault.
  EXPECT_EQ(s.status, "4 samples faulted; first at 4:11, array index 2 outside 0..1");
  // The line under it keeps the cost and does not repeat the faults.
  s.fault_report = ReadScriptFaults;
  s.cost_report = [](const Script&) { return std::optional<ScriptCost>(ScriptCost{120, 64}); };
  // The compile above ran before cost_report was set, so the cost is filled in by hand.
  s.cost = ScriptCost{120, 64};
  ASSERT_TRUE(s.ReadFaults());
  EXPECT_EQ(s.Frame().details, "Worst case: 120 operations per sample, 64 bytes of memory");
  // Another message on the status line is not overwritten; the faults go
  // under it.
  s.status = "[Error] (1:1): something else";
  s.active->SampleBlock(frames.data(), frames.data(), 3);
  EXPECT_FALSE(s.ShowFaults());
  EXPECT_EQ(s.status, "[Error] (1:1): something else");
  // The third run brings the total to 6. As the status line now says something else, the details
  // show the faults in place of the cost.
  ASSERT_TRUE(s.ReadFaults());
  EXPECT_EQ(s.Frame().details, "Faults: 6, the first at (4:11)");
}

TEST(CompileDraft, UnchangedDraftKeepsTheRunningProgram) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kScript));
  std::shared_ptr<Script> running = p.Active();
  EditorSession s(&p);
  s.Reset(kScript);
  EXPECT_TRUE(s.CompileDraft());
  EXPECT_EQ(s.status, "Succesfully compiled");
  // Compiling the same text again keeps the very same Script object, so the running program is not
  // replaced by a fresh one.
  EXPECT_EQ(p.Active(), running);
  EXPECT_FALSE(s.SyncSource());
}

TEST(CompileDraft, FailureKeepsTheProgramAndShowsTheError) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kScript));
  std::shared_ptr<Script> running = p.Active();
  EditorSession s(&p);
  s.Reset("procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Foo;\nend;");
  EXPECT_FALSE(s.CompileDraft());
  EXPECT_TRUE(s.display_status);
  EXPECT_EQ(s.status, "[Error] (3:11): Unknown identifier 'Foo'");
  EXPECT_EQ(p.Active(), running);
  EXPECT_EQ(s.active, running);
  // A failed compile must not look like an external change, or the next sync would overwrite the
  // draft the user is still correcting.
  EXPECT_FALSE(s.SyncSource());
}

TEST(SyncSource, StateLoadReplacesTheDraftOnTheNextSync) {
  ScriptProcessor p;
  EditorSession s(&p);
  EXPECT_FALSE(s.SyncSource());
  // Makes the draft differ from the processor's script, so the sync below has an unsaved edit to
  // discard.
  ASSERT_TRUE(s.Replace("unsaved edit "));
  s.caret = s.anchor = 5;
  s.row = 1;
  s.column = 4;
  s.status = "Succesfully compiled";
  s.display_status = true;

  LoadState(p, kScript);
  // Loading alone does not touch the session; the draft changes when SyncSource runs. A second
  // call then finds nothing new, because the first one took over the script and its version.
  EXPECT_TRUE(s.SyncSource());
  EXPECT_EQ(s.draft, kScript);
  EXPECT_EQ(s.caret, 0);
  EXPECT_EQ(s.anchor, 0);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  EXPECT_FALSE(s.display_status);
  EXPECT_EQ(s.Frame().status, "");
  EXPECT_EQ(s.state_version, 1u);
  EXPECT_FALSE(s.SyncSource());
}

TEST(SyncSource, ReloadOfTheSameSourceStillDiscardsEdits) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kScript));
  EditorSession s(&p);
  s.Reset(kScript);
  ASSERT_TRUE(s.Replace("// edit\n"));
  // A state load always installs anew and moves the version.
  LoadState(p, kScript);
  EXPECT_TRUE(s.SyncSource());
  EXPECT_EQ(s.draft, kScript);
}

TEST(SyncSource, EmptyStateShowsTheDefaultScript) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kScript));
  EditorSession s(&p);
  LoadState(p, "");
  // An empty source leaves the processor without a script, so the active pointer becomes null and
  // the draft falls back to the default text.
  EXPECT_TRUE(s.SyncSource());
  EXPECT_EQ(s.active, nullptr);
  EXPECT_EQ(s.draft, kDefaultScript);
}

TEST(SyncSource, VersionAloneIsAChange) {
  // No script before and after: only the state version tells of the load.
  ScriptProcessor p;
  EditorSession s(&p);
  ASSERT_TRUE(s.Replace("unsaved "));
  s.display_status = true;
  LoadState(p, "");
  ASSERT_EQ(p.Active(), nullptr);
  EXPECT_TRUE(s.SyncSource());
  EXPECT_EQ(s.draft, kDefaultScript);
  EXPECT_FALSE(s.display_status);
  EXPECT_FALSE(s.SyncSource());
}

TEST(SyncSource, ScriptInstalledElsewhereIsNoticed) {
  ScriptProcessor p;
  EditorSession s(&p);
  ASSERT_FALSE(p.SetScript(kScript));
  EXPECT_TRUE(s.SyncSource());
  EXPECT_EQ(s.draft, kScript);
  // SetScript does not move the state version, so the changed active script is the sole sign here.
  // Both comparisons in SyncSource are needed.
  EXPECT_EQ(s.state_version, 0u);
}

TEST(Session, WithoutProcessorNothingIsCompiledOrSynced) {
  EditorSession s;
  s.Reset(kScript);
  EXPECT_FALSE(s.SyncSource());
  EXPECT_FALSE(s.CompileDraft());
  EXPECT_EQ(s.draft, kScript);
}

// --- visual columns -----------------------------------------------------

TEST(VisualPosition, TabsAdvanceToMultiplesOfEight) {
  struct Case {
    std::string text;
    int64_t offset;
    VisualPoint at;
  };
  // A tab goes to the next multiple of eight and fills at least one column: after seven letters it
  // ends at 8, after eight letters at 16. Offsets are bytes but a two-byte character takes one
  // column, so offset 4 in the second line of "x\n\xC3\xA9\t" is column 1.
  const std::vector<Case> cases = {
      {"a\tb", 1, {0, 1}},          {"a\tb", 2, {0, 8}},          {"a\tb", 3, {0, 9}},
      {"abcdefgh\tx", 9, {0, 16}},  {"abcdefg\tx", 8, {0, 8}},    {"\t\t", 2, {0, 16}},
      {"x\n\xC3\xA9\t", 4, {1, 1}}, {"x\n\xC3\xA9\t", 5, {1, 8}}, {"ab\ncd", 5, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SessionWith(c.text).VisualPosition(c.offset), c.at) << c.text << " @" << c.offset;
  }
}

TEST(VisualPosition, AnOpenedScriptHasOneRowPerLine) {
  EditorSession s;
  s.Attach("ab\ncd");
  EXPECT_EQ(s.VisualPosition(2), (VisualPoint{0, 2}));
  EXPECT_EQ(s.VisualPosition(3), (VisualPoint{1, 0}));
  EXPECT_EQ(s.VisualPosition(5), (VisualPoint{1, 2}));
}

TEST(VisualOffset, InsideATabLandsBehindIt) {
  struct Case {
    std::string text;
    int64_t row, column, offset;
  };
  // In "a\tb" the tab covers columns 1 to 7. Column 1 is its left edge and gives offset 1; columns
  // 2 to 7 give 2, the offset behind it. Columns past the row's end stop at that end. A negative
  // row counts as row 0, while a row past the last gives the end of the text whatever the column,
  // so row 5 of "ab\nc" is 4.
  const std::vector<Case> cases = {
      {"a\tb", 0, 0, 0},  {"a\tb", 0, 1, 1},          {"a\tb", 0, 2, 2},    {"a\tb", 0, 7, 2},
      {"a\tb", 0, 8, 2},  {"a\tb", 0, 9, 3},          {"a\tb", 0, 50, 3},   {"ab\nc", 1, 5, 4},
      {"ab\nc", 5, 0, 4}, {"ab\n\xC3\xA9z", 1, 1, 5}, {"ab\ncd", -1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SessionWith(c.text).VisualOffset(c.row, c.column), c.offset)
        << c.text << " r" << c.row << " c" << c.column;
  }
}

// --- scrolling ----------------------------------------------------------

TEST(VisibleRows, FollowTheSplitter) {
  struct Case {
    int64_t status_top, rows;
  };
  // At least one row remains, even with the splitter at 0, so scroll calculations do not work with
  // an empty pane.
  for (const Case& c : std::vector<Case>{{304, 16}, {87, 2}, {333, 18}, {80, 2}, {64, 1}, {50, 1}, {0, 1}}) {
    EditorSession s;
    s.status_top = c.status_top;
    EXPECT_EQ(s.VisibleRows(), c.rows) << c.status_top;
  }
}

TEST(ScrollLimits, RowsAndColumns) {
  struct Case {
    const char* name;
    std::string text;
    int64_t status_top;
    ScrollRange limits;
  };
  // The row limit is the number of rows less the visible ones: 40 - 16 = 24, or 40 - 2 = 38 in the
  // small pane. The column limit is the widest row less 46, also when that row is not in view.
  // Five tabs and seven letters make 5 * 8 + 7 = 47 columns, hence 1. Neither limit goes below 0.
  const std::vector<Case> cases = {
      {"TenLines", LinesOf(10, 5), 304, {0, 0}},
      {"SixteenLines", LinesOf(16, 5), 304, {0, 0}},
      {"SeventeenLines", LinesOf(17, 5), 304, {1, 0}},
      {"FortyLines", LinesOf(40, 5), 304, {24, 0}},
      {"FortyLinesSmallPane", LinesOf(40, 5), 87, {38, 0}},
      {"Width46", LinesOf(1, 46), 304, {0, 0}},
      {"Width47", LinesOf(1, 47), 304, {0, 1}},
      {"WidestRowCounts", "ab\n" + LinesOf(1, 60) + "\nc", 304, {0, 14}},
      {"TabsWiden", std::string(5, '\t') + "abcdefg", 304, {0, 1}},
      {"MultiByteIsOneColumn", std::string(47, 'x') + "\xC3\xA9", 304, {0, 2}},
      {"TrailingLineFeedIsARow", LinesOf(17, 1) + "\n", 304, {2, 0}},
  };
  for (const Case& c : cases) {
    EditorSession s = SessionWith(c.text);
    s.status_top = c.status_top;
    EXPECT_EQ(s.ScrollLimits(), c.limits) << c.name;
  }
}

TEST(ScrollBy, ClampsIntoTheLimits) {
  EditorSession s = SessionWith(LinesOf(40, 60));
  s.ScrollBy(-3, -3);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
  s.ScrollBy(3, 5);
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.column, 5);
  s.ScrollBy(100, 100);
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 14);
  // Shrinking the text pulls the position back on the next clamp.
  s.status_top = 333;
  // Even a scroll by nothing clamps. At 333 there are 18 visible rows, so the limit is 40 - 18 =
  // 22 and row 24 moves back to it.
  s.ScrollBy(0, 0);
  EXPECT_EQ(s.row, 22);

  EditorSession small = SessionWith(LinesOf(10, 5));
  small.ScrollBy(3, 0);
  EXPECT_EQ(small.row, 0);
  // A thumb top of -1 stands for no vertical thumb, as the text fits.
  EXPECT_EQ(small.Frame().vertical_thumb_top, -1);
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
      {"NothingToScroll", LinesOf(10, 46), 0, 0, -1, 19},
      {"Top", LinesOf(40, 60), 0, 0, 45, 19},
      {"Middle", LinesOf(40, 60), 12, 7, 12 * 203 / 24 + 45, 7 * 491 / 14 + 19},
      {"End", LinesOf(40, 60), 24, 14, 203 + 45, 491 + 19},
  };
  for (const Case& c : cases) {
    EditorSession s = SessionWith(c.text);
    s.row = c.row;
    s.column = c.column;
    EditorFrame f = s.Frame();
    EXPECT_EQ(f.vertical_thumb_top, c.vertical) << c.name;
    EXPECT_EQ(f.horizontal_thumb_left, c.horizontal) << c.name;
  }
}

TEST(TrackScroll, MapsThumbPositionsOntoTheRange) {
  struct Case {
    int64_t position;
    bool vertical;
    int64_t row, column;
  };
  // Position 53 is row 0 and 30 is column 0; positions outside the track are clamped. Results
  // round down: 101 * 24 / 203 is 11 and 245 * 14 / 491 is 6. Drawing rounds down as well, so the
  // two are not exact inverses: row 12 puts the thumb 101 pixels along its track, and 101 pixels
  // lead back to row 11.
  const std::vector<Case> cases = {
      {53, true, 0, 0},        {0, true, 0, 0},         {53 + 203, true, 24, 0}, {900, true, 24, 0},
      {53 + 101, true, 11, 0}, {30, false, 0, 0},       {10, false, 0, 0},       {30 + 491, false, 0, 14},
      {2000, false, 0, 14},    {30 + 245, false, 0, 6},
  };
  for (const Case& c : cases) {
    EditorSession s = SessionWith(LinesOf(40, 60));
    s.TrackScroll(c.position, c.vertical);
    EXPECT_EQ(s.row, c.row) << c.position << c.vertical;
    EXPECT_EQ(s.column, c.column) << c.position << c.vertical;
  }
}

TEST(TrackScroll, VerticalDragWithoutTrackLeavesTheRow) {
  // The vertical track is status_top - 101 pixels long, so these values make it zero or negative.
  // Dividing by it would fail or reverse the drag, hence the row has to stay as it was.
  for (int64_t status_top : {101, 95, 87}) {
    EditorSession s = SessionWith(LinesOf(40, 5));
    s.status_top = status_top;
    s.row = 3;
    s.TrackScroll(200, true);
    EXPECT_EQ(s.row, 3) << status_top;
  }
}

TEST(ShowCaret, ScrollsJustEnough) {
  EditorSession s = SessionWith(LinesOf(40, 60));
  s.caret = s.Offset(30, 50);
  s.ShowCaret();
  // The caret's row becomes the last of the 16 visible ones, 15 to 30, and column 4 brings column
  // 50 just into view.
  EXPECT_EQ(s.row, 30 - 16 + 1);
  EXPECT_EQ(s.column, 50 - 46);
  s.caret = s.Offset(20, 10);
  s.ShowCaret();
  // Row 20 and column 10 already lie inside the view, so nothing moves. The next caret lies above
  // and to the left of it and becomes the first visible row and column.
  EXPECT_EQ(s.row, 15);
  EXPECT_EQ(s.column, 4);
  s.caret = s.Offset(2, 0);
  s.ShowCaret();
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
    EditorSession s = SessionWith("abcdef\n\tx\ngh");
    s.SelectAt(c.x, c.y, false);
    EXPECT_EQ(s.caret, c.caret) << c.x << "," << c.y;
    EXPECT_EQ(s.anchor, c.caret) << c.x << "," << c.y;
  }
}

TEST(SelectAt, ExtendsAndFollowsTheScrollPosition) {
  EditorSession s = SessionWith(LinesOf(40, 60));
  s.SelectAt(39, 30, false);
  s.row = 10;
  s.column = 5;
  // The same pixel now means row 10 and column 5 + 1 = 6. The anchor stays on the character first
  // clicked, so a selection can continue while the view scrolls.
  s.SelectAt(39, 30, true);
  EXPECT_EQ(s.anchor, 1);
  EXPECT_EQ(s.caret, s.Offset(10, 6));
}

// --- frames -------------------------------------------------------------

std::vector<EditorGlyph> CellsOf(EditorSession& s) { return s.Frame().glyphs; }

TEST(Frame, LaysOutCharactersTabsAndRows) {
  EditorSession s = SessionWith("a\tb\n\xC3\xA9 end");
  std::vector<EditorGlyph> cells = CellsOf(s);
  // A glyph lists its byte offset, byte length, screen row, screen column, ink and selection. The
  // tab at offset 1 yields seven cells, columns 1 to 7, which share that offset. The two-byte
  // character has length 2 but takes one column, and line feeds yield no cell.
  std::vector<EditorGlyph> expected = {{0, 1, 0, 0, kInkPlain, false}};
  for (int64_t c = 1; c < 8; ++c) expected.push_back({1, 1, 0, c, kInkPlain, false});
  expected.push_back({2, 1, 0, 8, kInkPlain, false});
  expected.push_back({4, 2, 1, 0, kInkPlain, false});
  expected.push_back({6, 1, 1, 1, kInkPlain, false});
  for (int64_t c = 0; c < 3; ++c) expected.push_back({7 + c, 1, 1, 2 + c, kInkKeyword, false});
  EXPECT_EQ(cells, expected);
}

TEST(Frame, HorizontalScrollCutsTabsAndTheRightEdge) {
  EditorSession s = SessionWith("a\tb" + std::string(60, 'c') + "\n\t\t");
  s.column = 3;
  std::vector<EditorGlyph> cells = CellsOf(s);
  // Row 0: tab cells at visual 3..7, "b" at 8, then "c" until visual 49.
  ASSERT_GE(cells.size(), 6u);
  // Columns are counted from the scroll position, so the five tab cells still in view become 0 to
  // 4 and "b" becomes 5.
  for (int64_t c = 0; c < 5; ++c) {
    EXPECT_EQ(cells[static_cast<size_t>(c)], (EditorGlyph{1, 1, 0, c, kInkPlain, false}));
  }
  EXPECT_EQ(cells[5], (EditorGlyph{2, 1, 0, 5, kInkPlain, false}));
  int64_t last_column_row0 = -1;
  int64_t row1_cells = 0;
  for (const EditorGlyph& g : cells) {
    if (g.row == 0) last_column_row0 = std::max(last_column_row0, g.column);
    if (g.row == 1) ++row1_cells;
  }
  EXPECT_EQ(last_column_row0, kVisibleColumns - 1);
  // Two tabs cover 16 columns, of which the first three are scrolled out.
  EXPECT_EQ(row1_cells, 16 - 3);
}

TEST(Frame, LaysOutRowsZeroToVisibleRowsFromTheScrollRow) {
  EditorSession s = SessionWith(LinesOf(40, 1));
  s.row = 5;
  std::vector<EditorGlyph> cells = CellsOf(s);
  ASSERT_EQ(cells.size(), 17u);
  EXPECT_EQ(cells.front().start, s.LineBounds(5).start);
  EXPECT_EQ(cells.back().row, 16);
}

TEST(Frame, AnOpenedScriptsLineFeedsEndRows) {
  EditorSession s;
  s.Attach("x\ny");
  EXPECT_EQ(CellsOf(s),
            (std::vector<EditorGlyph>{{0, 1, 0, 0, kInkPlain, false}, {2, 1, 1, 0, kInkPlain, false}}));
}

TEST(Frame, SelectionAndCaretOnlyWithFocus) {
  EditorSession s = SessionWith("var x;\nab");
  s.caret = 1;
  s.anchor = 3;
  EditorFrame unfocused = s.Frame();
  for (const EditorGlyph& g : unfocused.glyphs) EXPECT_FALSE(g.selected);
  EXPECT_EQ(unfocused.caret_row, -1);
  EXPECT_EQ(unfocused.caret_column, -1);

  s.focused = true;
  EditorFrame focused = s.Frame();
  // The selection 1 to 3 includes offset 1 and excludes 3. While it is not empty, no caret
  // position is given, even with focus.
  for (const EditorGlyph& g : focused.glyphs) EXPECT_EQ(g.selected, g.start >= 1 && g.start < 3) << g.start;
  EXPECT_EQ(focused.caret_row, -1);
  EXPECT_EQ(focused.glyphs[0].ink, kInkKeyword);

  s.caret = s.anchor = 9;
  s.row = 1;
  s.column = 1;
  EditorFrame caret = s.Frame();
  // Offset 9 is the end of "ab", at row 1 and column 2. Subtracting the scroll position of row 1
  // and column 1 gives 0 and 1.
  EXPECT_EQ(caret.caret_row, 0);
  EXPECT_EQ(caret.caret_column, 1);
}

TEST(Frame, RecoloursOnlyWhenTheDraftChanged) {
  EditorSession s = SessionWith("begin");
  s.Frame();
  // Frame keeps the text it last coloured and recomputes the spans when the draft differs from it.
  // Code that changes the spans by other means therefore sees no repair until the next edit; a
  // character outside all spans is drawn plain.
  EXPECT_EQ(s.styled, "begin");
  EXPECT_EQ(s.spans, (std::vector<InkSpan>{{0, 5, kInkKeyword}}));
  s.spans.clear();  // a stale cache stays until the draft changes
  EXPECT_EQ(s.Frame().glyphs[0].ink, kInkPlain);
  ASSERT_TRUE(s.Replace(" "));
  // The space goes in at offset 0, so the keyword now begins at the second glyph.
  EXPECT_EQ(s.Frame().glyphs[1].ink, kInkKeyword);
}

TEST(Frame, CarriesStatusAndSplitter) {
  EditorSession s = SessionWith("x");
  s.status = "Succesfully compiled";
  s.status_top = 200;
  // The status text is held back until display_status is set, whereas the splitter position is
  // passed on in either case.
  EXPECT_EQ(s.Frame().status, "");
  EXPECT_EQ(s.Frame().status_top, 200);
  s.display_status = true;
  EXPECT_EQ(s.Frame().status, "Succesfully compiled");
}

}  // namespace
}  // namespace quirnel::editor
