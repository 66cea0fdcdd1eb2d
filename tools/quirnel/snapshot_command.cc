// quirnel snapshot: the script editor's picture as it first appears for a
// script, painted without a window system and written as a PNG file.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands.h"
#include "png_file.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/model/session.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "quirnel/processor.h"
#include "script_source.h"

namespace quirnel::cli {
namespace {

struct SnapshotOptions {
  std::string script;
  std::string out;
  bool focus = false;
  std::optional<int64_t> caret;
  std::optional<int64_t> anchor;
  std::optional<int64_t> row;
  std::optional<int64_t> column;
  std::optional<int64_t> splitter;
  std::optional<std::string> status;
  int64_t scale = 1;  // pixels per point, as a host's content scale
};

std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Fills `opt` from the arguments; false (with a message on `err`) on a bad one.
bool ParseOptions(const Arguments& args, SnapshotOptions& opt, std::ostream& err) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto integer = [&](std::optional<int64_t>& into) {
      std::optional<std::string> v = value();
      if (v) into = ParseInteger(*v);
      if (!into) err << "quirnel snapshot: " << a << " needs an integer\n";
      return into.has_value();
    };
    if (a == "--focus") {
      opt.focus = true;
    } else if (a == "--caret") {
      if (!integer(opt.caret)) return false;
    } else if (a == "--select") {
      if (!integer(opt.anchor)) return false;
    } else if (a == "--splitter") {
      if (!integer(opt.splitter)) return false;
    } else if (a == "--scale") {
      std::optional<int64_t> scale;
      std::optional<std::string> v = value();
      if (v) scale = ParseInteger(*v);
      if (!scale || *scale < 1 || *scale > 3) {
        err << "quirnel snapshot: --scale needs 1, 2 or 3\n";
        return false;
      }
      opt.scale = *scale;
    } else if (a == "--status") {
      opt.status = value();
      if (!opt.status) {
        err << "quirnel snapshot: --status needs a text\n";
        return false;
      }
    } else if (a == "--scroll") {
      std::optional<std::string> v = value();
      std::string_view text = v ? std::string_view(*v) : std::string_view();
      size_t comma = text.find(',');
      opt.row = ParseInteger(text.substr(0, comma));
      if (comma != std::string_view::npos) opt.column = ParseInteger(text.substr(comma + 1));
      if (!opt.row || (comma != std::string_view::npos && !opt.column)) {
        err << "quirnel snapshot: --scroll needs ROW or ROW,COLUMN\n";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      err << "quirnel snapshot: unknown option " << a << '\n';
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return false;
  opt.script = positional[0];
  opt.out = positional[1];
  return true;
}

// The session as the editor shows it after opening on the processor, then
// moved by the options: splitter first (it decides the rows), then caret and
// selection, then scrolling, which wins over following the caret.
void ApplyOptions(editor::EditorSession& session, const SnapshotOptions& opt) {
  if (opt.splitter)
    session.status_top = std::clamp(*opt.splitter, editor::kMinStatusTop, editor::kMaxStatusTop);
  session.focused = opt.focus;
  if (opt.caret) {
    session.caret = session.ClampOffset(*opt.caret);
    session.anchor = session.caret;
  }
  if (opt.anchor) session.anchor = session.ClampOffset(*opt.anchor);
  if (opt.caret || opt.anchor) session.ShowCaret();
  if (opt.row) {
    session.row = *opt.row;
    session.column = opt.column.value_or(0);
    session.ScrollBy(0, 0);
  }
  if (opt.status) {
    session.status = *opt.status;
    session.display_status = true;
  }
}

}  // namespace

// quirnel snapshot SCRIPT OUT.png [options]
int SnapshotCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
  SnapshotOptions opt;
  if (!ParseOptions(args, opt, err)) {
    err << UsageOf("snapshot") << "The caret and the selection show only with --focus, as in the editor.\n";
    return 2;
  }
  std::optional<ScriptSource> script = LoadScript("snapshot", opt.script, err);
  if (!script) return 1;
  // The editor opens on a processor that already runs the script, and shows
  // its source exactly as compiled.
  quirnel::ScriptProcessor owner;
  if (base::Error compile_err = owner.SetScript(script->text)) {
    err << "quirnel snapshot: " << opt.script << ": " << compile_err.Message() << '\n';
    return 1;
  }
  editor::EditorSession session(&owner);
  ApplyOptions(session, opt);
  editor::EditorFrame frame = session.Frame();

  editor::RgbaImage picture(editor::kEditorWidth, editor::kEditorHeight, static_cast<int>(opt.scale));
  editor::PaintEditorSnapshot(picture, session.draft, frame);
  if (base::Error write_err = WritePngFile(opt.out, picture.pixels.data(), picture.width, picture.height)) {
    err << "quirnel snapshot: " << write_err.Message() << '\n';
    return 1;
  }
  out << "snapshot: " << picture.width << " x " << picture.height << " pixels, " << frame.glyphs.size()
      << " character cells, written to " << opt.out << '\n';
  return 0;
}

}  // namespace quirnel::cli
