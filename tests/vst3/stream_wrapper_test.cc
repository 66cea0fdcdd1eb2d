/*
 * Checks the wrapper that turns a host's stream interface into Read, Write, Seek, Tell and ReadAll
 * calls returning error values. Apart from the null-stream test, the tests script a FakeHostStream
 * through its fields (result codes, caps on transferred bytes, a claimed end, a position), make a
 * call, then compare the result with what the fake holds or recorded. ReadAll has two paths: it
 * asks for the remaining length when tell and seek work, and falls back to fixed chunks when
 * either fails. A fake keeps its position and request log between calls, so separate scenarios use
 * separate instances.
 */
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

// Yields 0, 1, 2 and so on, wrapping after 255, so element 256 of Counting(300) is 0 again.
// Neighbouring bytes differ, which makes data copied from the wrong offset show up as a mismatch.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

TEST(StreamWrapperTest, WithoutAStreamEveryCallFails) {
  StreamWrapper w(nullptr);
  uint8_t buf[4] = {};
  EXPECT_EQ(w.Read(buf).error, err_null_stream);
  EXPECT_EQ(w.Write(buf).error, err_null_stream);
  EXPECT_EQ(w.Seek(0, kSeekSet).error(), err_null_stream);
  EXPECT_EQ(w.Tell().error(), err_null_stream);
  EXPECT_EQ(w.ReadAll().error(), err_null_stream);
  // Even calls that would not reach the host.
  EXPECT_EQ(w.Read({}).error, err_null_stream);
  EXPECT_EQ(w.Write({}).error, err_null_stream);
  EXPECT_EQ(err_null_stream.Message(), "nil stream");

  StreamReader reader(nullptr);
  StreamWriter writer(nullptr);
  EXPECT_EQ(reader.Read(buf).error, err_null_stream);
  EXPECT_EQ(writer.Write(buf).error, err_null_stream);
}

TEST(StreamWrapperTest, EmptyBuffersNeverReachTheHost) {
  FakeHostStream host;
  StreamWrapper w(&host);
  // An empty buffer counts as success with zero bytes, unlike the null-stream case, where the same
  // call reports an error.
  base::IoResult r = w.Read({});
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  r = w.Write({});
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(host.read_requests.empty());
  EXPECT_TRUE(host.write_requests.empty());
}

TEST(StreamWrapperTest, FailedHostCallsCarryOperationAndResult) {
  struct Case {
    int32_t result;
    const char* hex;
  };
  // The code is printed as its 32-bit pattern, padded to eight digits: -1 becomes FFFFFFFF and 4
  // becomes 00000004.
  const Case cases[] = {{1, "00000001"}, {-1, "FFFFFFFF"}, {4, "00000004"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    FakeHostStream host;
    host.data = Counting(16);
    // All four operations get the same code, so the messages below can differ only in the
    // operation's name.
    host.read_result = host.write_result = host.seek_result = host.tell_result = c.result;
    StreamWrapper w(&host);
    uint8_t buf[4] = {};
    const std::string suffix = std::string(" failed with tresult 0x") + c.hex;

    base::IoResult r = w.Read(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error.Message(), "vst3: stream read" + suffix);
    // The message is specific to the operation, yet Is() still matches the general sentinel that
    // callers test for.
    EXPECT_TRUE(r.error.Is(err_stream_failure));
    r = w.Write(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error.Message(), "vst3: stream write" + suffix);
    EXPECT_TRUE(r.error.Is(err_stream_failure));
    EXPECT_EQ(w.Seek(0, kSeekSet).error().Message(), "vst3: stream seek" + suffix);
    EXPECT_EQ(w.Tell().error().Message(), "vst3: stream tell" + suffix);
    EXPECT_TRUE(w.Tell().error().Is(err_stream_failure));
  }
}

TEST(StreamWrapperTest, ReadCountsThatCannotBeTrueAreInvalid) {
  // The buffer holds 4 bytes, so 5 is the smallest count above what was asked. Turned into a size
  // without a check, a negative count would become a huge one.
  for (int32_t reported : {-1, INT32_MIN, 5}) {
    SCOPED_TRACE(reported);
    FakeHostStream host;
    host.data = Counting(16);
    host.reported_read_count = reported;
    uint8_t buf[4] = {};
    base::IoResult r = StreamWrapper(&host).Read(buf);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error, err_invalid_length);
  }
}

