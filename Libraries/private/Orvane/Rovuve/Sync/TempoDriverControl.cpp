#include "Rovuve/Sync/TempoDriverControl.h"

#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/StateMap.h"

#include <algorithm>

TempoDriverControl::TempoDriverControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "TempoDriver", map)
{
    m_driverIndex = createProperty("DriverIndex", State::makeInteger(-1, -kIndexLimit, kIndexLimit), Listed);
    // Read by the views and looked up by the sync control; not held here.
    createProperty("FlexiSync", State::makeTwoState("", "", 0), 0);
    m_currentIndex = SyncProperties::integer(m_driverIndex.get(), -1);
}

TempoDriverControl::~TempoDriverControl() = default;

void TempoDriverControl::setDriverIndex(int index)
{
    m_currentIndex = std::clamp(index, -kIndexLimit, kIndexLimit);
    SyncProperties::setInteger(m_driverIndex.get(), m_currentIndex);
}
