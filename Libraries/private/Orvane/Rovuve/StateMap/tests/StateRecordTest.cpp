// The State builders' byte layouts and the child-list payload arithmetic.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/State.h"

#include <QColor>
#include <QStringList>

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace statemaptest;

struct Field
{
    int offset;
    int width; // 1 or 4 (signed 32-bit)
    int64_t value;
};

struct BuilderCase
{
    const char* name;
    std::function<State()> build;
    int32_t type;
    int32_t size;
    std::vector<Field> fields;
};

int64_t readField(const State& state, const Field& field)
{
    return field.width == 1 ? int64_t(state.read<uint8_t>(field.offset)) : int64_t(state.read<int32_t>(field.offset));
}

TEST(StateBuilders, WriteTheDocumentedBytes)
{
    const BuilderCase cases[] = {
        {"empty string", [] { return State::makeString(); }, 8, 2, {{0, 1, 0}, {1, 1, 1}}},
        {"literal On", [] { return State::makeStringLiteral("On"); }, 8, 4,
         {{0, 1, 'O'}, {1, 1, 'n'}, {2, 1, 0}, {3, 1, 1}}},
        {"flagged literal", [] { return State::makeStringLiteralFlagged("x"); }, 8, 3, {{1, 1, 1}, {2, 1, 1}}},
        {"integer below range", [] { return State::makeInteger(5, 10, 20); }, 10, 48,
         {{24, 4, 10}, {28, 4, 5}, {32, 4, 10}, {36, 4, 10}, {40, 4, 20}, {9, 1, 1}, {10, 1, 1}}},
        {"integer minimum above maximum", [] { return State::makeInteger(5, 20, 10); }, 10, 48, {{24, 4, 20}}},
        {"integer default range", [] { return State::makeIntegerRange(-16777216, 16777216); }, 10, 48,
         {{24, 4, 0}, {28, 4, 0}, {32, 4, 0}, {36, 4, -16777216}, {40, 4, 16777216}}},
        {"integer unset", [] { return State::makeIntegerRangeUnset(0, 10); }, 10, 48,
         {{24, 4, 0}, {28, 4, -1}, {32, 4, 0}}},
        {"two-state", [] { return State::makeTwoState("Off", "On", 1); }, 1, 160,
         {{8, 1, 0}, {9, 1, 1}, {10, 1, 1}, {11, 1, 0}, {24, 1, 0}, {27, 1, 1}, {28, 1, 'O'}, {60, 1, 'O'},
          {62, 1, 0}, {92, 1, 'U'}, {156, 4, 0}}},
        {"two-state preference", [] { return State::makeTwoStatePreference("a", "b"); }, 1, 160,
         {{24, 1, 1}, {25, 1, 1}, {27, 1, 0}, {156, 4, 1}}},
        {"two-state with value", [] { return State::makeTwoStateWithValue(1, 0, "a", "b", 0); }, 1, 160,
         {{24, 1, 1}, {25, 1, 0}, {156, 4, 1}}},
        {"hold action", [] { return State::makeHoldAction("a", "b", 1); }, 2, 160, {{27, 1, 1}}},
        {"action", [] { return State::makeAction("Off", "On"); }, 3, 160, {{27, 1, 0}, {28, 1, 'O'}}},
        {"delta action", [] { return State::makeDeltaAction(); }, 7, 32, {{9, 1, 1}, {24, 4, 0}}},
        {"colour from ARGB text", [] { return State::makeColorFromString("#80112233"); }, 16, 4,
         {{0, 1, 0x80}, {1, 1, 0x11}, {2, 1, 0x22}, {3, 1, 0x33}}},
        {"colour from a name", [] { return State::makeColorFromString("red"); }, 16, 4,
         {{0, 1, 0xff}, {1, 1, 0xff}, {2, 1, 0}, {3, 1, 0}}},
        {"time", [] { return State::makeTime(); }, 12, 20, {{16, 4, 0}}},
        {"child list", [] { return State::makeChildList(); }, 6, 4, {{0, 4, 0}}},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const State state = c.build();
        EXPECT_EQ(state.type, c.type);
        ASSERT_EQ(state.size, c.size);
        for (const Field& field : c.fields)
            EXPECT_EQ(readField(state, field), field.value) << "offset " << field.offset;
    }
}

