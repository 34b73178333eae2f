// The per-deck beat-grid control's lock, which the grid-editing operations
// consult before they change the grid.
//
// Threads: built and used on the main thread; isBeatGridLocked reads a State
// snapshot and may run on any control thread (never the audio thread: it
// takes the property's locks).
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"

#include <string>

class BeatGridControl : public RefcountedStateNode
{
public:
    static constexpr const char* kLockedProperty = "IsBeatGridLocked";

    BeatGridControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map);
    ~BeatGridControl() override;

    // False while the property holds no two-state translator: nothing has
    // locked the grid then, and a missing lock must not crash an edit.
    bool isBeatGridLocked();

    kiv::refptr<Property> lockedProperty() const { return m_locked; }

private:
    kiv::refptr<Property> m_locked;
};
