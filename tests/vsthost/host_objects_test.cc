// The event list, parameter changes, component handler, references and
// texts that the test host gives a plug-in or reads from one.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "base/utf8.h"
#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"
#include "vsthost/component_handler.h"
#include "vsthost/event_list.h"
#include "vsthost/parameter_changes.h"
#include "vsthost/ref.h"
#include "vsthost/strings.h"

namespace vsthost {
namespace {

TEST(EventListTest, TableGetsAndAddsWithinCapacity) {
  EventList events(2);
  abi::IEventList* list = events.List();
  abi::Event on = NoteOn(5, 1, 60, 0.5f, 9);
  EXPECT_EQ(list->vtbl->addEvent(list, &on), abi::kResultOk);
  // A refused null event takes no slot: the next add still fits into the capacity of 2.
  EXPECT_EQ(list->vtbl->addEvent(list, nullptr), abi::kInvalidArgument);
  abi::Event off = NoteOff(7, 1, 60, 0.0f);
  EXPECT_EQ(list->vtbl->addEvent(list, &off), abi::kResultOk);
  EXPECT_EQ(list->vtbl->addEvent(list, &off), abi::kOutOfMemory);
  EXPECT_EQ(list->vtbl->getEventCount(list), 2);

  abi::Event got{};
  ASSERT_EQ(list->vtbl->getEvent(list, 0, &got), abi::kResultOk);
  EXPECT_EQ(got.type, abi::kNoteOnEvent);
  EXPECT_EQ(got.sampleOffset, 5);
  EXPECT_EQ(got.noteOn.pitch, 60);
  EXPECT_EQ(got.noteOn.noteId, 9);
  EXPECT_FLOAT_EQ(got.noteOn.velocity, 0.5f);
  ASSERT_EQ(list->vtbl->getEvent(list, 1, &got), abi::kResultOk);
  EXPECT_EQ(got.type, abi::kNoteOffEvent);
  // This note-off was made without an id, and -1 is how VST3 marks an event that has none.
  EXPECT_EQ(got.noteOff.noteId, -1);
  // With two events stored, 2 is the first index out of range.
  EXPECT_EQ(list->vtbl->getEvent(list, 2, &got), abi::kInvalidArgument);
  EXPECT_EQ(list->vtbl->getEvent(list, -1, &got), abi::kInvalidArgument);
  EXPECT_EQ(list->vtbl->getEvent(list, 0, nullptr), abi::kInvalidArgument);

  // Makes a valid index fail, with kResultFalse instead of the kInvalidArgument of a bad index, so
  // a plug-in's handling of unreadable events can be tested.
  events.FailEventAt(1);
  EXPECT_EQ(list->vtbl->getEvent(list, 1, &got), abi::kResultFalse);
  events.Clear();
  EXPECT_EQ(list->vtbl->getEventCount(list), 0);
}

TEST(ParameterChangesTest, QueuesKeepPointsInArrivalOrder) {
  // The capacity counts parameters, not points: two changes to parameter 4 share a queue,
  // parameter 9 takes the second, and parameter 11 finds no room.
  ParameterChanges changes(2);
  ASSERT_TRUE(changes.AddChange(4, 100, 0.25));
  // Offset 10 arrives after offset 100 and must stay second; queues do not sort by offset.
  ASSERT_TRUE(changes.AddChange(4, 10, 0.75));
  ASSERT_TRUE(changes.AddChange(9, 0, 1.0));
  EXPECT_FALSE(changes.AddChange(11, 0, 1.0));  // full

  abi::IParameterChanges* c = changes.Changes();
  ASSERT_EQ(c->vtbl->getParameterCount(c), 2);
  abi::IParamValueQueue* q = c->vtbl->getParameterData(c, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->vtbl->getParameterId(q), 4u);
  ASSERT_EQ(q->vtbl->getPointCount(q), 2);
  int32_t offset = -1;
  double value = -1;
  ASSERT_EQ(q->vtbl->getPoint(q, 1, &offset, &value), abi::kResultOk);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(value, 0.75);
  EXPECT_EQ(q->vtbl->getPoint(q, 2, &offset, &value), abi::kInvalidArgument);
  EXPECT_EQ(q->vtbl->getPoint(q, 0, nullptr, &value), abi::kInvalidArgument);
  changes.Queue(0)->FailPointAt(0);
  // Reset to a value no stored point has, so the check below proves that a failed read leaves the
  // output alone.
  offset = -1;
  EXPECT_EQ(q->vtbl->getPoint(q, 0, &offset, &value), abi::kResultFalse);
  EXPECT_EQ(offset, -1);
  // The function returns a pointer and has no result code, so a bad index can only be answered
  // with null.
  EXPECT_EQ(c->vtbl->getParameterData(c, 2), nullptr);
  EXPECT_EQ(c->vtbl->getParameterData(c, -1), nullptr);
}

TEST(ParameterChangesTest, AddParameterDataFindsOrMakesTheQueue) {
  ParameterChanges changes(2);
  abi::IParameterChanges* c = changes.Changes();
  const abi::ParamID id = 3;
  int32_t index = -1;
  abi::IParamValueQueue* q = c->vtbl->addParameterData(c, &id, &index);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(index, 0);
  int32_t point_index = -1;
  EXPECT_EQ(q->vtbl->addPoint(q, 12, 0.5, &point_index), abi::kResultOk);
  EXPECT_EQ(point_index, 0);
  // Asking again for the same id returns the existing queue and its index instead of using up
  // another slot.
  EXPECT_EQ(c->vtbl->addParameterData(c, &id, &index), q);
  EXPECT_EQ(index, 0);
  // A point added through the plug-in's interface is visible to the host side through Find.
  EXPECT_EQ(changes.Find(3)->Points(), (std::vector<ParamPoint>{{12, 0.5}}));
  EXPECT_EQ(c->vtbl->addParameterData(c, nullptr, &index), nullptr);
  EXPECT_EQ(c->vtbl->addParameterData(c, &id, nullptr), nullptr);
}

TEST(ParameterChangesTest, MissingQueueAnswersNull) {
  ParameterChanges changes;
  // The missing queue takes index 0 and is included in the count, so a plug-in looping over the
  // count has to check each pointer for null. The real queue for parameter 1 lands at index 1.
  changes.AddMissingQueue();
  ASSERT_TRUE(changes.AddChange(1, 0, 0.5));
  abi::IParameterChanges* c = changes.Changes();
  EXPECT_EQ(c->vtbl->getParameterCount(c), 2);
  EXPECT_EQ(c->vtbl->getParameterData(c, 0), nullptr);
  EXPECT_NE(c->vtbl->getParameterData(c, 1), nullptr);
  // Find has to step over the missing entry to reach the queue at index 1.
  EXPECT_EQ(changes.Find(1), changes.Queue(1));
}

TEST(ComponentHandlerTest, RecordsBothInterfacesInOrder) {
  ComponentHandler handler;
  abi::IComponentHandler* h = handler.Handler();
  h->vtbl->beginEdit(h, 3);
  h->vtbl->performEdit(h, 3, 0.25);
  h->vtbl->endEdit(h, 3);
  h->vtbl->restartComponent(h, abi::kLatencyChanged);
  // The second interface belongs to the same handler, so its calls join the same record and the
  // order across both interfaces can be checked.
  Ref<abi::IComponentHandler2> h2 = Query<abi::IComponentHandler2>(h);
  ASSERT_TRUE(h2);
  h2->vtbl->setDirty(h2.Get(), abi::kTrue);
  h2->vtbl->requestOpenEditor(h2.Get(), "editor");
  h2->vtbl->startGroupEdit(h2.Get());
  h2->vtbl->finishGroupEdit(h2.Get());
  // RestartComponent(8) is the kLatencyChanged flag passed above.
  EXPECT_EQ(handler.CallCounts(),
            (std::vector<HandlerCall>{HandlerCall::BeginEdit(3), HandlerCall::PerformEdit(3, 0.25),
                                      HandlerCall::EndEdit(3), HandlerCall::RestartComponent(8),
                                      HandlerCall::SetDirty(true), HandlerCall::RequestOpenEditor("editor"),
                                      HandlerCall::StartGroupEdit(), HandlerCall::FinishGroupEdit()}));
  EXPECT_EQ(handler.Refs().Count(), 2);  // ours and h2's
  h2.Reset();
  EXPECT_EQ(handler.Refs().Count(), 1);
  handler.Clear();
  EXPECT_TRUE(handler.CallCounts().empty());
}

TEST(ComponentHandlerTest, WithoutHandler2TheQueryFails) {
  ComponentHandlerOptions options;
  options.offer_handler2 = false;
  options.answer = abi::kResultFalse;
  ComponentHandler handler(options);
  abi::IComponentHandler* h = handler.Handler();
  EXPECT_FALSE(Query<abi::IComponentHandler2>(h));
  // The temporary Ref drops its reference at the end of this statement, which is why the count
  // below is back to 1.
  EXPECT_TRUE(Query<abi::IComponentHandler>(h));
  EXPECT_EQ(h->vtbl->restartComponent(h, 1), abi::kResultFalse);
  EXPECT_EQ(handler.Refs().Count(), 1);
  // The handler's own first reference is not an AddRef call, so balanced use gives equal totals; a
  // failed query must add to neither.
  EXPECT_EQ(handler.Refs().AddRefCalls(), handler.Refs().ReleaseCalls());
}

TEST(ComponentHandlerTest, CallsPrintReadably) {
  std::ostringstream out;
  out << HandlerCall::PerformEdit(3, 0.5) << " " << HandlerCall::SetDirty(false);
  EXPECT_EQ(out.str(), "performEdit(3, 0.5) setDirty(false)");
}

TEST(RefTest, CopiesAddAndResetsDropReferences) {
  EventList events;  // any host object with a count
  {
    // Retain adds a reference to a borrowed pointer: the list's own 1 becomes 2.
    Ref<abi::IEventList> a = Ref<abi::IEventList>::Retain(events.List());
    EXPECT_EQ(events.Refs().Count(), 2);
    Ref<abi::IEventList> b = a;
    EXPECT_EQ(events.Refs().Count(), 3);
    // A move hands over the reference, so the count stays at 3 and b has nothing left to release.
    Ref<abi::IEventList> c = std::move(b);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(events.Refs().Count(), 3);
    // Detach gives up the pointer without releasing it, so the reference must be dropped by hand.
    // That takes the count from 3 to 2, and the end of a's scope takes it to 1.
    abi::IEventList* raw = c.Detach();
    EXPECT_EQ(raw, events.List());
    raw->vtbl->release(raw);
  }
  EXPECT_EQ(events.Refs().Count(), 1);
  // Querying a null pointer gives an empty Ref and makes no call through it.
  EXPECT_FALSE(Query<abi::IEventList>(static_cast<abi::IEventList*>(nullptr)));
}

TEST(StringsTest, FixedCharsStopAtZeroOrFieldEnd) {
  const char with_zero[8] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
  // Has no terminator, so only the array's size can end the text.
  const char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(FromFixedChars(with_zero), "ab");
  EXPECT_EQ(FromFixedChars(full), "wxyz");
}

// One text and the number of UTF-16 units that should survive in the 128-unit field, not counting
// the terminator.
struct CutCase {
  const char* name;
  std::u16string input;
  size_t kept_units;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class String128Test : public ::testing::TestWithParam<CutCase> {};

TEST_P(String128Test, CutsWithoutSplittingPairsAndTerminates) {
  const CutCase& c = GetParam();
  abi::String128 field;
  // Filled with a visible character so that a missing terminator is noticed: the length loop would
  // run on past the text.
  std::fill(std::begin(field), std::end(field), u'?');
  ToString128(base::Utf16ToUtf8(c.input), field);
  size_t length = 0;
  while (length < 128 && field[length] != 0) ++length;
  EXPECT_EQ(length, c.kept_units);
  EXPECT_EQ(std::u16string(field, length), c.input.substr(0, c.kept_units));
  EXPECT_EQ(FromString128(field), base::Utf16ToUtf8(c.input.substr(0, c.kept_units)));
}

// Makes 128 units, one more than fits beside the terminator. Cutting at 127 would keep only the
// first half of the pair, so the whole pair must go and 126 units remain.
std::u16string PairAt126() {
  std::u16string text(126, u'a');
  text += u"\U0001F600";  // units 126 and 127
  return text;
}

// The field keeps at most 127 units because the last is needed for the zero: 127 fit exactly,
// while 130 are cut to 127.
INSTANTIATE_TEST_SUITE_P(Cases, String128Test,
                         ::testing::Values(CutCase{"Short", u"Stereo Out", 10},
                                           CutCase{"Exactly127", std::u16string(127, u'x'), 127},
                                           CutCase{"Long", std::u16string(130, u'x'), 127},
                                           CutCase{"PairOnTheEdge", PairAt126(), 126},
                                           CutCase{"Empty", u"", 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StringsTest, FromString128ReadsAtMost128Units) {
  abi::String128 field;
  std::fill(std::begin(field), std::end(field), u'z');
  // With no zero in the field, reading must stop at its end and return all 128 units.
  EXPECT_EQ(FromString128(field), std::string(128, 'z'));
  // A lone surrogate has no valid UTF-8 form, so it turns into U+FFFD, the three bytes EF BF BD.
  // The zero after it hides the remaining z characters.
  field[0] = 0xD800;  // unpaired
  field[1] = 0;
  EXPECT_EQ(FromString128(field), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vsthost
