// The desktop's file chooser as a child process: zenity or kdialog, found on
// PATH, started with a fixed argument vector (no shell, nothing of the
// user's interpreted), its standard output read through a pipe that the
// host's run loop watches. The answer arrives asynchronously; the chooser
// delivers the chosen path once, and never after cancel().
//
// Threads: [main-thread].
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "ui/x11/run_loop.h"

namespace tavrok::ui::x11 {

struct ChooserRequest {
  bool save = false;
  std::string title;
  std::vector<std::string> patterns;  // for example "*.qnl"; empty: any file
  std::string proposed_name;          // saving only
};

// The message when neither tool is installed.
inline constexpr std::string_view kNoChooserMessage =
    "Load and save need zenity or kdialog: install one of them";

// The program (full path) and argument vector that would show `request`,
// with the first of zenity and kdialog found on `path` (a PATH value);
// nothing when neither is there.
struct ChooserCommand {
  std::string program;
  std::vector<std::string> arguments;  // arguments[0] is the program's name
};
base::Result<ChooserCommand> ChooserCommandFor(const ChooserRequest& request, std::string_view path);

class FileChooser {
 public:
  FileChooser() = default;
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // Starts the chooser for `request`; `done` receives the chosen path (never
  // empty) when the user confirms. Fails with kNoChooserMessage when neither
  // tool is on PATH, or with the start's error. While a chooser runs, a
  // second start does nothing and succeeds.
  base::Error Start(abi::IRunLoop* loop, const ChooserRequest& request,
                    std::function<void(const std::string& path)> done);
  // Whether a chooser runs.
  bool Running() const { return pid_ > 0; }
  // The running chooser's process id (0 when none); for tests.
  pid_t Pid() const { return pid_; }
  // Ends a running chooser without a result: the process is killed and
  // reaped, the pipe closed and unwatched.
  void Cancel();

 private:
  void Readable();
  void Finish(bool deliver);

  pid_t pid_ = 0;
  int pipe_ = -1;
  bool owns_pipe_ = true;  // false while the watch closes it
  std::string output_;
  std::unique_ptr<RunLoopRegistration> watch_;
  std::function<void(const std::string&)> done_;
};

}  // namespace tavrok::ui::x11
