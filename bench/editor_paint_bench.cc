// A whole repaint of the editor as the view does it after every input: the
// session's frame, then the painter over the 568 x 354 buffer. Measured for
// the default script and for a full-size (128 KiB) script scrolled to its
// middle, with the colouring cached (an unchanged draft: a scroll, a caret
// move) and after an edit, when the frame recolours the whole draft first.
// The painter alone is measured beside them, so one run splits the cost.
#include <benchmark/benchmark.h>

#include <string>

#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/model/session.h"
#include "quirnel/editor/paint/glyph_atlas.h"
#include "quirnel/editor/paint/paint_script.h"

namespace quirnel::bench {
namespace {

// Script lines wider than the pane, so every visible cell holds a
// character, in every ink, repeated up to 131072 bytes.
std::string FullSizeScript() {
  const std::string_view lines[] = {
      " Data := 0.1 * Data + 0.9 * Temp[Channel]; // simple lowpass filter here\n",
      " { keep the state } Temp[Channel] := Data; Gain := Gain * 1.0e-3 + 0.25;\n",
      " if Data > 1.5e-3 then Gain := Gain * 2.0 else Gain := 1; (* clamp it *)\n",
      "\twhile Gain > 10 do Gain := Gain div 2; Name := 'a quoted string here';\n",
  };
  std::string text =
      "var\n  Temp : Array [0..1] of Double;\n\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n";
  const std::string_view tail = "end;";
  for (size_t i = 0;; ++i) {
    std::string_view line = lines[i % std::size(lines)];
    if (text.size() + line.size() + tail.size() > editor::kMaxDraftBytes) break;
    text += line;
  }
  text += tail;
  return text;
}

// A focused session on `text` with a selection over a few visible rows.
editor::EditorSession OpenSession(const std::string& text, bool middle) {
  editor::EditorSession session;
  session.Reset(text);
  session.focused = true;
  if (middle) {
    session.row = session.ScrollLimits().max_row / 2;
    session.ScrollBy(0, 0);
  }
  editor::LineRange first = session.LineBounds(session.row + 2);
  editor::LineRange last = session.LineBounds(session.row + 6);
  session.anchor = first.start + 3;
  session.caret = last.start + 20;
  session.Frame();  // colour once
  return session;
}

void Repaint(benchmark::State& state, editor::EditorSession& session) {
  editor::RgbaImage buffer(editor::kEditorWidth, editor::kEditorHeight);
  editor::CodeGlyphs();  // decode the atlas outside the timing
  for (auto _ : state) {
    editor::EditorFrame frame = session.Frame();
    editor::PaintScriptFrame(buffer, session.draft, frame);
    benchmark::DoNotOptimize(buffer.pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_RepaintDefaultScript(benchmark::State& state) {
  editor::EditorSession session = OpenSession(std::string(editor::kDefaultScript), false);
  Repaint(state, session);
}
BENCHMARK(BM_RepaintDefaultScript);

void BM_RepaintFullScriptMiddle(benchmark::State& state) {
  editor::EditorSession session = OpenSession(FullSizeScript(), true);
  Repaint(state, session);
}
BENCHMARK(BM_RepaintFullScriptMiddle);

// One keystroke: type a character (or take it back, every other time),
// then the frame recolours the whole draft and the painter redraws.
void BM_RepaintFullScriptAfterEdit(benchmark::State& state) {
  editor::EditorSession session = OpenSession(FullSizeScript(), true);
  session.anchor = session.caret;
  editor::RgbaImage buffer(editor::kEditorWidth, editor::kEditorHeight);
  editor::CodeGlyphs();
  bool typed = false;
  for (auto _ : state) {
    typed = typed ? !session.Erase(-1) : session.Replace("x");
    editor::EditorFrame frame = session.Frame();
    editor::PaintScriptFrame(buffer, session.draft, frame);
    benchmark::DoNotOptimize(buffer.pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RepaintFullScriptAfterEdit);

// The painter alone on the middle frame of the full-size script.
void BM_PaintFullScriptFrame(benchmark::State& state) {
  editor::EditorSession session = OpenSession(FullSizeScript(), true);
  editor::EditorFrame frame = session.Frame();
  editor::RgbaImage buffer(editor::kEditorWidth, editor::kEditorHeight);
  editor::CodeGlyphs();
  for (auto _ : state) {
    editor::PaintScriptFrame(buffer, session.draft, frame);
    benchmark::DoNotOptimize(buffer.pixels.data());
  }
  state.counters["cells"] = static_cast<double>(frame.glyphs.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(editor::kEditorPixelBytes));
}
BENCHMARK(BM_PaintFullScriptFrame);

// The painter's fixed part: panes, bevels and scroll bars without text.
void BM_PaintEmptyFrame(benchmark::State& state) {
  editor::EditorFrame frame;
  editor::RgbaImage buffer(editor::kEditorWidth, editor::kEditorHeight);
  for (auto _ : state) {
    editor::PaintScriptFrame(buffer, "", frame);
    benchmark::DoNotOptimize(buffer.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(editor::kEditorPixelBytes));
}
BENCHMARK(BM_PaintEmptyFrame);

}  // namespace
}  // namespace quirnel::bench
