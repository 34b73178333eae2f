#include "Rovuve/Transport/MouseScratchControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Transport/ScratchDispatcher.h"

#include <algorithm>
#include <cmath>

namespace {

const std::vector<std::string> kMouseInterpolationPreferences = {
    "/Client/Preferences/Scratching/MouseScratchMinimumInterpolationTime",
    "/Client/Preferences/Scratching/MouseScratchMaximumInterpolationTime",
    "/Client/Preferences/Scratching/MouseMaximumInterpolationAngle",
};

// The goal of a move never lies further than this from where the moves
// asked the platter to be (degrees).
constexpr double kGoalWindow = 0.3;
constexpr double kRampRate = 3.5;

} // namespace

MouseScratchControl::MouseScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map,
                                         const std::string& deckPath)
    : TouchMoveScratchControl(dispatcher, map, deckPath, kMouseInterpolationPreferences)
{
    m_move = createProperty("MouseScratchOrNudge", State::makeDeltaAction(), Observe);
    m_touch = createProperty("MouseScratchTouch", State::makeTwoState("Mouse Released", "Mouse Held", 0), Observe);
    m_properties = {m_move, m_touch};
    m_anglePreference = observe("/Client/Preferences/Scratching/MouseAnglePerMillimeter");
    m_decayPreference = observe("/Client/Preferences/Scratching/MouseAngleDecayPerSecond");
    m_tillLinearPreference = observe("/Client/Preferences/Scratching/MouseAngleTillLinearDecay");
    for (Property* property : {m_anglePreference.get(), m_decayPreference.get(), m_tillLinearPreference.get()}) {
        if (property && property->getTranslator())
            MouseScratchControl::stateChanged(property);
    }
    m_historySamples = historyLength();
    MouseScratchControl::reset();
}

MouseScratchControl::~MouseScratchControl()
{
    for (const kiv::refptr<Property>& property : m_properties)
        property->removeObserver(this);
}

void MouseScratchControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_move.get()) {
        const kiv::refptr<Translator> translator = property->getTranslator();
        auto* external = dynamic_cast<ExternalControllerTranslator*>(translator.get());
        if (external && acquireReceiver()) {
            TouchInput input;
            input.type = WheelMove;
            input.value = float(double(external->value()) * m_anglePerMillimeter.load() * 100.0);
            input.time = double(m_idleMs.load()) * 0.001;
            pushInput(input);
        }
    } else if (property == m_touch.get()) {
        if (acquireReceiver()) {
            TouchInput input;
            input.type = TouchChange;
            input.touched = twoState(property) ? 1 : 0;
            pushInput(input);
        }
    } else if (property == m_anglePreference.get()) {
        m_anglePerMillimeter.store(unnormalized(property));
    } else if (property == m_decayPreference.get()) {
        m_decayPerSecond.store(unnormalized(property));
    } else if (property == m_tillLinearPreference.get()) {
        m_tillLinearDecay.store(unnormalized(property));
    } else {
        TouchMoveScratchControl::stateChanged(property);
    }
}

void MouseScratchControl::reset()
{
    TouchMoveScratchControl::reset();
    m_spinVelocity = 0.0;
}

void MouseScratchControl::resetInterpolation()
{
    TouchMoveScratchControl::resetInterpolation();
    m_totalMovement = m_lastTarget = m_lastRecordTime = 0.0;
    m_framesSinceRecord = 0;
    m_velocity = m_increment = m_goal = m_rampStart = 0.0;
    m_rampCounter = 0;
    m_currentRampLength = float(m_historySamples);
    m_targetRampLength = m_historySamples;
    m_recordsInWindow = m_windowFrames = 0;
}

// AUDIO THREAD
void MouseScratchControl::process(unsigned frames)
{
    const double before = m_platterPosition;
    TouchMoveScratchControl::process(frames);
    const int state = platterState();
    if (state != ScratchHeld && state != ScratchHeldAlt)
        m_spinVelocity = m_platterPosition - before;
}

// AUDIO THREAD
void MouseScratchControl::checkForwardSpin()
{
    inertiaStep();
    TouchMoveScratchControl::checkForwardSpin();
}

// AUDIO THREAD
void MouseScratchControl::checkBackwardSpin()
{
    inertiaStep();
    TouchMoveScratchControl::checkBackwardSpin();
}

// AUDIO THREAD: the released record slows down. The move it makes is
// applied here at once rather than queued: queueing would lock and allocate
// on the audio thread.
void MouseScratchControl::inertiaStep()
{
    if (m_blockFrames == 0)
        return;
    const double rate = double(m_sampleRate);
    double v = m_spinVelocity / double(m_blockFrames) * rate;
    const double till = m_tillLinearDecay.load(std::memory_order_relaxed);
    const double decay =
        m_decayPerSecond.load(std::memory_order_relaxed) * std::max(1.0, till > 0.0 ? std::fabs(v) / till : 1.0);
    v = v > 0.0 ? std::max(0.0, v - decay) : std::min(0.0, v + decay);
    m_spinVelocity = v * double(m_blockFrames) / rate;
    TouchInput input;
    input.type = WheelMove;
    input.value = float(m_spinVelocity * 100.0);
    input.time = double(m_idleMs.load(std::memory_order_relaxed)) * 0.001;
    applyMoveRecord(input);
}

// AUDIO THREAD
void MouseScratchControl::applyMoveRecord(const TouchInput& record)
{
    m_totalMovement += double(record.value);
    m_targetAngle = m_totalMovement / 100.0;
    const double target = m_targetAngle;
    if (target == m_lastTarget) {
        m_framesSinceRecord = 0;
        m_lastRecordTime = record.time;
        return;
    }
    ++m_recordsInWindow;
    const double rate = double(m_sampleRate);
    const double elapsed = std::max(0.0, (record.time - m_lastRecordTime) * rate - double(m_framesSinceRecord));
    const double predicted = m_platterPosition + elapsed * m_velocity;
    m_goal = std::clamp(predicted, target - kGoalWindow, target + kGoalWindow);
    m_rampCounter = 0;
    m_rampStart = m_platterPosition;
    m_lastTarget = target;
    m_framesSinceRecord = 0;
    m_increment = (m_goal - m_platterPosition) / double(m_currentRampLength);
    m_lastRecordTime = record.time;
}

// AUDIO THREAD
void MouseScratchControl::renderFrames(unsigned from, unsigned to)
{
    to = std::min(to, kMaxBlockFrames);
    const double rate = double(m_sampleRate);
    const float k = float(double(smoothingFactor()) * kRampRate / rate);
    const int maximum = m_historySamples;
    for (unsigned i = from; i < to; ++i) {
        if (m_rampCounter < maximum) {
            m_currentRampLength += float((double(m_targetRampLength) - double(m_currentRampLength)) * kRampRate / rate);
            m_velocity += double(k) * (m_increment - m_velocity);
            m_platterPosition += m_velocity;
            ++m_rampCounter;
            m_displacement[i] = m_velocity;
        } else {
            m_increment = m_goal = m_velocity = 0.0;
            m_displacement[i] = 0.0;
        }
        ++m_framesSinceRecord;
        ++m_samplesSinceInput;
        ++m_windowFrames;
    }
    if (m_windowFrames > int(rate * 0.25)) {
        const int r4 = 4 * m_recordsInWindow;
        const double interval = r4 > 4 ? rate / double(r4) : rate * 0.25;
        m_targetRampLength = int(std::min(double(maximum), kRampRate * interval));
        m_windowFrames = 0;
        m_recordsInWindow = 0;
    }
}
