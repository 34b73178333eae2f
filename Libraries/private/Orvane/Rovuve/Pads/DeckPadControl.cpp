#include "Rovuve/Pads/DeckPadControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

DeckPadControl::DeckPadControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex, const std::string& name)
    : RefcountedStateNode(deckNode, name, map)
    , m_deckIndex(deckIndex)
{
    // Looked up, not observed: the slicer control owns it and may create it
    // later; the property object stays the same when it does.
    if (map)
        m_slicerActive = map->getProperty("/Rovuve/Deck" + std::to_string(deckIndex + 1) + "/Track/Slicer/Active");
}

DeckPadControl::~DeckPadControl() = default;

bool DeckPadControl::padState() const
{
    const kiv::refptr<TwoStateTranslator> t =
        m_slicerActive ? m_slicerActive->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

void DeckPadControl::setPadState(bool on)
{
    const kiv::refptr<TwoStateTranslator> t =
        m_slicerActive ? m_slicerActive->getTranslator<TwoStateTranslator>() : nullptr;
    if (t)
        t->setIndex(on ? 1 : 0);
}
