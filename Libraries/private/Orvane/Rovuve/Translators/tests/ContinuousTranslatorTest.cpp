// Continuous values: curves, grid, soft take-over, stepping, display texts and
// formats, short payloads; the two-segment variant and the level meter.

#include "Rovuve/Translators/tests/TranslatorTestSupport.h"

#include "Rovuve/Translators/ContinuousCurve.h"
#include "Rovuve/Translators/DisplayFormat.h"

#include <QJsonObject>

#include <cmath>

using translator_test::MapFixture;
using translator_test::SignalCounter;
using translator_test::LocaleGuard;

namespace {

constexpr float kMinus14dB = 0.19952623f;

State continuous(int32_t curve, float minimum, float maximum, float value = 0.0f, float grid = 0.0f,
                 const char* format = "%.2f")
{
    return State::makeParameter(format, curve, 0, nullptr, value, 0.0f, minimum, maximum, grid);
}

} // namespace

using ContinuousTest = MapFixture;

struct CurveCase
{
    int32_t curve;
    float minimum;
    float maximum;
    float unnormalized;
    float normalized;
    bool reversible; // normalized maps back to unnormalized
    float tolerance;
};

TEST(ContinuousCurve, EveryCurveMapsBothWays)
{
    const CurveCase cases[] = {
        {ContinuousCurve::Linear, 0, 10, 2.5f, 0.25f, true, 1e-6f},
        {ContinuousCurve::Linear, 0, 10, 12.0f, 1.0f, false, 0},
        {ContinuousCurve::Linear, 5, 5, 5.0f, 0.0f, false, 0},
        {ContinuousCurve::Bipolar, -1, 1, -0.5f, 0.25f, true, 1e-6f},
        {ContinuousCurve::Bipolar, -1, 1, 0.5f, 0.75f, true, 1e-6f},
        {ContinuousCurve::Decibel, 0, 0, -6.0206f, 0.5f, true, 1e-4f},
        {ContinuousCurve::Ratio, 0, 100, 30.0f, 0.3f, true, 1e-5f},
        {ContinuousCurve::SquareRootBipolar, -100, 100, 25.0f, 0.75f, true, 1e-4f},
        {ContinuousCurve::SquareRootBipolar, -100, 100, -25.0f, 0.25f, true, 1e-4f},
        {ContinuousCurve::SquareRoot, 0, 100, 25.0f, 0.5f, true, 1e-4f},
        {ContinuousCurve::Logarithmic, 20, 20000, 632.4555f, 0.5f, true, 1e-3f},
        {ContinuousCurve::GainWithHeadroom, 0, 0, 1.0f, 0.70000f, false, 2e-3f},
        {ContinuousCurve::GainWithHeadroom, 0, 0, 4.0014f, 1.0f, true, 2e-3f},
        {ContinuousCurve::DecibelBelowMaximum, -100, 0, 0.0f, 1.0f, true, 1e-5f},
        {ContinuousCurve::DecibelBelowMaximum, -100, 0, 3.0f, 1.0f, false, 0},
        {ContinuousCurve::DecibelBelowMaximum, -100, 0, -200.0f, 0.0f, false, 0},
        {ContinuousCurve::DecibelBelowMaximum, -100, 0, -6.0f, 0.501187f, true, 1e-4f},
        {ContinuousCurve::FaderGain, 0, 1, 1.0f, 1.0f, true, 1e-5f},
        {ContinuousCurve::FaderGain, 0, 1, kMinus14dB, 0.25f, true, 1e-5f},
        {ContinuousCurve::FaderGain, 0, 1, 0.05f, 0.062647f, true, 1e-4f},
        {42, 0, 10, 2.5f, 0.25f, true, 1e-6f}, // unknown codes are linear
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << " u " << c.unnormalized);
        EXPECT_NEAR(ContinuousCurve::toNormalized(c.curve, c.minimum, c.maximum, c.unnormalized), c.normalized,
                    c.tolerance);
        if (c.reversible) {
            EXPECT_NEAR(ContinuousCurve::toUnnormalized(c.curve, c.minimum, c.maximum, c.normalized),
                        c.unnormalized, std::max(c.tolerance, std::fabs(c.unnormalized) * c.tolerance));
        }
    }
}

