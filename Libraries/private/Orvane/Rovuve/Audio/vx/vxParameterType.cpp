#include "Rovuve/Audio/vx/vxParameterType.h"

#include "kivUtils/CLocaleNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t noteNameOctave = 3;

namespace {

constexpr int kCap = vxParameterType::kTextCapacity;

// Formats of the automatic three-significant-digit texts.
const char* threeDigitFormat(double v)
{
    if (v >= 99.95)
        return "%.0f";
    if (v >= 9.995)
        return "%.1f";
    return "%.2f";
}

// "+0.0" / "-0" -> "0.0" / "0": a sign in front of a printed zero means nothing.
void dropSignOfZero(char* text)
{
    if ((text[0] != '+' && text[0] != '-') || text[1] != '0')
        return;
    for (const char* p = text + 1; *p; ++p)
        if (*p >= '1' && *p <= '9')
            return;
    std::memmove(text, text + 1, std::strlen(text));
}

void copyText(char* buffer, const char* text)
{
    kiv::formatC(buffer, kCap, "%s", text ? text : "");
}

float clamp01(double x)
{
    return static_cast<float>(x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x));
}

bool readFloat(const char* text, float& v)
{
    return kiv::readFloatC(text, v);
}

} // namespace

// ------------------------------------------------------------------------ base

vxParameterType::vxParameterType() = default;
vxParameterType::~vxParameterType() = default;

void vxParameterType::unitString(char* buffer, float) const
{
    copyText(buffer, unit);
}

void vxParameterType::displayString(char* buffer, float x) const
{
    valueToString(buffer, x);
    const size_t used = std::strlen(buffer);
    if (used + 1 >= static_cast<size_t>(kCap))
        return;
    buffer[used] = ' ';
    buffer[used + 1] = '\0';
    char unitText[kCap];
    unitString(unitText, x);
    std::strncat(buffer, unitText, kCap - used - 2);
}

int32_t vxParameterType::normalizedToStep(float x) const
{
    const float product = static_cast<float>(stepCount) * x;
    const int32_t rounded = static_cast<int32_t>(static_cast<double>(product) + 0.5);
    return firstStep + (rounded < stepCount ? rounded : stepCount);
}

float vxParameterType::stepToNormalized(int32_t step) const
{
    if (step <= firstStep)
        return 0.0f;
    if (step >= firstStep + stepCount)
        return 1.0f;
    return static_cast<float>(static_cast<double>(step - firstStep) / static_cast<double>(stepCount));
}

float vxParameterType::valueToNormalized(const char*, float current) const
{
    return current;
}

float vxParameterType::normalizedToValue(float x) const
{
    return static_cast<float>(normalizedToStep(x));
}

float vxParameterType::increment(float x, int32_t count, int32_t mode) const
{
    return clamp01(x + count * (mode == kCoarseMode ? 0.05 : 0.005));
}

char** vxParameterType::getChoices(int32_t* count) const
{
    if (count)
        *count = 0;
    return nullptr;
}

// ---------------------------------------------------------------- Float family

vxParameterTypeFloat::vxParameterTypeFloat(const char* format_, const char* unit_, float minimum_, float maximum_)
    : minimum(minimum_), maximum(maximum_)
{
    format = format_;
    unit = unit_;
}

void vxParameterTypeFloat::formatValue(char* buffer, float v) const
{
    kiv::formatC(buffer, kCap, format ? format : "%g", static_cast<double>(v));
    if (minimum < 0.0f)
        dropSignOfZero(buffer);
}

void vxParameterTypeFloat::valueToString(char* buffer, float x) const
{
    formatValue(buffer, normalizedToValue(x));
}

float vxParameterTypeFloat::normalizedToValue(float x) const
{
    return minimum + (maximum - minimum) * x;
}

float vxParameterTypeFloat::inverseCurve(float v) const
{
    return (v - minimum) / (maximum - minimum);
}

float vxParameterTypeFloat::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!readFloat(text, v))
        v = normalizedToValue(current);
    const float lo = std::fmin(minimum, maximum);
    const float hi = std::fmax(minimum, maximum);
    v = std::fmin(std::fmax(v, lo), hi);
    if (minimum == maximum)
        return 0.0f;
    return clamp01(inverseCurve(v));
}

