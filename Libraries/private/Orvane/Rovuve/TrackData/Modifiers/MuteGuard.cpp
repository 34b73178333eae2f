#include "Rovuve/TrackData/Modifiers/MuteGuard.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <algorithm>
#include <cmath>

namespace {
// Two positions closer than this fraction of the smaller magnitude count as
// standing still.
constexpr double kStandstillRatio = 1e12;
} // namespace

MuteGuard::MuteGuard(PositionModifierStack* stack)
    : m_stack(stack)
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &MuteGuard::onPlayStateChanged);
    events.addHandler(this, &MuteGuard::onScratchStart);
    events.addHandler(this, &MuteGuard::onScratchStop);
    events.addHandler(this, &MuteGuard::onCueStateChanged);
    events.addHandler(this, &MuteGuard::onInRampDown);
    events.addHandler(this, &MuteGuard::onBelowSpeedThresholdChanged);
}

MuteGuard::~MuteGuard()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &MuteGuard::onPlayStateChanged);
    events.removeHandler(this, &MuteGuard::onScratchStart);
    events.removeHandler(this, &MuteGuard::onScratchStop);
    events.removeHandler(this, &MuteGuard::onCueStateChanged);
    events.removeHandler(this, &MuteGuard::onInRampDown);
    events.removeHandler(this, &MuteGuard::onBelowSpeedThresholdChanged);
}

// AUDIO THREAD
void MuteGuard::startTrack(BeatAudioReaderBase* reader)
{
    setReader(reader);
    // The speed threshold belongs to the stretcher, not to the track.
    m_muted = true;
    m_playing = false;
    m_cueing = false;
    m_scratching = false;
    m_inRampDown = false;
    m_lastPosition = 0.0;
    m_moving = false;
}

void MuteGuard::setReader(BeatAudioReaderBase* reader)
{
    m_reader = reader;
    if (m_reader)
        m_reader->setMuted(m_muted);
}

void MuteGuard::positionStepped(double position)
{
    const double smaller = std::min(std::fabs(position), std::fabs(m_lastPosition));
    const bool moving = !(std::fabs(position - m_lastPosition) * kStandstillRatio <= smaller);
    m_lastPosition = position;
    if (moving != m_moving) {
        m_moving = moving;
        update();
    }
}

void MuteGuard::update()
{
    bool muted = true;
    if ((m_playing || m_scratching || m_cueing || m_inRampDown) && m_moving) {
        if (!m_belowSpeedThreshold)
            muted = false;
        else if (m_scratching)
            muted = false;
        else
            muted = !m_inRampDown;
    }
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (m_reader)
        m_reader->setMuted(muted);
}

void MuteGuard::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    m_playing = event.playing;
    update();
}

void MuteGuard::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    update();
}

void MuteGuard::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    update();
}

void MuteGuard::onCueStateChanged(const CueEvents::StateChanged& event)
{
    m_cueing = event.value;
    update();
}

void MuteGuard::onInRampDown(const RampDownEvents::InRampDown& event)
{
    m_inRampDown = event.value;
    update();
}

void MuteGuard::onBelowSpeedThresholdChanged(const TimeStretchingEvents::BelowSpeedThresholdChanged& event)
{
    m_belowSpeedThreshold = event.value;
    update();
}
