// The product-configuration keys the engine controls read under
// "/Configuration". The program's own accessors sit above the engine; these
// apply the same conversions so that both agree on every key.
//
// Any thread. A missing key reads as false, 0 or the empty text and never
// creates a property.
#pragma once

#include <QString>

class StateMap;

namespace EngineConfiguration {

// False for a missing key, an empty text, "0" or "false" in any case.
bool flag(StateMap* map, const char* key);
QString text(StateMap* map, const char* key);
unsigned numberOfDecks(StateMap* map);
bool isName(StateMap* map, const char* productName);

} // namespace EngineConfiguration
