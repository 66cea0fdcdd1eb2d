/*
 * Runs a desktop dialog program as a child process and turns its standard output into one
 * callback. Start builds the arguments, spawns the child with a pipe on its output and has the run
 * loop call Readable, which collects text until the output ends. Finish is the common way out for
 * an answer, a cancel or a refused watch: it stops the watch, reaps the child and resets the
 * members. A positive pid_ marks a chooser as running, so it is set only after the spawn
 * succeeded.
 */
#include "ui/x11/chooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "base/format.h"

extern char** environ;

namespace tavrok::ui::x11 {
namespace {

// The first executable `name` in the directories of `path`.
std::string FindProgram(std::string_view name, std::string_view path) {
  // Empty entries are skipped. For "/usr/bin::/bin" the pieces start at 0, 9 (empty) and 10; then
  // `at` becomes 15, past the size of 14, and the loop ends.
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find(':', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view dir = path.substr(at, end - at);
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + std::string(name);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    at = end + 1;
  }
  return {};
}

std::string Joined(const std::vector<std::string>& patterns) {
  std::string text;
  for (const std::string& pattern : patterns) {
    if (!text.empty()) text += ' ';
    text += pattern;
  }
  return text;
}

}  // namespace

base::Result<ChooserCommand> ChooserCommandFor(const ChooserRequest& request, std::string_view path) {
  if (std::string zenity = FindProgram("zenity", path); !zenity.empty()) {
    ChooserCommand command{zenity, {"zenity", "--file-selection", "--title=" + request.title}};
    if (request.save) {
      command.arguments.emplace_back("--save");
      command.arguments.emplace_back("--confirm-overwrite");
      if (!request.proposed_name.empty()) command.arguments.push_back("--filename=" + request.proposed_name);
    }
    if (!request.patterns.empty()) command.arguments.push_back("--file-filter=" + Joined(request.patterns));
    return command;
  }
  if (std::string kdialog = FindProgram("kdialog", path); !kdialog.empty()) {
    ChooserCommand command{kdialog, {"kdialog", "--title", request.title}};
    command.arguments.emplace_back(request.save ? "--getsavefilename" : "--getopenfilename");
    // kdialog takes the start path and the filter by position, so "." fills the first place when
    // no name is proposed. Opening with "*.qnl" and "*.mid" ends in: --getopenfilename, ".",
    // "*.qnl *.mid".
    command.arguments.emplace_back(request.save && !request.proposed_name.empty() ? request.proposed_name
                                                                                  : ".");
    if (!request.patterns.empty()) command.arguments.push_back(Joined(request.patterns));
    return command;
  }
  return base::Error::New(std::string(kNoChooserMessage));
}

FileChooser::~FileChooser() { Cancel(); }

base::Error FileChooser::Start(abi::IRunLoop* loop, const ChooserRequest& request,
                               std::function<void(const std::string& path)> done) {
  if (Running()) return {};
  if (!done) return base::Error::New("x11: file chooser without a callback");
  const char* path = std::getenv("PATH");
  base::Result<ChooserCommand> command = ChooserCommandFor(request, path != nullptr ? path : "");
  if (!command) return command.error();

  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return base::Errorf("x11: file chooser pipe: %s", std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both pipe ends are close-on-exec; the duplicate on descriptor 1 is not, so it is the only one
  // the child keeps.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& argument : command->arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, command->program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end: while it stays open, the read end never reports end of
  // file and Readable would never finish.
  close(ends[1]);
  // posix_spawn returns the error number, so the message uses that and not errno.
  if (spawned != 0) {
    close(ends[0]);
    return base::Errorf("x11: start %s: %s", command->program, std::strerror(spawned));
  }
  // Readable loops until the pipe is empty; on a blocking descriptor its last read would hold up
  // the host's thread.
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  pipe_ = ends[0];
  output_.clear();
  // The pipe closes only once the host has let go of the watch, which may be
  // a little after the chooser finished from inside the watch's own call.
  const int watched = pipe_;
  // If the watch is refused, owns_pipe_ is still true, so Finish closes the descriptor itself. The
  // closing lambda holds the number by value, as Finish sets pipe_ to -1 before a deferred close
  // may run.
  auto watch = WatchRunLoopDescriptor(
      loop, watched, [this] { Readable(); }, [watched] { close(watched); });
  if (!watch) {
    Finish(false);
    return watch.error();
  }
  watch_ = std::move(*watch);
  owns_pipe_ = false;
  done_ = std::move(done);
  return {};
}

void FileChooser::Readable() {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_, chunk, sizeof chunk);
    if (got > 0) {
      // A path is short; anything far longer is not one.
      if (output_.size() < 65536) output_.append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // end of the output, or the pipe failed
  }
  Finish(true);
}

void FileChooser::Finish(bool deliver) {
  // Stopping comes first, so a pipe owned by the watch is closed through its `released` callback
  // and not a second time here.
  if (watch_) watch_->Stop();
  watch_.reset();
  if (pipe_ >= 0 && owns_pipe_) close(pipe_);
  pipe_ = -1;
  owns_pipe_ = true;
  bool confirmed = false;
  if (pid_ > 0) {
    if (!deliver) kill(pid_, SIGKILL);
    // The chooser closed its output and is exiting; give it a moment, then
    // end it, so a reap never waits long.
    int status = 0;
    pid_t reaped = 0;
    // At most 50 tries 2 ms apart, about 100 ms in all; waitpid gives 0 while the child still
    // runs.
    for (int attempt = 0; attempt < 50; ++attempt) {
      reaped = waitpid(pid_, &status, WNOHANG);
      if (reaped != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (reaped == 0) {
      kill(pid_, SIGKILL);
      reaped = waitpid(pid_, &status, 0);
    } else if (reaped < 0 && errno == ECHILD) {
      // Someone else (a host's child handler) reaped it: judge by the output.
      status = 0;
      reaped = pid_;
    }
    // Text alone is no answer: the child must also have exited normally with code 0, which a
    // killed one did not.
    confirmed = reaped == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  pid_ = 0;
  // The callback and the path move to locals and every member is reset before the call, so `done`
  // may start a new chooser. No member is touched after it returns.
  std::function<void(const std::string&)> done = std::move(done_);
  done_ = nullptr;
  std::string path = std::move(output_);
  output_.clear();
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (deliver && confirmed && !path.empty() && done) done(path);
}

void FileChooser::Cancel() {
  if (!Running()) return;
  Finish(false);
}

}  // namespace tavrok::ui::x11
