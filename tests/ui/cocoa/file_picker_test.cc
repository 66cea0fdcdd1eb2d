// The kit's file picker against the stand-in panels: sheet or free-standing,
// options, results, and the generations that make late completions stale.
#include "ui/cocoa/file_picker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

class FilePickerTest : public StandinTest {
 protected:
  std::function<void(const std::string&)> record() {
    return [this](const std::string& path) {
      chosen.push_back(path);
      pickingInDone = picker.Picking();
    };
  }
  FilePanelOptions options(bool sheet = false) {
    FilePanelOptions o;
    o.Title = "Load VST Quirnel";
    o.Extensions = {"qnl"};
    o.RequireSheet = sheet;
    o.UseURLPath = true;
    return o;
  }

  FilePicker picker;
  std::vector<std::string> chosen;
  std::optional<bool> pickingInDone;
};

TEST_F(FilePickerTest, RefusesAMissingAnchorOrCallback) {
  EXPECT_EQ(picker.Open(0, options(), record()).Message(), "invalid Cocoa file picker");
  EXPECT_EQ(picker.Open(asId(parent), options(), nullptr).Message(), "invalid Cocoa file picker");
  EXPECT_FALSE(picker.Picking());
}

TEST_F(FilePickerTest, NeedsAWindowAndTheMainThread) {
  st::id loose = st::makeView({0, 0, 10, 10}, false);
  EXPECT_EQ(picker.Open(asId(loose), options(), record()).Message(), "Cocoa file picker requires a window");
  st::release(loose);
  st::setMainThread(false);
  EXPECT_EQ(picker.Open(asId(parent), options(), record()).Message(),
            "show Cocoa file picker on the AppKit main thread");
  EXPECT_FALSE(picker.Picking());
}

TEST_F(FilePickerTest, AnOpenPanelChoosesOneFileOfTheGivenTypes) {
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  EXPECT_TRUE(picker.Picking());
  const st::panelRecord p = st::lastPanel();
  EXPECT_FALSE(p.save);
  EXPECT_EQ(p.title, "Load VST Quirnel");
  EXPECT_THAT(p.allowedTypes, ::testing::ElementsAre("qnl"));
  EXPECT_TRUE(p.canChooseFiles);
  EXPECT_FALSE(p.canChooseDirectories);
  EXPECT_FALSE(p.multiple);
  EXPECT_FALSE(p.packages);
  EXPECT_TRUE(p.asSheet);
  EXPECT_EQ(p.sheetWindow, window);
  EXPECT_EQ(p.directory, "");
  EXPECT_EQ(p.nameField, "");

  st::completePanel(1, "/tmp/a b.qnl");
  EXPECT_THAT(chosen, ::testing::ElementsAre("/tmp/a b.qnl"));
  EXPECT_EQ(pickingInDone, false);
  EXPECT_FALSE(picker.Picking());
  EXPECT_EQ(st::liveBlocks(), 0);
  EXPECT_EQ(st::refCount(p.panel), 1);  // only the stand-in's own record holds it
}

TEST_F(FilePickerTest, InitialPathsGiveTheDirectoryAndTheProposedName) {
  struct row {
    bool save;
    std::string initial, directory, name;
  };
  for (const row& r :
       {row{true, "Script.qnl", "", "Script.qnl"}, row{true, "/home/me/a.qnl", "/home/me", "a.qnl"},
        row{false, "/home/me/a.qnl", "/home/me", ""}}) {
    FilePanelOptions o = options();
    o.InitialPath = r.initial;
    ASSERT_FALSE(r.save ? picker.Save(asId(parent), o, record()) : picker.Open(asId(parent), o, record()));
    EXPECT_EQ(st::lastPanel().save, r.save);
    EXPECT_EQ(st::lastPanel().directory, r.directory) << r.initial;
    EXPECT_EQ(st::lastPanel().nameField, r.name) << r.initial;
    st::completePanel(0, "");
  }
  EXPECT_TRUE(chosen.empty());
}

TEST_F(FilePickerTest, SheetOrFreeStanding) {
  st::id other = st::makeView({0, 0, 1, 1}, false);
  struct row {
    bool existingSheet, windowIsSheet, requireSheet;
    std::string error;
    bool asSheet;
  };
  for (const row& r : {row{false, false, false, "", true}, row{true, false, false, "", false},
                       row{true, false, true, "Cocoa file picker window already has a sheet", false},
                       row{false, true, false, "", false}, row{false, true, true, "", true}}) {
    st::setAttachedSheet(window, r.existingSheet ? other : nullptr);
    st::setSheet(window, r.windowIsSheet);
    base::Error err = picker.Open(asId(parent), options(r.requireSheet), record());
    EXPECT_EQ(err ? err.Message() : "", r.error);
    if (err) {
      EXPECT_FALSE(picker.Picking());
      continue;
    }
    EXPECT_EQ(st::lastPanel().asSheet, r.asSheet);
    picker.Close();
  }
  st::setAttachedSheet(window, nullptr);
  st::release(other);
}

