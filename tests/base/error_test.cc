/*
 * Pins how errors are told apart and how they chain. Matching goes by identity, not by text, and
 * searches the causes that Wrap, Join and the %w verb of Errorf attach. An absent error stands for
 * success and is left out wherever causes are collected.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace base {
namespace {

TEST(ErrorTest, AbsentErrorIsFalseAndEmpty) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.Ok());
  EXPECT_EQ(none.Message(), "");
  EXPECT_TRUE(none.Causes().empty());
}

TEST(ErrorTest, NewKeepsTheExactMessage) {
  Error e = Error::New("script is larger than 131072 bytes");
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Message(), "script is larger than 131072 bytes");
}

TEST(ErrorTest, IsComparesIdentityNotText) {
  Error a = Error::New("EOF");
  Error b = Error::New("EOF");
  EXPECT_TRUE(a.Is(a));
  EXPECT_FALSE(a.Is(b));
  EXPECT_FALSE(Error().Is(a));
  EXPECT_FALSE(a.Is(Error()));
  // Absent matches absent, while the two lines above show that it matches no real error from
  // either side.
  EXPECT_TRUE(Error().Is(Error()));
}

TEST(ErrorTest, WrapKeepsOwnMessageAndFindsCauseThroughChain) {
  Error sentinel = Error::New("unexpected EOF");
  Error inner = Error::Wrap("read chunk: unexpected EOF", sentinel);
  // The chain is now outer, inner, sentinel, so finding the sentinel below takes two steps.
  Error outer = Errorf("load state: %w", inner);
  EXPECT_EQ(inner.Message(), "read chunk: unexpected EOF");
  EXPECT_EQ(outer.Message(), "load state: read chunk: unexpected EOF");
  EXPECT_TRUE(Is(outer, sentinel));
  EXPECT_TRUE(Is(outer, inner));
  // The search runs from an error to its causes, never back.
  EXPECT_FALSE(Is(sentinel, outer));
  EXPECT_FALSE(Is(outer, Error::New("unexpected EOF")));
}

TEST(ErrorTest, WrapOfAbsentCauseHasNoCause) {
  Error e = Error::Wrap("alone", Error());
  EXPECT_TRUE(e);
  EXPECT_TRUE(e.Causes().empty());
  // Only the real error of the three is kept, so callers may pass results without filtering out
  // the absent ones.
  Error several = Error::Wrap("two", std::vector<Error>{Error(), Error::New("x"), Error()});
  EXPECT_EQ(several.Causes().size(), 1u);
}

TEST(ErrorTest, VerbVDoesNotWrap) {
  Error sentinel = Error::New("EOF");
  // Unlike %w, %v copies the text alone, so the sentinel can no longer be found.
  Error e = Errorf("read: %v", sentinel);
  EXPECT_EQ(e.Message(), "read: EOF");
  EXPECT_FALSE(Is(e, sentinel));
}

TEST(ErrorTest, JoinSeparatesWithLineFeedsAndFindsEachPart) {
  Error a = Error::New("first");
  Error b = Errorf("second: %w", Error::New("inner"));
  Error deep = Error::New("deep");
  Error c = Error::Wrap("third", deep);
  // The absent entry leaves neither an empty line in the message nor a cause, hence 3 causes from
  // 4 entries. The error named deep is not an entry itself and is found through c.
  Error joined = Error::Join({a, Error(), b, c});
  EXPECT_EQ(joined.Message(), "first\nsecond: inner\nthird");
  EXPECT_TRUE(Is(joined, a));
  EXPECT_TRUE(Is(joined, b));
  EXPECT_TRUE(Is(joined, deep));
  EXPECT_EQ(joined.Causes().size(), 3u);
  // A joined error inside a wrapped one is still searched.
  Error wrapped = Errorf("setup: %w", joined);
  EXPECT_EQ(wrapped.Message(), "setup: first\nsecond: inner\nthird");
  EXPECT_TRUE(Is(wrapped, deep));
}

TEST(ErrorTest, JoinOfNothingIsNoError) {
  EXPECT_FALSE(Error::Join({}));
  EXPECT_FALSE(Error::Join({Error(), Error()}));
  Error only = Error::New("only");
  // A single remaining error gets no line feed around its text.
  EXPECT_EQ(Error::Join({Error(), only}).Message(), "only");
}

TEST(ErrorTest, ErrorfWrapsEveryWVerb) {
  Error a = Error::New("a");
  Error b = Error::New("b");
  Error e = Errorf("%w and %w", a, b);
  EXPECT_EQ(e.Message(), "a and b");
  EXPECT_TRUE(Is(e, a));
  EXPECT_TRUE(Is(e, b));
}

}  // namespace
}  // namespace base
