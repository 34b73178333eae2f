// A track deck's beat information as the beat-info sender captures it:
// the last beat and tempo its stack reported, the beat's length in
// milliseconds at that tempo, and where the deck plays, in samples.
//
// Threads: beatInfo on the audio thread (atomic reads of the deck only).
// Ownership: kiv::refcounted, held by the sender; the deck is the engine's
// and outlives the sender.
#pragma once

#include "Rovuve/Sync/BeatInfoSender.h"

class TrackDeck;

class TrackDeckBeatInfo final : public networkService::BeatInfoInterface, public kiv::refcounted
{
public:
    explicit TrackDeckBeatInfo(TrackDeck* deck) : m_deck(deck) {}
    networkService::BeatInfoEntry beatInfo() override;

private:
    TrackDeck* m_deck;
};
