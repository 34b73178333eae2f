#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/StateMap.h"

#include <string>

namespace SyncProperties {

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
