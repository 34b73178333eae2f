// The property reads and writes and the configuration keys the sync controls
// share.
//
// Threads: main thread (the state map's idle thread), like the controls.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QString>

#include <string>

class StateMap;

namespace SyncProperties {

// A controller change that only touched flashing, texts or editability
// rather than the value: the sync controls ignore it.
bool isAttributeOnlyChange(Property* property);

bool twoState(Property* property);
// Writes only when the state differs.
void setTwoState(Property* property, bool on);
int listIndex(Property* property, int fallback = 0);
// Writes only when the index differs.
void setListIndex(Property* property, int index);
int integer(Property* property, int fallback = 0);
void setInteger(Property* property, int value);
float normalized(Property* property, float fallback = 0.0f);
void setNormalized(Property* property, float value);
float softValue(Property* property, float fallback = 0.0f);
float unnormalized(Property* property, float fallback = 0.0f);
void setUnnormalized(Property* property, float value);
// False when the property has no translator that knows editability.
bool editable(Property* property);
void setEditable(Property* property, bool editable);
// Any value kind read as a number: a two-state's state, a list's index, a
// continuous value's unnormalised value.
double numeric(Property* property);

// "/Rovuve/Deck%1/" for a 0-based deck index.
std::string deckPath(int deckIndex);

// Product configuration keys under "/Configuration": a missing key reads as
// false or 0 and never creates a property.
bool configurationFlag(StateMap* map, const char* key);
unsigned numberOfDecks(StateMap* map);

} // namespace SyncProperties
