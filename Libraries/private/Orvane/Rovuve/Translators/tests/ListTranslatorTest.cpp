// String lists, selectable lists and string maps: stepping with and without
// wrap, selection by value and text, selection bitmaps, pair editing, JSON and
// malformed payloads.

#include "Rovuve/Translators/tests/TranslatorTestSupport.h"

#include "Rovuve/Translators/StringListPayload.h"

#include <QJsonArray>
#include <QJsonObject>

using translator_test::MapFixture;
using translator_test::SignalCounter;

namespace {

QStringList colours()
{
    return {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
}

} // namespace

using ListTest = MapFixture;

TEST_F(ListTest, SteppingStopsAtTheEndsOrWraps)
{
    struct Case
    {
        int entries;
        int start;
        bool increment;
        float limit;
        float otherLimit;
        bool roundRobin;
        int expected;
        int changeType;
    } cases[] = {
        {3, 2, true, 1.0f, 0.0f, true, 0, 1},    // last → first
        {3, 2, true, 1.0f, 0.0f, false, 2, 1},   // stays, still sends
        {3, 0, false, 0.0f, 1.0f, true, 2, 2},   // first → last
        {3, 0, false, 0.0f, 1.0f, false, 0, 2},
        {5, 1, true, 0.5f, 0.0f, false, 2, 1},   // top = trunc(0.5 × 4 + 0.1) = 2
        {5, 2, true, 0.5f, 0.0f, false, 2, 1},
        {5, 2, true, 0.5f, 0.25f, true, 1, 1},   // wraps to the entry of lowLimit
        {5, 3, true, 1.0f, 0.0f, true, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries from " << c.start
                                        << (c.increment ? " up" : " down") << (c.roundRobin ? " wrap" : ""));
        QStringList list;
        for (int i = 0; i < c.entries; ++i)
            list << QString::number(i);
        auto t = make<StringListTranslator>(State::fromQStringListWithIndex(list, c.start, 0, 1));
        SignalCounter changes(t.get(), &Translator::stateChanged);
        if (c.increment)
            t->incValue(0.1f, c.limit, c.otherLimit, c.roundRobin);
        else
            t->decValue(0.1f, c.limit, c.otherLimit, c.roundRobin);
        EXPECT_EQ(t->index(), c.expected);
        EXPECT_EQ(t->lastChangeType(), c.changeType);
        EXPECT_EQ(changes.count, 1);
    }
}

TEST_F(ListTest, ValueSelectsTheNearestEntry)
{
    struct Case
    {
        int entries;
        float value;
        int index;
    } cases[] = {{3, 0.5f, 1}, {4, 0.5f, 2}, {1, 0.5f, 0}, {3, 1.7f, 2}, {3, -1.0f, 0}};
    for (const Case& c : cases) {
        QStringList list;
        for (int i = 0; i < c.entries; ++i)
            list << QString::number(i);
        auto t = make<StringListTranslator>(State::fromQStringList(list, 0));
        t->setValue(c.value);
        EXPECT_EQ(t->index(), c.index) << c.entries << " entries, value " << c.value;
    }
    auto t = make<StringListTranslator>(State::fromQStringListWithIndex(colours(), 1, 0, 1));
    EXPECT_FLOAT_EQ(t->value(), 0.5f);
    EXPECT_EQ(t->joinedEntries(), QStringLiteral("Red,Green,Blue"));
    const QString untranslated = QStringLiteral("PropertyValue");
    EXPECT_EQ(t->translatedEntries(), QStringList({untranslated, untranslated, untranslated}));
}

TEST_F(ListTest, SelectionByIndexTextAndEntryEdits)
{
    auto t = make<StringListTranslator>(State::fromQStringListWithIndex(colours(), 1, 0, 1));
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->setIndex(3);
    t->setIndex(-1);
    t->setString(QStringLiteral("Purple"));
    t->setString(QStringLiteral("Green"));
    EXPECT_EQ(changes.count, 0);
    t->setString(QStringLiteral("Blue"));
    EXPECT_EQ(t->string(), QStringLiteral("Blue"));
    EXPECT_TRUE(t->removeEntry(QStringLiteral("Red")));
    EXPECT_EQ(t->string(), QStringLiteral("Blue"));
    EXPECT_FALSE(t->removeEntry(QStringLiteral("Red")));
    t->setEditable(false);
    t->setEntries({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(t->index(), 0);
    EXPECT_EQ(t->defaultIndex(), 0);
    EXPECT_TRUE(t->editable());
}

TEST_F(ListTest, StoreRestoreAndJson)
{
    auto t = make<StringListTranslator>(State::fromQStringListWithIndex(colours(), 2, 1, 1));
    t->storeState();
    t->setValueToDefault();
    EXPECT_EQ(t->index(), 1);
    EXPECT_EQ(t->lastChangeType(), 3);
    t->restoreState();
    EXPECT_EQ(t->index(), 2);
    QJsonObject json;
    t->toJson(json, t->stateSnapshot());
    EXPECT_EQ(json.value(QStringLiteral("string")).toString(), QStringLiteral("Blue"));
    json[QStringLiteral("string")] = QStringLiteral("Red");
    t->fromJson(json);
    EXPECT_EQ(t->index(), 0);
}

TEST_F(ListTest, MalformedListsReadAsEmptyAndAreNeverOverrun)
{
    State good = State::fromQStringList(colours(), 0);
    struct Case
    {
        const char* what;
        int offset;
        int32_t word;
    } cases[] = {
        {"count beyond the payload", StringListLayout::kCountOffset, 1000000},
        {"negative count", StringListLayout::kCountOffset, -3},
        {"table offset past the end", StringListLayout::kTableOffsetOffset, 1 << 20},
        {"table offset inside the header", StringListLayout::kTableOffsetOffset, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State bad = good.copyForWrite();
        bad.write<int32_t>(c.offset, c.word);
        auto t = make<StringListTranslator>(bad);
        EXPECT_EQ(t->numEntries(), 0);
        EXPECT_TRUE(t->entries().isEmpty());
        EXPECT_TRUE(t->string().isEmpty());
        t->incValue(0.1f, 1.0f, 0.0f, true);
        EXPECT_EQ(property->getState().data, bad.data);
    }
    // An entry offset pointing outside, and a last text without its NUL.
    State badEntry = good.copyForWrite();
    badEntry.write<int32_t>(StringListPayload::tableOffset(good) + 4, good.size + 100);
    badEntry.writable()[badEntry.size - 1] = 'x';
    auto t = make<StringListTranslator>(badEntry);
    EXPECT_EQ(t->entries(), QStringList({QStringLiteral("Red"), QString(), QString()}));
    State truncated = State::allocate(StateType::StringList, 20);
    EXPECT_EQ(make<StringListTranslator>(truncated)->index(), -1);
}

// --- selectable ---------------------------------------------------------------------

TEST_F(ListTest, SelectionBitmapFollowsTheEntries)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("E%1").arg(i);
    auto t = make<SelectableStringListTranslator>(SelectableStringListTranslator::makeState(ten, 0, {0, 9}, false));
    ASSERT_TRUE(t);
    const State s = t->stateSnapshot();
    EXPECT_EQ(s.read<uint8_t>(SelectableStringListTranslator::kBitmapOffset), 0x01);
    EXPECT_EQ(s.read<uint8_t>(SelectableStringListTranslator::kBitmapOffset + 1), 0x02);
    EXPECT_EQ(t->selection(), QList<int>({0, 9}));

    struct Step
    {
        QList<int> written;
        bool canBeEmpty;
        QList<int> selection;
    } steps[] = {
        {{3, 3, 12}, false, {3}},
        {{}, false, {3}}, // refused: may not become empty
        {{}, true, {}},
        {{8, 1}, true, {1, 8}},
    };
    for (const Step& step : steps) {
        t->setSelectionCanBeEmpty(step.canBeEmpty);
        t->setSelection(step.written);
        EXPECT_EQ(t->selection(), step.selection);
    }
    EXPECT_EQ(t->selectedEntries(), QStringList({QStringLiteral("E1"), QStringLiteral("E8")}));
    t->incValue(0.1f, 1.0f, 0.0f, false);
    EXPECT_EQ(t->index(), 1);
    EXPECT_EQ(t->selection(), QList<int>({1, 8}));
}

TEST_F(ListTest, SelectionRestoresFromJson)
{
    auto t = make<SelectableStringListTranslator>(SelectableStringListTranslator::makeState(colours(), 0, {0}, false));
    QJsonObject json;
    json[QStringLiteral("selection")] = QJsonArray({1, 2});
    json[QStringLiteral("string")] = QStringLiteral("Green");
    t->fromJson(json);
    EXPECT_EQ(t->selection(), QList<int>({1, 2}));
    EXPECT_EQ(t->index(), 1);
    QJsonObject written;
    t->toJson(written, t->stateSnapshot());
    EXPECT_EQ(written.value(QStringLiteral("selection")).toArray(), QJsonArray({1, 2}));
}

TEST_F(ListTest, BitmapOutsideTheExtensionIsRefused)
{
    State s = SelectableStringListTranslator::makeState(colours(), 0, {1}, false);
    s.write<int32_t>(SelectableStringListTranslator::kSelectionOffsetOffset, s.size - 1 + 8);
    auto t = make<SelectableStringListTranslator>(s);
    EXPECT_TRUE(t->selection().isEmpty());
    t->setSelection({0});
    EXPECT_EQ(property->getState().data, s.data);
}

// --- string map ---------------------------------------------------------------------

TEST_F(ListTest, MapPairsAreEditedInPlace)
{
    auto t = make<StringMapTranslator>(StringMapTranslator::makeState(-1));
    ASSERT_TRUE(t);
    for (int i = 0; i < 3; ++i) {
        t->addEntry();
        t->setKey(uint(i), QStringLiteral("k%1").arg(i));
        t->setValueString(uint(i), QStringLiteral("value %1").arg(i));
    }
    EXPECT_EQ(t->numEntries(), 3);
    EXPECT_EQ(t->entries().size(), 6);
    t->setIndex(2);
    t->setKey(1, QStringLiteral("a much longer key than before"));
    EXPECT_EQ(t->key(1), QStringLiteral("a much longer key than before"));
    EXPECT_EQ(t->valueString(2), QStringLiteral("value 2"));
    t->removeEntry(0);
    EXPECT_EQ(t->numEntries(), 2);
    EXPECT_EQ(t->key(0), QStringLiteral("a much longer key than before"));
    EXPECT_EQ(t->valueString(1), QStringLiteral("value 2"));
    EXPECT_EQ(t->index(), 0);
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->setKey(2, QStringLiteral("none"));
    t->removeEntry(7);
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(t->key(5).isEmpty());
    // The rebuilt payload is exactly what a fresh list of these texts is.
    const State s = t->stateSnapshot();
    const int texts = int(sizeof("a much longer key than before") + sizeof("value 1") + sizeof("k2") + sizeof("value 2"));
    EXPECT_EQ(s.size, StringMapTranslator::kMaxEntriesOffset + StringMapTranslator::kExtraBytes + 4 * 4 + texts);
}

TEST_F(ListTest, MapRespectsItsMaximumAndRoundTripsThroughJson)
{
    auto limited = make<StringMapTranslator>(StringMapTranslator::makeState(1), "/Test/Limited");
    limited->addEntry();
    limited->addEntry();
    EXPECT_EQ(limited->numEntries(), 1);

    auto t = make<StringMapTranslator>(StringMapTranslator::makeState(-1));
    for (int i = 0; i < 2; ++i) {
        t->addEntry();
        t->setKey(uint(i), QStringLiteral("key%1").arg(i));
        t->setValueString(uint(i), QStringLiteral("v%1").arg(i));
    }
    t->setIndex(1);
    QJsonObject json;
    t->toJson(json, State());
    EXPECT_EQ(json.value(QStringLiteral("selected")).toString(), QStringLiteral("key1"));
    ASSERT_EQ(json.value(QStringLiteral("data")).toArray().size(), 2);

    auto restored = make<StringMapTranslator>(StringMapTranslator::makeState(-1), "/Test/Restored");
    restored->fromJson(json);
    EXPECT_EQ(restored->numEntries(), 2);
    EXPECT_EQ(restored->key(0), QStringLiteral("key0"));
    EXPECT_EQ(restored->valueString(1), QStringLiteral("v1"));
    EXPECT_EQ(restored->index(), 1);
    EXPECT_EQ(restored->string(), QStringLiteral("key1"));
}
