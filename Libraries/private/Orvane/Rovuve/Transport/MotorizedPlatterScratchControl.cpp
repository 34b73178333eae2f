#include "Rovuve/Transport/MotorizedPlatterScratchControl.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/DeltaActionTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

bool platterTwoState(Property* property)
{
    const auto translator = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return translator && translator->state();
}

void platterSetTwoState(Property* property, bool value)
{
    const auto translator = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    if (translator && translator->state() != value)
        translator->setIndex(value ? 1 : 0);
}

int platterDeckNumber(const std::string& deckPath)
{
    static const std::regex number(R"(Deck([0-9]+)$)");
    std::smatch match;
    return std::regex_search(deckPath, match, number) ? std::stoi(match[1].str()) : 1;
}

double platterDefaultClock() { return monotonicRawSeconds(); }

bool isTouchKind(int kind) { return kind == 7 || kind == 2; }

} // namespace

MotorizedPlatterScratchControl::MotorizedPlatterScratchControl(ScratchDispatcher* dispatcher,
                                                               kiv::refptr<StateMap> map, const std::string& deckPath)
    : ScratchControlBase(dispatcher, "", map, dispatcher)
    , m_dispatcher(dispatcher)
    , m_tracker(this)
    , m_clock(&platterDefaultClock)
{
    m_move = make("MotorizedPlatterMove", PlatterMidiTranslator::makeState(), true);
    m_corrupt = make("ExternalPlatterCorruptData", State::makeTwoState("", "", 0), true);
    m_outOfRange = make("ExternalPlatterSpeedOutOfRange", State::makeTwoState("", "", 0), false);
    m_stopImmediately = make("ExternalPlatterStopImmediately", State::makeAction("", ""), false);
    uint8_t* payload = nullptr;
    m_motorSpeed = make("ExternalPlatterMotorSpeed",
                        State::makeContinuousValue("%.0f%%", 0, &payload, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), false);
    m_motorOn = createProperty("ExternalPlatterMotorOn", State::makeTwoStatePreference("", ""), Observe | Listed);
    m_properties.push_back(m_motorOn);
    m_layerActive = make("ExternalPlatterLayerActive", State::makeTwoState("", "", 0), true);
    m_userAction = make("PlatterUserAction", State::makeTwoState("", "", 0), true);
    m_platterScratch = make("MotorizedPlatterScratch", State::makeTwoState("", "", 0), true);
    m_ignoreNextRamp = make("ExternalPlatterIgnoreNextRamp", State::makeAction("", ""), true);

    const std::string number = std::to_string(platterDeckNumber(deckPath));
    m_showUserAction = observe("/Client/Preferences/ShowPlatterUserAction");
    m_syncMode = observe("/Rovuve/Deck" + number + "/SyncMode");
    m_editBpmProperty = observe("/GUI/TrackDeckEditBPM" + number);
    m_editLoopInProperty = observe("/GUI/TrackDeckEditLoopIn" + number);
    m_editLoopOutProperty = observe("/GUI/TrackDeckEditLoopOut" + number);
    m_direction = observe(deckPath + "/Track/Direction");
    m_platterModeProperty = observe("/Client/Preferences/Profile/Application/PlatterMode");
    m_powerFailProperty = observe("/GUI/Scripted/PowerFail");

    m_events.addHandler(this, &MotorizedPlatterScratchControl::onPlayStateChange);
    m_events.addHandler(this, &MotorizedPlatterScratchControl::onHighNudgeThreshold);
    m_events.addHandler(this, &MotorizedPlatterScratchControl::onMotorStateChange);
    m_events.addHandler(this, &MotorizedPlatterScratchControl::onLayerActiveChange);
    m_events.addHandler(this, &MotorizedPlatterScratchControl::onDirectionChange);
    m_events.addHandler(this, &MotorizedPlatterScratchControl::onSpeedFactorChange);

    m_motorModeFlag.store(true);
    m_smoothedDisplacement = m_smoothedSpeed = m_smoothedMagnitude = 0.0;
    computeNominalMotion();
}

