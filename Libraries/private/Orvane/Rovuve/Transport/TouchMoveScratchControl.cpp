#include "Rovuve/Transport/TouchMoveScratchControl.h"

#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>

TouchMoveScratchControl::TouchMoveScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map,
                                                 const std::string& deckPath,
                                                 const std::vector<std::string>& interpolationPreferences)
    : ScratchControlBase(dispatcher, "", map, dispatcher)
    , m_dispatcher(dispatcher)
{
    m_play = observe(deckPath + "/Play");
    m_direction = observe(deckPath + "/Track/Direction");
    m_spinStopPreference = observe("/Client/Preferences/Scratching/SpinStopSpeedWhenPlaying");
    m_turnsToStopPreference = observe("/Client/Preferences/Scratching/TurnsPerMinuteToStopSpin");
    for (std::size_t i = 0; i < 3 && i < interpolationPreferences.size(); ++i) {
        if (!interpolationPreferences[i].empty())
            m_interpolation[i] = observe(interpolationPreferences[i]);
    }
    // The values the preferences already hold.
    for (const kiv::refptr<Property>& property : std::vector<kiv::refptr<Property>>(m_observed))
        TouchMoveScratchControl::stateChanged(property.get());
}

TouchMoveScratchControl::~TouchMoveScratchControl()
{
    for (const kiv::refptr<Property>& property : m_observed)
        property->removeObserver(this);
}

kiv::refptr<Property> TouchMoveScratchControl::observe(const std::string& path)
{
    const kiv::refptr<StateMap> map = stateMap();
    kiv::refptr<Property> property = map ? map->getProperty(path) : kiv::refptr<Property>();
    if (property) {
        property->addObserver(this);
        m_observed.push_back(property);
    }
    return property;
}

double TouchMoveScratchControl::unnormalized(Property* property)
{
    const auto translator = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return translator ? double(translator->unnormalized()) : 0.0;
}

bool TouchMoveScratchControl::twoState(Property* property)
{
    const auto translator = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return translator && translator->state();
}

void TouchMoveScratchControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_play.get()) {
        if (property->getTranslator<TwoStateTranslator>())
            setPlaying(twoState(property));
    } else if (property == m_direction.get()) {
        m_reverse.store(twoState(property));
    } else if (property == m_spinStopPreference.get()) {
        if (property->getTranslator<NormalizedFloatTranslator>())
            m_spinStopSpeed.store(unnormalized(property));
    } else if (property == m_turnsToStopPreference.get()) {
        if (property->getTranslator<NormalizedFloatTranslator>())
            m_turnsToStopSpin.store(unnormalized(property));
    } else {
        for (int i = 0; i < 3; ++i) {
            if (property == m_interpolation[i].get()) {
                m_interpolationValue[i].store(unnormalized(property));
                return;
            }
        }
    }
}

void TouchMoveScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    m_historySamples = std::max(1, int(double(m_sampleRate) / 44100.0 * historyLength()));
    reset();
}

// Writer's thread: the movement state follows on the audio thread, at the
// start of its next block, so that only that thread moves the deck.
void TouchMoveScratchControl::setPlaying(bool playing)
{
    m_playing.store(playing);
}

// AUDIO THREAD: a move of the paused deck becomes a nudge when it starts
// playing, and the other way round.
void TouchMoveScratchControl::followPlayState()
{
    const bool playing = m_playing.load(std::memory_order_relaxed);
    const int state = platterState();
    if (playing && state == MovingPaused)
        handlePlatterState(Nudging);
    else if (!playing && state == Nudging)
        handlePlatterState(MovingPaused);
}

void TouchMoveScratchControl::reset()
{
    ScratchControlBase::reset();
    resetInterpolation();
    m_idleMs.store(0.0f);
    m_firstInput = true;
    m_samplesSinceInput = 0;
    m_lastInputTime = 0.0;
}

void TouchMoveScratchControl::startScratch()
{
    handlePlatterState(Scratching);
}

void TouchMoveScratchControl::pushInput(const TouchInput& input)
{
    m_inputs.push(input);
}

// AUDIO THREAD
void TouchMoveScratchControl::process(unsigned frames)
{
    frames = std::min(frames, kMaxBlockFrames);
    m_blockFrames = frames;
    if (frames == 0)
        return;
    ScratchControlBase::process(frames);
    followPlayState();
    m_idleMs.store(m_idleMs.load(std::memory_order_relaxed) + float(frames) * m_sampleTime * 1000.0f,
                   std::memory_order_relaxed);
    switch (platterState()) {
    case ScratchHeldAlt: checkForwardSpin(); break;
    case ScratchHeld: checkBackwardSpin(); break;
    case Coasting:
    case CoastingAlt:
        if (std::fabs(m_platterSpeed) <= m_turnsToStopSpin.load(std::memory_order_relaxed))
            handlePlatterState(Idle);
        break;
    default: break;
    }
    consumeInputs(frames);
    const int state = platterState();
    if (ScratchReceiver* const receiver = heldReceiver()) {
        if (state == MovingPaused || state == Scratching || state == ScratchHeld || state == ScratchHeldAlt)
            receiver->setScratchBuffer(m_displacement, int(frames));
    }
    if (m_idleMs.load(std::memory_order_relaxed) > kReleaseAfterMs)
        releaseIdle();
}