float vxParameterTypeFloat::increment(float x, int32_t count, int32_t mode) const
{
    return vxParameterType::increment(x, count, mode);
}

vxParameterTypePercent::vxParameterTypePercent() : vxParameterTypeFloat("%.0f", "%", 0.0f, 100.0f) {}

vxParameterTypeBiPercent::vxParameterTypeBiPercent(const char* format_)
    : vxParameterTypeFloat(format_, "%", -100.0f, 100.0f)
{
}

vxParameterTypeCutBoost::vxParameterTypeCutBoost(float range) : vxParameterTypeFloat("%+.1f", "dB", -range, range)
{
    flag = 0;
}

float vxParameterTypeSquared::normalizedToValue(float x) const
{
    return minimum + (maximum - minimum) * x * x;
}

float vxParameterTypeSquared::inverseCurve(float v) const
{
    const double r = (v - minimum) / (maximum - minimum);
    return static_cast<float>(std::sqrt(r < 0.0 ? 0.0 : r));
}

float vxParameterTypeBiSquared::normalizedToValue(float x) const
{
    const float y = 2.0f * x - 1.0f;
    return maximum * y * std::fabs(y);
}

float vxParameterTypeBiSquared::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!readFloat(text, v))
        v = normalizedToValue(current);
    const double r = std::fabs(v) / maximum;
    if (r > 1.0)
        return v < 0.0f ? 0.0f : 1.0f;
    const double half = 0.5 * std::sqrt(r);
    return static_cast<float>(v < 0.0f ? 0.5 - half : 0.5 + half);
}

vxParameterTypePower::vxParameterTypePower(const char* format_, const char* unit_, float minimum_, float maximum_,
                                           float exponent_)
    : vxParameterTypeFloat(format_, unit_, minimum_, maximum_), exponent(exponent_)
{
}

float vxParameterTypePower::normalizedToValue(float x) const
{
    return minimum + (maximum - minimum) * static_cast<float>(std::pow(static_cast<double>(x), exponent));
}

float vxParameterTypePower::inverseCurve(float v) const
{
    const double r = (v - minimum) / (maximum - minimum);
    return static_cast<float>(std::pow(r < 0.0 ? 0.0 : r, 1.0 / exponent));
}

vxParameterTypePan::vxParameterTypePan(float halfRange, const char* letters)
    : vxParameterTypeFloat(letters, nullptr, 0.0f, 2.0f * halfRange)
{
}

void vxParameterTypePan::valueToString(char* buffer, float x) const
{
    const float m = maximum;
    if (x > 0.5f) {
        const int a = static_cast<int>(m * (x - 0.5f) + 0.5f);
        if (a != 0) {
            kiv::formatC(buffer, kCap, "%.1s %d", format + 2, a);
            return;
        }
    } else {
        const int a = static_cast<int>(m * (0.5f - x) + 0.5f);
        if (a != 0) {
            kiv::formatC(buffer, kCap, "%.1s %d", format, a);
            return;
        }
    }
    kiv::formatC(buffer, kCap, "<%.1s>", format + 1);
}

float vxParameterTypePan::valueToNormalized(const char* text, float current) const
{
    if (!text)
        return current;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return current;
    const bool left = *text == '-' || std::tolower(static_cast<unsigned char>(*text)) ==
                                          std::tolower(static_cast<unsigned char>(format[0]));
    float v = 0.0f;
    if (!kiv::readFloatC(text + 1, v))
        v = 0.0f;
    if (v < 0.0f)
        v = 0.0f;
    if (v > maximum / 2.0f)
        v = maximum / 2.0f;
    const float x = v / maximum + 0.5f;
    return left ? 1.0f - x : x;
}

vxParameterTypedB::vxParameterTypedB(float minimum_, float maximum_, const char* format_, const char* unit_)
    : vxParameterTypeFloat(format_, unit_, minimum_, maximum_)
{
    flag = 0;
}

float vxParameterTypedB::normalizedToValue(float x) const
{
    if (x < 1e-20f)
        return -200.0f;
    return static_cast<float>(maximum + 20.0 * std::log10(static_cast<double>(x) * x));
}

