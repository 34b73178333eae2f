#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <string>

namespace SyncProperties {

namespace {
// Change kinds up to this one change the value; above it only attributes.
constexpr int kLastValueChangeKind = 4;
} // namespace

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

void setNormalized(Property* property, float value)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    if (t && t->value() != value)
        t->setValue(value, 0, 0);
}

float softValue(Property* property, float fallback)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->softValue() : fallback;
}

float unnormalized(Property* property, float fallback)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->unnormalized() : fallback;
}

void setUnnormalized(Property* property, float value)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    if (t && t->unnormalized() != value)
        t->setUnnormalized(value);
}

bool editable(Property* property)
{
    const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    return t && t->editable();
}

void setEditable(Property* property, bool on)
{
    const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    if (t && t->editable() != on)
        t->setEditable(on);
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

std::string deckPath(int deckIndex)
{
    return "/Rovuve/Deck" + std::to_string(deckIndex + 1) + "/";
}

bool configurationFlag(StateMap* map, const char* key)
{
    const QVariant v = StateMap::getPropertyString(map, std::string("/Configuration/") + key);
    if (!v.isValid())
        return false;
    const QString t = v.toString();
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

unsigned numberOfDecks(StateMap* map)
{
    const QVariant v = StateMap::getPropertyString(map, "/Configuration/NumberOfDecks");
    bool ok = false;
    const unsigned n = v.isValid() ? v.toString().toUInt(&ok) : 0u;
    return ok ? n : 0u;
}

} // namespace SyncProperties
