// Loading and saving script files through the toolbar's panels.
#include <filesystem>
#include <string>
#include <vector>

#include "view_fake_frontend.h"
#include "view_scratch_directory.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;
using testing::Contents;
using testing::Permissions;
using testing::ScratchDirectory;
using testing::Write;

// The tests reach the files in two ways: through a toolbar click and the fake panel's Choose, or
// by handing a path straight to SaveDraft or LoadDraft. Either way they then check the draft, the
// status line or what is on disk.
class ScriptFileActions : public AttachedEditor {
 protected:
  // gtest builds a new fixture for each test, so Entries() lists only what that test put here.
  ScratchDirectory dir_;
};

TEST_F(ScriptFileActions, SaveThroughThePanelWritesTheDraftAndKeepsThePermissions) {
  const std::string target = dir_.File("Mine.qnl");
  // The file exists beforehand with other contents and a known mode, so the save has something to
  // replace and permissions to keep.
  Write(target, "old", 0644);
  editor_.Reset("var\n  X : Double;");
  frontend_->Click(kToolbarSave);
  ASSERT_TRUE(editor_.Picking());
  EXPECT_EQ(Picker().shown, testing::FakePicker::Kind::kSave);
  EXPECT_EQ(Picker().options.title, "Save VST Quirnel");
  EXPECT_EQ(Picker().options.initial_path, "Script.qnl");
  EXPECT_EQ(Picker().options.extensions, std::vector<std::string>{"qnl"});
  EXPECT_TRUE(Picker().options.use_url_path);
  EXPECT_FALSE(Picker().options.require_sheet);

  // The click only opened the panel; the path arrives here, and the file is already written when
  // Choose returns.
  Picker().Choose(target);
  EXPECT_EQ(Contents(target), "var\n  X : Double;");
  if (testing::kPermissionBits) {
    EXPECT_EQ(Permissions(target), 0644u);
  }
  EXPECT_FALSE(editor_.display_status);
  EXPECT_EQ(Surface().status, "");
}

TEST_F(ScriptFileActions, FailedSaveShowsTheErrorAndLeavesNoFile) {
  const std::string folder = dir_.File("Taken.qnl");
  // A directory already has the target's name, so the script cannot be put there. The entry list
  // below would show a file left behind by the attempt.
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  editor_.SaveDraft(folder);
  EXPECT_TRUE(editor_.display_status);
  EXPECT_NE(editor_.status.find("Taken.qnl"), std::string::npos) << editor_.status;
  EXPECT_EQ(Surface().status, editor_.status);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Taken.qnl"});

  // With the parent folder missing, the error names a .quirnel-*.qnl file in that folder instead
  // of Script.qnl.
  editor_.SaveDraft(dir_.File("absent/Script.qnl"));
  EXPECT_NE(Surface().status.find("absent/.quirnel-*.qnl"), std::string::npos) << Surface().status;
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Taken.qnl"});
}

TEST_F(ScriptFileActions, SaveIntoReadOnlyDirectoryShowsTheError) {
  if (quirnel::testing_support::IgnoresDirectoryPermissions()) {
    GTEST_SKIP() << "root, and Windows, ignore directory permissions";
  }
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
  editor_.SaveDraft(dir_.File("Script.qnl"));
  // Write permission comes back before the expectations, so that the directory can be emptied
  // again whichever of them fails.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  EXPECT_TRUE(editor_.display_status);
  EXPECT_NE(editor_.status.find("Permission denied"), std::string::npos) << editor_.status;
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(ScriptFileActions, LoadReplacesTheDraftWithLineFeedsAndWithoutCompiling) {
  const std::string source = dir_.File("Crlf.qnl");
  // CR LF counts as one line break and a lone CR as another, so the draft gets two line feeds.
  Write(source, "var\r\n  A : Double;\rbegin", 0644);
  // Values other than zero, so that the zeros expected after the load show a reset.
  editor_.row = 3;
  editor_.column = 2;
  editor_.status = "before";
  editor_.display_status = true;
  frontend_->Click(kToolbarLoad);
  EXPECT_EQ(Picker().shown, testing::FakePicker::Kind::kOpen);
  EXPECT_EQ(Picker().options.title, "Load VST Quirnel");
  EXPECT_EQ(Picker().options.initial_path, "");
  Picker().Choose(source);

  EXPECT_EQ(editor_.draft, "var\n  A : Double;\nbegin");
  EXPECT_EQ(editor_.caret, 0);
  EXPECT_EQ(editor_.anchor, 0);
  EXPECT_EQ(editor_.row, 0);
  EXPECT_EQ(editor_.column, 0);
  EXPECT_EQ(editor_.status, "before") << "a load leaves the status line alone";
  EXPECT_EQ(owner_.Active(), nullptr) << "a loaded script is not compiled";

  // Saving afterwards writes line feeds only.
  const std::string copy = dir_.File("Copy.qnl");
  editor_.SaveDraft(copy);
  EXPECT_EQ(Contents(copy), "var\n  A : Double;\nbegin");
}

TEST_F(ScriptFileActions, LoadFailuresShowTheReadersErrorAndKeepTheDraft) {
  const std::string big = dir_.File("Big.qnl");
  // One byte over the limit of 131072; Exact.qnl below sits right on it and must load.
  Write(big, std::string(131073, ' '), 0644);
  const std::string exact = dir_.File("Exact.qnl");
  Write(exact, std::string(131072, ' '), 0644);
  editor_.Reset("kept");

  editor_.LoadDraft(big);
  EXPECT_EQ(editor_.draft, "kept");
  EXPECT_EQ(Surface().status, "script exceeds 131072 bytes");

  editor_.LoadDraft(dir_.File("Nowhere.qnl"));
  EXPECT_EQ(editor_.draft, "kept");
  EXPECT_NE(Surface().status.find("Nowhere.qnl"), std::string::npos) << Surface().status;

  editor_.LoadDraft(exact);
  EXPECT_EQ(editor_.size(), 131072);
}

}  // namespace
}  // namespace quirnel::editor
