#include "Rovuve/Core/TrackDeckBeatInfo.h"

#include "Rovuve/Loading/TrackDeck.h"

// AUDIO THREAD
networkService::BeatInfoEntry TrackDeckBeatInfo::beatInfo()
{
    networkService::BeatInfoEntry entry;
    if (!m_deck)
        return entry;
    const TrackDeck::PositionInfo info = m_deck->positionInfo();
    entry.beat = info.lastBeat;
    entry.tempo = info.tempo;
    entry.beatLength = info.tempo > 0.0 ? 60000.0 / info.tempo : 0.0;
    entry.positionInSamples = m_deck->playingPosition();
    return entry;
}
