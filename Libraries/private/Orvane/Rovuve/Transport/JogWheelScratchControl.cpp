#include "Rovuve/Transport/JogWheelScratchControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>

namespace {

const std::vector<std::string> kJogInterpolationPreferences = {
    "/Client/Preferences/Scratching/ScratchMinimumInterpolationTime",
    "/Client/Preferences/Scratching/ScratchMaximumInterpolationTime",
    "/Client/Preferences/Scratching/MaximumInterpolationAngle",
};

// The controller's code of the change: steps are 1 and 2; codes above 4
// are settings of the control, not movements.
int controllerCode(Property* property)
{
    const kiv::refptr<Translator> translator = property->getTranslator();
    auto* external = dynamic_cast<ExternalControllerTranslator*>(translator.get());
    return external ? external->lastChangeType() : -1;
}

} // namespace

JogWheelScratchControl::JogWheelScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map,
                                               const std::string& deckPath, EventManager* deckEvents)
    : TouchMoveScratchControl(dispatcher, map, deckPath, kJogInterpolationPreferences)
    , m_deckEvents(deckEvents)
{
    // The node has an empty name under the dispatcher, whose own node is
    // the deck's: the names land under "/Rovuve/Deck%1".
    m_move = createProperty("ExternalScratchWheelMove", State::makeDeltaAction(), Observe);
    m_phaseMove = createProperty("ExternalScratchWheelPhaseMove", State::makeDeltaAction(), Observe);
    m_loopInMove = createProperty("ExternalScratchWheelLoopInMove", State::makeDeltaAction(), Observe);
    m_loopOutMove = createProperty("ExternalScratchWheelLoopOutMove", State::makeDeltaAction(), Observe);
    m_touch = createProperty("ExternalScratchWheelTouch", State::makeTwoState("Wheel Released", "Wheel Held", 0),
                             Observe);
    m_scratchEnable = createProperty("ExternalScratchWheelScratchEnable",
                                     State::makeTwoStateWithValue(0, 0, "Disabled", "Enabled", 0), Observe | Listed);
    m_properties = {m_move, m_phaseMove, m_loopInMove, m_loopOutMove, m_touch, m_scratchEnable};
    m_isTF31 = StateMap::getPropertyString(map.get(), "/Configuration/Name").toString() == QLatin1String("TF31");
    m_nudgeWaitPreference = observe("/Client/Preferences/Scratching/NudgeStartWaitTime");
    m_nudgeScalingPreference = observe("/Client/Preferences/Scratching/NudgeScaling");
    m_nudgeSensitivityPreference = observe("/Client/Preferences/NudgeSensitivity");
    for (Property* property : {m_nudgeWaitPreference.get(), m_nudgeScalingPreference.get(),
                               m_nudgeSensitivityPreference.get(), m_scratchEnable.get()}) {
        if (property && property->getTranslator())
            JogWheelScratchControl::stateChanged(property);
    }
    if (m_deckEvents)
        m_deckEvents->addHandler(this, &JogWheelScratchControl::onStackStart);
    JogWheelScratchControl::reset();
}

JogWheelScratchControl::~JogWheelScratchControl()
{
    if (m_deckEvents)
        m_deckEvents->removeHandler(this, &JogWheelScratchControl::onStackStart);
    for (const kiv::refptr<Property>& property : m_properties)
        property->removeObserver(this);
}

void JogWheelScratchControl::stateChanged(Property* property)
{
    if (!property)
        return;
    const bool ours = property == m_move.get() || property == m_phaseMove.get() ||
                      property == m_loopInMove.get() || property == m_loopOutMove.get() || property == m_touch.get();
    if (ours && controllerCode(property) > 4)
        return;
    if (property == m_move.get()) {
        pushMove(property, WheelMove);
    } else if (property == m_phaseMove.get() || property == m_loopInMove.get() || property == m_loopOutMove.get()) {
        if (controllerCode(property) != 0) {
            const uint16_t type = property == m_phaseMove.get() ? PhaseMoveInput
                                  : property == m_loopInMove.get() ? LoopInMoveInput
                                                                   : LoopOutMoveInput;
            pushMove(property, type);
        }
    } else if (property == m_touch.get()) {
        const bool touched = twoState(property);
        if (touched != m_touched.load() && (!touched || m_scratchEnabled.load() || !m_playing)) {
            if (acquireReceiver()) {
                TouchInput input;
                input.type = TouchChange;
                input.touched = touched ? 1 : 0;
                pushInput(input);
            }
            m_touched.store(touched);
        }
    } else if (property == m_nudgeWaitPreference.get()) {
        m_nudgeWaitTime.store(unnormalized(property));
    } else if (property == m_nudgeScalingPreference.get()) {
        m_nudgeScaling.store(unnormalized(property));
    } else if (property == m_nudgeSensitivityPreference.get()) {
        const auto list = property->getTranslator<StringListTranslator>();
        const int index = list ? list->index() : 2;
        m_nudgeSensitivity.store(index * 0.25 + (m_isTF31 ? 0.25 : 0.5));
    } else if (property == m_scratchEnable.get()) {
        m_scratchEnabled.store(twoState(property));
    }
    TouchMoveScratchControl::stateChanged(property);
}

