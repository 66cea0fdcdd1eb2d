// Script files: the one-step replacement of a saved script.
#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <string>
#include <vector>

#include "quirnel/editor/view/script_files.h"
#include "view_scratch_directory.h"

namespace quirnel::editor {
namespace {

using testing::Contents;
using testing::Permissions;
using testing::ScratchDirectory;
using testing::Write;

// What a new file gets from any editor: 0666 less the umask.
mode_t NewFileMode() {
#if defined(_WIN32)
  // Only keeps the case table building; the permission test skips on Windows before it gets here.
  return 0666;
#else
  // The umask can be read only by setting it, so it is cleared and put back at once. With a umask
  // of 022 the result is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
#endif
}

TEST(ReplaceScriptFile, NewFileGetsTheUsualRightsAndExistingFileKeepsItsOwn) {
  struct PermissionCase {
    const char* name;
    bool exists;
    mode_t before;
    mode_t after;
  };
  if (!testing::kPermissionBits) GTEST_SKIP() << "Windows files have no POSIX permission bits";
  // For a new file the mode before is unused and the expected one comes from the umask. Existing
  // files must keep their mode, including 0664 and 0755, which a plain new file would not get
  // under a umask of 022.
  const PermissionCase cases[] = {
      {"new file", false, 0, NewFileMode()}, {"shared 0644", true, 0644, 0644},
      {"executable 0755", true, 0755, 0755}, {"group writable 0664", true, 0664, 0664},
      {"owner only 0600", true, 0600, 0600},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string target = dir.File("Script.qnl");
    // The old text is the longer one, so a save that overwrote it in place without truncating
    // would leave a tail behind.
    if (c.exists) Write(target, "old text that is longer than the new one\n", c.before);

    EXPECT_FALSE(ReplaceScriptFile(target, "begin\nend;"));
    EXPECT_EQ(Contents(target), "begin\nend;");
    EXPECT_EQ(Permissions(target), c.after);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Script.qnl"}) << "a temporary file was left";
  }
}

TEST(ReplaceScriptFile, AFailedSaveLeavesTheTargetAndNoStrayFile) {
  ScratchDirectory dir;
  // A target that is a directory: the rename fails after the temporary file
  // was written, whoever runs the test.
  const std::string folder = dir.File("Folder.qnl");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  base::Error err = ReplaceScriptFile(folder, "text");
  ASSERT_TRUE(err);
  // The message must name the target the user chose, not just the temporary file.
  EXPECT_NE(err.Message().find(folder), std::string::npos) << err.Message();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Folder.qnl"});

  // A directory that does not exist: no temporary file can be made.
  err = ReplaceScriptFile(dir.File("missing/Script.qnl"), "text");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("missing/.quirnel-*.qnl"), std::string::npos) << err.Message();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Folder.qnl"});
}

#if !defined(_WIN32)  // a file-size limit (RLIMIT_FSIZE) exists only on POSIX systems
TEST(ReplaceScriptFile, AFailedWriteKeepsTheOldScript) {
  ScratchDirectory dir;
  const std::string target = dir.File("Script.qnl");
  Write(target, "kept", 0644);
  // A file-size limit makes the write fail part way, whoever runs the test.
  auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit is lowered, so the test can raise it again without special rights. The 100
  // bytes below go past the 16 allowed.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  base::Error err = ReplaceScriptFile(target, std::string(100, 'x'));
  // The limit and the signal are put back before the checks, since a failed ASSERT returns at once
  // and would leave them in force for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  std::signal(SIGXFSZ, previous_signal);

  ASSERT_TRUE(err);
  // rfind from position 0 tests for a prefix: the failure is reported as a write to a temporary
  // file in the target's own directory.
  EXPECT_EQ(err.Message().rfind("write " + dir.Path() + "/.quirnel-", 0), 0u) << err.Message();
  EXPECT_EQ(Contents(target), "kept");
  EXPECT_EQ(Permissions(target), 0644u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Script.qnl"});
}
#endif

TEST(ReplaceScriptFile, ReadOnlyDirectoryRefusesTheSave) {
  if (quirnel::testing_support::IgnoresDirectoryPermissions()) {
    GTEST_SKIP() << "root, and Windows, ignore directory permissions";
  }
  ScratchDirectory dir;
  const std::string target = dir.File("Script.qnl");
  Write(target, "kept", 0644);
  // The script itself stays writable at 0644. The save is refused because no file can be created
  // or renamed in the directory, and the rights come back before the checks.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_TRUE(ReplaceScriptFile(target, "lost"));
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  EXPECT_EQ(Contents(target), "kept");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Script.qnl"});
}

TEST(ReplaceScriptFile, RelativeNameLandsInTheWorkingDirectory) {
  ScratchDirectory dir;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  // The working directory belongs to the whole process, so it is restored before the result is
  // checked.
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  base::Error err = ReplaceScriptFile("Plain.qnl", "x");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(Contents(dir.File("Plain.qnl")), "x");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Plain.qnl"});
}

}  // namespace
}  // namespace quirnel::editor
