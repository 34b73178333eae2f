#include "Rovuve/Loading/TrackDeckControlValues.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/TrackData/KeyNotation.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <cmath>

namespace TrackDeckControlValues {

namespace {
constexpr int kLastValueChangeKind = 4;
}

bool isAttributeOnlyChange(Property* property)
{
    const auto controller = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    return controller && controller->lastChangeType() > kLastValueChangeKind;
}

bool twoState(Property* property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

void setTwoState(Property* property, bool on)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    if (t && t->state() != on)
        t->setIndex(on ? 1 : 0);
}

void setTwoState(const kiv::refptr<Property>& property, bool on)
{
    setTwoState(property.get(), on);
}

void fire(const kiv::refptr<Property>& property)
{
    const auto t = propertyTranslator<TwoStateTranslator>(property);
    if (!t)
        return;
    if (t->state())
        t->setIndex(0);
    t->setIndex(1);
}

int integer(Property* property)
{
    const auto t = property ? property->getTranslator<IntegerTranslator>() : nullptr;
    return t ? t->getUnnormalizedInt() : 0;
}

void setInteger(const kiv::refptr<Property>& property, int value)
{
    if (const auto t = propertyTranslator<IntegerTranslator>(property); t && t->getUnnormalizedInt() != value)
        t->setUnnormalized(value);
}

void setDouble(const kiv::refptr<Property>& property, double value)
{
    if (const auto t = propertyTranslator<DoubleTranslator>(property); t && t->value() != value)
        t->setValue(value);
}

QString textOf(Property* property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    return t ? t->text() : QString();
}

void setText(const kiv::refptr<Property>& property, const QString& value)
{
    if (const auto t = propertyTranslator<StringTranslator>(property); t && t->text() != value)
        t->setString(value);
}

void setEditable(const kiv::refptr<Property>& property, bool editable)
{
    if (const auto t = propertyTranslator<ExternalControllerTranslator>(property))
        t->setEditable(editable);
}

double pitchRatio(float semitones)
{
    return std::pow(kSemitoneRatio, static_cast<double>(semitones));
}

float decimalTuneReset(float semitones)
{
    float fraction = std::fmod(semitones, 1.0f);
    if (fraction > 0.5f)
        fraction -= 1.0f;
    if (std::fabs(fraction) < 0.01f)
        fraction = 0.0f;
    return fraction;
}

int parseKeyText(const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int notation = 0; notation < KeyNotation::kNoText; ++notation) {
        for (unsigned key = 0; key < 24; ++key) {
            const QString name = keyNameVariant(key, notation).toString();
            if (!name.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
                return static_cast<int>(key);
        }
    }
    return -1;
}

int keyTonic(int key, int notation)
{
    static constexpr int kTonic[24] = {0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8, 6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2};
    if (key == -1)
        return -1;
    if (notation == KeyNotation::kStored) {
        key = convertKeyNotation(key, KeyNotation::kStored, KeyNotation::kKeyIndex);
        notation = KeyNotation::kKeyIndex;
    }
    if (notation == KeyNotation::kKeyIndex)
        return key >= 0 && key < 24 ? kTonic[key] : -1;
    return key;
}

RatioKey ratioKey(double ratio, int keyMode, int notation)
{
    RatioKey key;
    if ((keyMode != 1 && keyMode != 2) || !(ratio > 0.0))
        return key;
    const double semitones = 12.0 * std::log2(ratio);
    const long nearest = std::lround(semitones);
    key.cents = (semitones - static_cast<double>(nearest)) * 100.0;
    const int pitchClass = static_cast<int>(((nearest % 12) + 12) % 12);
    key.index = convertKeyNotation(pitchClass + (keyMode == 2 ? 12 : 0), KeyNotation::kChromatic, KeyNotation::kKeyIndex);
    if (key.index >= 0 && notation != 4)
        key.name = keyNameVariant(static_cast<unsigned>(key.index), notation).toString();
    return key;
}

QString formatDuration(int seconds)
{
    const int s = seconds < 0 ? 0 : seconds;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QuantizeStep quantizeStep(int listIndex, bool offEntry, bool masterOn)
{
    // Eighths of a beat for "1/8", "1/4", "1/2", "1" and "4".
    static constexpr int kGridEighths[] = {1, 2, 4, 8, 32};
    constexpr int kEntries = int(sizeof(kGridEighths) / sizeof(kGridEighths[0]));
    // From three beats on the jump tolerance follows the step.
    constexpr int kWideGridEighths = 23;
    int entry = -1;
    if (offEntry)
        entry = listIndex - 1;
    else if (masterOn)
        entry = listIndex;
    QuantizeStep step;
    if (entry < 0 || entry >= kEntries)
        return step;
    const int g = kGridEighths[entry];
    step.grid = g;
    step.span = g > kWideGridEighths ? double(g / 8) : 2.0;
    return step;
}

} // namespace TrackDeckControlValues
