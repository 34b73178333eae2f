#include "Rovuve/Core/ControlHelpers.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

namespace ControlHelpers {

namespace {
constexpr int kLastValueChangeKind = 4;
}

bool isAttributeOnlyChange(Property* property)
{
    if (!property)
        return false;
    const auto controller = property->getTranslator<ExternalControllerTranslator>();
    return controller && controller->lastChangeType() > kLastValueChangeKind;
}

bool twoState(Property* property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

bool setTwoState(Property* property, bool on)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    if (!t)
        return false;
    if (t->state() != on)
        t->setIndex(on ? 1 : 0);
    return true;
}

int integer(Property* property, int fallback)
{
    const auto t = property ? property->getTranslator<IntegerTranslator>() : nullptr;
    return t ? t->getUnnormalizedInt() : fallback;
}

void setInteger(Property* property, int value)
{
    const auto t = property ? property->getTranslator<IntegerTranslator>() : nullptr;
    if (t && t->getUnnormalizedInt() != value)
        t->setUnnormalized(value);
}

float normalized(Property* property, float fallback)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->value() : fallback;
}

float unnormalized(Property* property, float fallback)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->unnormalized() : fallback;
}

int listIndex(Property* property, int fallback)
{
    const auto t = property ? property->getTranslator<StringListTranslator>() : nullptr;
    return t ? t->index() : fallback;
}

void setListIndex(Property* property, int index)
{
    const auto t = property ? property->getTranslator<StringListTranslator>() : nullptr;
    if (t && t->index() != index)
        t->setIndex(index);
}

void setText(Property* property, const QString& text)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    if (t && t->text() != text)
        t->setString(text);
}

} // namespace ControlHelpers
