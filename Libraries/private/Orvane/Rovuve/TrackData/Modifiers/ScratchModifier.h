// Lets the platter or jog wheel drive a deck's play position while the user
// scratches, while the paused deck is moved by hand and while a motorised
// platter ramps up or down. The movement arrives per audio block as one
// rotation value in degrees for every output frame. It also watches every
// movement of the position (scratched or played) and announces each change
// of direction as ScratchEvents::DirectionChange.
//
// Threads: handlers, process and the block's hand-over of the movement
// values run on the deck's audio thread. Never allocates, locks or throws.
// Owner: the deck's PositionModifierStack (slot 11). The movement values
// belong to the deck's scratch input and stay valid for the block in which
// they were handed over.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include <atomic>

namespace ScratchEvents {
class Start;
class Stop;
class StartMovePaused;
class StopMovePaused;
class RampUpStart;
class RampUpStop;
class RampDownStart;
class RampDownStop;
} // namespace ScratchEvents
namespace RampDownEvents {
class InRampDown;
}
namespace BeatGridEvents {
class OriginalTempoChanged;
}

class ScratchModifier : public PositionModifierBase
{
public:
    // One full turn moves the track by the playing time of one turn of a
    // record at 33 1/3 revolutions per minute.
    static constexpr double kSecondsPerTurn = 1.8;
    static constexpr double kDegreesPerTurn = 360.0;

    explicit ScratchModifier(PositionModifierStack* stack);
    ~ScratchModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: the block's movement values (degrees per output frame),
    // restarting at the first of them.
    void setBuffer(const double* values, unsigned int count);
    // AUDIO THREAD: a jump is not a movement; the stack's jumps tell the
    // detector where the play head now stands.
    virtual void setLastPosition(double position);

    const double* buffer() const { return m_buffer.load(std::memory_order_relaxed); }
    unsigned int bufferLength() const { return m_bufferLength; }
    bool scratchActive() const { return m_scratchActive; }
    bool movePaused() const { return m_movePaused; }
    bool reverse() const { return m_reverse; }
    double lastPosition() const { return m_lastPosition; }
    double originalTempo() const { return m_originalTempo; }

private:
    using DetectStep = void (ScratchModifier::*)(double);
    void detectForward(double position);
    void detectReverse(double position);
    void announceDirection(int value);

    void onStart(const ScratchEvents::Start& event);
    void onStop(const ScratchEvents::Stop& event);
    void onStartMovePaused(const ScratchEvents::StartMovePaused& event);
    void onStopMovePaused(const ScratchEvents::StopMovePaused& event);
    void onInRampDown(const RampDownEvents::InRampDown& event);
    void onRampUpStart(const ScratchEvents::RampUpStart& event);
    void onRampUpStop(const ScratchEvents::RampUpStop& event);
    void onRampDownStart(const ScratchEvents::RampDownStart& event);
    void onRampDownStop(const ScratchEvents::RampDownStop& event);
    void onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event);

    DetectStep m_detect = &ScratchModifier::detectForward;
    bool m_scratchActive = false;
    bool m_movePaused = false;
    unsigned int m_bufferIndex = 0;
    // A stop drops the pointer; process reads it once per frame, so a stop
    // that a control delivers while the block runs cannot pull it away
    // between the test and the read.
    std::atomic<const double*> m_buffer{nullptr};
    unsigned int m_bufferLength = 0;
    bool m_reverse = false;
    bool m_inRampDown = false;
    double m_lastPosition = 0.0;
    double m_originalTempo = 120.0;
};
