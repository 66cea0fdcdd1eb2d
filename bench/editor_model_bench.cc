// Colouring a full-size (128 KiB) script beside its twin, the compiler's
// own token scan of the same text, so one run shows what the colouring's
// comment and span handling costs on top of the shared lexer; and a frame
// of that script with the colouring cached, which is what every repaint
// with an unchanged draft pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/lexer.h"
#include "quirnel/editor/model/colouring.h"
#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/session.h"

namespace quirnel::bench {
namespace {

// The default script's body repeated with every comment form, real numbers
// and keywords until the text reaches the script size limit. Lexer-valid
// (no quotes), so the twin scans it to the end.
std::string FullSizeScript() {
  std::string text =
      "var\n  Temp : Array [0..1] of Double;\n  Gain : Double;\n\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n";
  const std::string_view lines[] = {
      " // simple lowpass filter\n",
      " Data := 0.1 * Data + 0.9 * Temp[Channel];\n",
      " { keep the state } Temp[Channel] := Data;\n",
      " if Data > 1.5e-3 then Gain := Gain * 2.0 else Gain := 1; (* clamp *)\n",
      "\twhile Gain > 10 do Gain := Gain div 2;\n",
  };
  const std::string_view tail = "end;";
  for (size_t i = 0; text.size() + tail.size() < editor::kMaxDraftBytes; ++i) {
    std::string_view line = lines[i % std::size(lines)];
    if (text.size() + line.size() + tail.size() > editor::kMaxDraftBytes) break;
    text += line;
  }
  text += tail;
  return text;
}

void ReportBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ColourFullScript(benchmark::State& state) {
  const std::string text = FullSizeScript();
  for (auto _ : state) {
    std::vector<editor::InkSpan> spans = editor::SourceSyntax(text);
    benchmark::DoNotOptimize(spans.data());
  }
  ReportBytes(state, text.size());
}
BENCHMARK(BM_ColourFullScript);

void BM_LexFullScript(benchmark::State& state) {
  const std::string text = FullSizeScript();
  for (auto _ : state) {
    Lexer lex(text);
    size_t tokens = 0;
    for (;;) {
      TokenResult next = lex.Next();
      if (next.err) {
        std::fprintf(stderr, "benchmark script does not lex: %s\n", next.err.Message().c_str());
        std::abort();
      }
      if (next.tok.text == kEndToken) break;
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  ReportBytes(state, text.size());
}
BENCHMARK(BM_LexFullScript);

// A repaint's layout with the colouring already cached: the visible rows
// plus the scroll limits' pass over the whole draft.
void BM_FrameFullScriptCached(benchmark::State& state) {
  editor::EditorSession session;
  session.Reset(FullSizeScript());
  session.row = 1000;
  session.focused = true;
  session.Frame();
  for (auto _ : state) {
    editor::EditorFrame frame = session.Frame();
    benchmark::DoNotOptimize(frame.glyphs.data());
  }
  ReportBytes(state, session.draft.size());
}
BENCHMARK(BM_FrameFullScriptCached);

}  // namespace
}  // namespace quirnel::bench
