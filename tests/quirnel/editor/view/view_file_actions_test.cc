// Loading and saving script files through the toolbar's panels.
#include <filesystem>
#include <string>
#include <vector>

#include "view_fake_frontend.h"
#include "view_scratch_directory.h"

namespace quirnel::editor {
namespace {

using testing::attachedEditor;
using testing::contents;
using testing::permissions;
using testing::scratchDirectory;
using testing::write;

class ScriptFileActions : public attachedEditor {
 protected:
  scratchDirectory dir;
};

TEST_F(ScriptFileActions, SaveThroughThePanelWritesTheDraftAndKeepsThePermissions) {
  const std::string target = dir.file("Mine.qnl");
  write(target, "old", 0644);
  editor.reset("var\n  X : Double;");
  frontend->click(kToolbarSave);
  ASSERT_TRUE(editor.picking());
  EXPECT_EQ(picker().shown, testing::fakePicker::kind::save);
  EXPECT_EQ(picker().options.title, "Save VST Quirnel");
  EXPECT_EQ(picker().options.initialPath, "Script.qnl");
  EXPECT_EQ(picker().options.extensions, std::vector<std::string>{"qnl"});
  EXPECT_TRUE(picker().options.useURLPath);
  EXPECT_FALSE(picker().options.requireSheet);

  picker().choose(target);
  EXPECT_EQ(contents(target), "var\n  X : Double;");
  if (testing::kPermissionBits) {
    EXPECT_EQ(permissions(target), 0644u);
  }
  EXPECT_FALSE(editor.displayStatus);
  EXPECT_EQ(surface().status, "");
}

TEST_F(ScriptFileActions, FailedSaveShowsTheErrorAndLeavesNoFile) {
  const std::string folder = dir.file("Taken.qnl");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  editor.saveDraft(folder);
  EXPECT_TRUE(editor.displayStatus);
  EXPECT_NE(editor.status.find("Taken.qnl"), std::string::npos) << editor.status;
  EXPECT_EQ(surface().status, editor.status);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Taken.qnl"});

  editor.saveDraft(dir.file("absent/Script.qnl"));
  EXPECT_NE(surface().status.find("absent/.quirnel-*.qnl"), std::string::npos) << surface().status;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Taken.qnl"});
}

TEST_F(ScriptFileActions, SaveIntoReadOnlyDirectoryShowsTheError) {
  if (quirnel::testing_support::IgnoresDirectoryPermissions()) {
    GTEST_SKIP() << "root, and Windows, ignore directory permissions";
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  editor.saveDraft(dir.file("Script.qnl"));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_TRUE(editor.displayStatus);
  EXPECT_NE(editor.status.find("Permission denied"), std::string::npos) << editor.status;
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ScriptFileActions, LoadReplacesTheDraftWithLineFeedsAndWithoutCompiling) {
  const std::string source = dir.file("Crlf.qnl");
  write(source, "var\r\n  A : Double;\rbegin", 0644);
  editor.row = 3;
  editor.column = 2;
  editor.status = "before";
  editor.displayStatus = true;
  frontend->click(kToolbarLoad);
  EXPECT_EQ(picker().shown, testing::fakePicker::kind::open);
  EXPECT_EQ(picker().options.title, "Load VST Quirnel");
  EXPECT_EQ(picker().options.initialPath, "");
  picker().choose(source);

  EXPECT_EQ(editor.draft, "var\n  A : Double;\nbegin");
  EXPECT_EQ(editor.caret, 0);
  EXPECT_EQ(editor.anchor, 0);
  EXPECT_EQ(editor.firstLineEnd, 0);
  EXPECT_EQ(editor.row, 0);
  EXPECT_EQ(editor.column, 0);
  EXPECT_EQ(editor.status, "before") << "a load leaves the status line alone";
  EXPECT_EQ(owner.active(), nullptr) << "a loaded script is not compiled";

  // Saving afterwards writes line feeds only.
  const std::string copy = dir.file("Copy.qnl");
  editor.saveDraft(copy);
  EXPECT_EQ(contents(copy), "var\n  A : Double;\nbegin");
}

TEST_F(ScriptFileActions, LoadFailuresShowTheReadersErrorAndKeepTheDraft) {
  const std::string big = dir.file("Big.qnl");
  write(big, std::string(131073, ' '), 0644);
  const std::string exact = dir.file("Exact.qnl");
  write(exact, std::string(131072, ' '), 0644);
  editor.reset("kept");

  editor.loadDraft(big);
  EXPECT_EQ(editor.draft, "kept");
  EXPECT_EQ(surface().status, "script exceeds 131072 bytes");

  editor.loadDraft(dir.file("Nowhere.qnl"));
  EXPECT_EQ(editor.draft, "kept");
  EXPECT_NE(surface().status.find("Nowhere.qnl"), std::string::npos) << surface().status;

  editor.loadDraft(exact);
  EXPECT_EQ(editor.size(), 131072);
}

}  // namespace
}  // namespace quirnel::editor
