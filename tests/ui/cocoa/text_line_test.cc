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
    ASSERT_FALSE(loadTextEntryPaint());
    ASSERT_FALSE(loadTextLine());
  }
};

TEST_F(TextLineTest, OneLayoutManagerForLineMetrics) {
  EXPECT_EQ(st::layoutSettings(), "typesetter 4 leading NO ");
}

TEST_F(TextLineTest, StringsStopAtZeroOnlyWhereSaid) {
  const std::string text("ab\0cd", 5);
  EXPECT_EQ(st::stringText(asObject(textEntryString(text))), "ab");
  const id whole = textEntryNSString(text);
  ASSERT_NE(whole, 0u);
  EXPECT_EQ(st::stringText(asObject(whole)), text);
  msg(whole, "release");
  EXPECT_EQ(textEntryNSString("\xff\xfe"), 0u);
}

TEST_F(TextLineTest, FontsFallBackByNameThenToTheSystemFont) {
  st::setKnownFonts({"Menlo"});
  struct row {
    std::string name, fallback;
    bool bold;
    std::string expected;
  };
  for (const row& r : {row{"Tahoma", "", false, "system 11"}, row{"Tahoma", "", true, "system-bold 11"},
                       row{"", "", false, "system 11"}, row{"Tahoma", "Menlo", false, "Menlo 11"},
                       row{"Menlo", "Nope", true, "Menlo 11"}}) {
    TextEntryStyle style;
    style.FontName = r.name;
    style.FallbackFontName = r.fallback;
    style.FontSize = 11;
    style.BoldSystemFallback = r.bold;
    auto [a, length] = textEntryAttributed("hi é", style);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(length, 4u);
    st::clearDrawLog();
    drawAttributedLine(a, 1, 2);
    ASSERT_EQ(st::drawLog().size(), 1u);
    EXPECT_NE(st::drawLog()[0].find("font " + r.expected), std::string::npos) << st::drawLog()[0];
    msg(a, "release");
  }
}

TEST_F(TextLineTest, TheSystemBezelTakesTheSystemTextColour) {
  TextEntryStyle style;
  style.FontName = "Tahoma";
  style.FontSize = 11;
  style.Foreground = {35, 35, 35, 255};
  auto [plain, n1] = textEntryAttributed("x", style);
  style.SystemBezel = true;
  auto [bezel, n2] = textEntryAttributed("x", style);
  st::clearDrawLog();
  drawAttributedLine(plain, 0, 0);
  drawAttributedLine(bezel, 0, 0);
  const auto log = st::drawLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("colour rgba(35,35,35,1)"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("colour textColor"), std::string::npos) << log[1];
  msg(plain, "release");
  msg(bezel, "release");
  (void)n1;
  (void)n2;
}

TEST_F(TextLineTest, LinesAreDrawnFromTheirBaselineOffset) {
  const id attributes = msg<id>(classNamed("NSMutableDictionary"), "dictionary");
  msg(attributes, "setObject:forKey:", textEntryNamedFont("Tahoma", 10), textPaintFontAttribute());
  st::clearDrawLog();
  DrawTextLine("Succesfully compiled", attributes, 2, 306);
  ASSERT_EQ(st::drawLog().size(), 1u);
  // The stand-in's baseline offset is 0.8 of the point size.
  EXPECT_EQ(st::drawLog()[0], "text \"Succesfully compiled\" at 2 314 options 0 font Tahoma 10 colour none");
  st::clearDrawLog();
  DrawTextLine("\xff", attributes, 2, 306);
  EXPECT_TRUE(st::drawLog().empty());
}

TEST_F(TextLineTest, AnEmptyAttributedLineDrawsNothingAndHasNoHeight) {
  TextEntryStyle style;
  style.FontName = "Tahoma";
  style.FontSize = 11;
  auto [a, length] = textEntryAttributed("", style);
  EXPECT_EQ(length, 0u);
  st::clearDrawLog();
  drawAttributedLine(a, 0, 0);
  EXPECT_TRUE(st::drawLog().empty());
  EXPECT_EQ(attributedLineHeight(a), 0);
  msg(a, "release");
  auto [b, n] = textEntryAttributed("Compile", style);
  EXPECT_EQ(attributedLineHeight(b), 13);  // the stand-in's 1.2 of 11, rounded
  msg(b, "release");
  (void)n;
}

TEST_F(TextLineTest, DarkMeansTheAppearanceNameSaysDark) {
  struct row {
    std::string name;
    bool dark;
  };
  for (const row& r :
       {row{"NSAppearanceNameDarkAqua", true}, row{"NSAppearanceNameVibrantDark", true},
        row{"NSAppearanceNameAqua", false}, row{"NSAppearanceNameVibrantLight", false}, row{"", false}}) {
    st::setWindowAppearance(window, r.name);
    EXPECT_EQ(cocoaDarkAppearance(asId(parent)), r.dark) << r.name;
  }
  st::setWindowAppearance(window, "NSAppearanceNameDarkAqua");
  useAqua(asId(parent));
  EXPECT_FALSE(cocoaDarkAppearance(asId(parent)));
}

TEST_F(TextLineTest, ColoursAreSRGBFractions) {
  st::clearDrawLog();
  msg(textEntryColor(35, 35, 35, 255), "setFill");
  textPaintFill({0, 0, 1, 1});
  EXPECT_EQ(st::drawLog().back(), "fill 0 0 1 1 rgba(35,35,35,1)");
}

}  // namespace
}  // namespace tavrok::ui::cocoa