TEST_F(ContinuousTest, SetValueClampsAndGridSnaps)
{
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10, 0.0f, 1.0f));
    ASSERT_TRUE(t);
    struct Case
    {
        float written;
        bool unnormalizedWrite;
        float value;
        float unnormalized;
    } cases[] = {
        {1.5f, false, 1.0f, 10.0f}, {-0.2f, false, 0.0f, 0.0f}, {NAN, false, 0.0f, 0.0f},
        {0.34f, false, 0.3f, 3.0f}, {3.4f, true, 0.3f, 3.0f},   {3.5f, true, 0.4f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        if (c.unnormalizedWrite)
            t->setUnnormalized(c.written);
        else
            t->setValue(c.written);
        EXPECT_NEAR(t->value(), c.value, 1e-6f);
        EXPECT_NEAR(t->unnormalized(), c.unnormalized, 1e-5f);
    }
}

TEST_F(ContinuousTest, BipolarReadsAndZeroValue)
{
    auto t = make<NormalizedFloatTranslator>(continuous(1, -1, 1, 0.5f));
    EXPECT_FLOAT_EQ(t->unnormalized(), 0.0f);
    EXPECT_FLOAT_EQ(t->zeroValue(), 0.5f);
    t->setValue(0.25f);
    EXPECT_FLOAT_EQ(t->unnormalized(), -0.5f);
}

TEST_F(ContinuousTest, SoftTakeOverCatchesOnlyWhenTheControlReachesTheValue)
{
    constexpr uint kSource = 1002;
    constexpr uint kOther = 2003;
    struct Step
    {
        uint takeOver;
        float sent;
        float value;
        bool caught;
        bool showSoft;
        float soft;
    } steps[] = {
        {kSource, 0.9f, 0.5f, false, true, 0.9f},   // new source far away: not caught
        {kSource, 0.6f, 0.5f, false, true, 0.6f},   // still above the value
        {kSource, 0.45f, 0.45f, true, true, 0.45f}, // crossed it: caught
        {kSource, 0.4f, 0.4f, true, true, 0.4f},    // caught: follows
        {0, 0.7f, 0.7f, false, true, 0.4f},         // plain set after the source: must catch again
        {kOther, 0.73f, 0.73f, true, false, 0.73f}, // new source within 0.05 catches at once
        {1, 0.1f, 0.1f, true, true, 0.1f},          // hard set
    };
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 1, 0.5f));
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.takeOver << " sends " << s.sent);
        t->setValue(s.sent, s.takeOver, 0);
        const State state = t->stateSnapshot();
        EXPECT_NEAR(t->value(), s.value, 1e-6f);
        EXPECT_EQ(state.read<uint8_t>(ControllerHeader::kCaughtOffset) != 0, s.caught);
        EXPECT_EQ(t->showSoft(), s.showSoft);
        EXPECT_NEAR(t->softValue(), s.soft, 1e-6f);
    }
}

TEST_F(ContinuousTest, SteppingLimitsAndGrid)
{
    struct Case
    {
        float minimum, maximum, grid, start;
        bool increment;
        float diff, limit;
        bool unNormalized;
        float value;
    } cases[] = {
        {0, 1, 0, 0.95f, true, 0.1f, 1.0f, false, 1.0f},    // no wrap at the top
        {0, 1, 0, 0.25f, false, 0.1f, 0.2f, false, 0.2f},   // lower limit
        {0, 100, 5, 0.5f, true, 0.01f, 1.0f, false, 0.5f},  // 50 + 1 rounds back to 50
        {0, 100, 5, 0.5f, true, 5.0f, 1.0f, true, 0.55f},   // unnormalised step of 5
        {0, 100, 0, 0.5f, false, 0.1f, 0.0f, false, 0.4f},  // fraction of the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.increment ? " + " : " - ") << c.diff);
        auto t = make<NormalizedFloatTranslator>(continuous(0, c.minimum, c.maximum, c.start, c.grid));
        if (c.increment)
            t->incValue(c.diff, c.limit, 0.0f, true, c.unNormalized);
        else
            t->decValue(c.diff, c.limit, 1.0f, false, c.unNormalized);
        EXPECT_NEAR(t->value(), c.value, 1e-5f);
        EXPECT_EQ(t->lastChangeType(), c.increment ? 1 : 2);
    }
}

TEST_F(ContinuousTest, RangeChangeKeepsTheReading)
{
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10, 0.5f));
    t->setRange(0, 20);
    EXPECT_FLOAT_EQ(t->value(), 0.25f);
    EXPECT_FLOAT_EQ(t->unnormalized(), 5.0f);
}

