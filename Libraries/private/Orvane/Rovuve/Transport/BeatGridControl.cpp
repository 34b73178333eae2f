#include "Rovuve/Transport/BeatGridControl.h"

#include "Rovuve/Translators/TwoStateTranslator.h"

BeatGridControl::BeatGridControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, name, std::move(map))
{
    m_locked =
        createProperty(kLockedProperty, State::makeTwoState("Unlocked", "Locked", 0), StateNode::Listed);
}

BeatGridControl::~BeatGridControl() = default;

bool BeatGridControl::isBeatGridLocked()
{
    const kiv::refptr<TwoStateTranslator> translator =
        m_locked ? m_locked->getTranslator<TwoStateTranslator>() : nullptr;
    return translator && translator->state();
}
