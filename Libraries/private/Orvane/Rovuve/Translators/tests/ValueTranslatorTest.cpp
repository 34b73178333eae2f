// Integer, double, string, URL, colour, time, time-code, delta, platter and
// direction translators.

#include "Rovuve/Translators/tests/TranslatorTestSupport.h"

#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <QJsonObject>

using translator_test::MapFixture;
using translator_test::SignalCounter;

using ValueTest = MapFixture;

// --- integer and double ---------------------------------------------------------------

TEST_F(ValueTest, IntegerWritesClampStepAndWrap)
{
    struct Case
    {
        const char* what;
        int32_t start, minimum, maximum;
        std::function<void(IntegerTranslator&)> write;
        int expected;
        int changeType;
    } cases[] = {
        {"set above", 0, 0, 10, [](IntegerTranslator& t) { t.setUnnormalized(20); }, 10, 0},
        {"set below", 5, 0, 10, [](IntegerTranslator& t) { t.setUnnormalized(-5); }, 0, 0},
        {"inc wraps", 9, 0, 9, [](IntegerTranslator& t) { t.incValue(0.0f, 9, 0, true); }, 0, 1},
        {"inc stops", 9, 0, 9, [](IntegerTranslator& t) { t.incValue(0.0f, 9, 0, false); }, 9, 1},
        {"dec wraps", 0, 0, 9, [](IntegerTranslator& t) { t.decValue(0.0f, 0, 9, true); }, 9, 2},
        {"inc by a quarter", 2, 0, 9, [](IntegerTranslator& t) { t.incValue(0.25f, 8, 0); }, 4, 1},
        {"normalised above 1", 3, 0, 9, [](IntegerTranslator& t) { t.setValue(1.5f, 0, 0); }, 9, 0},
        {"normalised half", 3, 0, 10, [](IntegerTranslator& t) { t.setValue(0.5f, 7, 4); }, 5, 4},
        {"text", 3, 0, 20, [](IntegerTranslator& t) { t.setString(QStringLiteral("12")); }, 12, 0},
        {"bad text", 3, 0, 20, [](IntegerTranslator& t) { t.setString(QStringLiteral("12a")); }, 3, 0},
        {"minimum wins", 3, 10, 5, [](IntegerTranslator& t) { t.setUnnormalized(7); }, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = make<IntegerTranslator>(State::makeInteger(c.start, c.minimum, c.maximum));
        ASSERT_TRUE(t);
        c.write(*t);
        EXPECT_EQ(t->getUnnormalizedInt(), c.expected);
        EXPECT_EQ(t->lastChangeType(), c.changeType);
    }
}

TEST_F(ValueTest, IntegerRangeStoreAndJson)
{
    auto t = make<IntegerTranslator>(State::makeInteger(2, 0, 10));
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->setRange(5, 8);
    EXPECT_EQ(changes.count, 2); // the value first, then the range
    EXPECT_EQ(t->getUnnormalizedInt(), 5);
    EXPECT_EQ(t->minimum(), 5);
    t->storeState();
    EXPECT_EQ(t->lastChangeType(), 5);
    t->setUnnormalized(7);
    t->restoreState();
    EXPECT_EQ(t->getUnnormalizedInt(), 5);
    t->setRange(3, 3);
    EXPECT_EQ(t->value(), 0.0f);
    QJsonObject json{{QStringLiteral("value"), 7.9}};
    t->setRange(0, 10);
    t->fromJson(json);
    EXPECT_EQ(t->getUnnormalizedInt(), 7);
    auto shortInteger = make<IntegerTranslator>(State::allocate(StateType::Integer, 30), "/Test/Short");
    shortInteger->setUnnormalized(3);
    shortInteger->incValue(0.5f, 1, 0);
    EXPECT_EQ(shortInteger->getUnnormalizedInt(), 0);
}

TEST_F(ValueTest, DoubleNeedsItsOwnState)
{
    auto t = make<DoubleTranslator>(State::makeDouble());
    t->setValue(2.5);
    EXPECT_EQ(t->value(), 2.5);
    EXPECT_EQ(t->unnormalized(), 2);
    // Held to the int range: converting these unchecked would be undefined.
    for (const auto& [value, expected] : {std::pair(std::nan(""), 0), std::pair(1e300, INT_MAX),
                                          std::pair(-1e300, INT_MIN), std::pair(-2.5, -2)}) {
        t->setValue(value);
        EXPECT_EQ(t->unnormalized(), expected) << value;
    }
    t->setValue(2.5);
    QJsonObject json;
    t->toJson(json, t->stateSnapshot());
    EXPECT_EQ(json.value(QStringLiteral("value")).toDouble(), 2.5);
    auto empty = kiv::makeRef<DoubleTranslator>(nullptr);
    empty->setValue(1.0);
    EXPECT_EQ(empty->value(), 0.0);
}

// --- string and URL ------------------------------------------------------------------

TEST_F(ValueTest, StringWritesAndFlags)
{
    auto t = make<StringTranslator>(State::makeStringLiteral("abc"));
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->setString(QStringLiteral("abc")); // sendUnchanged 0: nobody is told
    EXPECT_EQ(changes.count, 0);
    t->setString(QString());
    const State empty = t->stateSnapshot();
    ASSERT_EQ(empty.size, 2);
    EXPECT_EQ(empty.read<uint8_t>(0), 0);
    EXPECT_EQ(empty.read<uint8_t>(1), 1);
    t->setString(QStringLiteral("Grüße"));
    t->setEditable(false);
    EXPECT_EQ(t->string(), QStringLiteral("Grüße"));
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(t->translatedString(), QStringLiteral("StateTranslator"));

    auto flagged = make<StringTranslator>(State::makeStringLiteralFlagged("same"), "/Test/Flagged");
    SignalCounter again(flagged.get(), &Translator::stateChanged);
    flagged->setString(QStringLiteral("same"));
    EXPECT_EQ(again.count, 1);
    QJsonObject json{{QStringLiteral("string"), QStringLiteral("same")}};
    flagged->fromJson(json);
    EXPECT_EQ(again.count, 1);

    auto broken = make<StringTranslator>(State::allocate(StateType::String, 1), "/Test/Broken");
    EXPECT_TRUE(broken->string().isEmpty());
    EXPECT_FALSE(broken->editable());
}

TEST_F(ValueTest, UrlKeepsItsText)
{
    auto t = make<UrlTranslator>(State::makeUrl(QUrl(), 0, 1));
    t->setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/track.flac")));
    EXPECT_TRUE(t->isLocalFile());
    EXPECT_EQ(t->string(), QStringLiteral("file:///tmp/track.flac"));
    QJsonObject json;
    t->toJson(json, t->stateSnapshot());
    EXPECT_EQ(json.value(QStringLiteral("url")).toString(), QStringLiteral("file:///tmp/track.flac"));
}

// --- colour -----------------------------------------------------------------------------

TEST_F(ValueTest, ColourTextsBothWays)
{
    struct Case
    {
        const char* text;
        QRgb argb;
        const char* shown;
    } cases[] = {
        {"#80FF0000", 0x80ff0000, "#80ff0000"}, // eight digits: alpha first
        {"#ff00ff00", 0xff00ff00, "#ff00ff00"},
        {"#FF0000", 0xffff0000, "#ffff0000"},   // six digits: opaque
        {"#F00", 0xffff0000, "#ffff0000"},
        {"steelblue", 0xff4682b4, "#ff4682b4"},
        {"#80FF0000 ", 0xff000000, "#ff000000"}, // not the eight-digit form, no colour name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = make<ColorTranslator>(State::makeColor(Qt::white));
        t->setString(QString::fromLatin1(c.text));
        EXPECT_EQ(t->color().rgba(), c.argb);
        EXPECT_EQ(t->string(), QString::fromLatin1(c.shown));
        // The text form reads back into the same colour.
        EXPECT_EQ(ColorTranslator::parse(t->string()).rgba(), c.argb);
    }
}

TEST_F(ValueTest, ColourRefusesShortPayloadsAndOtherRequests)
{
    auto t = make<ColorTranslator>(State::makeColor(QColor(1, 2, 3, 4)));
    map->receiveRequest("/Test/Value", State::allocate(StateType::Color, 2));
    map->receiveRequest("/Test/Value", State::allocate(StateType::String, 4));
    EXPECT_EQ(t->string(), QStringLiteral("#04010203"));
    auto shortColour = make<ColorTranslator>(State::allocate(StateType::Color, 3), "/Test/Short");
    EXPECT_TRUE(shortColour->string().isEmpty());
    EXPECT_FALSE(shortColour->color().isValid());
    QJsonObject json{{QStringLiteral("color"), QStringLiteral("#04010203")}};
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->fromJson(json);
    EXPECT_EQ(changes.count, 0);
}

// --- time ----------------------------------------------------------------------------------

TEST_F(ValueTest, TimeTexts)
{
    struct Case
    {
        int h, m, s, hh;
        const char* full;
        const char* shortText;
        const char* optionalHour;
        const char* normalized;
    } cases[] = {
        {0, 3, 7, 5, "00:03:07:05", "00:03:07", "03:07", "03:07"},
        {1, 2, 3, 4, "01:02:03:04", "01:02:03", "01:02:03", "01:02:03"},
        {0, -1, 5, 0, "-00:01:05:00", "-00:01:05", "-01:05", "-01:05"},
        {0, 59, 59, 150, "00:59:59:150", "00:59:59", "59:59", "01:00:00"},
        {0, 0, 75, 0, "00:00:75:00", "00:00:75", "00:75", "01:15"},
    };
    auto t = make<TimeTranslator>(State::makeTime());
    EXPECT_TRUE(t->string().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        t->setTime(c.h, c.m, c.s, c.hh);
        EXPECT_EQ(t->string(), QString::fromLatin1(c.full));
        EXPECT_EQ(t->shortString(), QString::fromLatin1(c.shortText));
        EXPECT_EQ(t->shortStringOptionalHour(), QString::fromLatin1(c.optionalHour));
        EXPECT_EQ(t->shortStringOptionalHourNormalized(), QString::fromLatin1(c.normalized));
    }
    t->setTime(0, -5, 7, 3);
    t->setValid(false);
    EXPECT_TRUE(t->string().isEmpty());
    EXPECT_TRUE(t->shortStringOptionalHour().isEmpty());
    EXPECT_EQ(t->minutesString(), QStringLiteral("-5"));
    EXPECT_EQ(t->secondsString(), QStringLiteral("07"));
    EXPECT_FLOAT_EQ(t->seconds(), -293.0f);
    QJsonObject json{{QStringLiteral("time"), QStringLiteral("01:00:00:00")}};
    t->fromJson(json);
    EXPECT_EQ(t->minutesString(), QStringLiteral("-5"));
    ExternalTimeControllerTranslator* external = qobject_cast<ExternalTimeControllerTranslator*>(t.get());
    ASSERT_NE(external, nullptr);
    int h = 9, m = 9, s = 9, hh = 9;
    external->getTime(h, m, s, hh);
    EXPECT_EQ(m, -5);
}

TEST_F(ValueTest, TimeCodeTextsAndShortStates)
{
    State code = State::allocate(StateType::TimeCode, 12);
    code.write<int32_t>(8, 5);
    auto position = make<TimeCodeTranslator>(code);
    EXPECT_EQ(position->string(), QStringLiteral("1| 1| 005"));
    position->setTimeCode({3, 2, 1234});
    EXPECT_EQ(position->string(), QStringLiteral("4| 3| 1234"));
    State length = code.copyForWrite();
    length.type = StateType::TimeCodeLength;
    auto duration = make<TimeCodeLengthTranslator>(length, "/Test/Length");
    EXPECT_EQ(duration->string(), QStringLiteral("0| 0| 005"));
    EXPECT_EQ(duration->barString(), QStringLiteral("0"));

    auto shortCode = make<TimeCodeTranslator>(State::allocate(StateType::TimeCode, 8), "/Test/ShortCode");
    EXPECT_TRUE(shortCode->string().isEmpty());
    auto shortTime = make<TimeTranslator>(State::allocate(StateType::Time, 12), "/Test/ShortTime");
    shortTime->setTime(1, 2, 3, 4);
    EXPECT_TRUE(shortTime->string().isEmpty());
    EXPECT_EQ(shortTime->seconds(), 0.0f);
}

// --- delta, platter, direction ----------------------------------------------------------

TEST_F(ValueTest, DeltaStepsReplaceTheValue)
{
    auto t = make<DeltaActionTranslator>(State::makeDeltaAction());
    t->decValue(0.5f, 0.0f, 0.0f, false, false, 12.5);
    EXPECT_EQ(t->value(), -0.5f);
    EXPECT_EQ(t->lastChangeType(), 2);
    EXPECT_EQ(t->timestamp(), 12.5);
    t->incValue(0.0f, 1.0f);
    EXPECT_EQ(t->value(), 0.0f);
    EXPECT_EQ(t->lastChangeType(), 2);
    t->incValue(0.333333333f, 1.0f, 0.0f, false, false, 20.0);
    EXPECT_EQ(t->string(), QStringLiteral("0.333333"));
    t->restoreState();
    EXPECT_EQ(t->value(), 0.0f);
    EXPECT_EQ(t->timestamp(), 20.0);
    t->setValue(0.0000001f);
    EXPECT_EQ(t->string(), QStringLiteral("1e-07"));
}

TEST_F(ValueTest, PlatterAndDirection)
{
    auto platter = kiv::makeRef<PlatterMidiTranslator>(nullptr);
    platter->setValue(1.0, 2.0, 3.0);
    EXPECT_EQ(platter->diff(), 0.0);
    auto t = make<PlatterMidiTranslator>(PlatterMidiTranslator::makeState());
    t->setValue(1.5, 100.0, 2.0);
    EXPECT_EQ(t->diff(), 1.5);
    EXPECT_EQ(t->timeStampMs(), 100.0);
    EXPECT_EQ(t->motorTimeStampDiffMs(), 2.0);

    DirectionTranslator direction;
    EXPECT_EQ(direction.mapFirst(12), 12);
    direction.setMode(DirectionTranslator::Reverse, 10);
    EXPECT_EQ(direction.mapFirst(12), 8);
    EXPECT_EQ(direction.mapSecond(12), 8);
    direction.setMode(DirectionTranslator::Reverse, 20);
    EXPECT_EQ(direction.pivot(), 10);
    direction.setMode(DirectionTranslator::Forward);
    EXPECT_EQ(direction.mapSecond(12), 12);
}

TEST_F(ValueTest, ControllerInterfaceOnlyOnControllerKinds)
{
    auto text = make<StringTranslator>(State::makeString(), "/Test/Text");
    auto colour = make<ColorTranslator>(State::makeColor(Qt::red), "/Test/Colour");
    auto level = make<NormalizedFloatTranslator>(State::makeContinuousValue("%.0f", 0, nullptr, 0, 0, 0, 1, 0),
                                                 "/Test/Level");
    EXPECT_EQ(qobject_cast<ExternalControllerTranslator*>(text.get()), nullptr);
    EXPECT_EQ(qobject_cast<ExternalControllerTranslator*>(colour.get()), nullptr);
    ExternalControllerTranslator* external = qobject_cast<ExternalControllerTranslator*>(level.get());
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->getValueType(), QStringLiteral("ContinuousValue"));
    EXPECT_TRUE(external->learnedExpression().isEmpty());
}

