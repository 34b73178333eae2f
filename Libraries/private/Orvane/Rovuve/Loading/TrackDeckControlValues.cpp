#include "Rovuve/Loading/TrackDeckControlValues.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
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

QString formatDuration(int seconds)
{
    const int s = seconds < 0 ? 0 : seconds;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace TrackDeckControlValues
