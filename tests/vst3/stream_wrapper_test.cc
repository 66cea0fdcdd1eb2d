#include "vst3/stream_wrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "base/io.h"
#include "vst3/errors.h"
#include "vst3/fake_host_stream.h"

namespace tavrok::vst3 {
namespace {

using fakes::FakeHostStream;
using ::testing::ElementsAre;

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

TEST(StreamWrapperTest, WithoutAStreamEveryCallFails) {
  StreamWrapper w(nullptr);
  uint8_t buf[4] = {};
  EXPECT_EQ(w.Read(buf).error, ErrNullStream);
  EXPECT_EQ(w.Write(buf).error, ErrNullStream);
  EXPECT_EQ(w.Seek(0, kSeekSet).error(), ErrNullStream);
  EXPECT_EQ(w.Tell().error(), ErrNullStream);
  EXPECT_EQ(w.ReadAll().error(), ErrNullStream);
  // Even calls that would not reach the host.
  EXPECT_EQ(w.Read({}).error, ErrNullStream);
  EXPECT_EQ(w.Write({}).error, ErrNullStream);
  EXPECT_EQ(ErrNullStream.Message(), "nil stream");

  StreamReader reader(nullptr);
  StreamWriter writer(nullptr);
  EXPECT_EQ(reader.Read(buf).error, ErrNullStream);
  EXPECT_EQ(writer.Write(buf).error, ErrNullStream);
}

TEST(StreamWrapperTest, EmptyBuffersNeverReachTheHost) {
  FakeHostStream host;
  StreamWrapper w(&host);
  base::IoResult r = w.Read({});
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  r = w.Write({});
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(host.readRequests.empty());
  EXPECT_TRUE(host.writeRequests.empty());
}

TEST(StreamWrapperTest, FailedHostCallsCarryOperationAndResult) {
  struct Case {
    int32_t result;
    const char* hex;
  };
  const Case cases[] = {{1, "00000001"}, {-1, "FFFFFFFF"}, {4, "00000004"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    FakeHostStream host;
    host.data = counting(16);
    host.readResult = host.writeResult = host.seekResult = host.tellResult = c.result;
    StreamWrapper w(&host);
    uint8_t buf[4] = {};
    const std::string suffix = std::string(" failed with tresult 0x") + c.hex;

    base::IoResult r = w.Read(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error.Message(), "vst3: stream read" + suffix);
    EXPECT_TRUE(r.error.Is(ErrStreamFailure));
    r = w.Write(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error.Message(), "vst3: stream write" + suffix);
    EXPECT_TRUE(r.error.Is(ErrStreamFailure));
    EXPECT_EQ(w.Seek(0, kSeekSet).error().Message(), "vst3: stream seek" + suffix);
    EXPECT_EQ(w.Tell().error().Message(), "vst3: stream tell" + suffix);
    EXPECT_TRUE(w.Tell().error().Is(ErrStreamFailure));
  }
}

TEST(StreamWrapperTest, ReadCountsThatCannotBeTrueAreInvalid) {
  for (int32_t reported : {-1, INT32_MIN, 5}) {
    SCOPED_TRACE(reported);
    FakeHostStream host;
    host.data = counting(16);
    host.reportedReadCount = reported;
    uint8_t buf[4] = {};
    base::IoResult r = StreamWrapper(&host).Read(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error, ErrInvalidLength);
  }
}

TEST(StreamWrapperTest, ReadAtTheEndIsZeroWithoutError) {
  FakeHostStream host;
  host.data = counting(3);
  host.position = 3;
  uint8_t buf[4] = {};
  base::IoResult r = StreamWrapper(&host).Read(buf);
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  // The base reader view calls that the end of the data.
  EXPECT_EQ(StreamReader(&host).Read(buf).error, base::ErrEndOfData);
}

TEST(StreamWrapperTest, ShortWriteKeepsTheCount) {
  FakeHostStream host;
  host.writeCap = 3;
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  base::IoResult r = StreamWrapper(&host).Write(bytes);
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.error.Message(), "short write");
  EXPECT_TRUE(r.error.Is(ErrShortWrite));
  EXPECT_TRUE(r.error.Is(base::ErrShortWrite));
  EXPECT_THAT(host.writeRequests, ElementsAre(8));

  FakeHostStream other;
  other.writeCap = 3;
  r = StreamWriter(&other).Write(bytes);
  EXPECT_EQ(r.count, 3u);
  EXPECT_TRUE(r.error.Is(ErrShortWrite));
}

TEST(StreamWrapperTest, SeekAndTellReportPositions) {
  FakeHostStream host;
  host.data = counting(10);
  StreamWrapper w(&host);
  EXPECT_EQ(*w.Seek(4, kSeekSet), 4);
  EXPECT_EQ(*w.Seek(2, kSeekCurrent), 6);
  EXPECT_EQ(*w.Seek(-1, kSeekEnd), 9);
  EXPECT_EQ(*w.Tell(), 9);
}

TEST(StreamWrapperReadAllTest, ReadsFromThePositionToTheEnd) {
  FakeHostStream host;
  host.data = counting(100);
  host.position = 40;
  host.readCap = 7;  // the loop must keep asking for the rest
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  std::vector<uint8_t> want(host.data.begin() + 40, host.data.end());
  EXPECT_EQ(*all, want);
  EXPECT_EQ(host.readRequests.front(), 60);
  EXPECT_EQ(host.readRequests[1], 53);
}

TEST(StreamWrapperReadAllTest, AtTheEndIsEmptyAndLeavesThePosition) {
  FakeHostStream host;
  host.data = counting(10);
  host.position = 10;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_TRUE(all->empty());
  EXPECT_EQ(host.position, 10);
  EXPECT_TRUE(host.readRequests.empty());
}

TEST(StreamWrapperReadAllTest, PastTheEndSeeksBackToWhereItWas) {
  FakeHostStream host;
  host.data = counting(10);
  host.position = 15;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_TRUE(all->empty());
  EXPECT_EQ(host.position, 15);
}

TEST(StreamWrapperReadAllTest, AtTheEndAFailingSeekBackIsTheError) {
  FakeHostStream host;
  host.data = counting(10);
  host.position = 10;
  host.seekSetResult = 1;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_EQ(all.error().Message(), "vst3: stream seek failed with tresult 0x00000001");
}

TEST(StreamWrapperReadAllTest, OneByteOverTheLimitFailsBeforeAnyRead) {
  FakeHostStream host;
  host.claimedEnd = kMaxReadAllBytes + 1;  // 268435457, none of it held
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_EQ(all.error(), ErrInvalidLength);
  EXPECT_EQ(all.error().Message(), "invalid length");
  EXPECT_TRUE(host.readRequests.empty());
}

TEST(StreamWrapperReadAllTest, LimitHoldsForHostilePositions) {
  FakeHostStream host;
  host.position = INT64_MIN;
  host.claimedEnd = INT64_MAX;
  EXPECT_EQ(StreamWrapper(&host).ReadAll().error(), ErrInvalidLength);
}

TEST(StreamWrapperReadAllTest, AStreamEndingEarlyGivesWhatItHad) {
  FakeHostStream host;
  host.data = counting(60);
  host.claimedEnd = 100;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(*all, host.data);
}

TEST(StreamWrapperReadAllTest, AReadErrorIsTheResult) {
  FakeHostStream host;
  host.data = counting(60);
  host.readResult = -1;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_TRUE(all.error().Is(ErrStreamFailure));
}

// Without a working tell or seek the stream is read 4096 bytes at a time;
// any shorter chunk ends the reading.
TEST(StreamWrapperReadAllTest, WithoutTellOrSeekReadsInChunks) {
  enum class Broken { Tell, Seek };
  for (Broken broken : {Broken::Tell, Broken::Seek}) {
    SCOPED_TRACE(static_cast<int>(broken));
    FakeHostStream host;
    host.data = counting(4096 * 2 + 100 + 4096);
    if (broken == Broken::Tell) host.tellResult = 1;
    if (broken == Broken::Seek) host.seekResult = 1;
    // Two full chunks, then a short one of 100 bytes although more follows.
    host.readCaps = {4096, 4096, 100};
    base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
    ASSERT_TRUE(all.Ok());
    EXPECT_EQ(all->size(), 4096u * 2 + 100);
    EXPECT_TRUE(std::equal(all->begin(), all->end(), host.data.begin()));
    EXPECT_THAT(host.readRequests, ElementsAre(4096, 4096, 4096));
  }
}

TEST(StreamWrapperReadAllTest, ChunkedReadingEndsAtZeroAndReportsErrors) {
  FakeHostStream host;
  host.tellResult = 1;
  host.data = counting(4096);
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(*all, host.data);
  EXPECT_THAT(host.readRequests, ElementsAre(4096, 4096));

  FakeHostStream failing;
  failing.tellResult = 1;
  failing.readResult = 1;
  EXPECT_TRUE(StreamWrapper(&failing).ReadAll().error().Is(ErrStreamFailure));
}

TEST(StreamWriterTest, WritesWholeBuffers) {
  FakeHostStream host;
  const std::vector<uint8_t> bytes = counting(300);
  base::IoResult r = StreamWriter(&host).Write(bytes);
  EXPECT_EQ(r.count, 300u);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(host.written, bytes);
}

}  // namespace
}  // namespace tavrok::vst3
