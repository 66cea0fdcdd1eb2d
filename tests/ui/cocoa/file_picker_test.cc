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
  // The callback samples Picking() while it runs, which shows whether the picker went idle before
  // or after delivering. It captures the fixture itself, so it must not run once the test object
  // is gone.
  std::function<void(const std::string&)> Record() {
    return [this](const std::string& path) {
      chosen_.push_back(path);
      picking_in_done_ = picker_.Picking();
    };
  }
  // With sheet false the picker may choose a sheet or a free-standing panel; true makes it fail
  // rather than show a panel that is not a sheet.
  FilePanelOptions Options(bool sheet = false) {
    FilePanelOptions o;
    o.title = "Load VST Quirnel";
    o.extensions = {"qnl"};
    o.require_sheet = sheet;
    o.use_url_path = true;
    return o;
  }

  FilePicker picker_;
  std::vector<std::string> chosen_;
  // Stays empty until the callback runs, so comparing it with false fails both when the callback
  // never ran and when the picker still counted as picking.
  std::optional<bool> picking_in_done_;
};

TEST_F(FilePickerTest, RefusesAMissingAnchorOrCallback) {
  EXPECT_EQ(picker_.Open(0, Options(), Record()).Message(), "invalid Cocoa file picker");
  EXPECT_EQ(picker_.Open(AsId(parent_), Options(), nullptr).Message(), "invalid Cocoa file picker");
  EXPECT_FALSE(picker_.Picking());
}

TEST_F(FilePickerTest, NeedsAWindowAndTheMainThread) {
  // The view exists but was never put in a window, so it passes the check for a missing anchor and
  // fails on the next one.
  st::Id loose = st::MakeView({0, 0, 10, 10}, false);
  EXPECT_EQ(picker_.Open(AsId(loose), Options(), Record()).Message(), "Cocoa file picker requires a window");
  st::Release(loose);
  st::SetMainThread(false);
  // The anchor is the one that works in the other tests, so only the thread can cause this
  // refusal.
  EXPECT_EQ(picker_.Open(AsId(parent_), Options(), Record()).Message(),
            "show Cocoa file picker on the AppKit main thread");
  EXPECT_FALSE(picker_.Picking());
}

TEST_F(FilePickerTest, AnOpenPanelChoosesOneFileOfTheGivenTypes) {
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here means the panel was
  // shown.
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  EXPECT_TRUE(picker_.Picking());
  // Copied before completion, so the panel's id is still at hand for the reference count at the
  // end.
  const st::PanelRecord p = st::LastPanel();
  EXPECT_FALSE(p.save);
  EXPECT_EQ(p.title, "Load VST Quirnel");
  EXPECT_THAT(p.allowed_types, ::testing::ElementsAre("qnl"));
  EXPECT_TRUE(p.can_choose_files);
  EXPECT_FALSE(p.can_choose_directories);
  EXPECT_FALSE(p.multiple);
  EXPECT_FALSE(p.packages);
  // No sheet was required, yet a window without one gets the panel as a sheet by default.
  EXPECT_TRUE(p.as_sheet);
  EXPECT_EQ(p.sheet_window, window_);
  EXPECT_EQ(p.directory, "");
  EXPECT_EQ(p.name_field, "");

  // The space shows that the URL's path arrives as plain text, not percent-encoded.
  st::CompletePanel(1, "/tmp/a b.qnl");
  EXPECT_THAT(chosen_, ::testing::ElementsAre("/tmp/a b.qnl"));
  // The picker is idle before the callback runs, not only after it returns.
  EXPECT_EQ(picking_in_done_, false);
  EXPECT_FALSE(picker_.Picking());
  EXPECT_EQ(st::LiveBlocks(), 0);
  EXPECT_EQ(st::RefCount(p.panel), 1);  // only the stand-in's own record holds it
}

