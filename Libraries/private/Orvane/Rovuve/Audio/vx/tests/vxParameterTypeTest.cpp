#include "Rovuve/Audio/vx/vxParameterType.h"
#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"

#include "kivUtils/testing/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string valueText(const vxParameterType& type, float x)
{
    char buffer[vxParameterType::kTextCapacity];
    type.valueToString(buffer, x);
    return buffer;
}

std::string displayText(const vxParameterType& type, float x)
{
    char buffer[vxParameterType::kTextCapacity];
    type.displayString(buffer, x);
    return buffer;
}

// Restores the process-wide note naming after a test changed it.
struct NoteNamingGuard
{
    int32_t saved = noteNameOctave;
    ~NoteNamingGuard() { noteNameOctave = saved; }
};

const vxParameterTypeFloat kBipolarTenth("%+.1f", "dB", -12.0f, 12.0f);
const vxParameterTypeFloat kUnipolarTenth("%+.1f", "dB", 0.0f, 12.0f);
const vxParameterTypedB kLevel(-100.0f, 12.0f);
const vxParameterTypeExp kFrequency("Hz", nullptr, 20.0f, 20000.0f);
const vxParameterTypeExp kSeconds("s", nullptr, 0.01f, 10.0f);
const vxParameterTypeSec kFromZero(0.0f, 10.0f);
const Q7EnvelopeTime kEnvelope(100.0f);
const vxParameterTypeString kShapes("Sine|Tri|Saw|Square");
const vxParameterTypeString kEmpty("");
const vxParameterTypeNote kNotes(0, 127);
const vxParameterTypeNote kNotesWithNone(-1, 127);
const vxParameterTypeOnOff kSwitch;
const vxParameterTypeFloat kBlankFormat(" ", "x", 0.0f, 1.0f);
const vxParameterTypeInt kSteps(0, 1);
const vxParameterTypePan kPan(100.0f);

} // namespace

