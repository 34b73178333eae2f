// What a deck's time display reads: the play position the deck's last block
// ended on, the loaded track's beat grid, length and main cue, the speed
// slider's ratio and the play state.
//
// Threads: main thread only. The play position comes from the values the
// audio thread publishes once per block; the grid, length and cue come from
// the track data the track deck control holds, never from the reader, which
// belongs to the audio thread.
// Owner: the deck control (std::shared_ptr; the time display holds a weak
// one). The deck control outlives it and tears it down first.
#pragma once

#include "Rovuve/Controls/TimeDisplayControl.h"

class BeatGrid;
class DeckControl;
class ITrackData;

class DeckTimeDisplaySource : public TimeDisplaySource
{
public:
    explicit DeckTimeDisplaySource(DeckControl& deck)
        : m_deck(deck)
    {
    }

    bool playing() const override;
    bool slipModeActive() const override;
    double playPositionBeat() const override;
    double speedRatio() const override;
    double samplePositionOfBeat(double beat) const override;
    double gridSampleRate() const override;
    bool hasReader() const override;
    double readerBeatPosition() const override { return playPositionBeat(); }
    double trackLengthBeats() const override;
    double beatCount() const override { return trackLengthBeats(); }
    double trackSampleRate() const override;
    double mainCuePosition() const override;
    double mainCueBeat() const override;

private:
    ITrackData* track() const;
    // The loaded track's grid when it has one that maps beats to samples.
    BeatGrid* grid() const;

    DeckControl& m_deck;
};
