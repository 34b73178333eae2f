#include "Rovuve/Core/DeckTimeDisplaySource.h"

#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/ITrackData.h"

#include <cmath>

ITrackData* DeckTimeDisplaySource::track() const
{
    const kiv::refptr<TrackDeckControl> control = m_deck.trackDeckControl();
    return control && control->isTrackLoaded() ? control->trackData().get() : nullptr;
}

BeatGrid* DeckTimeDisplaySource::grid() const
{
    ITrackData* data = track();
    BeatGrid* g = data ? data->beatGrid().get() : nullptr;
    // A grid of fewer than two anchors has no tempo to reach a sample from.
    return g && g->collection.anchors.size() >= 2 && g->sampleRate > 0.0 ? g : nullptr;
}

bool DeckTimeDisplaySource::playing() const
{
    return m_deck.isPlaying();
}

bool DeckTimeDisplaySource::slipModeActive() const
{
    const kiv::refptr<TrackDeckControl> control = m_deck.trackDeckControl();
    return control && control->isSlipModeOn();
}

double DeckTimeDisplaySource::playPositionBeat() const
{
    const kiv::refptr<TrackDeck> deck = m_deck.trackDeck();
    const double beat = deck ? deck->positionInfo().stackPosition : 0.0;
    return std::isfinite(beat) ? beat : 0.0;
}

double DeckTimeDisplaySource::speedRatio() const
{
    const kiv::refptr<SpeedSliderControl> slider = m_deck.speedSlider();
    return slider ? slider->speed() : 1.0;
}

double DeckTimeDisplaySource::samplePositionOfBeat(double beat) const
{
    BeatGrid* g = grid();
    return g ? g->beatToSample(beat) : 0.0;
}

double DeckTimeDisplaySource::gridSampleRate() const
{
    BeatGrid* g = grid();
    return g ? g->sampleRate : 0.0;
}

bool DeckTimeDisplaySource::hasReader() const
{
    return grid() != nullptr;
}

double DeckTimeDisplaySource::trackLengthBeats() const
{
    BeatGrid* g = grid();
    return g ? g->sampleToBeat(g->lengthInSamples) : 0.0;
}

double DeckTimeDisplaySource::trackSampleRate() const
{
    ITrackData* data = track();
    return data ? data->sampleRate() : 0.0;
}

double DeckTimeDisplaySource::mainCuePosition() const
{
    ITrackData* data = track();
    const CueData* cues = data ? data->cueData() : nullptr;
    return cues ? cues->mainCuePosition : -1.0;
}

double DeckTimeDisplaySource::mainCueBeat() const
{
    const double cue = mainCuePosition();
    BeatGrid* g = grid();
    return g && cue >= 0.0 ? g->sampleToBeat(cue) : 0.0;
}