// AUDIO THREAD
void TouchMoveScratchControl::checkForwardSpin()
{
    const double speed = m_platterSpeed;
    const double scale = m_dispatcher->absoluteSpinThresholds() ? 1.0 : m_dispatcher->speedFactor();
    if (m_playing) {
        if (!m_reverse.load() && speed <= kNominalRpm * scale)
            handlePlatterState(CoastingAlt);
        else if (speed <= m_spinStopSpeed.load() * scale)
            handlePlatterState(Idle);
    } else if (speed <= m_turnsToStopSpin.load()) {
        handlePlatterState(Idle);
    }
}

// AUDIO THREAD
void TouchMoveScratchControl::checkBackwardSpin()
{
    const double speed = m_platterSpeed;
    const double scale = m_dispatcher->absoluteSpinThresholds() ? 1.0 : m_dispatcher->speedFactor();
    if (m_playing) {
        if (m_reverse.load() && speed >= -kNominalRpm * scale)
            handlePlatterState(Coasting);
        else if (speed >= -m_spinStopSpeed.load() * scale)
            handlePlatterState(Idle);
    } else if (speed >= -m_turnsToStopSpin.load()) {
        handlePlatterState(Idle);
    }
}

// AUDIO THREAD
void TouchMoveScratchControl::consumeInputs(unsigned frames)
{
    unsigned done = 0;
    const double rate = double(m_sampleRate);
    if (m_firstInput) {
        if (m_inputs.tryLock()) {
            while (m_firstInput) {
                const TouchInput* front = m_inputs.front();
                if (!front)
                    break;
                const TouchInput input = *front;
                m_inputs.pop();
                if (input.type == TouchChange) {
                    touchChanged(input.touched != 0);
                    continue;
                }
                m_samplesSinceInput = 0;
                m_lastInputTime = input.time;
                applyInput(input);
                m_firstInput = false;
            }
            m_inputs.unlock();
        }
        if (m_firstInput) {
            interpolate(0, frames);
            return;
        }
    }
    for (;;) {
        if (!m_inputs.tryLock())
            break;
        const TouchInput* front = m_inputs.front();
        if (!front) {
            m_inputs.unlock();
            break;
        }
        const TouchInput input = *front;
        if (input.type == TouchChange) {
            m_inputs.pop();
            m_inputs.unlock();
            touchChanged(input.touched != 0);
            continue;
        }
        int offset = std::max(0, int((input.time - m_lastInputTime) * rate) - m_samplesSinceInput);
        if (offset > int(frames)) {
            // Beyond this block: it starts the next one and becomes the new
            // origin of the times.
            m_lastInputTime = input.time;
            offset = int(frames);
        }
        if (offset > int(frames - done)) {
            m_inputs.unlock();
            break;
        }
        m_inputs.pop();
        m_inputs.unlock();
        interpolate(done, done + unsigned(offset));
        done += unsigned(offset);
        m_lastInputTime = input.time;
        m_samplesSinceInput = 0;
        applyInput(input);
    }
    interpolate(done, frames);
}

// AUDIO THREAD
void TouchMoveScratchControl::applyInput(const TouchInput& input)
{
    // The writer took the deck before queueing, but the audio thread may
    // have given it back since (300 ms without input): take it again, or
    // drop the move's effect on the deck while another control drives it.
    acquireReceiver();
    const int state = platterState();
    switch (input.type) {
    case WheelMove:
        if (state != Nudging && state != MovingPaused && state != Scratching && state != ScratchHeld &&
            state != ScratchHeldAlt) {
            if (!m_playing)
                handlePlatterState(MovingPaused);
            else if (state != Coasting && state != CoastingAlt)
                nudgeTimer(input.time);
        }
        addInterpolationPoint(input);
        break;
    case PhaseMoveInput:
    case LoopInMoveInput:
    case LoopOutMoveInput: {
        const int edit = PhaseMove + (input.type - PhaseMoveInput);
        if (state != Nudging && state != MovingPaused && state != Scratching && state != edit)
            handlePlatterState(edit);
        m_editSums[edit - PhaseMove] += double(input.value);
        break;
    }
    default: break;
    }
}

