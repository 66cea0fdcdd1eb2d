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
using testing::scriptWithBody;

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> chunk(std::string_view magic, uint32_t length, std::string_view source) {
  // Sized once: growing a vector by insert here trips a false array-bounds
  // warning in MinGW's GCC.
  std::vector<uint8_t> out(8 + source.size());
  std::copy_n(magic.begin(), std::min<size_t>(magic.size(), 8), out.begin());
  base::PutU32(out.data() + 4, length);
  std::copy(source.begin(), source.end(), out.begin() + 8);
  return out;
}

std::vector<uint8_t> save(processor& p) {
  base::MemoryWriter writer;
  EXPECT_FALSE(p.SaveCustomState(writer));
  return writer.Take();
}

base::Error load(processor& p, const std::vector<uint8_t>& bytes) {
  base::MemoryReader reader(bytes);
  return p.LoadCustomState(reader);
}

TEST(SourceChunkTest, SavesEightBytesWithoutAScript) {
  processor p;
  EXPECT_EQ(save(p), chunk("QNL1", 0, ""));
}

TEST(SourceChunkTest, SavesTheDefaultScriptAfterItsLength) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  std::vector<uint8_t> saved = save(p);
  ASSERT_EQ(saved.size(), 8u + 207u);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 4, saved.begin() + 8), (std::vector<uint8_t>{207, 0, 0, 0}));
  EXPECT_EQ(saved, chunk("QNL1", 207, kDefaultScript));
}

TEST(SourceChunkTest, LoadingRestoresTheScriptFreshAndCountsTheLoad) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  std::shared_ptr<script> running = p.active();
  ASSERT_FALSE(load(p, chunk("QNL1", 207, kDefaultScript)));
  EXPECT_EQ(p.stateVersion(), 1u);
  ASSERT_NE(p.active(), nullptr);
  EXPECT_NE(p.active(), running);  // recompiled even though the text is the same
  EXPECT_EQ(p.active()->source, kDefaultScript);
}

TEST(SourceChunkTest, AnEmptyChunkMeansPassThrough) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  ASSERT_FALSE(load(p, chunk("QNL1", 0, "")));
  EXPECT_EQ(p.active(), nullptr);
  EXPECT_EQ(p.stateVersion(), 1u);
}

TEST(SourceChunkTest, RefusedChunksLeaveTheProcessorAsItWas) {
  std::string bad = scriptWithBody("y := 1");
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const row rows[] = {
      {"empty", {}, "EOF"},
      {"part of a header", bytesOf("QNL1\x05"), "unexpected EOF"},
      {"wrong magic", chunk("QNL2", 0, ""), "invalid Quirnel source state"},
      {"length beyond the limit", chunk("QNL1", 131073, ""), "invalid Quirnel source state"},
      {"source shorter than its length", chunk("QNL1", 10, "abc"), "unexpected EOF"},
      {"source missing", chunk("QNL1", 10, ""), "EOF"},
      {"source that does not compile", chunk("QNL1", static_cast<uint32_t>(bad.size()), bad),
       "3:3: unknown variable \"y\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    processor p;
    ASSERT_FALSE(p.setScript(kDefaultScript));
    std::shared_ptr<script> running = p.active();
    base::Error err = load(p, r.bytes);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), r.message);
    EXPECT_EQ(p.active(), running);
    EXPECT_EQ(p.stateVersion(), 0u);
  }
}

TEST(SourceChunkTest, ReadsNothingBeyondTheChunk) {
  std::vector<uint8_t> bytes = chunk("QNL1", 207, kDefaultScript);
  bytes.push_back('!');
  base::MemoryReader reader(bytes);
  processor p;
  ASSERT_FALSE(p.LoadCustomState(reader));
  EXPECT_EQ(reader.Remaining(), 1u);
}

TEST(SourceChunkTest, AnOversizedLengthIsRefusedBeforeReadingTheSource) {
  std::vector<uint8_t> bytes = chunk("QNL1", 131073, std::string(131073, ' '));
  base::MemoryReader reader(bytes);
  processor p;
  EXPECT_TRUE(p.LoadCustomState(reader).Is(ErrInvalidSourceState));
  EXPECT_EQ(reader.Remaining(), 131073u);
}

// A writer that accepts only `limit` bytes per call, or fails outright.
class stingyWriter final : public base::Writer {
 public:
  stingyWriter(size_t limit, base::Error failure) : limit_(limit), failure_(std::move(failure)) {}
  base::IoResult Write(std::span<const uint8_t> bytes) override {
    if (failure_) return {0, failure_};
    return {std::min(bytes.size(), limit_), {}};
  }

