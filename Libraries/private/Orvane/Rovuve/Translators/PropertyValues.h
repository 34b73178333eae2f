// Reads and writes of typed property values that controls make all the time.
// Every read takes a fallback for a property that is missing or of another
// kind; every write is skipped when the value would not change, so observers
// only hear real changes.
//
// Threads: the state map's idle thread, like the controls that call them.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QString>

namespace PropertyValues {

// A controller change that only touched an attribute (soft take-over,
// flashing, texts, editability, learned expression) rather than the value:
// controls ignore it.
bool isAttributeOnlyChange(Property* property);

bool twoState(Property* property);
// False when the property has no two-state.
bool setTwoState(Property* property, bool on);
int listIndex(Property* property, int fallback = 0);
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
void setText(Property* property, const QString& text);
// Any value kind read as a number: a two-state's state, a list's index, an
// integer, a continuous value's unnormalised value.
double numeric(Property* property);

} // namespace PropertyValues
