// The kit's text helpers against the stand-in frameworks: strings, fonts with
// fallbacks, colours, the dark-appearance test and line drawing.
#include "ui/cocoa/text_line.h"

#include <gtest/gtest.h>

#include "standin_fixture.h"

namespace tavrok::ui::cocoa {
namespace {

class TextLineTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    ASSERT_FALSE(LoadTextEntryPaint());
    ASSERT_FALSE(LoadTextLine());
  }
};

TEST_F(TextLineTest, OneLayoutManagerForLineMetrics) {
  // No text has been drawn yet: the layout manager was already set up by the loaders in SetUp.
  EXPECT_EQ(st::LayoutSettings(), "typesetter 4 leading NO ");
}

TEST_F(TextLineTest, StringsStopAtZeroOnlyWhereSaid) {
  // The length is given because a string built from the literal alone would end at the zero byte.
  const std::string text("ab\0cd", 5);
  // This helper cuts the text at the zero, while TextEntryNsString below keeps all five bytes.
  EXPECT_EQ(st::StringText(AsObject(TextEntryString(text))), "ab");
  const Id whole = TextEntryNsString(text);
  ASSERT_NE(whole, 0u);
  EXPECT_EQ(st::StringText(AsObject(whole)), text);
  Msg(whole, "release");
  // These bytes are not valid UTF-8, and the answer is zero rather than a replaced or empty
  // string.
  EXPECT_EQ(TextEntryNsString("\xff\xfe"), 0u);
}

TEST_F(TextLineTest, FontsFallBackByNameThenToTheSystemFont) {
  st::SetKnownFonts({"Menlo"});
  struct Row {
    std::string name, fallback;
    bool bold;
    std::string expected;
  };
  // Only Menlo is known, so Tahoma without a usable fallback ends at the system font, where the
  // bold flag chooses the weight. A font found by name ignores that flag, as the last row shows,
  // and also ignores its fallback.
  for (const Row& r : {Row{"Tahoma", "", false, "system 11"}, Row{"Tahoma", "", true, "system-bold 11"},
                       Row{"", "", false, "system 11"}, Row{"Tahoma", "Menlo", false, "Menlo 11"},
                       Row{"Menlo", "Nope", true, "Menlo 11"}}) {
    TextEntryStyle style;
    style.font_name = r.name;
    style.fallback_font_name = r.fallback;
    style.font_size = 11;
    style.bold_system_fallback = r.bold;
    auto [a, length] = TextEntryAttributed("hi é", style);
    ASSERT_NE(a, 0u);
    // The length counts characters, not bytes: "é" takes two bytes in UTF-8, so the text is five
    // bytes long.
    EXPECT_EQ(length, 4u);
    st::ClearDrawLog();
    DrawAttributedLine(a, 1, 2);
    ASSERT_EQ(st::DrawLog().size(), 1u);
    EXPECT_NE(st::DrawLog()[0].find("font " + r.expected), std::string::npos) << st::DrawLog()[0];
    Msg(a, "release");
  }
}

TEST_F(TextLineTest, TheSystemBezelTakesTheSystemTextColour) {
  TextEntryStyle style;
  style.font_name = "Tahoma";
  style.font_size = 11;
  style.foreground = {35, 35, 35, 255};
  auto [plain, n1] = TextEntryAttributed("x", style);
  // The foreground stays set to 35, 35, 35; the bezel flag alone makes the second line ignore it.
  style.system_bezel = true;
  auto [bezel, n2] = TextEntryAttributed("x", style);
  st::ClearDrawLog();
  DrawAttributedLine(plain, 0, 0);
  DrawAttributedLine(bezel, 0, 0);
  const auto log = st::DrawLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("colour rgba(35,35,35,1)"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("colour textColor"), std::string::npos) << log[1];
  Msg(plain, "release");
  Msg(bezel, "release");
  (void)n1;
  (void)n2;
}

TEST_F(TextLineTest, LinesAreDrawnFromTheirBaselineOffset) {
  const Id attributes = Msg<Id>(ClassNamed("NSMutableDictionary"), "dictionary");
  // The dictionary holds only a font, which is why the log reports no colour.
  Msg(attributes, "setObject:forKey:", TextEntryNamedFont("Tahoma", 10), TextPaintFontAttribute());
  st::ClearDrawLog();
  // The line is given by its top, 306, and drawn at its baseline: 306 + 0.8 * 10 = 314.
  DrawTextLine("Succesfully compiled", attributes, 2, 306);
  ASSERT_EQ(st::DrawLog().size(), 1u);
  // The stand-in's baseline offset is 0.8 of the point size.
  EXPECT_EQ(st::DrawLog()[0], "text \"Succesfully compiled\" at 2 314 options 0 font Tahoma 10 colour none");
  st::ClearDrawLog();
  DrawTextLine("\xff", attributes, 2, 306);
  // Text that is not valid UTF-8 is skipped without drawing.
  EXPECT_TRUE(st::DrawLog().empty());
}

TEST_F(TextLineTest, AnEmptyAttributedLineDrawsNothingAndHasNoHeight) {
  TextEntryStyle style;
  style.font_name = "Tahoma";
  style.font_size = 11;
  auto [a, length] = TextEntryAttributed("", style);
  EXPECT_EQ(length, 0u);
  st::ClearDrawLog();
  DrawAttributedLine(a, 0, 0);
  EXPECT_TRUE(st::DrawLog().empty());
  // The height is zero too, not the height of a blank line in the font.
  EXPECT_EQ(AttributedLineHeight(a), 0);
  Msg(a, "release");
  auto [b, n] = TextEntryAttributed("Compile", style);
  EXPECT_EQ(AttributedLineHeight(b), 13);  // the stand-in's 1.2 of 11, rounded
  Msg(b, "release");
  (void)n;
}

TEST_F(TextLineTest, DarkMeansTheAppearanceNameSaysDark) {
  struct Row {
    std::string name;
    bool dark;
  };
  // The word Dark counts wherever it stands in the name, and an empty name counts as light.
  for (const Row& r :
       {Row{"NSAppearanceNameDarkAqua", true}, Row{"NSAppearanceNameVibrantDark", true},
        Row{"NSAppearanceNameAqua", false}, Row{"NSAppearanceNameVibrantLight", false}, Row{"", false}}) {
    st::SetWindowAppearance(window_, r.name);
    EXPECT_EQ(CocoaDarkAppearance(AsId(parent_)), r.dark) << r.name;
  }
  st::SetWindowAppearance(window_, "NSAppearanceNameDarkAqua");
  // The view's own appearance wins over the dark one of its window.
  UseAqua(AsId(parent_));
  EXPECT_FALSE(CocoaDarkAppearance(AsId(parent_)));
}

TEST_F(TextLineTest, ColoursAreSRGBFractions) {
  st::ClearDrawLog();
  Msg(TextEntryColor(35, 35, 35, 255), "setFill");
  // The fill helper takes no colour; it paints with the one that setFill made current.
  TextPaintFill({0, 0, 1, 1});
  EXPECT_EQ(st::DrawLog().back(), "fill 0 0 1 1 rgba(35,35,35,1)");
}

}  // namespace
}  // namespace tavrok::ui::cocoa
