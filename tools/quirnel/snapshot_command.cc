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
#include "quirnel/script_file.h"

namespace quirnel::cli {
namespace {

constexpr const char* kSnapshotUsage =
    "usage: quirnel snapshot SCRIPT OUT.png [--focus] [--caret OFFSET] [--select ANCHOR]\n"
    "                        [--scroll ROW[,COLUMN]] [--splitter Y] [--status TEXT]\n"
    "The caret and the selection show only with --focus, as in the editor.\n";

struct snapshotOptions {
  std::string script;
  std::string out;
  bool focus = false;
  std::optional<int64_t> caret;
  std::optional<int64_t> anchor;
  std::optional<int64_t> row;
  std::optional<int64_t> column;
  std::optional<int64_t> splitter;
  std::optional<std::string> status;
};

std::optional<int64_t> parseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Fills `opt` from the arguments; false (with a message on `err`) on a bad one.
bool parseOptions(const arguments& args, snapshotOptions& opt, std::ostream& err) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto integer = [&](std::optional<int64_t>& into) {
      std::optional<std::string> v = value();
      if (v) into = parseInteger(*v);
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
      opt.row = parseInteger(text.substr(0, comma));
      if (comma != std::string_view::npos) opt.column = parseInteger(text.substr(comma + 1));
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
void applyOptions(editor::editorSession& session, const snapshotOptions& opt) {
  if (opt.splitter) session.debugTop = std::clamp(*opt.splitter, editor::kMinDebugTop, editor::kMaxDebugTop);
  session.focused = opt.focus;
  if (opt.caret) {
    session.caret = session.clampOffset(*opt.caret);
    session.anchor = session.caret;
  }
  if (opt.anchor) session.anchor = session.clampOffset(*opt.anchor);
  if (opt.caret || opt.anchor) session.showCaret();
  if (opt.row) {
    session.row = *opt.row;
    session.column = opt.column.value_or(0);
    session.scrollBy(0, 0);
  }
  if (opt.status) {
    session.status = *opt.status;
    session.displayStatus = true;
  }
}

}  // namespace

// quirnel snapshot SCRIPT OUT.png [options]
int snapshotCommand(const arguments& args, std::ostream& out, std::ostream& err) {
  snapshotOptions opt;
  if (!parseOptions(args, opt, err)) {
    err << kSnapshotUsage;
    return 2;
  }
  base::Result<std::string> text = readScriptFile(opt.script);
  if (!text) {
    err << "quirnel snapshot: " << text.error().Message() << '\n';
    return 1;
  }
  // The editor opens on a processor that already runs the script, so its
  // source shows as the merged first line above the default script's tail.
  quirnel::processor owner;
  if (base::Error compileErr = owner.setScript(*text)) {
    err << "quirnel snapshot: " << opt.script << ": " << compileErr.Message() << '\n';
    return 1;
  }
  editor::editorSession session(&owner);
  applyOptions(session, opt);
  editor::editorFrame frame = session.frame();

  editor::rgbaImage picture(editor::kEditorWidth, editor::kEditorHeight);
  editor::paintEditorSnapshot(picture, session.draft, frame);
  if (base::Error writeErr = writePngFile(opt.out, picture.pixels.data(), picture.width, picture.height)) {
    err << "quirnel snapshot: " << writeErr.Message() << '\n';
    return 1;
  }
  out << "snapshot: " << picture.width << " x " << picture.height << " pixels, " << frame.glyphs.size()
      << " character cells, written to " << opt.out << '\n';
  return 0;
}

}  // namespace quirnel::cli