MotorizedPlatterScratchControl::~MotorizedPlatterScratchControl()
{
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onPlayStateChange);
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onHighNudgeThreshold);
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onMotorStateChange);
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onLayerActiveChange);
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onDirectionChange);
    m_events.removeHandler(this, &MotorizedPlatterScratchControl::onSpeedFactorChange);
    for (const kiv::refptr<Property>& property : m_properties)
        property->removeObserver(this);
    for (const kiv::refptr<Property>& property : m_observed)
        property->removeObserver(this);
    // Events still queued are freed with the queue.
    m_events.tryProcessEvents();
    m_events.processEvents();
}

kiv::refptr<Property> MotorizedPlatterScratchControl::make(const char* name, const State& state, bool observed)
{
    kiv::refptr<Property> property = createProperty(name, state, observed ? Observe : 0);
    m_properties.push_back(property);
    return property;
}

kiv::refptr<Property> MotorizedPlatterScratchControl::observe(const std::string& path)
{
    const kiv::refptr<StateMap> map = stateMap();
    kiv::refptr<Property> property = map ? map->getProperty(path) : kiv::refptr<Property>();
    if (property) {
        property->addObserver(this);
        m_observed.push_back(property);
    }
    return property;
}

void MotorizedPlatterScratchControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_direction.get()) {
        const bool reverse = platterTwoState(property);
        m_reverse.store(reverse);
        computeNominalMotion();
        auto* event = new DirectionChangeEvent;
        event->reverse = reverse;
        m_events.pushEvent(event);
    } else if (property == m_move.get()) {
        const auto platter = property->getTranslator<PlatterMidiTranslator>();
        if (!platter)
            return;
        MovementSample sample;
        sample.diff = platter->diff();
        sample.timeStampMs = platter->timeStampMs();
        sample.motorTimeStampDiffMs = platter->motorTimeStampDiffMs();
        if (sample.diff != 0.0)
            m_movements.push(sample);
    } else if (property == m_corrupt.get()) {
        // The report is acknowledged and dropped.
        if (platterTwoState(property))
            platterSetTwoState(property, false);
    } else if (property == m_platterModeProperty.get()) {
        m_platterMode.store(platterTwoState(property));
    } else if (property == m_syncMode.get()) {
        const auto list = property->getTranslator<StringListTranslator>();
        const int index = list ? list->index() : 0;
        m_syncActive.store(index > 0);
        m_events.pushEvent(new HighNudgeThresholdEvent(index == 2));
    } else if (property == m_editBpmProperty.get() || property == m_editLoopInProperty.get() ||
               property == m_editLoopOutProperty.get()) {
        m_editBpm.store(platterTwoState(m_editBpmProperty.get()));
        m_editLoopIn.store(platterTwoState(m_editLoopInProperty.get()));
        m_editLoopOut.store(platterTwoState(m_editLoopOutProperty.get()));
        updateMotorState();
    } else if (property == m_motorOn.get()) {
        updateMotorState();
    } else if (property == m_layerActive.get() || property == m_powerFailProperty.get()) {
        if (property == m_powerFailProperty.get())
            m_powerFail.store(platterTwoState(property));
        updateLayerActive();
    } else if (property == m_showUserAction.get()) {
        platterSetTwoState(m_userAction.get(), false);
    } else if (property == m_ignoreNextRamp.get()) {
        if (platterTwoState(property)) {
            m_ignoreNextRampFlag.store(true);
            platterSetTwoState(property, false);
        }
    }
}

void MotorizedPlatterScratchControl::updateMotorState()
{
    const bool wanted = platterTwoState(m_motorOn.get()) && !platterTwoState(m_outOfRange.get());
    const bool editing = m_editBpm.load() || m_editLoopIn.load() || m_editLoopOut.load();
    const bool effective = wanted && !editing;
    m_motorEffective.store(effective);
    const int last = m_lastKind.load();
    const bool mode = effective && (last == 7 || last == 1 || last == 2);
    if (mode != m_motorModeFlag.exchange(mode))
        m_heldMotorFactor.store(m_speedFactor.load());
    m_events.pushEvent(new MotorStateChangeEvent(effective));
}

void MotorizedPlatterScratchControl::updateLayerActive()
{
    m_events.pushEvent(new LayerActiveChangeEvent(platterTwoState(m_layerActive.get()) && !m_powerFail.load()));
}

