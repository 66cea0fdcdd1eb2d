// The processor's script chunk in the plug-in state, and the start-up script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/io.h"
#include "processor_fixture.h"
#include "quirnel/processor.h"
#include "quirnel/script_file.h"
#include "quirnel/source_chunk.h"
#include "support/portable.h"

namespace quirnel {
namespace {

using testing::kDefaultScript;
using testing::ScriptWithBody;

std::vector<uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Layout: magic at bytes 0 to 3, length at 4 to 7, source from 8. The length is a separate
// argument so a test can make it disagree with the source.
std::vector<uint8_t> Chunk(std::string_view magic, uint32_t length, std::string_view source) {
  // Sized once: growing a vector by insert here trips a false array-bounds
  // warning in MinGW's GCC.
  std::vector<uint8_t> out(8 + source.size());
  // Must come before PutU32: up to 8 bytes of magic are copied, and the length then overwrites
  // bytes 4 to 7.
  std::copy_n(magic.begin(), std::min<size_t>(magic.size(), 8), out.begin());
  base::PutU32(out.data() + 4, length);
  std::copy(source.begin(), source.end(), out.begin() + 8);
  return out;
}

std::vector<uint8_t> Save(ScriptProcessor& p) {
  base::MemoryWriter writer;
  // base::Error converts to true on failure, so EXPECT_FALSE asserts that the call succeeded.
  EXPECT_FALSE(p.SaveCustomState(writer));
  return writer.Take();
}

base::Error Load(ScriptProcessor& p, const std::vector<uint8_t>& bytes) {
  base::MemoryReader reader(bytes);
  return p.LoadCustomState(reader);
}

TEST(SourceChunkTest, SavesEightBytesWithoutAScript) {
  ScriptProcessor p;
  EXPECT_EQ(Save(p), Chunk("QNL1", 0, ""));
}

TEST(SourceChunkTest, SavesTheDefaultScriptAfterItsLength) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  std::vector<uint8_t> saved = Save(p);
  ASSERT_EQ(saved.size(), 8u + 207u);
  // The length is little-endian: 207 fits in the low byte, which comes first.
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 4, saved.begin() + 8), (std::vector<uint8_t>{207, 0, 0, 0}));
  EXPECT_EQ(saved, Chunk("QNL1", 207, kDefaultScript));
}

TEST(SourceChunkTest, LoadingRestoresTheScriptFreshAndCountsTheLoad) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  // Holding this reference keeps the old script allocated, so a recompiled one cannot reuse its
  // address and the inequality below means something.
  std::shared_ptr<Script> running = p.Active();
  ASSERT_FALSE(Load(p, Chunk("QNL1", 207, kDefaultScript)));
  EXPECT_EQ(p.StateVersion(), 1u);
  ASSERT_NE(p.Active(), nullptr);
  EXPECT_NE(p.Active(), running);  // recompiled even though the text is the same
  EXPECT_EQ(p.Active()->source, kDefaultScript);
}

TEST(SourceChunkTest, AnEmptyChunkMeansPassThrough) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  ASSERT_FALSE(Load(p, Chunk("QNL1", 0, "")));
  EXPECT_EQ(p.Active(), nullptr);
  EXPECT_EQ(p.StateVersion(), 1u);
}

TEST(SourceChunkTest, RefusedChunksLeaveTheProcessorAsItWas) {
  std::string bad = ScriptWithBody("y := 1");
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // The end-of-input messages tell two cases apart: EOF when a read finds no bytes at all,
  // unexpected EOF when it stops partway. Five bytes of an 8-byte header are partway, and so are 3
  // source bytes of a promised 10, while a complete header followed by nothing gives plain EOF.
  // 131073 is one past the size limit of 131072.
  const Row rows[] = {
      {"empty", {}, "EOF"},
      {"part of a header", BytesOf("QNL1\x05"), "unexpected EOF"},
      {"wrong magic", Chunk("QNL2", 0, ""), "invalid Quirnel source state"},
      {"length beyond the limit", Chunk("QNL1", 131073, ""), "invalid Quirnel source state"},
      {"source shorter than its length", Chunk("QNL1", 10, "abc"), "unexpected EOF"},
      {"source missing", Chunk("QNL1", 10, ""), "EOF"},
      {"source that does not compile", Chunk("QNL1", static_cast<uint32_t>(bad.size()), bad),
       "3:3: unknown variable \"y\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh processor for each row means a version of 0 afterwards proves that this refused load
    // was not counted.
    ScriptProcessor p;
    ASSERT_FALSE(p.SetScript(kDefaultScript));
    std::shared_ptr<Script> running = p.Active();
    base::Error err = Load(p, r.bytes);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), r.message);
    EXPECT_EQ(p.Active(), running);
    EXPECT_EQ(p.StateVersion(), 0u);
  }
}

