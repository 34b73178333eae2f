#include "Rovuve/Core/EngineConfiguration.h"

#include "Rovuve/StateMap/StateMap.h"

#include <string>

namespace EngineConfiguration {

namespace {

QVariant value(StateMap* map, const char* key)
{
    return StateMap::getPropertyString(map, std::string("/Configuration/") + key);
}

} // namespace

bool flag(StateMap* map, const char* key)
{
    const QVariant v = value(map, key);
    if (!v.isValid())
        return false;
    const QString t = v.toString();
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

QString text(StateMap* map, const char* key)
{
    const QVariant v = value(map, key);
    return v.isValid() ? v.toString() : QString();
}

unsigned numberOfDecks(StateMap* map)
{
    bool ok = false;
    const unsigned n = text(map, "NumberOfDecks").toUInt(&ok);
    return ok ? n : 0u;
}

bool isName(StateMap* map, const char* productName)
{
    return text(map, "Name") == QLatin1String(productName);
}

} // namespace EngineConfiguration