void MotorizedPlatterScratchControl::resetPhaseLock()
{
    m_heldMotorFactor.store(m_speedFactor.load());
    m_idealSum = m_measuredSum = 0.0;
    m_phaseError.store(0.0, std::memory_order_relaxed);
}

// Internal events: where the queue is drained (the audio thread's ticks).
void MotorizedPlatterScratchControl::onPlayStateChange(const PlayStateChangeEvent& event)
{
    m_tracker.setPlayState(event.state);
}

void MotorizedPlatterScratchControl::onMotorStateChange(const MotorStateChangeEvent& event)
{
    resetPhaseLock();
    m_tracker.setMotorOn(event.value);
}

void MotorizedPlatterScratchControl::onLayerActiveChange(const LayerActiveChangeEvent& event)
{
    resetPhaseLock();
    m_tracker.setLayerActive(event.value);
}

void MotorizedPlatterScratchControl::onDirectionChange(const DirectionChangeEvent& event)
{
    m_tracker.setDirection(event.reverse, m_tracker.kind());
}

void MotorizedPlatterScratchControl::onSpeedFactorChange(const SpeedFactorChangeEvent& event)
{
    m_tracker.setSpeedFactor(event.factor, event.big);
}

void MotorizedPlatterScratchControl::onHighNudgeThreshold(const HighNudgeThresholdEvent& event)
{
    m_tracker.setHighNudgeThreshold(event.value);
}

void MotorizedPlatterScratchControl::update()
{
    publishKind();
    updateTargetSpeed();
    m_events.processEvents();
}

void MotorizedPlatterScratchControl::publishKind()
{
    const int kind = m_publishedKind.load();
    if (kind == m_lastPublishedKind)
        return;
    m_lastPublishedKind = kind;
    platterSetTwoState(m_platterScratch.get(), kind == 7);
    if (platterTwoState(m_showUserAction.get()))
        platterSetTwoState(m_userAction.get(), kind == 7 || kind == 2);
}

void MotorizedPlatterScratchControl::updateTargetSpeed()
{
    const double factor = m_speedFactor.load();
    double motorFactor = factor;
    if (m_motorModeFlag.load()) {
        const int last = m_lastKind.load();
        if (!isTouchKind(last))
            m_heldMotorFactor.store(std::clamp(factor - 0.01 * m_phaseError.load() * m_motionSign.load(),
                                               0.985 * factor, 1.015 * factor));
        motorFactor = m_heldMotorFactor.load();
    }
    const double sent = m_publishedKind.load() == 1 ? motorFactor : factor;
    const float value = sent < 0.0 ? 0.0f : sent > 2.0 ? 1.0f : float(sent / 2.0);
    const auto translator = m_motorSpeed ? m_motorSpeed->getTranslator<NormalizedFloatTranslator>() : nullptr;
    if (translator && translator->value() != value)
        translator->setValue(value);
}

void MotorizedPlatterScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    m_tracker.setSampleRate(double(m_sampleRate));
    m_holdPeriod = unsigned(double(m_sampleRate) * 0.034);
    computeNominalMotion();
}

void MotorizedPlatterScratchControl::computeNominalMotion()
{
    const double sign = m_reverse.load() ? -1.0 : 1.0;
    m_nominalMotion.store((0.5555555555555556 / double(m_sampleRate)) * 360.0 * sign * (m_playing ? 1.0 : 0.0) *
                          m_speedFactor.load());
}

void MotorizedPlatterScratchControl::setPlaying(bool playing)
{
    ScratchControlBase::setPlaying(playing);
    computeNominalMotion();
}

void MotorizedPlatterScratchControl::setSpeedFactor(const double& factor)
{
    const double old = m_speedFactor.exchange(factor);
    auto* event = new SpeedFactorChangeEvent;
    event->factor = factor;
    event->big = std::fabs(old - factor) > 0.1;
    m_events.pushEvent(event);
    updateTargetSpeed();
    computeNominalMotion();
    const bool outOfRange = factor < 0.5 || factor > 1.5;
    if (outOfRange != platterTwoState(m_outOfRange.get())) {
        platterSetTwoState(m_outOfRange.get(), outOfRange);
        updateMotorState();
    }
}

