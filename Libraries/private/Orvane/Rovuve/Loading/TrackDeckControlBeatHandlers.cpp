// The deck's reactions to its play head: every beat position it reports
// moves "PlayPosition" and the engine's bar phase, and tells a stopped
// deck's play/cue machine when it came close to the main cue or left it;
// the end of the track ends playback, reverse play, or moves auto-play on.
//
// Both handlers are deferred subscriptions: they run where the deck's
// queue is drained for the controls (the engine's idle step, on the main
// thread), never on the audio thread.
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"

#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

// A stopped play head this close to the cue (in beats at 120 BPM) rests on it.
constexpr double kCloseToCueBeatsAt120 = 0.03;

bool nearlyEqual(double a, double b)
{
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return scale == 0.0 ? a == b : std::fabs(a - b) / scale <= 1e-5;
}

} // namespace

ITrackData* TrackDeckControl::loadedTrackData() const
{
    return m_trackData.get();
}

void TrackDeckControl::subscribePlayHeadHandlers()
{
    m_playPosition = lookUp(getPath() + "/PlayPosition", false);
    EventManager& events = m_trackDeck->events();
    events.addDeferredHandler(this, &TrackDeckControl::onBeatChanged);
    events.addDeferredHandler(this, &TrackDeckControl::onReachedEnd);
}

void TrackDeckControl::unsubscribePlayHeadHandlers()
{
    EventManager& events = m_trackDeck->events();
    events.removeDeferredHandler(this, &TrackDeckControl::onBeatChanged);
    events.removeDeferredHandler(this, &TrackDeckControl::onReachedEnd);
}

void TrackDeckControl::onBeatChanged(const StackEvents::BeatChanged& event)
{
    const double beat = event.value;
    float position = 0.0f;
    if (ITrackData* raw = loadedTrackData()) {
        const kiv::refptr<ITrackData> data(raw);
        const kiv::refptr<BeatGrid> grid = data->beatGrid();
        const double length = double(data->lengthInSamples());
        if (grid && length > 0.0)
            position = float(grid->beatToSample(beat) / length);
    }
    if (const auto t = m_playPosition ? m_playPosition->getTranslator<NormalizedFloatTranslator>() : nullptr;
        t && t->value() != position)
        t->setValue(position);
    if (m_barPhaseSink)
        m_barPhaseSink(m_deckIndex, float(std::fmod(beat * 0.25, 1.0)));

    PlayCueControl* transport = m_playCueControl.get();
    if (!transport || transport->isPlayingFlag())
        return;
    using Machine = PlayCueControl::Machine;
    const double tempo = m_trackDeck->tempo();
    const double cue = transport->mainCueBeat();
    const bool close = (tempo > 0.0 && (120.0 / tempo) * kCloseToCueBeatsAt120 > std::fabs(beat - cue)) ||
                       nearlyEqual(beat, cue);
    const Machine::State state = transport->machineState();
    if (close && state == Machine::State::Paused)
        transport->processEventOnStateMachine(Machine::CloseToCue{});
    else if (!close && (state == Machine::State::PausedOnCuePoint || state == Machine::State::Analyzing))
        transport->processEventOnStateMachine(Machine::MovePaused{});
}

void TrackDeckControl::onReachedEnd(const StackEvents::ReachedEndEvent&)
{
    // The stack reports the end both when the play head reaches it and when
    // it leaves it again; it records the new state after its handlers ran.
    if (m_trackDeck->positionModifiers().atEnd())
        return;
    PlayCueControl* transport = m_playCueControl.get();
    if (!transport)
        return;
    const bool wasRunning = transport->isPlayingFlag();
    transport->processEventOnStateMachine(PlayCueControl::Machine::EndOfFile{});
    TrackDeckControlValues::setTwoState(lookUp(getPath() + "/TrackEndReached", false), true);
    if (TrackDeckControlValues::twoState(property("Direction").get())) {
        transport->endReversePlay();
        TrackDeckControlValues::setTwoState(property("Direction"), false);
        return;
    }
    if (transport->isDeckAudible() && wasRunning && m_autoPlayAdvance)
        m_autoPlayAdvance(m_deckIndex);
}