TEST_F(FilePickerTest, ASecondShowWhileOpenLeavesThePanelAlone) {
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  const st::id first = st::lastPanel().panel;
  EXPECT_FALSE(picker.Save(asId(parent), options(), record()));
  EXPECT_EQ(st::lastPanel().panel, first);
  st::completePanel(1, "/tmp/x.qnl");
  EXPECT_THAT(chosen, ::testing::ElementsAre("/tmp/x.qnl"));
}

TEST_F(FilePickerTest, CancelAndNonFileResultsCallNothing) {
  struct row {
    long response;
    std::string path;
    bool fileURL;
  };
  for (const row& r : {row{0, "/tmp/x.qnl", true}, row{1, "", true}, row{1, "/tmp/x.qnl", false}}) {
    ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
    st::completePanel(r.response, r.path, r.fileURL);
    EXPECT_FALSE(picker.Picking());
  }
  EXPECT_TRUE(chosen.empty());
}

TEST_F(FilePickerTest, TheFileSystemRepresentationUnlessURLPathsAreAsked) {
  FilePanelOptions o = options();
  o.UseURLPath = false;
  ASSERT_FALSE(picker.Open(asId(parent), o, record()));
  st::completePanel(1, "/tmp/fs.qnl");
  EXPECT_THAT(chosen, ::testing::ElementsAre("/tmp/fs.qnl"));
}

TEST_F(FilePickerTest, CloseCancelsAndTheCompletionFindsItStale) {
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  picker.Close();
  EXPECT_EQ(st::lastPanel().cancels, 1);
  EXPECT_FALSE(picker.Picking());
  EXPECT_EQ(st::liveBlocks(), 0);
  picker.Close();  // idle: nothing
  picker.Close();
  EXPECT_EQ(st::lastPanel().cancels, 1);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(FilePickerTest, ARequiredSheetIsEndedOnItsWindow) {
  ASSERT_FALSE(picker.Open(asId(parent), options(true), record()));
  picker.Close();
  EXPECT_EQ(st::lastPanel().endSheets, 1);
  EXPECT_EQ(st::lastPanel().cancels, 0);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(FilePickerTest, ALateCompletionOfAClosedPanelDoesNothingEvenWithANewPanelOpen) {
  st::setPanelEndDeferred(true);
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  const st::id first = st::lastPanel().panel;
  picker.Close();
  st::setPanelEndDeferred(false);
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  st::completePanelObject(first, 1, "/tmp/old.qnl");
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(picker.Picking());
  st::completePanel(1, "/tmp/new.qnl");
  EXPECT_THAT(chosen, ::testing::ElementsAre("/tmp/new.qnl"));
}

TEST_F(FilePickerTest, ConfirmingAfterTheAnchorLeftItsWindowDeliversNothing) {
  ASSERT_FALSE(picker.Open(asId(parent), options(), record()));
  const st::id p = st::lastPanel().panel;
  st::retain(parent);
  st::removeFromSuperview(parent);
  st::completePanel(1, "/tmp/x.qnl");
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(picker.Picking());
  EXPECT_EQ(st::refCount(p), 1);  // the picker released its reference
  st::addSubview(st::contentView(window), parent);
  st::release(parent);
}

TEST_F(FilePickerTest, ThePanelKeepsTheAnchorAliveUntilItEnds) {
  st::id anchor = st::makeView({0, 0, 10, 10}, true);
  st::addSubview(parent, anchor);
  ASSERT_FALSE(picker.Open(asId(anchor), options(), record()));
  st::removeFromSuperview(anchor);
  st::release(anchor);  // the block still holds it
  st::completePanel(1, "/tmp/x.qnl");
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(st::liveBlocks(), 0);
}

TEST_F(FilePickerTest, AMissingPanelClassAnswerFails) {
  st::setPanelsUnavailable(true);
  EXPECT_EQ(picker.Open(asId(parent), options(), record()).Message(),
            "could not create the Cocoa file panel");
  EXPECT_FALSE(picker.Picking());
}

}  // namespace
}  // namespace tavrok::ui::cocoa
