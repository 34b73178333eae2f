// The deck as the play/cue control reaches it. Holds the deck node, never the
// deck control, so the control and its play/cue control form no cycle.
// Main thread, like the play/cue control.
#pragma once

#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Transport/PlayCueDeck.h"

class TrackPlayCueDeck final : public PlayCueDeck, public kiv::refcounted
{
public:
    TrackPlayCueDeck(kiv::refptr<TrackDeck> deck, kiv::refptr<Property> slipModeActive)
        : m_deck(std::move(deck))
        , m_slipModeActive(std::move(slipModeActive))
    {
    }

    EventManager& events() override { return m_deck->events(); }
    ScratchControlAudioInterface* scratchAudioInterface() override { return m_deck->scratchInterface().get(); }
    bool isSlipModeOn() override
    {
        const auto t = m_slipModeActive ? m_slipModeActive->getTranslator<TwoStateTranslator>() : nullptr;
        return t && t->state();
    }

private:
    kiv::refptr<TrackDeck> m_deck;
    kiv::refptr<Property> m_slipModeActive;
};