TEST(StreamWrapperTest, ReadAtTheEndIsZeroWithoutError) {
  FakeHostStream host;
  host.data = Counting(3);
  host.position = 3;
  uint8_t buf[4] = {};
  base::IoResult r = StreamWrapper(&host).Read(buf);
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  // The base reader view calls that the end of the data.
  EXPECT_EQ(StreamReader(&host).Read(buf).error, base::err_end_of_data);
}

TEST(StreamWrapperTest, ShortWriteKeepsTheCount) {
  FakeHostStream host;
  host.write_cap = 3;
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  base::IoResult r = StreamWrapper(&host).Write(bytes);
  EXPECT_EQ(r.count, 3u);
  // The error matches both the vst3 sentinel and the base one, so code that knows only base errors
  // can still recognise a short write.
  EXPECT_EQ(r.error.Message(), "short write");
  EXPECT_TRUE(r.error.Is(err_short_write));
  EXPECT_TRUE(r.error.Is(base::err_short_write));
  // One request of 8 shows that the wrapper does not retry the remaining 5 bytes; that is left to
  // the caller.
  EXPECT_THAT(host.write_requests, ElementsAre(8));

  FakeHostStream other;
  other.write_cap = 3;
  r = StreamWriter(&other).Write(bytes);
  EXPECT_EQ(r.count, 3u);
  EXPECT_TRUE(r.error.Is(err_short_write));
}

TEST(StreamWrapperTest, SeekAndTellReportPositions) {
  FakeHostStream host;
  host.data = Counting(10);
  StreamWrapper w(&host);
  // Each seek builds on the one before: 4 from the start, 4 + 2 = 6, then 10 - 1 = 9, which Tell
  // confirms.
  EXPECT_EQ(*w.Seek(4, kSeekSet), 4);
  EXPECT_EQ(*w.Seek(2, kSeekCurrent), 6);
  EXPECT_EQ(*w.Seek(-1, kSeekEnd), 9);
  EXPECT_EQ(*w.Tell(), 9);
}

TEST(StreamWrapperReadAllTest, ReadsFromThePositionToTheEnd) {
  FakeHostStream host;
  host.data = Counting(100);
  host.position = 40;
  host.read_cap = 7;  // the loop must keep asking for the rest
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  std::vector<uint8_t> want(host.data.begin() + 40, host.data.end());
  EXPECT_EQ(*all, want);
  // The first request is everything left, 100 - 40 = 60; after 7 bytes arrive the next asks for 60
  // - 7 = 53.
  EXPECT_EQ(host.read_requests.front(), 60);
  EXPECT_EQ(host.read_requests[1], 53);
}

TEST(StreamWrapperReadAllTest, AtTheEndIsEmptyAndLeavesThePosition) {
  FakeHostStream host;
  host.data = Counting(10);
  host.position = 10;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_TRUE(all->empty());
  EXPECT_EQ(host.position, 10);
  EXPECT_TRUE(host.read_requests.empty());
}

TEST(StreamWrapperReadAllTest, PastTheEndSeeksBackToWhereItWas) {
  FakeHostStream host;
  host.data = Counting(10);
  // Five past the end, so end minus position is -5. That has to count as nothing left, and finding
  // the end must not leave the position at 10.
  host.position = 15;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_TRUE(all->empty());
  EXPECT_EQ(host.position, 15);
}

TEST(StreamWrapperReadAllTest, AtTheEndAFailingSeekBackIsTheError) {
  FakeHostStream host;
  host.data = Counting(10);
  host.position = 10;
  // Finding the end still works here and only the return to the old position fails. The caller
  // must hear of it, because the stream is no longer where it was.
  host.seek_set_result = 1;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_EQ(all.error().Message(), "vst3: stream seek failed with tresult 0x00000001");
}

