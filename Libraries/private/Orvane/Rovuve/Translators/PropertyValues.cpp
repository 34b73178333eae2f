#include "Rovuve/Translators/PropertyValues.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

namespace PropertyValues {

namespace {
// Change kinds up to this one change the value; above it only attributes.
constexpr int kLastValueChangeKind = 4;

template <typename T>
kiv::refptr<T> translator(Property* property)
{
    return property ? property->getTranslator<T>() : kiv::refptr<T>();
}
} // namespace

bool isAttributeOnlyChange(Property* property)
{
    const auto controller = translator<ExternalControllerTranslator>(property);
    return controller && controller->lastChangeType() > kLastValueChangeKind;
}

bool twoState(Property* property)
{
    const auto t = translator<TwoStateTranslator>(property);
    return t && t->state();
}

bool setTwoState(Property* property, bool on)
{
    const auto t = translator<TwoStateTranslator>(property);
    if (!t)
        return false;
    if (t->state() != on)
        t->setIndex(on ? 1 : 0);
    return true;
}

int listIndex(Property* property, int fallback)
{
    const auto t = translator<StringListTranslator>(property);
    return t ? t->index() : fallback;
}

void setListIndex(Property* property, int index)
{
    const auto t = translator<StringListTranslator>(property);
    if (t && t->index() != index)
        t->setIndex(index);
}

int integer(Property* property, int fallback)
{
    const auto t = translator<IntegerTranslator>(property);
    return t ? t->getUnnormalizedInt() : fallback;
}

void setInteger(Property* property, int value)
{
    const auto t = translator<IntegerTranslator>(property);
    if (t && t->getUnnormalizedInt() != value)
        t->setUnnormalized(value);
}

float normalized(Property* property, float fallback)
{
    const auto t = translator<NormalizedFloatTranslator>(property);
    return t ? t->value() : fallback;
}

void setNormalized(Property* property, float value)
{
    const auto t = translator<NormalizedFloatTranslator>(property);
    if (t && t->value() != value)
        t->setValue(value, 0, 0);
}

float softValue(Property* property, float fallback)
{
    const auto t = translator<NormalizedFloatTranslator>(property);
    return t ? t->softValue() : fallback;
}

float unnormalized(Property* property, float fallback)
{
    const auto t = translator<NormalizedFloatTranslator>(property);
    return t ? t->unnormalized() : fallback;
}

void setUnnormalized(Property* property, float value)
{
    const auto t = translator<NormalizedFloatTranslator>(property);
    if (t && t->unnormalized() != value)
        t->setUnnormalized(value);
}

bool editable(Property* property)
{
    const auto t = translator<ExternalControllerTranslator>(property);
    return t && t->editable();
}

void setEditable(Property* property, bool on)
{
    const auto t = translator<ExternalControllerTranslator>(property);
    if (t && t->editable() != on)
        t->setEditable(on);
}

void setText(Property* property, const QString& text)
{
    const auto t = translator<StringTranslator>(property);
    if (t && t->text() != text)
        t->setString(text);
}

double numeric(Property* property)
{
    if (!property)
        return 0.0;
    if (const auto t = property->getTranslator<TwoStateTranslator>())
        return t->state() ? 1.0 : 0.0;
    if (const auto t = property->getTranslator<StringListTranslator>())
        return t->index();
    if (const auto t = property->getTranslator<IntegerTranslator>())
        return t->getUnnormalizedInt();
    if (const auto t = property->getTranslator<NormalizedFloatTranslator>())
        return t->unnormalized();
    return 0.0;
}

} // namespace PropertyValues