TEST_F(FilePickerTest, InitialPathsGiveTheDirectoryAndTheProposedName) {
  struct Row {
    bool save;
    std::string initial, directory, name;
  };
  // A bare name gives no directory. "/home/me/a.qnl" splits at its last slash into "/home/me" and
  // "a.qnl", and an open panel takes only the directory, since it has no name to propose.
  for (const Row& r :
       {Row{true, "Script.qnl", "", "Script.qnl"}, Row{true, "/home/me/a.qnl", "/home/me", "a.qnl"},
        Row{false, "/home/me/a.qnl", "/home/me", ""}}) {
    FilePanelOptions o = Options();
    o.initial_path = r.initial;
    ASSERT_FALSE(r.save ? picker_.Save(AsId(parent_), o, Record())
                        : picker_.Open(AsId(parent_), o, Record()));
    EXPECT_EQ(st::LastPanel().save, r.save);
    EXPECT_EQ(st::LastPanel().directory, r.directory) << r.initial;
    EXPECT_EQ(st::LastPanel().name_field, r.name) << r.initial;
    // Cancelling makes the picker idle for the next row. While a panel is open another show is
    // ignored, and LastPanel would still return this row's panel.
    st::CompletePanel(0, "");
  }
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(FilePickerTest, SheetOrFreeStanding) {
  st::Id other = st::MakeView({0, 0, 1, 1}, false);
  struct Row {
    bool existing_sheet, window_is_sheet, require_sheet;
    std::string error;
    bool as_sheet;
  };
  // A plain window gets a sheet. A window that already has one gets a free-standing panel, or an
  // error if a sheet is required. A window that is itself a sheet gets a free-standing panel too,
  // but takes a sheet of its own when one is required.
  for (const Row& r : {Row{false, false, false, "", true}, Row{true, false, false, "", false},
                       Row{true, false, true, "Cocoa file picker window already has a sheet", false},
                       Row{false, true, false, "", false}, Row{false, true, true, "", true}}) {
    // Both states are set for every row, so nothing carries over from the row before.
    st::SetAttachedSheet(window_, r.existing_sheet ? other : nullptr);
    st::SetSheet(window_, r.window_is_sheet);
    base::Error err = picker_.Open(AsId(parent_), Options(r.require_sheet), Record());
    EXPECT_EQ(err ? err.Message() : "", r.error);
    if (err) {
      EXPECT_FALSE(picker_.Picking());
      continue;
    }
    EXPECT_EQ(st::LastPanel().as_sheet, r.as_sheet);
    picker_.Close();
  }
  st::SetAttachedSheet(window_, nullptr);
  st::Release(other);
}

TEST_F(FilePickerTest, ASecondShowWhileOpenLeavesThePanelAlone) {
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  const st::Id first = st::LastPanel().panel;
  // The second show reports success although it does nothing, and its callback is dropped: the
  // single path in chosen_ below comes from the first one.
  EXPECT_FALSE(picker_.Save(AsId(parent_), Options(), Record()));
  EXPECT_EQ(st::LastPanel().panel, first);
  st::CompletePanel(1, "/tmp/x.qnl");
  EXPECT_THAT(chosen_, ::testing::ElementsAre("/tmp/x.qnl"));
}

TEST_F(FilePickerTest, CancelAndNonFileResultsCallNothing) {
  struct Row {
    long response;
    std::string path;
    bool file_url;
  };
  // Each row differs in one value from a result that would be delivered, which is response 1 with
  // a path and a file URL: first a cancel, then an empty path, then a URL that is not a file.
  for (const Row& r : {Row{0, "/tmp/x.qnl", true}, Row{1, "", true}, Row{1, "/tmp/x.qnl", false}}) {
    ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
    st::CompletePanel(r.response, r.path, r.file_url);
    EXPECT_FALSE(picker_.Picking());
  }
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(FilePickerTest, TheFileSystemRepresentationUnlessURLPathsAreAsked) {
  FilePanelOptions o = Options();
  o.use_url_path = false;
  ASSERT_FALSE(picker_.Open(AsId(parent_), o, Record()));
  st::CompletePanel(1, "/tmp/fs.qnl");
  EXPECT_THAT(chosen_, ::testing::ElementsAre("/tmp/fs.qnl"));
}

TEST_F(FilePickerTest, CloseCancelsAndTheCompletionFindsItStale) {
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  picker_.Close();
  EXPECT_EQ(st::LastPanel().cancels, 1);
  EXPECT_FALSE(picker_.Picking());
  // The block is gone by the time Close returns, with no CompletePanel from the test: cancelling
  // ended the panel at once.
  EXPECT_EQ(st::LiveBlocks(), 0);
  picker_.Close();  // idle: nothing
  picker_.Close();
  EXPECT_EQ(st::LastPanel().cancels, 1);
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(FilePickerTest, ARequiredSheetIsEndedOnItsWindow) {
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(true), Record()));
  picker_.Close();
  // The way of closing follows require_sheet, not how the panel was shown: the test above also had
  // a sheet, but without the requirement it was cancelled through the panel.
  EXPECT_EQ(st::LastPanel().end_sheets, 1);
  EXPECT_EQ(st::LastPanel().cancels, 0);
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(FilePickerTest, ALateCompletionOfAClosedPanelDoesNothingEvenWithANewPanelOpen) {
  // Holds back the first panel's completion, so that it is still outstanding after Close and can
  // be delivered by hand later.
  st::SetPanelEndDeferred(true);
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  const st::Id first = st::LastPanel().panel;
  picker_.Close();
  st::SetPanelEndDeferred(false);
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  // Response 1 with a valid path would normally be delivered. Only the fact that this completion
  // belongs to an earlier show makes the picker drop it, and the second panel must stay open.
  st::CompletePanelObject(first, 1, "/tmp/old.qnl");
  EXPECT_TRUE(chosen_.empty());
  EXPECT_TRUE(picker_.Picking());
  st::CompletePanel(1, "/tmp/new.qnl");
  EXPECT_THAT(chosen_, ::testing::ElementsAre("/tmp/new.qnl"));
}

TEST_F(FilePickerTest, ConfirmingAfterTheAnchorLeftItsWindowDeliversNothing) {
  ASSERT_FALSE(picker_.Open(AsId(parent_), Options(), Record()));
  const st::Id p = st::LastPanel().panel;
  // The content view holds the only reference to the parent, so without this one the removal would
  // free a view the test still uses.
  st::Retain(parent_);
  st::RemoveFromSuperview(parent_);
  // The answer itself is a good one; the anchor's missing window is the sole reason it is not
  // delivered.
  st::CompletePanel(1, "/tmp/x.qnl");
  EXPECT_TRUE(chosen_.empty());
  EXPECT_FALSE(picker_.Picking());
  EXPECT_EQ(st::RefCount(p), 1);  // the picker released its reference
  // Puts the view back before dropping the extra reference, which restores the ownership that
  // SetUp arranged.
  st::AddSubview(st::ContentView(window_), parent_);
  st::Release(parent_);
}

TEST_F(FilePickerTest, ThePanelKeepsTheAnchorAliveUntilItEnds) {
  st::Id anchor = st::MakeView({0, 0, 10, 10}, true);
  st::AddSubview(parent_, anchor);
  ASSERT_FALSE(picker_.Open(AsId(anchor), Options(), Record()));
  st::RemoveFromSuperview(anchor);
  st::Release(anchor);  // the block still holds it
  // The completion has to look at the anchor to find its window, so it would read a freed view if
  // the block did not hold a reference. The anchor is in no window by now, hence no path.
  st::CompletePanel(1, "/tmp/x.qnl");
  EXPECT_TRUE(chosen_.empty());
  EXPECT_EQ(st::LiveBlocks(), 0);
}

TEST_F(FilePickerTest, AMissingPanelClassAnswerFails) {
  st::SetPanelsUnavailable(true);
  EXPECT_EQ(picker_.Open(AsId(parent_), Options(), Record()).Message(),
            "could not create the Cocoa file panel");
  // The failure comes after the arguments were accepted, so the picker must not be left marked as
  // picking, or later shows would be ignored.
  EXPECT_FALSE(picker_.Picking());
}

}  // namespace
}  // namespace tavrok::ui::cocoa
