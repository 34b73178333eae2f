// The property value helpers and the configuration keys the sync controls
// share.
//
// Threads: main thread (the state map's idle thread), like the controls.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Translators/PropertyValues.h"

#include <QString>

#include <string>

class StateMap;

namespace SyncProperties {

using namespace PropertyValues;

// "/Rovuve/Deck%1/" for a 0-based deck index.
std::string deckPath(int deckIndex);

// Product configuration keys under "/Configuration": a missing key reads as
// false or 0 and never creates a property.
bool configurationFlag(StateMap* map, const char* key);
unsigned numberOfDecks(StateMap* map);

} // namespace SyncProperties