void MotorizedPlatterScratchControl::reset()
{
    ScratchControlBase::reset();
    m_accumulatedAngle = m_speedPerSample = m_correctedSpeed = m_positionSnapshot = 0.0;
    m_smoothedDisplacement = m_integratedAngle = m_smoothedSpeed = m_smoothedMagnitude = 0.0;
    m_samplesSinceSample = 0;
    m_firstBlock = true;
    m_blockPosition = 0;
}

void MotorizedPlatterScratchControl::onPlayStateChanged(const int& value)
{
    if (value == 1) {
        if (const auto action = m_stopImmediately->getTranslator<TwoStateTranslator>())
            action->setIndex(1);
    }
    setPlaying(value > 3);
    auto* event = new PlayStateChangeEvent;
    event->state = value;
    m_events.pushEvent(event);
}

// AUDIO THREAD, from the per-sample loop once per tick.
void MotorizedPlatterScratchControl::tick()
{
    m_events.tryProcessEvents();
}

// The tracker's kind changed: the deck follows into its scratch state.
void MotorizedPlatterScratchControl::stateChanged(PlatterMotorTracker& tracker)
{
    const int k = tracker.kind();
    bool enterRampUp = false, enterRampDown = false, leaveRampDown = false;
    if (!m_platterMode.load() && !m_ignoreNextRampFlag.load() && !m_syncActive.load() && k == 6) {
        if (m_motorModeFlag.exchange(false))
            m_smoothedDisplacement = 0.0;
        m_lastKind.store(6);
        enterRampUp = true;
        leaveRampDown = true;
    } else {
        const bool mode = m_motorEffective.load() && (k == 1 || k == 2 || k == 7);
        if (m_motorModeFlag.exchange(mode) != mode)
            m_smoothedDisplacement = 0.0;
        m_lastKind.store(k);
        enterRampDown = k == 5;
        leaveRampDown = k != 5;
        if (platterState() == RampingUp)
            handlePlatterState(Idle);
    }
    if (platterState() == RampingDown && leaveRampDown)
        handlePlatterState(Idle);

    if (platterState() == Scratching && k != 7)
        handlePlatterState(Idle);
    const int s = platterState();
    if (!(s == Scratching && k == 7) && !isTouchKind(k)) {
        if ((s == PhaseMove && m_editBpm.load()) || (s == LoopInMove && m_editLoopIn.load()) ||
            (s == LoopOutMove && m_editLoopOut.load()))
            handlePlatterState(Idle);
    }
    if (platterState() == Nudging && k != 2)
        handlePlatterState(Idle);

    auto enter = [this](int state) {
        if (acquireReceiver()) {
            if (state == Scratching)
                startScratch();
            else
                handlePlatterState(state);
        }
    };
    if (platterState() != RampingUp && enterRampUp)
        enter(RampingUp);
    if (platterState() != RampingDown && enterRampDown) {
        enter(RampingDown);
    } else if (isTouchKind(k)) {
        // The first active edit picks the state; holding the platter again
        // moves on to the next edit, then to the plain movement.
        const int plain = k == 7 ? Scratching : Nudging;
        const int current = platterState();
        const bool bpm = m_editBpm.load(), loopIn = m_editLoopIn.load(), loopOut = m_editLoopOut.load();
        int next = plain;
        if (bpm)
            next = current != PhaseMove ? PhaseMove : loopIn ? LoopInMove : loopOut ? LoopOutMove : plain;
        else if (loopIn)
            next = current != LoopInMove ? LoopInMove : loopOut ? LoopOutMove : plain;
        else if (loopOut)
            next = current != LoopOutMove ? LoopOutMove : plain;
        if (next != current)
            enter(next);
    }
    m_publishedKind.store(k);
    m_ignoreNextRampFlag.store(false);
}