void vxParameterTypedB::valueToString(char* buffer, float x) const
{
    const float v = normalizedToValue(x);
    if (v < minimum) {
        copyText(buffer, lowText);
        return;
    }
    kiv::formatC(buffer, kCap, format ? format : "%g", static_cast<double>(v));
    dropSignOfZero(buffer);
}

float vxParameterTypedB::dbToNormalized(float db) const
{
    if (db < minimum)
        return 0.0f;
    if (db > maximum)
        db = maximum;
    return clamp01(std::pow(10.0, (static_cast<double>(db) - maximum) * 0.025));
}

float vxParameterTypedB::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!readFloat(text, v))
        v = normalizedToValue(current);
    return dbToNormalized(v);
}

// ------------------------------------------------------------------------ Exp

namespace {

const char* const kSiPrefixes[] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
constexpr int kSiNone = 4;
constexpr int kSiMaxSteps = 4;

// Scales v into 0.9995..999.5 by steps of 1000 (at most four each way) and
// returns the prefix index.
int scaleSi(double& v)
{
    int prefix = kSiNone;
    while (v > 0.0 && v < 0.9995 && prefix > kSiNone - kSiMaxSteps) {
        v *= 1000.0;
        --prefix;
    }
    while (v > 999.5 && prefix < kSiNone + kSiMaxSteps) {
        v *= 0.001;
        ++prefix;
    }
    return prefix;
}

// Reads typed numbers such as "2k5", "2.5k", "150 m" or "1,5".
bool scanSiNumber(const char* text, double& result)
{
    double value = 0.0;
    double place = 0.0; // 0 before a marker, else weight of the next digit
    int exponent = 0;
    bool any = false;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 32)
            continue;
        if (c >= '0' && c <= '9') {
            any = true;
            if (place == 0.0) {
                value = value * 10.0 + (c - '0');
            } else {
                value += (c - '0') * place;
                place *= 0.1;
            }
            continue;
        }
        int markerExponent = 0;
        switch (c) {
        case '.': case ',': markerExponent = 0; break;
        case 'k': markerExponent = 3; break;
        case 'M': markerExponent = 6; break;
        case 'G': markerExponent = 9; break;
        case 'T': markerExponent = 12; break;
        case 'p': markerExponent = -12; break;
        case 'n': markerExponent = -9; break;
        case 'u': markerExponent = -6; break;
        case 'm': markerExponent = -3; break;
        default: continue;
        }
        if (place == 0.0)
            place = 0.1;
        exponent += markerExponent;
    }
    result = value * std::pow(10.0, exponent);
    return any;
}

} // namespace

vxParameterTypeExp::vxParameterTypeExp(const char* unit_, const char* format_, float minimum_, float maximum_)
    : vxParameterTypeFloat(format_, unit_, minimum_, maximum_),
      logRange(static_cast<float>(std::log(static_cast<double>(maximum_) / minimum_)))
{
}

float vxParameterTypeExp::normalizedToValue(float x) const
{
    return static_cast<float>(minimum * std::exp(static_cast<double>(x) * logRange));
}

void vxParameterTypeExp::valueToString(char* buffer, float x) const
{
    double v = normalizedToValue(x);
    if (format) {
        kiv::formatC(buffer, kCap, format, v);
        return;
    }
    scaleSi(v);
    kiv::formatC(buffer, kCap, threeDigitFormat(v), v);
}

void vxParameterTypeExp::unitString(char* buffer, float x) const
{
    if (format) {
        copyText(buffer, unit);
        return;
    }
    double v = normalizedToValue(x);
    const int prefix = scaleSi(v);
    kiv::formatC(buffer, kCap, "%s%s", kSiPrefixes[prefix], unit ? unit : "");
}

float vxParameterTypeExp::valueToNormalized(const char* text, float current) const
{
    if (!text || !*text)
        return current;
    double v = 0.0;
    scanSiNumber(text, v);
    if (v <= 0.0)
        return current;
    if (v < minimum) {
        const double scaled = v * 1000.0;
        v = (scaled >= minimum && scaled <= maximum) ? scaled : minimum;
    } else if (v > maximum) {
        const double scaled = v * 0.001;
        v = (scaled >= minimum && scaled <= maximum) ? scaled : maximum;
    }
    return clamp01(std::log(v / minimum) / logRange);
}

