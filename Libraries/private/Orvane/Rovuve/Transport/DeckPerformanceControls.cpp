#include "Rovuve/Transport/DeckPerformanceControls.h"

#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopRegionEditing.h"
#include "Rovuve/Transport/PlayCueControl.h"

namespace {

// Saved loops' view of the deck's loop control. The loop control is held
// weakly: it belongs to the track deck control, like these controls.
class DeckLoopLink final : public LoopControlLink, public kiv::refcounted
{
public:
    DeckLoopLink(const kiv::refptr<LoopControl>& loop, kiv::refptr<PlayCueDeck> deck)
        : m_loop(loop)
        , m_deck(std::move(deck))
    {
    }
    kivDj::LoopRegion currentLoop() override
    {
        const auto loop = m_loop.lock<LoopControl>();
        return loop ? loop->region() : kivDj::LoopRegion();
    }
    bool createLoop(bool activate, double start, double end) override
    {
        const auto loop = m_loop.lock<LoopControl>();
        return loop && loop->createLoop(start, end, activate);
    }
    void resetLoop() override
    {
        if (m_deck)
            LoopRegionEditing::resetLoop(m_deck->events());
    }
    void deleteLoop() override
    {
        if (m_deck)
            LoopRegionEditing::deleteLoop(m_deck->events());
    }
    void disableLoop() override
    {
        if (const auto loop = m_loop.lock<LoopControl>())
            loop->disableLoop();
    }
    double playPosition() override
    {
        const auto loop = m_loop.lock<LoopControl>();
        return loop ? loop->position() : 0.0;
    }
    bool reverse() override
    {
        const auto loop = m_loop.lock<LoopControl>();
        return loop && loop->isReverse();
    }

private:
    kiv::WeakLink m_loop;
    kiv::refptr<PlayCueDeck> m_deck;
};

} // namespace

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
    m_deck = std::move(deck);
}

void DeckPerformanceControls::connectLoopControl(const kiv::refptr<LoopControl>& loopControl)
{
    if (!loopControl)
        return;
    m_loopLink = kiv::makeRef<DeckLoopLink>(loopControl, m_deck);
    m_loopRegions->setLoopControl(m_loopLink);
    loopControl->setSavedLoops(kiv::refptr<SavedLoops>(m_loopRegions.get()));
    const kiv::WeakLink loop(loopControl);
    m_beatJump->setLoopSizeSource([loop] {
        const auto control = loop.lock<LoopControl>();
        const auto autoLoops = control ? control->autoLoops() : nullptr;
        return autoLoops ? autoLoops->currentLoopSize() : BeatJumpControl::loopSizeOfIndex(BeatJumpControl::kDefaultLoopIndex);
    });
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