TEST(StreamWrapperReadAllTest, OneByteOverTheLimitFailsBeforeAnyRead) {
  FakeHostStream host;
  host.claimed_end = kMaxReadAllBytes + 1;  // 268435457, none of it held
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_EQ(all.error(), err_invalid_length);
  EXPECT_EQ(all.error().Message(), "invalid length");
  // The limit is applied to the claimed length, before the host is asked for data.
  EXPECT_TRUE(host.read_requests.empty());
}

TEST(StreamWrapperReadAllTest, LimitHoldsForHostilePositions) {
  FakeHostStream host;
  // The true distance is 2^64 - 1, which does not fit in int64_t. Wrapped to 64 signed bits it
  // would be -1 and pass for a position beyond the end, giving an empty result instead of an
  // error.
  host.position = INT64_MIN;
  host.claimed_end = INT64_MAX;
  EXPECT_EQ(StreamWrapper(&host).ReadAll().error(), err_invalid_length);
}

TEST(StreamWrapperReadAllTest, AStreamEndingEarlyGivesWhatItHad) {
  FakeHostStream host;
  host.data = Counting(60);
  // The host promises 100 bytes but holds 60; the result must shrink to the bytes delivered, not
  // keep 40 bytes of padding.
  host.claimed_end = 100;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(*all, host.data);
}

TEST(StreamWrapperReadAllTest, AReadErrorIsTheResult) {
  FakeHostStream host;
  host.data = Counting(60);
  host.read_result = -1;
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_FALSE(all.Ok());
  EXPECT_TRUE(all.error().Is(err_stream_failure));
}

// Without a working tell or seek the stream is read 4096 bytes at a time;
// any shorter chunk ends the reading.
TEST(StreamWrapperReadAllTest, WithoutTellOrSeekReadsInChunks) {
  enum class Broken { kTell, kSeek };
  for (Broken broken : {Broken::kTell, Broken::kSeek}) {
    SCOPED_TRACE(static_cast<int>(broken));
    FakeHostStream host;
    host.data = Counting(4096 * 2 + 100 + 4096);
    // Either failure alone is enough to make the length unknown and select the chunked path.
    if (broken == Broken::kTell) host.tell_result = 1;
    if (broken == Broken::kSeek) host.seek_result = 1;
    // Two full chunks, then a short one of 100 bytes although more follows.
    host.read_caps = {4096, 4096, 100};
    base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
    ASSERT_TRUE(all.Ok());
    EXPECT_EQ(all->size(), 4096u * 2 + 100);
    EXPECT_TRUE(std::equal(all->begin(), all->end(), host.data.begin()));
    EXPECT_THAT(host.read_requests, ElementsAre(4096, 4096, 4096));
  }
}

TEST(StreamWrapperReadAllTest, ChunkedReadingEndsAtZeroAndReportsErrors) {
  FakeHostStream host;
  host.tell_result = 1;
  host.data = Counting(4096);
  base::Result<std::vector<uint8_t>> all = StreamWrapper(&host).ReadAll();
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(*all, host.data);
  // The first chunk is full, so it cannot show that the data has ended; a second request returning
  // 0 bytes does.
  EXPECT_THAT(host.read_requests, ElementsAre(4096, 4096));

  FakeHostStream failing;
  failing.tell_result = 1;
  failing.read_result = 1;
  EXPECT_TRUE(StreamWrapper(&failing).ReadAll().error().Is(err_stream_failure));
}

TEST(StreamWriterTest, WritesWholeBuffers) {
  FakeHostStream host;
  const std::vector<uint8_t> bytes = Counting(300);
  base::IoResult r = StreamWriter(&host).Write(bytes);
  EXPECT_EQ(r.count, 300u);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(host.written, bytes);
}

}  // namespace
}  // namespace tavrok::vst3