TEST(SourceChunkTest, ReadsNothingBeyondTheChunk) {
  std::vector<uint8_t> bytes = Chunk("QNL1", 207, kDefaultScript);
  bytes.push_back('!');
  base::MemoryReader reader(bytes);
  ASSERT_TRUE(ReadSourceChunk(reader));
  // The chunk takes 8 + 207 = 215 of the 216 bytes. ReadSourceChunk leaves the rest to its caller;
  // rejecting it is the job of LoadCustomState, as the next test shows.
  EXPECT_EQ(reader.Remaining(), 1u);
}

// The chunk is the processor's whole custom part: a byte after it means the
// part's length and the chunk's disagree.
TEST(SourceChunkTest, DataAfterTheChunkIsRefusedAndChangesNothing) {
  std::vector<uint8_t> bytes = Chunk("QNL1", 207, kDefaultScript);
  bytes.push_back('!');
  base::MemoryReader reader(bytes);
  ScriptProcessor p;
  base::Error err = p.LoadCustomState(reader);
  EXPECT_TRUE(err.Is(err_invalid_source_state));
  EXPECT_EQ(err.Message(), "invalid Quirnel source state: data after the script");
  EXPECT_EQ(p.Active(), nullptr);
  EXPECT_EQ(p.StateVersion(), 0u);
}

TEST(SourceChunkTest, AnOversizedLengthIsRefusedBeforeReadingTheSource) {
  // The source really has 131073 bytes here, so the refusal cannot come from running out of input.
  // That all of them remain afterwards shows that just the 8 header bytes were consumed.
  std::vector<uint8_t> bytes = Chunk("QNL1", 131073, std::string(131073, ' '));
  base::MemoryReader reader(bytes);
  ScriptProcessor p;
  EXPECT_TRUE(p.LoadCustomState(reader).Is(err_invalid_source_state));
  EXPECT_EQ(reader.Remaining(), 131073u);
}

// A writer that accepts only `limit` bytes per call, or fails outright.
class StingyWriter final : public base::Writer {
 public:
  StingyWriter(size_t limit, base::Error failure) : limit_(limit), failure_(std::move(failure)) {}
  base::IoResult Write(std::span<const uint8_t> bytes) override {
    // A failure takes precedence over the limit and reports 0 bytes written. A default-constructed
    // error tests false, which leaves the writer merely short.
    if (failure_) return {0, failure_};
    return {std::min(bytes.size(), limit_), {}};
  }

 private:
  size_t limit_;
  base::Error failure_;
};

TEST(SourceChunkTest, SavingReportsShortAndFailedWrites) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(kDefaultScript));
  // Accepts 4 bytes of an 8-byte header, so the save must notice the shortfall before it gets to
  // the source.
  StingyWriter short_header(4, {});
  EXPECT_TRUE(p.SaveCustomState(short_header).Is(base::err_short_write));
  // A limit of 8 has room for a whole header, so the shortfall appears once source bytes are
  // written.
  StingyWriter short_source(8, {});
  EXPECT_TRUE(p.SaveCustomState(short_source).Is(base::err_short_write));
  base::Error disk = base::Error::New("disk full");
  StingyWriter failing(0, disk);
  EXPECT_TRUE(p.SaveCustomState(failing).Is(disk));
}