void JogWheelScratchControl::pushMove(Property* property, uint16_t type)
{
    if (!acquireReceiver())
        return;
    const kiv::refptr<Translator> translator = property->getTranslator();
    auto* external = dynamic_cast<ExternalControllerTranslator*>(translator.get());
    if (!external)
        return;
    TouchInput input;
    input.type = type;
    input.value = external->value();
    input.time = external->timestamp();
    m_idleMs.store(0.0f);
    pushInput(input);
}

void JogWheelScratchControl::setSampleRate(float rate)
{
    if (ScratchReceiver* const receiver = heldReceiver()) {
        receiver->stopScratch();
        handlePlatterState(Idle);
        if (platterState() == Idle && holdsReceiver())
            owner()->releaseReceiver(this);
    }
    TouchMoveScratchControl::setSampleRate(rate);
}

void JogWheelScratchControl::reset()
{
    TouchMoveScratchControl::reset();
    m_idleMs.store(0.0f);
    m_nudgeTimerRunning = false;
    m_nudgeTimerStart = 0.0;
    std::fill(std::begin(m_lastEdit), std::end(m_lastEdit), 0.0);
}

void JogWheelScratchControl::startScratch()
{
    handlePlatterState(Scratching);
    m_nudgeTimerRunning = false;
}

void JogWheelScratchControl::onIdle()
{
    m_nudgeTimerRunning = false;
}

// AUDIO THREAD
void JogWheelScratchControl::applyInput(const TouchInput& input)
{
    // The writer clears the idle time as well, but the audio side's own
    // count could overwrite that clearing; a move that is being played out
    // must never count as idle.
    if (input.type != TouchChange)
        m_idleMs.store(0.0f, std::memory_order_relaxed);
    TouchMoveScratchControl::applyInput(input);
}

// AUDIO THREAD
void JogWheelScratchControl::nudgeTimer(double now)
{
    if (!m_nudgeTimerRunning) {
        m_nudgeTimerRunning = true;
        m_nudgeTimerStart = now;
        return;
    }
    if (m_playing && now - m_nudgeTimerStart >= m_nudgeWaitTime.load(std::memory_order_relaxed)) {
        m_nudgeTimerRunning = false;
        handlePlatterState(Nudging);
        m_nudgeTimerStart = now;
    }
}

// AUDIO THREAD
void JogWheelScratchControl::process(unsigned frames)
{
    TouchMoveScratchControl::process(frames);
    ScratchReceiver* const receiver = heldReceiver();
    const int state = platterState();
    if (state == Nudging && receiver) {
        const double speed = m_platterSpeed;
        const double scaling = m_nudgeScaling.load(std::memory_order_relaxed);
        const double r =
            std::min(std::fabs(speed) / (scaling > 0.0 ? scaling : 1.0) * m_nudgeSensitivity.load(), 1.0);
        m_lastNudgeFactor = speed >= 0.0 ? 1.0 + r : 1.0 - r;
        receiver->nudge(m_lastNudgeFactor);
    } else if (state >= PhaseMove && state <= LoopOutMove) {
        const int slot = state - PhaseMove;
        const double v = m_editSums[slot] / 100.0;
        if (v != m_lastEdit[slot]) {
            if (receiver) {
                const double delta = v - m_lastEdit[slot];
                if (state == PhaseMove)
                    receiver->addPhaseMove(delta);
                else if (state == LoopInMove)
                    receiver->addLoopInMove(delta);
                else
                    receiver->addLoopOutMove(delta);
            }
            m_lastEdit[slot] = v;
        }
    }
}

// Where the deck delivers StackEvents::Start: a wheel still held over a new
// track scratches that track.
void JogWheelScratchControl::onStackStart(const StackEvents::Start&)
{
    if (!m_touched.load())
        return;
    handlePlatterState(Idle);
    acquireReceiver();
    m_idleMs.store(0.0f);
    startScratch();
}