 private:
  size_t limit_;
  base::Error failure_;
};

TEST(SourceChunkTest, SavingReportsShortAndFailedWrites) {
  processor p;
  ASSERT_FALSE(p.setScript(kDefaultScript));
  stingyWriter shortHeader(4, {});
  EXPECT_TRUE(p.SaveCustomState(shortHeader).Is(base::ErrShortWrite));
  stingyWriter shortSource(8, {});
  EXPECT_TRUE(p.SaveCustomState(shortSource).Is(base::ErrShortWrite));
  base::Error disk = base::Error::New("disk full");
  stingyWriter failing(0, disk);
  EXPECT_TRUE(p.SaveCustomState(failing).Is(disk));
}

class scriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quirnel-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
  }
  void TearDown() override {
    quirnel::testing_support::UnsetEnvironment(kStartupScriptVariable);
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(scriptFiles, ReadsUpToTheSizeLimit) {
  std::string exact(131072, ' ');
  base::Result<std::string> read = readScriptFile(write("exact.qnl", exact));
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(*read, exact);
  base::Result<std::string> over = readScriptFile(write("over.qnl", exact + " "));
  ASSERT_FALSE(over.Ok());
  EXPECT_EQ(over.error().Message(), "script exceeds 131072 bytes");
  base::Result<std::string> missing = readScriptFile((dir_ / "missing.qnl").string());
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.error().Message().find("missing.qnl"), std::string::npos);
}

TEST_F(scriptFiles, StartupScriptRunsOnTheFirstInitializeOnly) {
  std::string path = write("start.qnl", kDefaultScript);
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, path.c_str());
  processor p;
  ASSERT_FALSE(p.Initialize(48000, 512));
  ASSERT_NE(p.active(), nullptr);
  EXPECT_EQ(p.active()->source, kDefaultScript);

  std::shared_ptr<script> first = p.active();
  write("start.qnl", kDefaultScript + "\n");
  ASSERT_FALSE(p.Initialize(44100, 256));
  EXPECT_EQ(p.active(), first);
}

TEST_F(scriptFiles, StartupScriptYieldsToALoadedState) {
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable,
                                           write("start.qnl", kDefaultScript).c_str());
  processor p;
  ASSERT_FALSE(load(p, chunk("QNL1", 0, "")));
  ASSERT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.active(), nullptr);
}

TEST_F(scriptFiles, StartupScriptYieldsToAnActiveScript) {
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable,
                                           write("start.qnl", kDefaultScript).c_str());
  processor p;
  std::string other = scriptWithBody("Data := 0");
  ASSERT_FALSE(p.setScript(other));
  ASSERT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.active()->source, other);
}

TEST_F(scriptFiles, StartupScriptFailuresGoToTheDiagnostic) {
  struct row {
    const char* name;
    std::string file;  // empty: no file at all
    std::string expected;
  };
  const row rows[] = {
      {"too large", std::string(131073, ' '), "script exceeds 131072 bytes"},
      {"does not compile", scriptWithBody("y := 1"), "3:3: unknown variable \"y\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    quirnel::testing_support::SetEnvironment(kStartupScriptVariable, write("start.qnl", r.file).c_str());
    processor p;
    EXPECT_FALSE(p.Initialize(48000, 512));  // the hook's failure is not the caller's
    EXPECT_EQ(p.active(), nullptr);
    ASSERT_NE(p.diagnostic(), nullptr);
    EXPECT_EQ(*p.diagnostic(), r.expected);
    ASSERT_FALSE(p.setScript(kDefaultScript));
    EXPECT_EQ(p.diagnostic(), nullptr);  // any install clears it
  }
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, (dir_ / "absent.qnl").string().c_str());
  processor p;
  EXPECT_FALSE(p.Initialize(48000, 512));
  ASSERT_NE(p.diagnostic(), nullptr);
  EXPECT_NE(p.diagnostic()->find("absent.qnl"), std::string::npos);
}

TEST_F(scriptFiles, AnEmptyVariableIsIgnored) {
  quirnel::testing_support::SetEnvironment(kStartupScriptVariable, "");
  processor p;
  EXPECT_FALSE(p.Initialize(48000, 512));
  EXPECT_EQ(p.active(), nullptr);
  EXPECT_EQ(p.diagnostic(), nullptr);
}

}  // namespace
}  // namespace quirnel