// ------------------------------------------------------------------------ Sec

namespace {
// Where the linear foot of a seconds type built from 0 meets its curve.
constexpr float kSecFootEnd = 0.02f;
} // namespace

vxParameterTypeSec::vxParameterTypeSec(float minimum_, float maximum_)
    : vxParameterTypeFloat(nullptr, nullptr, minimum_, maximum_)
{
    if (minimum_ > 0.0f) {
        logRange = static_cast<float>(std::log(static_cast<double>(maximum_) / minimum_));
    } else {
        minimum = maximum_ * 0.0008685113f;
        logRange = 7.04873f;
        linearSlope = maximum_ * 0.001f / kSecFootEnd;
    }
}

float vxParameterTypeSec::normalizedToValue(float x) const
{
    if (x < kSecFootEnd && linearSlope > 0.0f)
        return x * linearSlope;
    return static_cast<float>(minimum * std::exp(static_cast<double>(x) * logRange));
}

void vxParameterTypeSec::valueToString(char* buffer, float x) const
{
    double v = normalizedToValue(x);
    if (format) {
        kiv::formatC(buffer, kCap, format, v);
        return;
    }
    if (v < 0.995) {
        kiv::formatC(buffer, kCap, "%.0f", v * 1000.0);
        return;
    }
    while (v > 999.5)
        v *= 0.001;
    kiv::formatC(buffer, kCap, threeDigitFormat(v), v);
}

void vxParameterTypeSec::unitString(char* buffer, float x) const
{
    copyText(buffer, normalizedToValue(x) < 0.995f ? "ms" : "s");
}

float vxParameterTypeSec::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!readFloat(text, v))
        v = normalizedToValue(current);
    if (text && std::strchr(text, 'm'))
        v *= 0.001f;
    if (v <= 0.0f)
        return 0.0f;
    if (v < kSecFootEnd * linearSlope)
        return v / linearSlope;
    v = std::fmin(std::fmax(v, minimum), maximum);
    return clamp01(std::log(static_cast<double>(v) / minimum) / logRange);
}

// ------------------------------------------------------------------- envelope

Q7EnvelopeTime::Q7EnvelopeTime(float maximum_, const char* format_, const char* unit_)
    : vxParameterTypeFloat(format_, unit_, 0.0f, maximum_)
{
}

float Q7EnvelopeTime::normalizedToValue(float x) const
{
    // Single precision on purpose: the stored presets were made with it.
    if (x < 0.5f)
        return maximum * 0.01f * 4.0f * x * x;
    const float y = x - 0.5f;
    return maximum * std::exp(12.42068f * y * y + 3.0f * y - 4.60517f);
}

void Q7EnvelopeTime::valueToString(char* buffer, float x) const
{
    const double v = normalizedToValue(x);
    if (v < 0.0995)
        kiv::formatC(buffer, kCap, "%.1f", v * 1000.0);
    else if (v < 0.995)
        kiv::formatC(buffer, kCap, "%.0f", v * 1000.0);
    else if (v < 9.995)
        kiv::formatC(buffer, kCap, "%.2f", v);
    else
        kiv::formatC(buffer, kCap, "%.1f", v);
}

void Q7EnvelopeTime::unitString(char* buffer, float x) const
{
    copyText(buffer, normalizedToValue(x) < 0.995f ? "ms" : "s");
}

float Q7EnvelopeTime::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!readFloat(text, v))
        v = normalizedToValue(current);
    if (v < maximum * 0.01f)
        return v < 0.0f ? 0.0f : clamp01(std::sqrt(25.0 * v / maximum));
    if (v >= maximum)
        return 1.0f;
    return clamp01(0.37918 + 0.28376 * std::sqrt(std::log(static_cast<double>(v) / maximum) + 4.7865));
}

void Q7EnvelopeTimeSync::valueToString(char* buffer, float x) const
{
    const double v = normalizedToValue(x);
    kiv::formatC(buffer, kCap, v < 9.995 ? "%.2f" : "%.1f", v);
}

