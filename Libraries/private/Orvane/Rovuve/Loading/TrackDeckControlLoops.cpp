// The deck control's side of the loop, auto-loop, loop-roll and slicer
// controls: they are built once the node's own properties exist, and follow
// the deck's track: edits are taken from the moment the track's audio is in
// the deck's queue until the deck starts giving the track up.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/LoopDeck.h"

void TrackDeckControl::createLoopControls()
{
    // The grid of the loaded track, read on the main thread; the weak link
    // keeps the deck controls from holding this control alive.
    const kiv::WeakLink self(static_cast<kiv::Irefcounted*>(this));
    auto deck = kiv::makeRef<StackLoopDeck>(kiv::refptr<PositionModifierStack>(&m_trackDeck->positionModifiers()),
                                            [self]() -> kiv::refptr<BeatGrid> {
                                                const auto control = self.lock<TrackDeckControl>();
                                                const kiv::refptr<ITrackData> data =
                                                    control ? control->trackData() : nullptr;
                                                return data ? data->beatGrid() : nullptr;
                                            });
    m_loopControl = kiv::makeRef<LoopControl>(this, stateMap(), m_deckIndex, deck);
    m_loopRollControl = kiv::makeRef<LoopRollControl>(this, stateMap(), m_deckIndex, deck);
    m_slicerControl = kiv::makeRef<SlicerControl>(this, stateMap(), m_deckIndex, deck);
    const kiv::WeakLink playCue(static_cast<kiv::Irefcounted*>(m_playCueControl.get()));
    m_loopControl->setCuePointSetter([playCue](double frames) {
        if (const auto control = playCue.lock<PlayCueControl>())
            control->setCuePoint(true, frames);
    });
}

void TrackDeckControl::loopControlsTrackLoaded(const kiv::refptr<ITrackData>& trackData)
{
    if (!m_loopControl)
        return;
    m_loopControl->loadLoopData(trackData);
    m_loopControl->setTrackReady(true);
    m_loopControl->autoLoops()->setTrackAnalysed(trackData && trackData->isAnalysed());
    m_loopRollControl->setPadsEditable(true);
    m_slicerControl->setTrackLoaded(true);
}

void TrackDeckControl::loopControlsTrackLeaving()
{
    if (!m_loopControl)
        return;
    m_loopControl->setTrackReady(false);
    m_loopControl->autoLoops()->setTrackAnalysed(false);
    m_loopRollControl->setPadsEditable(false);
    m_slicerControl->setTrackLoaded(false);
}

void TrackDeckControl::updateLoopControls()
{
    if (m_slicerControl)
        m_slicerControl->applyForcedFixed();
}

void TrackDeckControl::releaseLoopControls()
{
    m_slicerControl.reset();
    m_loopRollControl.reset();
    m_loopControl.reset();
}