TEST(OrvaneFactoryRows, EveryValueKindOfTheFamiliesHasItsClass)
{
    const kiv::refptr<OrvaneTranslatorFactory> factory = kiv::makeRef<OrvaneTranslatorFactory>();
    struct Row
    {
        int code;
        const char* className;
    } rows[] = {
        {StateType::NormalizedFloat, "NormalizedFloatTranslator"},
        {StateType::StringList, "StringListTranslator"},
        {StateType::SelectableStringList, "SelectableStringListTranslator"},
        {StateType::DeltaAction, "DeltaActionTranslator"},
        {StateType::String, "StringTranslator"},
        {StateType::Ping, "PingTranslator"},
        {StateType::Integer, "IntegerTranslator"},
        {StateType::BiLinear, "BiLinearTranslator"},
        {StateType::Time, "TimeTranslator"},
        {StateType::Meter, "MeterTranslator"},
        {StateType::Double, "DoubleTranslator"},
        {StateType::ByteArray, "ByteArrayTranslator"},
        {StateType::Color, "ColorTranslator"},
        {StateType::Int64Array, "Int64ArrayTranslator"},
        {StateType::TimeCode, "TimeCodeTranslator"},
        {StateType::TimeCodeLength, "TimeCodeLengthTranslator"},
        {StateType::Buffer, "BufferTranslator"},
        {StateType::LockFreeRingBuffer, "LockFreeRingBufferTranslator"},
        {StateType::StringMap, "StringMapTranslator"},
        {StateType::PlatterMidi, "PlatterMidiTranslator"},
        {StateType::Url, "UrlTranslator"},
    };
    for (const Row& row : rows) {
        const kiv::refptr<Translator> t = factory->createTranslator(nullptr, row.code);
        ASSERT_TRUE(t) << row.code;
        EXPECT_STREQ(t->metaObject()->className(), row.className);
    }
}
