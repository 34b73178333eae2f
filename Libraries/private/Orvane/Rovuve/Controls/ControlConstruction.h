// The small operations the engine controls build their properties with:
// properties of a deck node that carry the deck's filter, on/off and trigger
// properties named by a text, the ring value of the deck position
// properties, the replay of restored values through a control's own change
// handler, and the test whether a deck's mixer channel plays a track deck.
//
// Threads: main thread (the state map's idle thread), during construction.
#pragma once

#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QString>

#include <string>

namespace ControlConstruction {

// Neither stored nor observed, its initial value always applied; the filter
// (may be null) is attached.
kiv::refptr<Property> createFilteredTransientProperty(StateNode& node, const std::string& name, const State& initial,
                                                      SimpleFilter* filter);
// Observed; alwaysApplyInitial adds the force-default flag, stored the
// stored flag (so the flags are 1, 3, 5 or 7).
kiv::refptr<Property> createFilteredProperty(StateNode& node, const std::string& name, const State& initial,
                                             bool alwaysApplyInitial, bool stored, SimpleFilter* filter);
// The value of "/Private/Deck%1/SamplePosition" and its MIDI twin: a fresh
// ring of 3600 bytes, all positions 0.
State ringBufferValue();
// Calls the node's change handler for each stored property, in creation
// order, as if it had just changed: a control observes a stored property
// only after its saved value was restored, so it pushes the values itself.
void replayStoredValues(StateNode& node);
// "Off"/"On", initially off, observed and always reset to off.
kiv::refptr<Property> createNamedOnOff(StateNode& node, const QString& name);
// The same as a trigger action.
kiv::refptr<Property> createNamedTrigger(StateNode& node, const QString& name);
// True when the channel's "DSPType" list selects its first entry ("Track");
// false for a missing property, a property without a list, or any other
// index.
bool isTrackDeck(Property* dspType);

} // namespace ControlConstruction