void Q7EnvelopeTimeSync::unitString(char* buffer, float) const
{
    copyText(buffer, "/16th");
}

vxParameterPUMix::vxParameterPUMix() : vxParameterTypeFloat("%.0f", nullptr, 0.0f, 1.0f) {}

void vxParameterPUMix::valueToString(char* buffer, float x) const
{
    if (x < 0.02f)
        copyText(buffer, "El-Static");
    else if (x < 0.5f)
        kiv::formatC(buffer, kCap, "%.0f%% El-Sta.", 100.0 - 200.0 * x);
    else if (x >= 0.99f)
        copyText(buffer, "El-Magnetic");
    else
        kiv::formatC(buffer, kCap, "%.0f%% El-Mag.", (x - 0.5) * 200.0);
}

vxParameterAttack::vxParameterAttack() : vxParameterTypeFloat("%.0f", nullptr, 0.0f, 1.0f) {}

void vxParameterAttack::valueToString(char* buffer, float x) const
{
    if (x > 0.5f)
        kiv::formatC(buffer, kCap, "%.0f%% Soft", (x - 0.5) * 200.0);
    else
        kiv::formatC(buffer, kCap, "%.0f%% Hard", 100.0 - 200.0 * x);
}

// ------------------------------------------------------------------ Int family

vxParameterTypeInt::vxParameterTypeInt(int32_t first, int32_t last, const char* unit_, const char* format_,
                                       int32_t coarse)
    : coarseStep(coarse)
{
    firstStep = first;
    stepCount = last - first;
    unit = unit_;
    format = format_;
}

void vxParameterTypeInt::valueToString(char* buffer, float x) const
{
    kiv::formatC(buffer, kCap, format ? format : "%d", normalizedToStep(x));
    dropSignOfZero(buffer);
}

float vxParameterTypeInt::valueToNormalized(const char* text, float current) const
{
    int step = 0;
    if (!text || std::sscanf(text, "%d", &step) != 1)
        step = normalizedToStep(current);
    step = std::max(firstStep, std::min(step, firstStep + stepCount));
    return stepToNormalized(step);
}

float vxParameterTypeInt::increment(float x, int32_t count, int32_t mode) const
{
    const int32_t delta = mode == kCoarseMode ? count * coarseStep : count;
    return stepToNormalized(normalizedToStep(x) + delta);
}

vxParameterTypeString::vxParameterTypeString(const char* list)
{
    firstStep = 0;
    coarseStep = 1;
    format = "%d";
    const size_t length = list ? std::strlen(list) : 0;
    if (length == 0) {
        stepCount = -1;
        return;
    }
    storage = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(storage, list, length + 1);
    choiceCount = 1;
    for (size_t i = 0; i < length; ++i)
        if (storage[i] == '|')
            ++choiceCount;
    choices = static_cast<char**>(std::malloc(sizeof(char*) * choiceCount));
    int32_t n = 0;
    choices[n++] = storage;
    for (size_t i = 0; i < length; ++i) {
        if (storage[i] == '|') {
            storage[i] = '\0';
            choices[n++] = storage + i + 1;
        }
    }
    stepCount = choiceCount - 1;
}

vxParameterTypeString::~vxParameterTypeString()
{
    std::free(choices);
    std::free(storage);
}

void vxParameterTypeString::valueToString(char* buffer, float x) const
{
    const int32_t step = normalizedToStep(x);
    copyText(buffer, (choices && step >= 0 && step < choiceCount) ? choices[step] : "");
}

char** vxParameterTypeString::getChoices(int32_t* count) const
{
    if (count)
        *count = choiceCount;
    return choices;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Prefix match of typed text against a choice name, ignoring blanks and case:
// two points per text character matched, one more when the whole name matched.
int choiceScore(const char* text, const char* name)
{
    int passed = 0;
    const char* t = text;
    const char* c = name;
    for (;;) {
        while (*t && isBlank(*t)) {
            ++t;
            ++passed;
        }
        while (*c && isBlank(*c))
            ++c;
        if (!*c)
            return 2 * passed + 1;
        if (!*t)
            return 2 * passed;
        if (std::tolower(static_cast<unsigned char>(*t)) != std::tolower(static_cast<unsigned char>(*c)))
            return 2 * passed;
        ++t;
        ++c;
        ++passed;
    }
}

} // namespace

