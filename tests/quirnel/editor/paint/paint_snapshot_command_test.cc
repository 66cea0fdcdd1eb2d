#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "png_file.h"
#include "support/file_size_limit.h"

namespace quirnel::cli {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend void PrintTo(const Rgb& c, std::ostream* os) {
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

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteScript(const std::string& text, const std::string& name = "script.qnl") const {
    std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  int Snapshot(const Arguments& args) {
    out_.str("");
    err_.str("");
    return SnapshotCommand(args, out_, err_);
  }

  // Runs the command and reads its picture back.
  PngPicture Picture(const Arguments& extra) {
    Arguments args = {WriteScript(kScript), Path("out.png")};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Snapshot(args), 0) << err_.str();
    base::Result<PngPicture> read = ReadPngFile(Path("out.png"));
    EXPECT_TRUE(read.Ok()) << read.error().Message();
    return read.Ok() ? *read : PngPicture{};
  }

  static Rgb At(const PngPicture& p, int64_t x, int64_t y) {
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
  PngPicture p = Picture({});
  ASSERT_EQ(p.width, 568);
  ASSERT_EQ(p.height, 354);
  ASSERT_EQ(p.pixels.size(), 568u * 354 * 4);
  EXPECT_EQ(At(p, 90, 10), (Rgb{245, 245, 245}));  // the toolbar between two buttons
  EXPECT_EQ(At(p, 4, 2), (Rgb{175, 175, 175}));    // the Compile button's frame
  EXPECT_EQ(At(p, 0, 26), (Rgb{166, 166, 166}));   // the text pane's bevel
  EXPECT_EQ(At(p, 0, 304), (Rgb{166, 166, 166}));  // the status pane's bevel
  EXPECT_EQ(At(p, 2, 306), (Rgb{255, 255, 255}));  // an empty status line
  // The script as compiled: "procedure" in the keyword ink leads row 0.
  bool keyword_ink = false;
  for (int64_t x = 33; x < 44; ++x)
    for (int64_t y = 28; y < 43; ++y) keyword_ink |= At(p, x, y).b == 255 && At(p, x, y).r < 200;
  EXPECT_TRUE(keyword_ink);
  EXPECT_NE(out_.str().find("568 x 354"), std::string::npos);
}

// At a scale the picture has scale x scale pixels per point, drawn at that
// density: the panes' colours sit at the scaled points, and the text is not
// the 1x picture's enlarged.
TEST_F(SnapshotCommandTest, ScalesPaintAtTheirOwnDensity) {
  PngPicture plain = Picture({});
  for (int scale : {2, 3}) {
    PngPicture p = Picture({"--scale", std::to_string(scale)});
    ASSERT_EQ(p.width, 568 * scale);
    ASSERT_EQ(p.height, 354 * scale);
    EXPECT_EQ(At(p, 90 * scale, 10 * scale), (Rgb{245, 245, 245}));
    EXPECT_EQ(At(p, 0, 26 * scale), (Rgb{166, 166, 166}));
    EXPECT_EQ(At(p, 2 * scale, 306 * scale), (Rgb{255, 255, 255}));
    bool differs_from_enlarged = false;
    for (int64_t y = 28; y < 43 && !differs_from_enlarged; ++y)
      for (int64_t x = 33; x < 44 && !differs_from_enlarged; ++x)
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx)
            differs_from_enlarged |= !(At(p, x * scale + sx, y * scale + sy) == At(plain, x, y));
    EXPECT_TRUE(differs_from_enlarged) << scale;
    EXPECT_NE(out_.str().find(std::to_string(568 * scale) + " x " + std::to_string(354 * scale)),
              std::string::npos);
  }
}

TEST_F(SnapshotCommandTest, OptionsPlaceCaretSelectionSplitterAndStatus) {
  PngPicture plain = Picture({});
  // Focus with the caret after "proc" and a selection back to offset 0.
  PngPicture p = Picture(
      {"--focus", "--caret", "4", "--select", "0", "--splitter", "200", "--status", "Succesfully compiled"});
  // The status pane starts at the splitter: its bevel at y 200, its white
  // inside where the text pane was.
  EXPECT_EQ(At(p, 0, 200), (Rgb{166, 166, 166}));
  EXPECT_EQ(At(p, 1, 201), (Rgb{106, 106, 106}));
  EXPECT_EQ(At(p, 300, 280), (Rgb{255, 255, 255}));
  EXPECT_EQ(At(plain, 300, 290), (Rgb{245, 245, 245}));  // the scroll bar row at the default splitter
  EXPECT_EQ(At(p, 300, 290), (Rgb{255, 255, 255}));
  int selected = 0;
  for (int64_t x = 33; x < 77; ++x) selected += At(p, x, 30) == Rgb{51, 153, 255};
  EXPECT_GT(selected, 20);
  int status_ink = 0;
  for (int64_t y = 202; y < 217; ++y)
    for (int64_t x = 2; x < 200; ++x) status_ink += At(p, x, y).r < 128;
  EXPECT_GT(status_ink, 10);

  // The caret alone, without a selection: one black column at x 77.
  p = Picture({"--focus", "--caret", "4"});
  for (int64_t y = 28; y < 43; ++y) EXPECT_EQ(At(p, 77, y), (Rgb{0, 0, 0})) << y;

  // Unfocused, neither caret nor selection shows.
  p = Picture({"--caret", "4", "--select", "0"});
  EXPECT_EQ(p.pixels, plain.pixels);

  // Scrolling right moves the text and the horizontal thumb.
  p = Picture({"--scroll", "0,10"});
  EXPECT_NE(p.pixels, plain.pixels);
  EXPECT_EQ(At(plain, 19, 282), (Rgb{166, 166, 166}));
  EXPECT_NE(At(p, 19, 282), (Rgb{166, 166, 166}));
}

TEST_F(SnapshotCommandTest, FailuresAndUsage) {
  std::string script = WriteScript(kScript);
  const struct {
    Arguments args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage: quirnel snapshot"},
      {{script}, 2, "usage: quirnel snapshot"},
      {{script, Path("a.png"), "--caret"}, 2, "--caret needs an integer"},
      {{script, Path("a.png"), "--caret", "x"}, 2, "--caret needs an integer"},
      {{script, Path("a.png"), "--scroll", "1,"}, 2, "--scroll needs ROW or ROW,COLUMN"},
      {{script, Path("a.png"), "--bogus"}, 2, "unknown option --bogus"},
      {{script, Path("a.png"), "--scale", "4"}, 2, "--scale needs 1, 2 or 3"},
      {{script, Path("a.png"), "--scale"}, 2, "--scale needs 1, 2 or 3"},
      {{Path("missing.qnl"), Path("a.png")}, 1, "quirnel snapshot: "},
      {{WriteScript("begin", "bad.qnl"), Path("a.png")}, 1, "bad.qnl:1:1: expected"},
      {{script, Path("no-such-dir/a.png")}, 1, "write "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Snapshot(c.args), c.code) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(fs::exists(Path("a.png")));
}

// A disk that fills up while the picture is written keeps the picture that
// was there and leaves nothing beside it: the file is replaced whole.
TEST_F(SnapshotCommandTest, AFullDiskKeepsTheOldPicture) {
  const std::string script = WriteScript(kScript);
  std::ofstream(Path("out.png")) << "old";
  int code = 0;
  {
    testsupport::FileSizeLimit full(1000);
    ASSERT_TRUE(full.Ok());
    code = Snapshot({script, Path("out.png")});
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err_.str().rfind("quirnel snapshot: write " + Path("out.png") + ": ", 0), 0u) << err_.str();
  std::ifstream in(Path("out.png"));
  std::ostringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.png", "script.qnl"}));
}

}  // namespace
}  // namespace quirnel::cli