// Gives each test its own directory and an unset start-up variable, and clears both away
// afterwards. The variable belongs to the whole process, so a value left behind would reach the
// next test that calls Initialize.
class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("quirnel-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // Drops a value inherited from the shell, which Initialize would otherwise act on.
    quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
  }
  void TearDown() override {
    quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // Binary mode stops newline translation, so the byte counts in the size tests hold on every
    // platform. The temporary stream closes at the end of the statement, so the text is in the
    // file before the path is returned. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(ScriptFiles, ReadsUpToTheSizeLimit) {
  // The limit is inclusive: 131072 bytes are accepted, and the single extra space below is
  // refused.
  std::string exact(131072, ' ');
  base::Result<std::string> read = ReadScriptFile(Write("exact.qnl", exact));
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(*read, exact);
  base::Result<std::string> over = ReadScriptFile(Write("over.qnl", exact + " "));
  ASSERT_FALSE(over.Ok());
  EXPECT_EQ(over.error().Message(), "script exceeds 131072 bytes");
  base::Result<std::string> missing = ReadScriptFile((dir_ / "missing.qnl").string());
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.error().Message().find("missing.qnl"), std::string::npos);
}

TEST_F(ScriptFiles, StartupScriptRunsOnTheFirstInitializeOnly) {
  std::string path = Write("start.qnl", kDefaultScript);
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, path.c_str());
  ScriptProcessor p;
  ASSERT_FALSE(p.Initialize(48000, 512));
  ASSERT_NE(p.Active(), nullptr);
  EXPECT_EQ(p.Active()->source, kDefaultScript);

  std::shared_ptr<Script> first = p.Active();
  // The file now differs by a newline, so a second read would install another script and the
  // pointer comparison below would fail.
  Write("start.qnl", kDefaultScript + "\n");
  ASSERT_FALSE(p.Initialize(44100, 256));
  EXPECT_EQ(p.Active(), first);
}

TEST_F(ScriptFiles, StartupScriptYieldsToALoadedState) {
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable,
                                           Write("start.qnl", kDefaultScript).c_str());
  ScriptProcessor p;
  // Loading an empty chunk leaves no active script, yet it counts as a loaded state. A saved
  // pass-through must not be replaced by the start-up script.
  ASSERT_FALSE(Load(p, Chunk("QNL1", 0, "")));
  ASSERT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.Active(), nullptr);
}

TEST_F(ScriptFiles, StartupScriptYieldsToAnActiveScript) {
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable,
                                           Write("start.qnl", kDefaultScript).c_str());
  ScriptProcessor p;
  std::string other = ScriptWithBody("Data := 0");
  ASSERT_FALSE(p.SetScript(other));
  ASSERT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.Active()->source, other);
}

TEST_F(ScriptFiles, StartupScriptFailuresGoToTheDiagnostic) {
  struct Row {
    const char* name;
    std::string file;  // empty: no file at all
    std::string expected;
  };
  const Row rows[] = {
      {"too large", std::string(131073, ' '), "script exceeds 131072 bytes"},
      {"does not compile", ScriptWithBody("y := 1"), "3:3: unknown variable \"y\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    quirnel::testing_support::SetEnvironment(kStartupScriptVariable, Write("start.qnl", r.file).c_str());
    ScriptProcessor p;
    EXPECT_FALSE(p.Initialize(48000, 512));  // the hook's failure is not the caller's
    EXPECT_EQ(p.Active(), nullptr);
    ASSERT_NE(p.Diagnostic(), nullptr);
    EXPECT_EQ(*p.Diagnostic(), r.expected);
    ASSERT_FALSE(p.SetScript(kDefaultScript));
    EXPECT_EQ(p.Diagnostic(), nullptr);  // any install clears it
  }
  // A path that does not exist reports through the diagnostic too, and Initialize still succeeds.
  // The message must contain the file name, so the user can tell which path was tried.
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, (dir_ / "absent.qnl").string().c_str());
  ScriptProcessor p;
  EXPECT_FALSE(p.Initialize(48000, 512));
  ASSERT_NE(p.Diagnostic(), nullptr);
  EXPECT_NE(p.Diagnostic()->find("absent.qnl"), std::string::npos);
}

TEST_F(ScriptFiles, AnEmptyVariableIsIgnored) {
  // Set but empty behaves like unset: no script is installed and no diagnostic appears, unlike a
  // path that cannot be read.
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, "");
  ScriptProcessor p;
  EXPECT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.Active(), nullptr);
  EXPECT_EQ(p.Diagnostic(), nullptr);
}

}  // namespace
}  // namespace quirnel
