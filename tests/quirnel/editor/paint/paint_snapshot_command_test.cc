#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "png_file.h"

namespace quirnel::cli {
namespace {

namespace fs = std::filesystem;

struct rgb {
  int r, g, b;
  friend bool operator==(const rgb&, const rgb&) = default;
  friend void PrintTo(const rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

class SnapshotCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quirnel-snapshot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string writeScript(const std::string& text, const std::string& name = "script.qnl") const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  int snapshot(const arguments& args) {
    out_.str("");
    err_.str("");
    return snapshotCommand(args, out_, err_);
  }

  // Runs the command and reads its picture back.
  pngPicture picture(const arguments& extra) {
    arguments args = {writeScript(kScript), path("out.png")};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(snapshot(args), 0) << err_.str();
    base::Result<pngPicture> read = readPngFile(path("out.png"));
    EXPECT_TRUE(read.Ok()) << read.error().Message();
    return read.Ok() ? *read : pngPicture{};
  }

  static rgb at(const pngPicture& p, int64_t x, int64_t y) {
    const uint8_t* px = p.pixels.data() + (y * p.width + x) * 4;
    return {px[0], px[1], px[2]};
  }

  static constexpr const char* kScript =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n Data := Data * "
      "0.5;\nend;\n";

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(SnapshotCommandTest, WritesTheEditorAsA568By354Png) {
  pngPicture p = picture({});
  ASSERT_EQ(p.width, 568);
  ASSERT_EQ(p.height, 354);
  ASSERT_EQ(p.pixels.size(), 568u * 354 * 4);
  EXPECT_EQ(at(p, 90, 10), (rgb{245, 245, 245}));  // the toolbar between two buttons
  EXPECT_EQ(at(p, 4, 2), (rgb{175, 175, 175}));    // the Compile button's frame
  EXPECT_EQ(at(p, 0, 26), (rgb{166, 166, 166}));   // the text pane's bevel
  EXPECT_EQ(at(p, 0, 304), (rgb{166, 166, 166}));  // the status pane's bevel
  EXPECT_EQ(at(p, 2, 306), (rgb{255, 255, 255}));  // an empty status line
  // The merged first line: "procedure" in the keyword ink leads row 0.
  bool keywordInk = false;
  for (int64_t x = 33; x < 44; ++x)
    for (int64_t y = 28; y < 43; ++y) keywordInk |= at(p, x, y).b == 255 && at(p, x, y).r < 200;
  EXPECT_TRUE(keywordInk);
  EXPECT_NE(out_.str().find("568 x 354"), std::string::npos);
}

TEST_F(SnapshotCommandTest, OptionsPlaceCaretSelectionSplitterAndStatus) {
  pngPicture plain = picture({});
  // Focus with the caret after "proc" and a selection back to offset 0.
  pngPicture p = picture(
      {"--focus", "--caret", "4", "--select", "0", "--splitter", "200", "--status", "Succesfully compiled"});
  // The status pane starts at the splitter: its bevel at y 200, its white
  // inside where the text pane was.
  EXPECT_EQ(at(p, 0, 200), (rgb{166, 166, 166}));
  EXPECT_EQ(at(p, 1, 201), (rgb{106, 106, 106}));
  EXPECT_EQ(at(p, 300, 280), (rgb{255, 255, 255}));
  EXPECT_EQ(at(plain, 300, 290), (rgb{245, 245, 245}));  // the scroll bar row at the default splitter
  EXPECT_EQ(at(p, 300, 290), (rgb{255, 255, 255}));
  int selected = 0;
  for (int64_t x = 33; x < 77; ++x) selected += at(p, x, 30) == rgb{51, 153, 255};
  EXPECT_GT(selected, 20);
  int statusInk = 0;
  for (int64_t y = 202; y < 217; ++y)
    for (int64_t x = 2; x < 200; ++x) statusInk += at(p, x, y).r < 128;
  EXPECT_GT(statusInk, 10);

  // The caret alone, without a selection: one black column at x 77.
  p = picture({"--focus", "--caret", "4"});
  for (int64_t y = 28; y < 43; ++y) EXPECT_EQ(at(p, 77, y), (rgb{0, 0, 0})) << y;

  // Unfocused, neither caret nor selection shows.
  p = picture({"--caret", "4", "--select", "0"});
  EXPECT_EQ(p.pixels, plain.pixels);

  // Scrolling right moves the text and the horizontal thumb.
  p = picture({"--scroll", "0,10"});
  EXPECT_NE(p.pixels, plain.pixels);
  EXPECT_EQ(at(plain, 19, 282), (rgb{166, 166, 166}));
  EXPECT_NE(at(p, 19, 282), (rgb{166, 166, 166}));
}

TEST_F(SnapshotCommandTest, FailuresAndUsage) {
  std::string script = writeScript(kScript);
  const struct {
    arguments args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage: quirnel snapshot"},
      {{script}, 2, "usage: quirnel snapshot"},
      {{script, path("a.png"), "--caret"}, 2, "--caret needs an integer"},
      {{script, path("a.png"), "--caret", "x"}, 2, "--caret needs an integer"},
      {{script, path("a.png"), "--scroll", "1,"}, 2, "--scroll needs ROW or ROW,COLUMN"},
      {{script, path("a.png"), "--bogus"}, 2, "unknown option --bogus"},
      {{path("missing.qnl"), path("a.png")}, 1, "quirnel snapshot: "},
      {{writeScript("begin", "bad.qnl"), path("a.png")}, 1, "bad.qnl: 1:1: expected"},
      {{script, path("no-such-dir/a.png")}, 1, "write "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snapshot(c.args), c.code) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(fs::exists(path("a.png")));
}

}  // namespace
}  // namespace quirnel::cli
