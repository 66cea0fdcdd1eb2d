// Script files: the one-step replacement of a saved script.
#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <csignal>
#include <string>
#include <vector>

#include "quirnel/editor/view/script_files.h"
#include "view_scratch_directory.h"

namespace quirnel::editor {
namespace {

using testing::contents;
using testing::permissions;
using testing::scratchDirectory;
using testing::write;

TEST(ReplaceScriptFile, NewFileIsPrivateAndExistingFileKeepsItsPermissions) {
  struct permissionCase {
    const char* name;
    bool exists;
    mode_t before;
    mode_t after;
  };
  if (!testing::kPermissionBits) GTEST_SKIP() << "Windows files have no POSIX permission bits";
  const permissionCase cases[] = {
      {"new file", false, 0, 0600},          {"shared 0644", true, 0644, 0644},
      {"executable 0755", true, 0755, 0755}, {"group writable 0664", true, 0664, 0664},
      {"owner only 0600", true, 0600, 0600},
  };
  for (const permissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratchDirectory dir;
    const std::string target = dir.file("Script.qnl");
    if (c.exists) write(target, "old text that is longer than the new one\n", c.before);

    EXPECT_FALSE(replaceScriptFile(target, "begin\nend;"));
    EXPECT_EQ(contents(target), "begin\nend;");
    EXPECT_EQ(permissions(target), c.after);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Script.qnl"}) << "a temporary file was left";
  }
}

TEST(ReplaceScriptFile, AFailedSaveLeavesTheTargetAndNoStrayFile) {
  scratchDirectory dir;
  // A target that is a directory: the rename fails after the temporary file
  // was written, whoever runs the test.
  const std::string folder = dir.file("Folder.qnl");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  base::Error err = replaceScriptFile(folder, "text");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find(folder), std::string::npos) << err.Message();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Folder.qnl"});

  // A directory that does not exist: no temporary file can be made.
  err = replaceScriptFile(dir.file("missing/Script.qnl"), "text");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("missing/.quirnel-*.qnl"), std::string::npos) << err.Message();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Folder.qnl"});
}

#if !defined(_WIN32)  // a file-size limit (RLIMIT_FSIZE) exists only on POSIX systems
TEST(ReplaceScriptFile, AFailedWriteKeepsTheOldScript) {
  scratchDirectory dir;
  const std::string target = dir.file("Script.qnl");
  write(target, "kept", 0644);
  // A file-size limit makes the write fail part way, whoever runs the test.
  auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  base::Error err = replaceScriptFile(target, std::string(100, 'x'));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
  std::signal(SIGXFSZ, previousSignal);

  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("write " + dir.path() + "/.quirnel-", 0), 0u) << err.Message();
  EXPECT_EQ(contents(target), "kept");
  EXPECT_EQ(permissions(target), 0644u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Script.qnl"});
}
#endif

TEST(ReplaceScriptFile, ReadOnlyDirectoryRefusesTheSave) {
  if (quirnel::testing_support::IgnoresDirectoryPermissions()) {
    GTEST_SKIP() << "root, and Windows, ignore directory permissions";
  }
  scratchDirectory dir;
  const std::string target = dir.file("Script.qnl");
  write(target, "kept", 0644);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_TRUE(replaceScriptFile(target, "lost"));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(contents(target), "kept");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Script.qnl"});
}

TEST(ReplaceScriptFile, RelativeNameLandsInTheWorkingDirectory) {
  scratchDirectory dir;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  base::Error err = replaceScriptFile("Plain.qnl", "x");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(contents(dir.file("Plain.qnl")), "x");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Plain.qnl"});
}

}  // namespace
}  // namespace quirnel::editor