struct TextCase
{
    int32_t curve;
    float minimum, maximum;
    const char* format;
    float unnormalized;
    const char* inC;
    const char* inGerman;
};

TEST_F(ContinuousTest, DisplayTextsUnderCAndGermanLocale)
{
    const TextCase cases[] = {
        {ContinuousCurve::SquareRootBipolar, -5000, 5000, "%.0f", 250, "250 ms", "250 ms"},
        {ContinuousCurve::SquareRootBipolar, -5000, 5000, "%.0f", 1500, "1.50 s", "1,50 s"},
        {ContinuousCurve::Logarithmic, 0.01f, 20000, "", 440, "440", "440"},
        {ContinuousCurve::Logarithmic, 0.01f, 20000, "", 2500, "2.50", "2,50"},
        {ContinuousCurve::Logarithmic, 0.01f, 20000, "", 0.05f, "50.0", "50,0"},
        {ContinuousCurve::Linear, 0, 10, "%.1f dB", 2.5f, "2.5 dB", "2,5 dB"},
        {ContinuousCurve::Linear, -1, 1, "%.3f", 0.0004f, "0.000", "0,000"},     // zero snap, no "-0"
        {ContinuousCurve::Linear, -1, 1, "%.3f", -0.0004f, "0.000", "0,000"},
        {ContinuousCurve::DecibelBelowMaximum, -100, 0, "%.1f", -200, "-inf", "-inf"},
        {ContinuousCurve::FaderGain, -100, 0, "%.1f dB", 1.0f, "0.0 dB", "0,0 dB"},
    };
    for (const char* localeName : {"C", "de_DE"}) {
        LocaleGuard guard{QLocale(QString::fromLatin1(localeName))};
        for (const TextCase& c : cases) {
            SCOPED_TRACE(testing::Message() << localeName << " curve " << c.curve << " u " << c.unnormalized);
            auto t = make<NormalizedFloatTranslator>(continuous(c.curve, c.minimum, c.maximum, 0.0f, 0.0f, c.format));
            t->setUnnormalized(c.unnormalized);
            EXPECT_EQ(t->string().toStdString(), std::string(localeName[0] == 'C' ? c.inC : c.inGerman));
        }
    }
}

TEST_F(ContinuousTest, LogarithmicTextWithoutFormatEndsForValuesAtOrBelowZero)
{
    // Negative ranges, a zero end and a degenerate range used to scale forever.
    const State states[] = {
        continuous(ContinuousCurve::Logarithmic, -1000, -10, 0.5f, 0, ""),
        continuous(ContinuousCurve::Logarithmic, 0, 10, 0.5f, 0, ""),
        continuous(ContinuousCurve::Logarithmic, 0, 0, 0.5f, 0, ""),
        continuous(ContinuousCurve::Logarithmic, 1e-30f, 1e30f, 1.0f, 0, ""),
    };
    for (const State& s : states) {
        auto t = make<NormalizedFloatTranslator>(s);
        EXPECT_FALSE(t->string().isNull());
    }
    auto negative = make<NormalizedFloatTranslator>(states[0]);
    EXPECT_EQ(negative->string(), QStringLiteral("-100"));
}

TEST_F(ContinuousTest, StringIsParsedWithEitherDecimalMark)
{
    for (const char* localeName : {"C", "de_DE"}) {
        LocaleGuard guard{QLocale(QString::fromLatin1(localeName))};
        for (const char* text : {"1,5", "1.5"}) {
            SCOPED_TRACE(testing::Message() << localeName << " " << text);
            auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10));
            t->setString(QString::fromLatin1(text));
            EXPECT_NEAR(t->unnormalized(), 1.5f, 1e-5f);
        }
    }
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10, 0.3f));
    SignalCounter redisplay(t.get(), &NormalizedFloatTranslator::stringChanged);
    t->setString(QStringLiteral("loud"));
    EXPECT_EQ(redisplay.count, 1);
    EXPECT_FLOAT_EQ(t->value(), 0.3f);
}

