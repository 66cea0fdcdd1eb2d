// The system's open or save panel for one view, at most one at a time. It
// decides between a sheet on the view's window and a free-standing panel,
// and makes sure that a panel closed by the program, or whose view changed
// windows, never delivers a result.
//
// `done` is called at most once per shown panel, on the main thread, after
// the panel was released and Picking() became false, and only with a
// non-empty path; never after Close, for a cancelled panel, or when the
// anchor view is no longer in the window it was in when the panel was shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/cocoa/runtime.h"

namespace tavrok::ui::cocoa {

struct FilePanelOptions {
  std::string title;
  std::vector<std::string> extensions;  // without dots; empty: any file
  std::string initial_path;             // its directory; for saving also the proposed name
  bool require_sheet = false;           // must be a sheet on the view's window
  bool use_url_path = false;            // report the URL's "path", not its file-system form
};

class FilePicker {
 public:
  FilePicker();
  FilePicker(const FilePicker&) = delete;
  FilePicker& operator=(const FilePicker&) = delete;
  // Closes an open panel. [main-thread]
  ~FilePicker();

  // Shows an open (or save) panel for `anchor`, a view in a window. While a
  // panel is open a second call does nothing and succeeds. [main-thread]
  base::Error Open(Id anchor, const FilePanelOptions& options, std::function<void(const std::string&)> done);
  base::Error Save(Id anchor, const FilePanelOptions& options, std::function<void(const std::string&)> done);
  bool Picking() const;
  // Ends an open panel without a result; nothing when idle. [main-thread]
  void Close();

  struct state;

 private:
  base::Error Show(Id anchor, bool save, const FilePanelOptions& options,
                   std::function<void(const std::string&)> done);
  std::shared_ptr<state> state_;
};

// The path of a file URL: its file-system representation, or with
// `use_url_path` the UTF-8 of its "path"; empty for nil or a non-file URL.
std::string PickerFilePath(Id url, bool use_url_path);

}  // namespace tavrok::ui::cocoa