// AUDIO THREAD: the per-sample platter loop from the block position to
// the frame `to`.
void MotorizedPlatterScratchControl::runToPosition(unsigned to)
{
    to = std::min(to, kMaxBlockFrames);
    const double w = m_tracker.smoothingCoefficient;
    const bool motor = m_motorEffective.load(std::memory_order_relaxed);
    const double nominal = m_nominalMotion.load(std::memory_order_relaxed);
    double phaseError = m_phaseError.load(std::memory_order_relaxed);
    double motionSign = m_motionSign.load(std::memory_order_relaxed);
    for (unsigned i = m_blockPosition; i < to; ++i) {
        ++m_samplesSinceSample;
        double displacement;
        if (unsigned(m_samplesSinceSample) > m_holdPeriod && m_correctedSpeed != 0.0) {
            m_correctedSpeed = 0.0;
            m_smoothedDisplacement = 0.0;
            m_samplesSinceSample = 0;
            displacement = 0.0;
        } else {
            m_smoothedDisplacement = 0.01 * m_correctedSpeed + 0.99 * m_smoothedDisplacement;
            displacement = m_smoothedDisplacement;
            m_integratedAngle += displacement;
        }
        const double ideal = platterState() == Scratching
                                 ? displacement
                                 : (motor ? 1.0 : 0.0) * std::max(m_nudgeFactor, 0.2) * nominal;
        motionSign = ideal > 0.0 ? 1.0 : -1.0;
        m_idealSum += ideal;
        m_measuredSum += displacement;
        phaseError = 0.001 * phaseError + 0.999 * (m_measuredSum - m_idealSum);
        m_smoothedSpeed = w * displacement + (1.0 - w) * m_smoothedSpeed;
        m_smoothedMagnitude = w * std::fabs(displacement) + (1.0 - w) * m_smoothedMagnitude;
        if (--m_tracker.tickCountdown <= 0) {
            m_tracker.tickCountdown = m_tracker.tickLength;
            // The internal events may reset the phase lock.
            m_phaseError.store(phaseError, std::memory_order_relaxed);
            tick();
            phaseError = m_phaseError.load(std::memory_order_relaxed);
            m_tracker.tick(m_smoothedSpeed, m_smoothedMagnitude, m_speedPerSample);
            if (m_tracker.kind() != 2)
                m_nudgeFactor = 1.0;
            else
                m_nudgeFactor = m_tracker.playFlag > 0.5 && m_tracker.motorFlag > 0.5 ? m_tracker.targetRatio
                                                                                       : m_tracker.loadRatio;
        }
        m_displacement[i] = displacement;
        m_platterPosition += displacement;
    }
    m_phaseError.store(phaseError, std::memory_order_relaxed);
    m_motionSign.store(motionSign, std::memory_order_relaxed);
    if (to > m_blockPosition)
        m_blockPosition = to;
}

// AUDIO THREAD
void MotorizedPlatterScratchControl::process(unsigned frames)
{
    frames = std::min(frames, kMaxBlockFrames);
    const double now = m_clock();
    const double rate = double(m_sampleRate);
    m_blockPosition = 0;
    while (m_movements.tryLock()) {
        const MovementSample* front = m_movements.front();
        if (!front) {
            m_movements.unlock();
            break;
        }
        const MovementSample sample = *front;
        m_movements.pop();
        m_movements.unlock();
        const double at = double(frames) + rate * (sample.timeStampMs - now * 1000.0) * 0.001;
        runToPosition(unsigned(std::clamp(at, double(m_blockPosition), double(frames))));
        const double previous = m_accumulatedAngle;
        m_accumulatedAngle += sample.diff;
        const double dt = rate * sample.motorTimeStampDiffMs * 0.001;
        if (!(sample.motorTimeStampDiffMs > 6.0 && m_speedPerSample > 0.002) && dt > 0.0) {
            m_speedPerSample = sample.diff / dt;
            m_correctedSpeed = (sample.diff - (m_integratedAngle - previous) * 0.02) / dt;
        }
        m_samplesSinceSample = 0;
    }
    runToPosition(frames);
    m_firstBlock = false;
    ScratchReceiver* const receiver = heldReceiver();
    if (!receiver) {
        m_positionSnapshot = m_platterPosition;
        return;
    }
    const int state = platterState();
    if (state == Nudging) {
        receiver->nudge(double(float(std::max(m_nudgeFactor, 0.2))));
    } else if (state >= PhaseMove && state <= LoopOutMove) {
        const double moved = m_platterPosition - m_positionSnapshot;
        if (moved != 0.0) {
            if (state == PhaseMove)
                receiver->addPhaseMove(moved);
            else if (state == LoopInMove)
                receiver->addLoopInMove(moved);
            else
                receiver->addLoopOutMove(moved);
        }
    }
    receiver->setScratchBuffer(m_displacement, int(frames));
    m_positionSnapshot = m_platterPosition;
}
