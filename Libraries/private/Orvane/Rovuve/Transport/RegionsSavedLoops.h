// The loop control's view of the deck's saved loops: the filled slots of the
// loop regions control's bound track, in beats of the deck's grid, for loop
// enable to engage the one nearest the play head.
//
// Threads: main thread.
// Owner: the loop control; it links to the loop regions control weakly.
#pragma once

#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopDeck.h"
#include "Rovuve/Transport/LoopRegionsControl.h"

class RegionsSavedLoops final : public SavedLoops, public kiv::refcounted
{
public:
    RegionsSavedLoops(const kiv::refptr<LoopRegionsControl>& regions, kiv::refptr<LoopDeck> deck);

    std::vector<kivDj::LoopRegion> savedLoops() override;
    void takeRegion(const kivDj::LoopRegion& region) override;
    void setActivateEditable(bool editable) override;
    int recordingIndex() override;
    void endRecording() override;
    void finishRecording(const kivDj::LoopRegion& region) override;
    void setStatusIcon(const char* icon) override;
    void setRecordingIcon(const char* icon) override;
    void updateRecordingIcon() override;
    void setEdgeAvailability(bool available) override;

private:
    kiv::WeakLink m_regions;
    kiv::refptr<LoopDeck> m_deck;
};
