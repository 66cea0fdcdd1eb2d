// The undo history on a bare document: what a step puts back besides the
// text, and a history that no longer matches its document.
#include "quirnel/editor/model/edit_history.h"

#include <gtest/gtest.h>

namespace quirnel::editor {
namespace {

// The edit is passed as a callable whose result says whether it changed the document. Replacing at
// caret 2 leaves the caret at 3, so undo has to bring back 2 and redo 3 together with the text.
TEST(EditHistory, AnUndoBringsTheOpenedScriptBackLineByLine) {
  EditorDocument document;
  document.Attach("x := 1;\ny := 2;");
  const EditorDocument opened = document;
  EditHistory history;
  document.caret = document.anchor = 2;
  RecordEdit(history, document, kStepSingle, [&] { return document.Replace("\n"); });
  ASSERT_EQ(document.draft, "x \n:= 1;\ny := 2;");

  EXPECT_EQ(history.Undo(document), kHistoryStepTaken);
  EXPECT_EQ(document.draft, opened.draft);
  EXPECT_EQ(document.caret, 2);
  EXPECT_EQ(history.Redo(document), kHistoryStepTaken);
  EXPECT_EQ(document.draft, "x \n:= 1;\ny := 2;");
  EXPECT_EQ(document.caret, 3);
}

TEST(EditHistory, AHistoryOutOfStepWithItsDocumentTakesNothing) {
  EditorDocument document;
  document.Reset("abc");
  EditHistory history;
  document.caret = document.anchor = 3;
  RecordEdit(history, document, kStepWord, [&] { return document.Replace("def"); });
  ASSERT_EQ(history.UndoSteps(), 1u);

  // This reset bypasses RecordEdit, so the recorded step describes a text that is gone. Undo must
  // then leave the draft alone and drop all steps, which brings the byte count back to 0.
  document.Reset("something else");
  EXPECT_EQ(history.Undo(document), kHistoryNoStep);
  EXPECT_EQ(document.draft, "something else");
  EXPECT_TRUE(history.empty());
  EXPECT_EQ(history.Bytes(), 0);
}

TEST(EditHistory, TheNewestStepStaysWhateverItsSize) {
  EditorDocument document;
  EditHistory history;
  // One byte more than the budget makes the second step too large on its own. It is kept all the
  // same, since otherwise the latest edit could not be undone; the older step is dropped for it.
  const std::string huge(static_cast<size_t>(kHistoryByteBudget) + 1, 'h');
  RecordEdit(history, document, kStepSingle, [&] {
    document.Reset("small");
    return true;
  });
  RecordEdit(history, document, kStepSingle, [&] {
    document.Reset(huge);
    return true;
  });
  EXPECT_EQ(history.UndoSteps(), 1u) << "the older step goes";
  EXPECT_EQ(history.Undo(document), kHistoryStepTaken);
  EXPECT_EQ(document.draft, "small");
}

}  // namespace
}  // namespace quirnel::editor