// AUDIO THREAD
void TouchMoveScratchControl::touchChanged(bool touched)
{
    acquireReceiver();
    const int state = platterState();
    if (touched == m_touchState || (state >= PhaseMove && state <= LoopOutMove))
        return;
    m_touchState = touched;
    if (touched) {
        m_idleMs.store(0.0f, std::memory_order_relaxed);
        startScratch();
        return;
    }
    const double v = m_platterSpeed;
    int next = Idle;
    if (m_reverse.load()) {
        if (v > 0.0)
            next = ScratchHeldAlt;
        else if ((m_playing && v < kNominalRpm) || v < 0.0)
            next = ScratchHeld;
    } else {
        if (v < 0.0)
            next = ScratchHeld;
        else if ((m_playing && v > kNominalRpm) || v > 0.0)
            next = ScratchHeldAlt;
    }
    handlePlatterState(next);
}

// AUDIO THREAD
void TouchMoveScratchControl::releaseIdle()
{
    // The platter first plays out the turns it still follows.
    if (m_pointCount > 0)
        return;
    const int state = platterState();
    if ((state >= Nudging && state <= LoopOutMove) || (state == Scratching && !m_touchState))
        handlePlatterState(Idle);
    else if (state == Idle && holdsReceiver())
        owner()->releaseReceiver(this);
}

// AUDIO THREAD: how many frames after now the platter reaches the angle of
// an input `distance` degrees away from it: the history length, held
// within the minimum and maximum interpolation time, and shortened when the
// hand is more than the maximum interpolation angle ahead, so the platter
// catches up instead of trailing ever further behind a fast turn. A
// preference not (yet) in the map leaves its bound open.
int64_t TouchMoveScratchControl::interpolationDelay(double distance) const
{
    const double rate = double(m_sampleRate);
    const double minimumTime = m_interpolationValue[0].load(std::memory_order_relaxed);
    const double maximumTime = m_interpolationValue[1].load(std::memory_order_relaxed);
    const double maximumAngle = m_interpolationValue[2].load(std::memory_order_relaxed);
    double delay = double(m_historySamples);
    if (maximumTime > 0.0)
        delay = std::min(delay, maximumTime * rate);
    if (minimumTime > 0.0)
        delay = std::max(delay, minimumTime * rate);
    if (maximumAngle > 0.0 && std::fabs(distance) > maximumAngle)
        delay *= maximumAngle / std::fabs(distance);
    return std::max<int64_t>(1, int64_t(delay));
}

// AUDIO THREAD
void TouchMoveScratchControl::addInterpolationPoint(const TouchInput& input)
{
    m_targetAngle += double(input.value) / 100.0;
    if (m_pointCount == 0) {
        m_anchorFrame = m_clock;
        m_anchorAngle = m_platterPosition;
    }
    const int64_t frame = m_clock + interpolationDelay(m_targetAngle - m_platterPosition);
    if (m_pointCount > 0) {
        Point& last = m_points[(m_pointHead + m_pointCount - 1) % kPoints];
        // Inputs at the same frame, or more than the ring holds: the last
        // point takes the new angle, so no turn is lost.
        if (last.frame >= frame || m_pointCount == kPoints) {
            last.angle = m_targetAngle;
            last.frame = std::max(last.frame, frame);
            return;
        }
    }
    Point& point = m_points[(m_pointHead + m_pointCount) % kPoints];
    point.frame = frame;
    point.angle = m_targetAngle;
    ++m_pointCount;
}

// AUDIO THREAD
void TouchMoveScratchControl::interpolate(unsigned from, unsigned to)
{
    to = std::min(to, kMaxBlockFrames);
    for (unsigned i = from; i < to; ++i) {
        ++m_clock;
        ++m_samplesSinceInput;
        double angle = m_anchorAngle;
        if (m_pointCount == 0) {
            m_anchorFrame = m_clock;
        } else {
            const Point& next = m_points[m_pointHead];
            if (m_clock >= next.frame) {
                angle = next.angle;
                m_anchorFrame = next.frame;
                m_anchorAngle = next.angle;
                m_pointHead = (m_pointHead + 1) % kPoints;
                --m_pointCount;
            } else {
                angle = m_anchorAngle + (next.angle - m_anchorAngle) * double(m_clock - m_anchorFrame) /
                                            double(next.frame - m_anchorFrame);
            }
        }
        m_displacement[i] = angle - m_platterPosition;
        m_platterPosition = angle;
    }
}

void TouchMoveScratchControl::resetInterpolation()
{
    m_pointHead = m_pointCount = 0;
    m_clock = m_anchorFrame = 0;
    m_anchorAngle = m_targetAngle = 0.0;
    std::fill(std::begin(m_editSums), std::end(m_editSums), 0.0);
    std::fill(std::begin(m_displacement), std::end(m_displacement), 0.0);
}