TEST(StateBuilders, ContinuousValueKeepsShortFormatsAndRefusesLongOnes)
{
    const std::string fits(31, 'f');
    const State kept = State::makeContinuousValue(fits.c_str(), 4, nullptr, 0.25f, 0.5f, 0.0f, 1.0f, 0.1f);
    ASSERT_EQ(kept.size, 92);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.bytes() + 56)), fits);
    EXPECT_FLOAT_EQ(kept.read<float>(24), 0.25f);
    EXPECT_FLOAT_EQ(kept.read<float>(32), 0.25f); // soft value follows the value
    EXPECT_FLOAT_EQ(kept.read<float>(36), 0.5f);  // stored value follows the default

    kiv::testing::LogCapture capture;
    const std::string tooLong(32, 'f');
    const State refused = State::makeContinuousValue(tooLong.c_str(), 0, nullptr, 0, 0, 0, 1, 0);
    EXPECT_EQ(refused.read<uint8_t>(56), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: Format string to long ( ") + QString::fromStdString(tooLong)
                                 + QStringLiteral(" )")));

    const State parameter = State::makeParameter("%.1f dB", 8, 0, nullptr, 0, 0, 0, 1, 0);
    EXPECT_EQ(parameter.read<int32_t>(52), 8);
}

TEST(StateBuilders, TwoStateTextsAreCutToTheirField)
{
    const std::string longText(40, 'x');
    const State state = State::makeTwoState(longText.c_str(), "", 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(state.bytes() + 28)), 31u);
    EXPECT_EQ(state.read<uint8_t>(60), 0); // the on text's field is untouched by the overflow
}

TEST(StateBuilders, StringListLaysOutTableAndTexts)
{
    const State list = State::fromQStringListWithIndex({QStringLiteral("a"), QStringLiteral("bc")}, 1, 0, 1);
    ASSERT_EQ(list.type, 4);
    ASSERT_EQ(list.size, 48 + 8 + 2 + 3);
    EXPECT_EQ(list.read<int32_t>(24), 2);
    EXPECT_EQ(list.read<int32_t>(32), 1);
    EXPECT_EQ(list.read<uint8_t>(40), 1);
    EXPECT_EQ(list.read<int32_t>(44), 48);
    EXPECT_EQ(list.read<int32_t>(48), 56);
    EXPECT_EQ(list.read<int32_t>(52), 58);
    EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes() + 58), "bc");
}

TEST(StateRecord, CopiesShareOneBufferFreedOnce)
{
    std::weak_ptr<uint8_t[]> watch;
    {
        State original = State::makeStringLiteral("shared");
        const State copy = original;
        EXPECT_EQ(copy.bytes(), original.bytes());
        watch = original.data;
        EXPECT_EQ(watch.use_count(), 2);
        const State written = original.copyForWrite();
        EXPECT_NE(written.bytes(), original.bytes());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(StateRecord, ReadsOutsideThePayloadAreNeutral)
{
    const State shortState = State::allocate(10, 3);
    EXPECT_EQ(shortState.read<int32_t>(0), 0);
    EXPECT_EQ(shortState.read<int32_t>(-4), 0);
    EXPECT_EQ(State().toString(), QStringLiteral("State:\n\tType: -1\n\tSize: 0"));
}

State childList(const std::vector<std::pair<const char*, const char*>>& entries)
{
    State list = State::makeChildList();
    for (const auto& [name, type] : entries)
        list = ChildListPayload::applyRequest(list, ChildListPayload::makeAddRequest(name, type));
    return list;
}

TEST(ChildListPayloadTest, AddsEntriesWithAndWithoutType)
{
    const State list = childList({{"A", "Node"}, {"B", nullptr}});
    EXPECT_EQ(ChildListPayload::count(list), 2);
    const auto entries = ChildListPayload::entries(list);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].type, "Node");
    EXPECT_EQ(entries[1].type, nullptr);
    // Entry 2: i32 2, "B\0", i32 0 (no type bytes).
    EXPECT_EQ(list.size, 4 + (4 + 2 + 4 + 5) + (4 + 2 + 4));
    EXPECT_EQ(list.read<int32_t>(list.size - 4), 0);
}

