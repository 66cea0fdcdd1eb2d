/*
 * Drives an in-memory stream through the function table of its IBStream interface, the way a
 * plug-in would, and checks the outcome through the stream's own accessors. Small helpers fetch
 * the interface and make the call, so a test reads as a plain sequence of reads, writes and seeks.
 * Reading and seeking are driven by tables whose rows give arguments, expected result and final
 * position. The other tests cover writing, forced failures, tell and reference counting. Each test
 * builds its own stream, so their order does not matter.
 */
#include "vsthost/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"

namespace vsthost {
namespace {

// Byte i holds i + 1, so a byte read back tells which offset it came from. The cast wraps at 256,
// far above the sizes used here.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

abi::tresult Read(MemoryStream& s, void* buffer, int32_t n, int32_t* got) {
  abi::IBStream* stream = s.Stream();
  return stream->vtbl->read(stream, buffer, n, got);
}
abi::tresult Write(MemoryStream& s, const void* buffer, int32_t n, int32_t* written) {
  abi::IBStream* stream = s.Stream();
  return stream->vtbl->write(stream, const_cast<void*>(buffer), n, written);
}
abi::tresult Seek(MemoryStream& s, int64_t pos, int32_t mode, int64_t* result) {
  abi::IBStream* stream = s.Stream();
  return stream->vtbl->seek(stream, pos, mode, result);
}
abi::tresult Tell(MemoryStream& s, int64_t* pos) {
  abi::IBStream* stream = s.Stream();
  return stream->vtbl->tell(stream, pos);
}

struct ReadCase {
  const char* name;
  size_t size;
  int64_t start;
  int32_t request;
  // 0 means no cap: the row Whole gets its 8 bytes in one call.
  int32_t max_chunk;
  abi::tresult result;
  // Expected count, for refused calls as well: they report 0 instead of leaving the -7 the test
  // put there.
  int32_t got;
  int64_t position_after;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class MemoryStreamReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MemoryStreamReadTest, MovesTheRightBytes) {
  const ReadCase& c = GetParam();
  MemoryStreamOptions options;
  options.start_position = c.start;
  options.max_read_chunk = c.max_chunk;
  MemoryStream stream(Bytes(c.size), options);
  // Longer than the largest request in the table, 8, so there is a byte behind the delivered ones
  // that must still hold the filler.
  std::vector<uint8_t> buffer(16, 0xEE);
  int32_t got = -7;
  EXPECT_EQ(Read(stream, c.request > 0 ? buffer.data() : nullptr, c.request, &got), c.result);
  EXPECT_EQ(got, c.got);
  EXPECT_EQ(stream.Position(), c.position_after);
  // Delivered byte i must equal start + i + 1: PastEndIsCut starts at 5 and gets 6, 7 and 8.
  for (int32_t i = 0; i < c.got; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], c.start + i + 1) << i;
  if (c.got >= 0 && c.got < 16) {
    EXPECT_EQ(buffer[static_cast<size_t>(c.got)], 0xEE);
  }
}

// Reading at or past the end succeeds with zero bytes and leaves the position alone, 20 in
// BeyondEndGivesZero. A negative position is refused instead, and it too stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryStreamReadTest,
    ::testing::Values(ReadCase{"Whole", 8, 0, 8, 0, abi::kResultOk, 8, 8},
                      ReadCase{"PastEndIsCut", 8, 5, 8, 0, abi::kResultOk, 3, 8},
                      ReadCase{"AtEndGivesZero", 8, 8, 4, 0, abi::kResultOk, 0, 8},
                      ReadCase{"BeyondEndGivesZero", 8, 20, 4, 0, abi::kResultOk, 0, 20},
                      ReadCase{"ChunkedDeliversLess", 8, 1, 6, 2, abi::kResultOk, 2, 3},
                      ReadCase{"NegativeCount", 8, 0, -1, 0, abi::kInvalidArgument, 0, 0},
                      ReadCase{"ZeroCountNullBuffer", 8, 0, 0, 0, abi::kResultOk, 0, 0},
                      ReadCase{"NegativePosition", 8, -3, 4, 0, abi::kInvalidArgument, 0, -3}),
    [](const auto& p) { return std::string(p.param.name); });

// Null is refused only together with a positive count; the table above accepts it for a count of
// 0. The count pointer is null as well, and neither refusal may move the position.
TEST(MemoryStreamTest, NullBufferWithCountIsRefused) {
  MemoryStream stream(Bytes(4));
  EXPECT_EQ(Read(stream, nullptr, 2, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(Write(stream, nullptr, 2, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStreamTest, WriteOverwritesExtendsAndFillsGaps) {
  MemoryStream stream(Bytes(4));
  const uint8_t data[] = {9, 9};
  int32_t written = 0;
  ASSERT_EQ(Seek(stream, 3, abi::kIBSeekSet, nullptr), abi::kResultOk);
  // Two bytes at position 3 of 4 replace the last byte and append one, so the size becomes 5.
  EXPECT_EQ(Write(stream, data, 2, &written), abi::kResultOk);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1, 2, 3, 9, 9}));
  // 2 past the end of 5 bytes is position 7. The byte lands there and the gap at 5 and 6 is filled
  // with zeros, which gives 8 bytes.
  ASSERT_EQ(Seek(stream, 2, abi::kIBSeekEnd, nullptr), abi::kResultOk);
  EXPECT_EQ(Write(stream, data, 1, &written), abi::kResultOk);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1, 2, 3, 9, 9, 0, 0, 9}));
  EXPECT_EQ(stream.Position(), 8);
}

