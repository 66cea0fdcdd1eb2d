// The undo history on a bare document: what a step puts back besides the
// text, and a history that no longer matches its document.
#include "quirnel/editor/model/edit_history.h"

#include <gtest/gtest.h>

namespace quirnel::editor {
namespace {

TEST(EditHistory, AnUndoBringsTheMergedFirstLineBack) {
  editorDocument document;
  document.attach("x := 1;");
  ASSERT_GT(document.firstLineEnd, 0);
  const editorDocument opened = document;
  editHistory history;
  document.caret = document.anchor = 2;
  recordEdit(history, document, stepSingle, [&] { return document.replace("\n"); });
  ASSERT_EQ(document.firstLineEnd, 0) << "a line feed in line 0 ends the merged line";

  EXPECT_EQ(history.undo(document), historyStepTaken);
  EXPECT_EQ(document.draft, opened.draft);
  EXPECT_EQ(document.firstLineEnd, opened.firstLineEnd);
  EXPECT_EQ(document.caret, 2);
  EXPECT_EQ(history.redo(document), historyStepTaken);
  EXPECT_EQ(document.firstLineEnd, 0);
}

TEST(EditHistory, AHistoryOutOfStepWithItsDocumentTakesNothing) {
  editorDocument document;
  document.reset("abc");
  editHistory history;
  document.caret = document.anchor = 3;
  recordEdit(history, document, stepWord, [&] { return document.replace("def"); });
  ASSERT_EQ(history.undoSteps(), 1u);

  document.reset("something else");
  EXPECT_EQ(history.undo(document), historyNoStep);
  EXPECT_EQ(document.draft, "something else");
  EXPECT_TRUE(history.empty());
  EXPECT_EQ(history.bytes(), 0);
}

TEST(EditHistory, TheNewestStepStaysWhateverItsSize) {
  editorDocument document;
  editHistory history;
  const std::string huge(static_cast<size_t>(kHistoryByteBudget) + 1, 'h');
  recordEdit(history, document, stepSingle, [&] {
    document.reset("small");
    return true;
  });
  recordEdit(history, document, stepSingle, [&] {
    document.reset(huge);
    return true;
  });
  EXPECT_EQ(history.undoSteps(), 1u) << "the older step goes";
  EXPECT_EQ(history.undo(document), historyStepTaken);
  EXPECT_EQ(document.draft, "small");
}

}  // namespace
}  // namespace quirnel::editor
