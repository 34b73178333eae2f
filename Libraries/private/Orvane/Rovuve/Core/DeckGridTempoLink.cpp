#include "Rovuve/Core/DeckGridTempoLink.h"

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncDeck.h"

#include <cmath>

namespace {

kiv::refptr<SpeedSliderControl> sliderOf(const kiv::WeakLink& deck)
{
    const kiv::refptr<SyncDeck> d = deck.lock<SyncDeck>();
    return d ? d->speedSlider() : nullptr;
}

kiv::refptr<DeckSyncControl> syncOf(const kiv::WeakLink& deck)
{
    const kiv::refptr<SyncDeck> d = deck.lock<SyncDeck>();
    return d ? d->deckSyncControl() : nullptr;
}

} // namespace

GridTempoLink makeDeckGridTempoLink(SyncDeck* deck, int deckIndex)
{
    const kiv::WeakLink link(static_cast<kiv::Irefcounted*>(deck));
    GridTempoLink tempo;
    tempo.setTrackTempo = [link](double bpm) {
        if (const auto slider = sliderOf(link))
            slider->setSliderValue(bpm);
    };
    tempo.trackTempo = [link] {
        const auto slider = sliderOf(link);
        return slider ? slider->baseTempo() : 0.0;
    };
    tempo.speedRatio = [link] {
        const auto slider = sliderOf(link);
        return slider && slider->baseTempo() > 0.0 ? slider->currentBpm() / slider->baseTempo() : 1.0;
    };
    tempo.playbackTempoChanged = [link, deckIndex](double bpm) {
        const kiv::refptr<DeckSyncControl> deckSync = syncOf(link);
        const kiv::refptr<SyncControl> sync = deckSync ? deckSync->syncControl() : nullptr;
        if (!sync || !std::isfinite(bpm))
            return;
        // A deck that leads, or plays free, sets the tempo others follow; a
        // follower keeps the master's, whatever its grid now says.
        if (deckSync->isMaster() || !deckSync->isSynced()) {
            sync->setDeckTempo(deckIndex, bpm);
            return;
        }
        const kiv::refptr<GlobalSyncControl> global = sync->globalSyncControl();
        const kiv::refptr<SpeedSliderControl> slider = sliderOf(link);
        const double master = global ? global->masterTempo() : 0.0;
        if (slider && master > 0.0 && std::isfinite(master))
            slider->setTempo(master);
    };
    tempo.resync = [link] {
        if (const kiv::refptr<DeckSyncControl> deckSync = syncOf(link))
            deckSync->updateSyncState();
    };
    tempo.gridCommitted = [link](bool multi) {
        const kiv::refptr<DeckSyncControl> deckSync = syncOf(link);
        if (deckSync)
            deckSync->setMultiSegmentGrid(multi);
        if (const kiv::refptr<SyncControl> sync = deckSync ? deckSync->syncControl() : nullptr)
            sync->updateDeckSyncStates();
    };
    return tempo;
}