TEST(MemoryStreamTest, ChunkedWriteIsShort) {
  MemoryStreamOptions options;
  options.max_write_chunk = 3;
  MemoryStream stream({}, options);
  const uint8_t data[8] = {};
  int32_t written = 0;
  // A short write still answers kResultOk, so a caller has to compare the count with what it asked
  // for.
  EXPECT_EQ(Write(stream, data, 8, &written), abi::kResultOk);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(stream.Bytes().size(), 3u);
}

TEST(MemoryStreamTest, WriteFarAwayIsOutOfMemoryNotACrash) {
  MemoryStream stream;
  // The seek is accepted, but four bytes from here would end beyond the int64_t range. The write
  // has to notice that before it grows the buffer.
  ASSERT_EQ(Seek(stream, std::numeric_limits<int64_t>::max() - 1, abi::kIBSeekSet, nullptr), abi::kResultOk);
  const uint8_t data[4] = {};
  EXPECT_EQ(Write(stream, data, 4, nullptr), abi::kOutOfMemory);
  EXPECT_TRUE(stream.Bytes().empty());
}

struct SeekCase {
  const char* name;
  int64_t offset;
  int32_t mode;
  abi::tresult result;
  int64_t position;  // after the call; the stream starts at 4 of 10 bytes
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class MemoryStreamSeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(MemoryStreamSeekTest, MovesOrRefuses) {
  const SeekCase& c = GetParam();
  MemoryStreamOptions options;
  options.start_position = 4;
  MemoryStream stream(Bytes(10), options);
  // No case ends at -99, so finding it afterwards shows that a refused seek left the result
  // untouched.
  int64_t result = -99;
  EXPECT_EQ(Seek(stream, c.offset, c.mode, &result), c.result);
  EXPECT_EQ(stream.Position(), c.position);
  EXPECT_EQ(result, c.result == abi::kResultOk ? c.position : -99);
}

// With 10 bytes and a start of 4, Current gives 4 - 3 = 1, End 10 - 10 = 0 and PastEnd 10 + 5 =
// 15. BeforeStart would give -1 and Overflow would leave the int64_t range, so both are refused
// and the position stays 4.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryStreamSeekTest,
                         ::testing::Values(SeekCase{"Set", 7, abi::kIBSeekSet, abi::kResultOk, 7},
                                           SeekCase{"Current", -3, abi::kIBSeekCur, abi::kResultOk, 1},
                                           SeekCase{"End", -10, abi::kIBSeekEnd, abi::kResultOk, 0},
                                           SeekCase{"PastEnd", 5, abi::kIBSeekEnd, abi::kResultOk, 15},
                                           SeekCase{"BeforeStart", -5, abi::kIBSeekCur, abi::kInvalidArgument,
                                                    4},
                                           SeekCase{"UnknownMode", 0, 3, abi::kInvalidArgument, 4},
                                           SeekCase{"Overflow", std::numeric_limits<int64_t>::max(),
                                                    abi::kIBSeekEnd, abi::kInvalidArgument, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MemoryStreamTest, FailingCallsAnswerTheChosenResultAndMoveNothing) {
  MemoryStreamOptions options;
  options.fail_reads = options.fail_writes = options.fail_seeks = options.fail_tells = true;
  options.failure_result = abi::kInternalError;
  MemoryStream stream(Bytes(4), options);
  uint8_t buffer[4] = {};
  // The start values tell writes apart: a failed read must store 0 in the count, while a failed
  // seek or tell must leave the position at -1.
  int32_t count = -1;
  int64_t pos = -1;
  EXPECT_EQ(Read(stream, buffer, 4, &count), abi::kInternalError);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Write(stream, buffer, 4, &count), abi::kInternalError);
  EXPECT_EQ(Seek(stream, 2, abi::kIBSeekSet, &pos), abi::kInternalError);
  EXPECT_EQ(Tell(stream, &pos), abi::kInternalError);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Bytes(), Bytes(4));
  EXPECT_EQ(stream.CallCounts().reads, 1);
  EXPECT_EQ(stream.CallCounts().writes, 1);
  EXPECT_EQ(stream.CallCounts().seeks, 1);
  EXPECT_EQ(stream.CallCounts().tells, 1);
}

TEST(MemoryStreamTest, TellNeedsAResultPointer) {
  MemoryStream stream(Bytes(4));
  int64_t pos = -1;
  EXPECT_EQ(Tell(stream, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(Tell(stream, &pos), abi::kResultOk);
  EXPECT_EQ(pos, 0);
}

TEST(MemoryStreamTest, QueryAnswersBStreamAndCountsReferences) {
  MemoryStream stream;
  abi::IBStream* s = stream.Stream();
  void* obj = &stream;
  EXPECT_EQ(s->vtbl->queryInterface(s, abi::iid::IBStream.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, s);
  EXPECT_EQ(s->vtbl->queryInterface(s, abi::iid::FUnknown.data(), &obj), abi::kResultOk);
  // The pointer still holds what the earlier queries stored, so the null checked next must come
  // from this refusal.
  EXPECT_EQ(s->vtbl->queryInterface(s, abi::iid::IEventList.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // One reference from construction plus one for each of the two successful queries; the refused
  // one adds none. Release answers what remains, 2 and then 1.
  EXPECT_EQ(stream.Refs().Count(), 3);
  EXPECT_EQ(s->vtbl->release(s), 2u);
  EXPECT_EQ(s->vtbl->release(s), 1u);
  EXPECT_EQ(stream.Refs().ReleaseCalls(), 2);
}

}  // namespace
}  // namespace vsthost