TEST(DisplayFormat, AcceptsOneFloatConversionWithLiteralText)
{
    struct Case
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"%.0f", true},
        {"%+5.2f dB", true},
        {"%%%.0f%%", true},
        {"%-08.3e", true},
        {"%g", true},
        {"%.2f %%", true},
        {"x = %#10.4G units", true},
        {"", false},
        {"dB", false},
        {"%d", false},
        {"%s", false},
        {"%n", false},
        {"%p", false},
        {"%.1f %.1f", false},
        {"%*.1f", false},
        {"%.*f", false},
        {"%.1Lf", false},
        {"%lf", false},
        {"%.123f", false},
        {"%100f", false},
        {"%", false},
        {"%.1f%", false},
        {"%.1f 012345678901234567890123456", false}, // 32 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DisplayFormat::isValid(QByteArray(c.text)), c.valid);
    }
    EXPECT_TRUE(DisplayFormat::isValid(QByteArray("%.1f 01234567890123456789012345"))); // 31 bytes
    EXPECT_FALSE(DisplayFormat::isValid(QByteArray("%.1f\0%s", 7)));
}

TEST_F(ContinuousTest, InvalidFormatsAreRefusedAndThePreviousOneKept)
{
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10, 0.5f, 0, "%.1f"));
    t->setFormat(QStringLiteral("%.2f V"));
    EXPECT_EQ(t->format(), QStringLiteral("%.2f V"));
    for (const char* bad : {"%s", "%.1f %.1f", "%n", "%.1f 012345678901234567890123456"}) {
        t->setFormat(QString::fromLatin1(bad));
        EXPECT_EQ(t->format(), QStringLiteral("%.2f V")) << bad;
    }
    // A raw request from a peer: 32 bytes without a terminator.
    State unterminated = State::allocate(NormalizedFloatTranslator::kFormatRequest, 32);
    std::memset(unterminated.writable(), 'f', 32);
    std::memcpy(unterminated.writable(), "%.1", 3);
    map->receiveRequest("/Test/Value", unterminated);
    State conversionS = State::allocate(NormalizedFloatTranslator::kFormatRequest, 32);
    std::memcpy(conversionS.writable(), "%s", 2);
    map->receiveRequest("/Test/Value", conversionS);
    EXPECT_EQ(t->format(), QStringLiteral("%.2f V"));
    EXPECT_EQ(t->string(), QStringLiteral("5.00 V"));
}

TEST_F(ContinuousTest, ABrokenFormatInAWholeStateIsNotPrinted)
{
    State s = continuous(0, 0, 10, 0.5f);
    std::memcpy(s.writable() + ContinuousLayout::kFormatOffset, "%s%s%s%n", 9);
    auto t = make<NormalizedFloatTranslator>(s);
    EXPECT_TRUE(t->string().isEmpty());
}

TEST_F(ContinuousTest, ShortPayloadIsRefusedAndNeverRead)
{
    State shortState = State::allocate(StateType::NormalizedFloat, 40);
    auto t = make<NormalizedFloatTranslator>(shortState);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->acceptsState(shortState));
    EXPECT_EQ(t->value(), 0.0f);
    EXPECT_TRUE(t->string().isEmpty());
    t->setValue(0.5f);
    t->inc(0.1f);
    map->receiveRequest("/Test/Value", State::allocate(NormalizedFloatTranslator::kValueRequest, 20));
    EXPECT_EQ(property->getState().data, shortState.data);
    // A value request cut short is ignored on a valid State too.
    auto full = make<NormalizedFloatTranslator>(continuous(0, 0, 1, 0.5f), "/Test/Full");
    State cut = State::allocate(NormalizedFloatTranslator::kValueRequest, 8);
    map->receiveRequest("/Test/Full", cut);
    EXPECT_FLOAT_EQ(full->value(), 0.5f);
}

TEST_F(ContinuousTest, JsonWritesTheReadingAndSkipsEqualValues)
{
    auto t = make<NormalizedFloatTranslator>(continuous(0, 0, 10, 0.5f));
    QJsonObject json;
    t->toJson(json, t->stateSnapshot());
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("value")).toDouble(), 5.0);
    SignalCounter changes(t.get(), &Translator::stateChanged);
    t->fromJson(json);
    EXPECT_EQ(changes.count, 0);
    json[QStringLiteral("value")] = 7.0;
    t->fromJson(json);
    EXPECT_NEAR(t->unnormalized(), 7.0f, 1e-5f);
}

// --- two-segment ----------------------------------------------------------------

