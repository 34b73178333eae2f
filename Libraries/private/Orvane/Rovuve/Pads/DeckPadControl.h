// The deck's pad pages node ("/Rovuve/Deck%1/Pads"), as far as the transport
// reaches it: the pad state it reads and writes is whether the deck's slicer
// is on ("/Rovuve/Deck%1/Track/Slicer/Active"). The slicer control creates
// that property; until it exists, or while it has no two-state translator,
// the pad state reads false and writes are dropped.
//
// Threads: main thread.
// Owner: the deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"

#include <string>

class DeckPadControl : public RefcountedStateNode
{
public:
    // deckIndex counts from 0; name is "Pads" (or "Pads2" for a second set).
    DeckPadControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex, const std::string& name = "Pads");
    ~DeckPadControl() override;

    bool padState() const;
    void setPadState(bool on);
    bool isSlicerActive() const { return padState(); }
    void setSlicerActive(bool on) { setPadState(on); }

    int deckIndex() const { return m_deckIndex; }

private:
    int m_deckIndex;
    kiv::refptr<Property> m_slicerActive;
};