float vxParameterTypeString::valueToNormalized(const char* text, float current) const
{
    if (!text || !choices)
        return current;
    while (*text == ' ')
        ++text;
    int best = 0;
    int winner = -1;
    for (int32_t i = 0; i < choiceCount; ++i) {
        const int score = choiceScore(text, choices[i]);
        if (score > best) {
            best = score;
            winner = i;
        }
    }
    if (best == 0)
        return current;
    return stepToNormalized(winner);
}

vxParameterTypeOff123::vxParameterTypeOff123(int32_t n, const char* zeroText)
{
    firstStep = 0;
    stepCount = n;
    format = zeroText;
    coarseStep = n <= 19 ? 1 : (n % 12 == 0 ? 12 : 10);
}

void vxParameterTypeOff123::valueToString(char* buffer, float x) const
{
    const int32_t step = normalizedToStep(x);
    if (step == 0)
        copyText(buffer, format);
    else
        kiv::formatC(buffer, kCap, "%d", step);
}

float vxParameterTypeOff123::valueToNormalized(const char* text, float current) const
{
    int step = 0;
    if (!text || std::sscanf(text, "%d", &step) != 1)
        step = 0;
    if (step < firstStep)
        return 0.0f;
    if (step > firstStep + stepCount)
        return stepCount == 0 ? 0.0f : 1.0f;
    return stepToNormalized(step);
}

vxParameterTypeOnOff::vxParameterTypeOnOff()
{
    firstStep = 0;
    stepCount = 1;
    coarseStep = 1;
    format = "%d";
}

void vxParameterTypeOnOff::valueToString(char* buffer, float x) const
{
    copyText(buffer, x > 0.5f ? "On" : "Off");
}

float vxParameterTypeOnOff::valueToNormalized(const char* text, float) const
{
    if (!text)
        return 0.0f;
    for (const char* p = text; *p; ++p)
        if (*p == 'n' || *p == 'N' || (*p >= '1' && *p <= '9'))
            return 1.0f;
    return 0.0f;
}

namespace {
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kNoNumber = -99;
} // namespace

vxParameterTypeNote::vxParameterTypeNote(int32_t low, int32_t high)
{
    firstStep = low;
    stepCount = high - low;
    format = "%s%d";
    coarseStep = (stepCount % 12 == 0) ? 12 : 10;
}

void vxParameterTypeNote::valueToString(char* buffer, float x) const
{
    const int32_t n = normalizedToStep(x);
    if (n < 0 || n > 127) {
        copyText(buffer, "-");
        return;
    }
    const int32_t octaveSetting = noteNameOctave;
    if (octaveSetting == 0)
        kiv::formatC(buffer, kCap, "%d", n);
    else
        kiv::formatC(buffer, kCap, format, kNoteNames[n % 12], octaveSetting + n / 12 - 5);
}

float vxParameterTypeNote::valueToNormalized(const char* text, float current) const
{
    if (!text)
        return current;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '-')
        return firstStep < 0 ? 0.0f : 1.0f;
    static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // a..g
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    int note = 0;
    if (lower >= 'a' && lower <= 'g') {
        int semitone = kSemitones[lower - 'a'];
        ++text;
        if (*text == '#') {
            ++semitone;
            ++text;
        } else if (*text == 'b') {
            --semitone;
            ++text;
        }
        int octave = kNoNumber;
        if (std::sscanf(text, "%d", &octave) != 1 || octave == kNoNumber)
            return current;
        const int o = noteNameOctave == 0 ? 3 : noteNameOctave;
        note = semitone + 12 * (octave - o + 5);
    } else {
        if (*text == '#')
            ++text;
        int number = kNoNumber;
        if (std::sscanf(text, "%d", &number) != 1 || number == kNoNumber)
            return current;
        note = number;
    }
    note = std::max(firstStep, std::min(note, firstStep + stepCount));
    return stepToNormalized(note);
}
