// Small reads and writes of typed properties that every engine control
// makes. Main thread (the state map's idle thread), like the controls.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QString>

namespace ControlHelpers {

// A controller change that only touched an attribute (soft take-over,
// flashing, learned expression) rather than the value: controls ignore it.
bool isAttributeOnlyChange(Property* property);

bool twoState(Property* property);
// Writes only when the state differs; false when there is no two-state.
bool setTwoState(Property* property, bool on);
int integer(Property* property, int fallback = 0);
void setInteger(Property* property, int value);
float normalized(Property* property, float fallback = 0.0f);
float unnormalized(Property* property, float fallback = 0.0f);
int listIndex(Property* property, int fallback = 0);
void setListIndex(Property* property, int index);
// Writes a string property only when the text differs.
void setText(Property* property, const QString& text);

} // namespace ControlHelpers