TEST_F(ContinuousTest, BiLinearSegmentsMeetAtTheCentre)
{
    State initial;
    BiLinearTranslator::createInitialState(initial, "%.0f %%", 0.5f, 0.5f, 0.0f);
    ASSERT_EQ(initial.type, StateType::BiLinear);
    ASSERT_EQ(initial.size, BiLinearTranslator::kPayloadBytes);
    auto t = make<BiLinearTranslator>(initial);
    ASSERT_TRUE(t);
    struct Case
    {
        float minimum, maximum, unnormalized, normalized;
    } cases[] = {
        {-100, 100, 0, 0.5f}, {-100, 100, 50, 0.75f}, {-100, 100, -100, 0.0f},
        {-50, 100, -25, 0.25f}, {-50, 100, 0, 0.5f}, {-50, 100, 50, 0.75f},
        {0, 100, 25, 0.25f}, // centre at the low end: linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " u " << c.unnormalized);
        State s = t->stateSnapshot().copyForWrite();
        s.write<float>(ContinuousLayout::kMinimumOffset, c.minimum);
        s.write<float>(ContinuousLayout::kMaximumOffset, c.maximum);
        EXPECT_NEAR(t->toNormalized(s, c.unnormalized), c.normalized, 1e-6f);
        EXPECT_NEAR(t->toUnnormalized(s, c.normalized), c.unnormalized, 1e-4f);
    }
}

TEST_F(ContinuousTest, BiLinearStepsAreNormalisedAndGridOnlyRoundsWrites)
{
    State initial;
    BiLinearTranslator::createInitialState(initial, "%.0f %%", 0.95f, 0.5f, 10.0f);
    auto t = make<BiLinearTranslator>(initial);
    t->incValue(0.1f, 1.0f, 0.0f, false, true);
    EXPECT_FLOAT_EQ(t->value(), 1.0f);
    t->setValue(0.7f);
    t->decValue(0.3f, 0.5f, 1.0f, false);
    EXPECT_FLOAT_EQ(t->value(), 0.5f);
    t->setValue(0.52f);
    EXPECT_FLOAT_EQ(t->value(), 0.52f);
    t->setUnnormalized(4.0f);
    EXPECT_FLOAT_EQ(t->unnormalized(), 0.0f);
    EXPECT_EQ(t->string(), QStringLiteral("0 %"));
}

// --- meter ------------------------------------------------------------------------

TEST_F(ContinuousTest, MeterSendsOnlyRealChanges)
{
    auto t = make<MeterTranslator>(MeterTranslator::makeState());
    ASSERT_TRUE(t);
    SignalCounter changes(t.get(), &MeterTranslator::valueChanged);
    t->setLevels(1, 1, 1); // 0 dB: unchanged
    EXPECT_EQ(changes.count, 0);
    t->setLevels(0.5f, 0.5f, 0.25f);
    EXPECT_EQ(changes.count, 1);
    EXPECT_NEAR(t->value(), -6.0206f, 1e-3f);
    EXPECT_NEAR(t->unnormalized(), t->value(), 0.0f);
    EXPECT_NEAR(t->rightUnnormalized(), -12.041f, 1e-3f);
    t->setLevels(0.5f, 0.5f, 0.25f);
    EXPECT_EQ(changes.count, 1);
    t->setLevels(0, 0, 0);
    t->setLevels(0, 0, 0); // minus infinity never compares equal
    EXPECT_EQ(changes.count, 3);
    t->setValueToDefault();
    EXPECT_EQ(t->value(), 0.0f);
}

TEST_F(ContinuousTest, MeterJsonReadsBackWhatItWrites)
{
    auto t = make<MeterTranslator>(MeterTranslator::makeState());
    const float levels[][3] = {{0.5f, 0.5f, 0.25f}, {1.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 0.0f}, {2.0f, 0.1f, 0.001f}};
    for (const auto& l : levels) {
        t->setLevels(l[0], l[1], l[2]);
        const State written = t->stateSnapshot();
        QJsonObject json;
        t->toJson(json, written);
        auto restored = make<MeterTranslator>(MeterTranslator::makeState(), "/Test/Restored");
        restored->setLevels(0.3f, 0.3f, 0.3f);
        restored->fromJson(json);
        for (int offset : {MeterTranslator::kValueOffset, MeterTranslator::kLeftOffset, MeterTranslator::kRightOffset}) {
            const float expected = written.read<float>(offset);
            const float actual = restored->stateSnapshot().read<float>(offset);
            if (std::isinf(expected))
                EXPECT_EQ(actual, expected);
            else
                EXPECT_NEAR(actual, expected, 1e-4f);
        }
    }
}