TEST(vxParameterType, ValueTexts)
{
    struct Case
    {
        const vxParameterType* type;
        float x;
        const char* display;
    } cases[] = {
        {&kBipolarTenth, 0.5f, "0.0 dB"},     // never "+0.0" or "-0.0" on a bipolar range
        {&kUnipolarTenth, 0.0f, "+0.0 dB"},   // the sign stays when the range starts at 0
        {&kLevel, 0.0f, "-Inf dB"},
        {&kFrequency, kFrequency.valueToNormalized("1000", 0.0f), "1.00 kHz"},
        {&kFrequency, kFrequency.valueToNormalized("150", 0.0f), "150 Hz"},
        {&kFromZero, kFromZero.valueToNormalized("0.997", 0.0f), "1.00 s"},
        {&kEnvelope, kEnvelope.valueToNormalized("0.997", 0.0f), "1.00 s"},
        {&kShapes, 1.0f, "Square "},
        {&kEmpty, 0.3f, " "},
        {&kBlankFormat, 0.7f, "  x"},
        {&kPan, 0.0f, "L 100 "},
        {&kPan, 0.5f, "<C> "},
        {&kPan, 1.0f, "R 100 "},
        {&kSwitch, 0.6f, "On "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayText(*c.type, c.x), c.display) << "x = " << c.x;
}

TEST(vxParameterType, TypedTexts)
{
    struct Case
    {
        const vxParameterType* type;
        const char* typed;
        float current;
        float plainExpected;
    } cases[] = {
        {&kFrequency, "2k", 0.0f, 2000.0f},
        {&kFrequency, "2.5k", 0.0f, 2500.0f},
        {&kFrequency, "2k5", 0.0f, 2500.0f},
        {&kSeconds, "5", 0.0f, 5.0f},
        {&kSeconds, "500", 0.0f, 0.5f},   // above the range: taken as milliseconds
        {&kFromZero, "50 ms", 0.0f, 0.05f},
        {&kLevel, "20", 0.0f, 12.0f},     // above the maximum is clamped
    };
    for (const Case& c : cases) {
        const float x = c.type->valueToNormalized(c.typed, c.current);
        EXPECT_NEAR(c.type->normalizedToValue(x), c.plainExpected, c.plainExpected * 1e-4f) << c.typed;
    }
    EXPECT_EQ(kLevel.valueToNormalized("-150", 0.7f), 0.0f);
    EXPECT_EQ(kFromZero.normalizedToValue(0.0f), 0.0f);
    // The linear foot and the curve meet without a step.
    EXPECT_NEAR(kFromZero.normalizedToValue(0.0199999f), kFromZero.normalizedToValue(0.02f), 1e-5f);
}

// Qt sets the C library's locale from the environment: a user with a German
// locale must still type "2.5k" and read "1.00 s".
TEST(vxParameterType, NumberTextsAreTheSameUnderADecimalCommaLocale)
{
    kiv::testing::ScopedLocale locale(kiv::testing::kCommaLocale);
    if (!locale.ok())
        GTEST_SKIP() << kiv::testing::kCommaLocale << " is not installed (scripts/install-deps.sh generates it)";
    const vxParameterTypeLfoRate rate("%.2f", "Hz", 0.01f, 20.0f);
    struct Case
    {
        const vxParameterType* type;
        const char* typed;
        float plainExpected;
        const char* display; // of the typed value
    } cases[] = {
        {&kFrequency, "2.5k", 2500.0f, "2.50 kHz"},
        {&kFromZero, "0.997", 0.997f, "1.00 s"},
        {&kBipolarTenth, "-1.5", -1.5f, "-1.5 dB"},
        {&kLevel, "-6.5", -6.5f, "-6.5 dB"},
        {&rate, "7.5", 7.5f, "7.50 Hz"},
        {&kPan, "R 12.5", 12.5f, "R 13 "},
    };
    for (const Case& c : cases) {
        const float x = c.type->valueToNormalized(c.typed, 0.0f);
        if (c.type != &kPan)
            EXPECT_NEAR(c.type->normalizedToValue(x), c.plainExpected, std::abs(c.plainExpected) * 1e-3f) << c.typed;
        else
            EXPECT_NEAR(x, 0.5f + c.plainExpected / 200.0f, 1e-5f) << c.typed; // the range is L 100 .. R 100
        EXPECT_EQ(displayText(*c.type, x), c.display) << c.typed;
    }
}

TEST(vxParameterType, ChoicesMatchTypedPrefixes)
{
    EXPECT_EQ(kShapes.valueToNormalized("sq", 0.0f), 1.0f);
    EXPECT_EQ(kShapes.valueToNormalized("S", 0.5f), 0.0f); // first of equal scores
    EXPECT_EQ(kShapes.valueToNormalized("wave", 0.25f), 0.25f);
    int32_t count = -1;
    EXPECT_EQ(kEmpty.getChoices(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(vxParameterType, NotesFollowTheNamingSetting)
{
    NoteNamingGuard guard;
    const float sixty = kNotes.stepToNormalized(60);
    EXPECT_EQ(valueText(kNotes, sixty), "C3");
    noteNameOctave = 4;
    EXPECT_EQ(valueText(kNotes, sixty), "C4");
    noteNameOctave = 0;
    EXPECT_EQ(valueText(kNotes, sixty), "60");
    noteNameOctave = 3;
    struct Case
    {
        const char* typed;
        int32_t note;
    } cases[] = {{"c#3", 61}, {"cb3", 59}, {"60", 60}, {"-", 127}};
    for (const Case& c : cases)
        EXPECT_EQ(kNotes.normalizedToStep(kNotes.valueToNormalized(c.typed, 0.0f)), c.note) << c.typed;
    EXPECT_EQ(valueText(kNotesWithNone, 0.0f), "-");
    EXPECT_EQ(kNotesWithNone.normalizedToStep(kNotesWithNone.valueToNormalized("-", 0.5f)), -1);
}

TEST(vxParameterType, SwitchesAndSteps)
{
    struct Case
    {
        const char* typed;
        float expected;
    } cases[] = {{"On", 1.0f}, {"on", 1.0f}, {"1", 1.0f}, {"Off", 0.0f}, {"0", 0.0f}, {"yes", 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(kSwitch.valueToNormalized(c.typed, 0.5f), c.expected) << c.typed;
    EXPECT_EQ(kSteps.normalizedToStep(1.0f), 1);
    EXPECT_EQ(kSteps.normalizedToStep(0.5f), 1);
    // Integer increments land on steps and stop at both ends.
    EXPECT_EQ(kSteps.increment(0.0f, 5, vxParameterType::kCoarseMode), 1.0f);
    EXPECT_EQ(kSteps.increment(1.0f, -3, 0), 0.0f);
    EXPECT_FLOAT_EQ(kBipolarTenth.increment(0.5f, 2, 0), 0.51f);
}

TEST(vxParameterType, ModuleOwnedTexts)
{
    const vxParameterTypeLfoRate rate("%.2f", "Hz", 0.01f, 20.0f);
    EXPECT_NEAR(rate.normalizedToValue(0.0f), 0.01f, 1e-6f);
    EXPECT_NEAR(rate.normalizedToValue(1.0f), 20.0f, 1e-4f);
    EXPECT_NEAR(rate.normalizedToValue(rate.valueToNormalized("7.5", 0.0f)), 7.5f, 1e-3f);
    const vxParameterTypeCompressorRatio ratio("%.1f", nullptr, 0.0f, 1.0f);
    EXPECT_EQ(valueText(ratio, 0.95f), "17:1"); // 1 / (1 - 0.99 x)
    EXPECT_EQ(valueText(ratio, 0.0f), "1.0");
    const vxParameterTypeModSourceMix mix("%.2f", nullptr, 0.0f, 100.0f);
    EXPECT_EQ(displayText(mix, 0.25f), "75:25 ");
    const vxParameterTypeDelayTime delay("%.0f", "ms", 0.0f, 2000.0f);
    EXPECT_EQ(displayText(delay, 0.25f), "125 ms");
    EXPECT_EQ(displayText(delay, 1.0f), "2.00 s");
}
