// The file chooser as a child process: which tool and argument vector, the
// answer read through the run loop, and cancelling a chooser that runs.
#include "ui/x11/chooser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "x11_test_host.h"

namespace tavrok::ui::x11 {
namespace {

namespace fs = std::filesystem;

// The smallest load request, for the tests that care about the process and its answer and not
// about the argument vector.
ChooserRequest Titled(const std::string& title) {
  return {.save = false, .title = title, .patterns = {}, .proposed_name = {}};
}

// A directory of fake tools, removed afterwards.
class ToolDir {
 public:
  ToolDir() {
    // mkdtemp writes the unique name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/quirnel-chooser-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Removes the whole tree, which includes files the fake tools wrote beside themselves while they
  // ran, such as "args".
  ~ToolDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  // A shell script `name` with `body`, executable unless told otherwise.
  void Tool(const std::string& name, const std::string& body, bool executable = true) const {
    const std::string file = path_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run; Linux refuses to execute a file that is still open
    // for writing. An existing tool of the same name is overwritten.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    // A file made by a stream has no execute bits, so the mode is set explicitly in both cases.
    chmod(file.c_str(), executable ? 0755 : 0644);
  }
  // A file that does not exist reads as an empty string, so a tool that never ran shows up as a
  // mismatch in the comparison.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// PATH with the fake tools first, for the length of a test.
class PathFirst {
 public:
  explicit PathFirst(const std::string& dir) {
    const char* old = std::getenv("PATH");
    old_ = old != nullptr ? old : "";
    // The old entries stay behind the fake ones because the scripts still need the system's own
    // commands, such as dirname and sleep.
    setenv("PATH", (dir + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(ChooserCommand, PicksTheFirstInstalledToolWithFixedArguments) {
  const ChooserRequest load{
      .save = false, .title = "Load VST Quirnel", .patterns = {"*.qnl"}, .proposed_name = ""};
  const ChooserRequest save{
      .save = true, .title = "Save VST Quirnel", .patterns = {"*.qnl"}, .proposed_name = "Script.qnl"};
  ToolDir both;
  both.Tool("zenity", "");
  both.Tool("kdialog", "");
  ToolDir kde;
  kde.Tool("kdialog", "");
  // Zenity is otherwise preferred, as the first directory with both tools shows, so this file
  // proves that the search checks the execute bit before it settles on a name.
  kde.Tool("zenity", "", false);  // not executable: not a tool
  ToolDir none;

  const struct {
    const char* name;
    const ToolDir& dir;
    const ChooserRequest& request;
    // The first element does double duty: it is the expected argument zero and, joined to the
    // directory, the expected program path.
    std::vector<std::string> want;
  } cases[] = {
      {"zenity load",
       both,
       load,
       {"zenity", "--file-selection", "--title=Load VST Quirnel", "--file-filter=*.qnl"}},
      {"zenity save",
       both,
       save,
       {"zenity", "--file-selection", "--title=Save VST Quirnel", "--save", "--confirm-overwrite",
        "--filename=Script.qnl", "--file-filter=*.qnl"}},
      {"kdialog load",
       kde,
       load,
       {"kdialog", "--title", "Load VST Quirnel", "--getopenfilename", ".", "*.qnl"}},
      {"kdialog save",
       kde,
       save,
       {"kdialog", "--title", "Save VST Quirnel", "--getsavefilename", "Script.qnl", "*.qnl"}},
  };
  for (const auto& c : cases) {
    // The leading entry names a directory that does not exist, so the search has to step over it
    // to reach the fake tools.
    auto command = ChooserCommandFor(c.request, "/nonexistent:" + c.dir.Path());
    ASSERT_TRUE(command.Ok()) << c.name;
    EXPECT_EQ(command.value().program, c.dir.Path() + "/" + c.want[0]) << c.name;
    EXPECT_EQ(command.value().arguments, c.want) << c.name;
  }
  auto missing = ChooserCommandFor(load, none.Path());
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.error().Message(), kNoChooserMessage);
}

// The loop walks its handler list while calling the chooser's watch, and
// fails the test if the watch leaves the list from inside that call; the
// kit's tick plays the editor's timer, after which the host's list may
// change.
class ChooserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 1 ms timer does nothing itself. Its calls give the kit a moment outside the handler
    // walk, in which a watch stopped during its own call can be taken off the host's list.
    auto made = StartRunLoopTimer(loop_.RunLoop(), 1, [] {});
    ASSERT_TRUE(made.Ok());
    tick_ = std::move(made.value());
  }
  void TearDown() override {
    // The timer must go before the counts are checked, since its registration holds references;
    // the one that remains is the loop's own.
    tick_.reset();
    EXPECT_EQ(loop_.HandlerCount(), 0u);
    EXPECT_EQ(loop_.Refs().Count(), 1);
  }
  // Runs the loop until the finished chooser's watch has left it.
  bool WatchLeaves() {
    // Running() can turn false inside the watch's own call, while the handler is still listed, so
    // the tests wait for the list separately.
    return loop_.RunUntil([&] { return loop_.HandlerCount() == 0; });
  }
  ToolDir tools_;
  x11test::PollRunLoop loop_;
  // Declared after loop_, so it is destroyed first if a test ends before TearDown has reset it.
  std::unique_ptr<RunLoopRegistration> tick_;
};

TEST_F(ChooserRun, DeliversTheChosenPathOnceThroughTheRunLoop) {
  // The fake tool writes its arguments one to a line into a file beside itself, then prints a path
  // with a space in it, which must come through whole.
  tools_.Tool(
      "zenity",
      "for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\necho '/tmp/my script.qnl'\n");
  PathFirst path(tools_.Path());
  FileChooser chooser;
  std::vector<std::string> got;
  // Start returns an error that tests true on failure, so a false value means the chooser is
  // running.
  ASSERT_FALSE(chooser.Start(
      loop_.RunLoop(),
      {.save = true, .title = "Save VST Quirnel", .patterns = {"*.qnl"}, .proposed_name = "Script.qnl"},
      [&](const std::string& p) { got.push_back(p); }));
  EXPECT_TRUE(chooser.Running());
  EXPECT_EQ(loop_.HandlerCount(), 1u);
  // A second start while one runs does nothing.
  ASSERT_FALSE(chooser.Start(loop_.RunLoop(), Titled(""),
                             [&](const std::string& p) { got.push_back("second " + p); }));
  ASSERT_TRUE(loop_.RunUntil([&] { return !chooser.Running(); }));
  // One entry proves three things: the callback ran once, the second start's callback never ran,
  // and the newline after the path was dropped.
  EXPECT_EQ(got, std::vector<std::string>{"/tmp/my script.qnl"});
  EXPECT_EQ(tools_.Read("args"),
            "--file-selection\n--title=Save VST Quirnel\n--save\n--confirm-overwrite\n--filename=Script.qnl\n"
            "--file-filter=*.qnl\n");
  EXPECT_TRUE(WatchLeaves());
}

TEST_F(ChooserRun, ACancelledOrFailedChooserDeliversNothing) {
  // The middle case prints a usable path but exits with 1, so the exit status has to outweigh the
  // output; the last exits with 0 but names nothing.
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"cancelled", "exit 1\n"},
      {"printed and failed", "echo /tmp/x.qnl; exit 1\n"},
      {"confirmed nothing", "exit 0\n"},
  };
  for (const auto& c : cases) {
    tools_.Tool("zenity", c.body);
    PathFirst path(tools_.Path());
    FileChooser chooser;
    bool called = false;
    ASSERT_FALSE(chooser.Start(loop_.RunLoop(), Titled("t"), [&](const std::string&) { called = true; }))
        << c.name;
    ASSERT_TRUE(loop_.RunUntil([&] { return !chooser.Running(); })) << c.name;
    // Waiting here gives the next case an empty handler list to start from.
    EXPECT_TRUE(WatchLeaves()) << c.name;
    EXPECT_FALSE(called) << c.name;
  }
}

TEST_F(ChooserRun, CancelEndsTheProcessWithoutAResult) {
  // With exec, sleep takes over the shell's process, so the pid the chooser knows is the only one
  // to end. Without it, a killed shell could leave sleep running for the rest of its 30 seconds.
  tools_.Tool("zenity", "exec sleep 30\n");
  PathFirst path(tools_.Path());
  FileChooser chooser;
  bool called = false;
  ASSERT_FALSE(chooser.Start(loop_.RunLoop(), Titled("t"), [&](const std::string&) { called = true; }));
  // Taken before Cancel, because the checks below need the number after the chooser has let go of
  // the process.
  const pid_t pid = chooser.Pid();
  ASSERT_GT(pid, 0);
  loop_.RunFor(20);
  chooser.Cancel();
  EXPECT_FALSE(chooser.Running());
  // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it has also
  // been reaped, since a zombie would still be found.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // Cancel is called from outside the loop, so the watch leaves the list at once and there is no
  // tick to wait for.
  EXPECT_EQ(loop_.HandlerCount(), 0u);
  // A few more rounds would bring out a callback that was still on its way.
  loop_.RunFor(20);
  EXPECT_FALSE(called);
}

TEST_F(ChooserRun, WithoutAToolTheStartFailsWithTheHint) {
  // Used here for its destructor, which puts PATH back after the next line has replaced it
  // completely.
  PathFirst path(tools_.Path());
  // Only the empty tool directory remains, so a chooser installed on the machine cannot be found
  // and started.
  setenv("PATH", tools_.Path().c_str(), 1);
  FileChooser chooser;
  base::Error error = chooser.Start(loop_.RunLoop(), Titled("t"), [](const std::string&) {});
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Message(), kNoChooserMessage);
  EXPECT_FALSE(chooser.Running());
}

}  // namespace
}  // namespace tavrok::ui::x11
