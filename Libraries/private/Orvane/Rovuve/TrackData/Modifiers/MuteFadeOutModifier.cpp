#include "Rovuve/TrackData/Modifiers/MuteFadeOutModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

MuteFadeOutModifier::MuteFadeOutModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, MuteFadeOutId)
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &MuteFadeOutModifier::onPlay);
    events.addHandler(this, &MuteFadeOutModifier::onStop);
    events.addHandler(this, &MuteFadeOutModifier::onStopImmediately);
}

MuteFadeOutModifier::~MuteFadeOutModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &MuteFadeOutModifier::onPlay);
    events.removeHandler(this, &MuteFadeOutModifier::onStop);
    events.removeHandler(this, &MuteFadeOutModifier::onStopImmediately);
}

// AUDIO THREAD
void MuteFadeOutModifier::process(double&)
{
    if (m_framesCounted > m_fadeFrames)
        return;
    if (m_framesCounted == m_fadeFrames) {
        MuteFadeOutEvents::Stop faded;
        m_stack->eventManager().dispatchImmediate(faded);
    }
    ++m_framesCounted;
}

void MuteFadeOutModifier::onPlay(const PlaybackEvents::Play&)
{
    m_framesCounted = m_fadeFrames + 1;
}

void MuteFadeOutModifier::onStop(const PlaybackEvents::Stop&)
{
    startCountdown();
}

void MuteFadeOutModifier::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    startCountdown();
}

void MuteFadeOutModifier::startCountdown()
{
    // Read before the mute guard mutes the reader: this is the first
    // subscriber of the stop requests. The stack always holds a reader (the
    // empty deck's answers 0).
    const unsigned frames = m_stack->reader()->muteFadeFrames();
    m_fadeFrames = frames > 0 ? frames - 1 : 0;
    m_framesCounted = 0;
}