TEST(ChildListPayloadTest, RemovesByIndexKeepingOrder)
{
    struct Case
    {
        int index;
        QStringList expected;
    };
    const Case cases[] = {
        {0, {"B", "C"}},
        {1, {"A", "C"}},
        {2, {"A", "B"}},
        {3, {"A", "B", "C"}},  // out of range: unchanged
        {-1, {"A", "B", "C"}}, // out of range: unchanged
    };
    const State list = childList({{"A", "Node"}, {"B", nullptr}, {"C", "Deck"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const State next = ChildListPayload::applyRequest(list, ChildListPayload::makeRemoveRequest(c.index));
        EXPECT_EQ(ChildListPayload::names(next), c.expected);
        EXPECT_EQ(ChildListPayload::count(next), c.expected.size());
    }
}

TEST(ChildListPayloadTest, RefusesWrongTypesAndMalformedRequests)
{
    EXPECT_EQ(ChildListPayload::applyRequest(State::makeString(), ChildListPayload::makeAddRequest("A", nullptr)).type,
              -1);
    // A size-0 child list counts as empty.
    const State empty(StateType::ChildList, 0, nullptr);
    EXPECT_EQ(ChildListPayload::count(empty), 0);
    EXPECT_EQ(ChildListPayload::names(ChildListPayload::applyRequest(empty, ChildListPayload::makeAddRequest("A", nullptr))),
              QStringList{"A"});
    // A request whose name length runs past its own payload is ignored.
    State bad = ChildListPayload::makeAddRequest("A", nullptr);
    bad.write<int32_t>(0, 1000);
    const State list = childList({{"X", nullptr}});
    EXPECT_EQ(ChildListPayload::applyRequest(list, bad).bytes(), list.bytes());
    EXPECT_EQ(ChildListPayload::indexOf(list, "X"), 0);
    EXPECT_EQ(ChildListPayload::indexOf(list, "x"), -1);
}

// Payloads as a peer may send them: lengths whose sum with the offset wraps
// a 32-bit int, and a count no payload of that size can hold.
TEST(ChildListPayloadTest, HostileLengthsAndCountsReadNothingOutside)
{
    const auto raw = [](std::initializer_list<int32_t> words, int32_t type = StateType::ChildList) {
        State state = State::allocate(type, int32_t(words.size() * 4));
        int offset = 0;
        for (int32_t word : words) {
            state.write<int32_t>(offset, word);
            offset += 4;
        }
        return state;
    };
    struct Case
    {
        const char* what;
        State list;
        QStringList names;
    };
    const Case cases[] = {
        {"name length wraps", raw({1, INT32_MAX - 3, 0, 0}), {}},
        {"type length wraps", raw({1, 4, 0x00414141, INT32_MAX - 3, 0}), {}},
        {"count beyond the payload", raw({INT32_MAX, 4, 0x00414141, 0}), {"AAA"}},
        {"negative count", raw({-5, 4, 0x00414141, 0}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChildListPayload::names(c.list), c.names);
        EXPECT_EQ(ChildListPayload::indexOf(c.list, "AAA"), c.names.isEmpty() ? -1 : 0);
    }

    // An add request whose two lengths wrap the bound check is ignored.
    const State list = childList({{"X", nullptr}});
    const State wrapping = raw({INT32_MAX - 8, 16, 0x00414141}, StateRequest::ChildListAdd);
    EXPECT_EQ(ChildListPayload::applyRequest(list, wrapping).bytes(), list.bytes());
}

} // namespace

#include "Rovuve/StateMap/StateMapLogging.h"

namespace {

TEST(StateMapLogging, CategoriesShowWarningsButNotDebugByDefault)
{
    for (const QLoggingCategory* category : {&lcStateMap(), &lcStateMapTranslator()}) {
        SCOPED_TRACE(category->categoryName());
        EXPECT_TRUE(category->isWarningEnabled());
        EXPECT_FALSE(category->isDebugEnabled());
    }
    EXPECT_STREQ(lcStateMap().categoryName(), "kiv.statemap");
    EXPECT_STREQ(lcStateMapTranslator().categoryName(), "kiv.statemap.translator");
}

} // namespace
