// "/Rovuve/Sync/GlobalSync/TempoDriver": which deck drives the common tempo
// ("DriverIndex", 0-based, -1 for none; saved) and the "FlexiSync" flag the
// views read. The global sync control creates it as its child; the deck sync
// controls write the driver index.
//
// Threads: main thread only.
// Owner: the global sync control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

class TempoDriverControl : public RefcountedStateNode
{
public:
    static constexpr int kIndexLimit = 16777216;

    TempoDriverControl(StateNode* parent, kiv::refptr<StateMap> map);
    ~TempoDriverControl() override;

    // Clamped to ±kIndexLimit; -1 when no deck drives the tempo.
    void setDriverIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    const kiv::refptr<Property>& driverIndexProperty() const { return m_driverIndex; }

private:
    kiv::refptr<Property> m_driverIndex;
    int m_currentIndex = -1;
};
