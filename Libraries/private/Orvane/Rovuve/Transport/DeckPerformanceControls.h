// The performance controls of one track deck, built and bound together: hot
// cues, beat jump, beat-grid editing and saved loops. The track deck control
// holds one and calls it at three points of a deck's life: when it is built,
// when a loaded track has been handed to the transport, and when a track
// leaves (an unload, or a new load making room). Between the last two the
// controls act on nothing, so an edit made while a load is in flight never
// reaches the next track.
//
// Threads: main thread.
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Transport/BeatGridControl.h"
#include "Rovuve/Transport/BeatJumpControl.h"
#include "Rovuve/Transport/LoopRegionsControl.h"
#include "Rovuve/Transport/PerformanceDeckHooks.h"
#include "Rovuve/Transport/PlayCueDeck.h"
#include "Rovuve/Transport/QuickCueControl.h"

class PlayCueControl;

class DeckPerformanceControls
{
public:
    // The controls' properties live at trackNode's path ("/Rovuve/Deck%1/
    // Track"), beat jump in its "BeatJump" child. deckIndex is 0-based.
    DeckPerformanceControls(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex,
                            kiv::refptr<PlayCueDeck> deck, const kiv::refptr<PlayCueControl>& playCue,
                            PerformanceDeckHooks hooks);
    ~DeckPerformanceControls();
    DeckPerformanceControls(const DeckPerformanceControls&) = delete;
    DeckPerformanceControls& operator=(const DeckPerformanceControls&) = delete;

    void bindTrack(const kiv::refptr<ITrackData>& trackData);
    void unbindTrack();
    // The deck's speed slider and sync: grid edits hand the slider the
    // track's tempo and sync the deck's, taps are measured at the slider's
    // playback rate.
    void setTempoLink(GridTempoLink link) { m_beatGrid->setTempoLink(std::move(link)); }

    const kiv::refptr<QuickCueControl>& quickCues() const { return m_quickCues; }
    const kiv::refptr<BeatJumpControl>& beatJump() const { return m_beatJump; }
    const kiv::refptr<BeatGridControl>& beatGrid() const { return m_beatGrid; }
    const kiv::refptr<LoopRegionsControl>& loopRegions() const { return m_loopRegions; }

private:
    kiv::refptr<QuickCueControl> m_quickCues;
    kiv::refptr<BeatJumpControl> m_beatJump;
    kiv::refptr<BeatGridControl> m_beatGrid;
    kiv::refptr<LoopRegionsControl> m_loopRegions;
};
