#include "Rovuve/Transport/DeckPerformanceControls.h"

#include "Rovuve/Transport/PlayCueControl.h"

DeckPerformanceControls::DeckPerformanceControls(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex,
                                                 kiv::refptr<PlayCueDeck> deck,
                                                 const kiv::refptr<PlayCueControl>& playCue,
                                                 PerformanceDeckHooks hooks)
{
    m_quickCues = kiv::makeRef<QuickCueControl>(trackNode, map, deck, deckIndex);
    m_quickCues->setPlayCueControl(playCue);
    m_quickCues->setCueTriggersEditable(true);
    m_beatJump = kiv::makeRef<BeatJumpControl>(trackNode, map, deck, hooks);
    m_beatGrid = kiv::makeRef<BeatGridControl>(trackNode, std::string(), map, deck, deckIndex, hooks);
    m_loopRegions = kiv::makeRef<LoopRegionsControl>(trackNode, map, deckIndex, deck, hooks);
}

DeckPerformanceControls::~DeckPerformanceControls()
{
    unbindTrack();
}

void DeckPerformanceControls::bindTrack(const kiv::refptr<ITrackData>& trackData)
{
    // The grid first: the cue and loop positions are read on the track's grid.
    m_beatGrid->setTrackData(trackData);
    m_quickCues->setTrackData(trackData);
    m_loopRegions->setTrackData(trackData);
    m_beatJump->setTrackData(trackData);
}

void DeckPerformanceControls::unbindTrack()
{
    m_beatJump->setTrackData(nullptr);
    m_loopRegions->detachTrackData();
    m_quickCues->detachTrackData();
    m_beatGrid->setTrackData(nullptr);
}
