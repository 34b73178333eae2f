#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

#include <cmath>

namespace {

constexpr double kRollBarBeats = 4.0;
// Quantise value 2: rolls start on quarter beats.
constexpr double kRollQuantiseValue = 2.0;
constexpr double kRollStepBeats = kRollQuantiseValue / 8.0;

} // namespace

LoopRollModifier::LoopRollModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, LoopRollId)
{
    subscribeAll<true>();
}

LoopRollModifier::~LoopRollModifier()
{
    subscribeAll<false>();
}

template <bool Add>
void LoopRollModifier::subscribeAll()
{
    m_stack->eventManager().setHandlers<Add>(
        this, &LoopRollModifier::onDirectionChange, &LoopRollModifier::onDividerChange,
        &LoopRollModifier::onScratchStart, &LoopRollModifier::onScratchStop,
        &LoopRollModifier::onScratchDirectionChange);
}

void LoopRollModifier::onDirectionChange(const PlaybackEvents::DirectionChange& e)
{
    m_direction = e.direction;
}

void LoopRollModifier::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
}

void LoopRollModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
}

void LoopRollModifier::onScratchDirectionChange(const ScratchEvents::DirectionChange& e)
{
    m_scratchDirection = e.value;
}

void LoopRollModifier::onDividerChange(const LoopRollEvents::DividerChange& e)
{
    const int n = e.divider;
    // A negative length would make the roll's bounds throw on the audio
    // thread; no roll control sends one, so it is refused, not carried out.
    if (n < 0)
        return;
    const int old = m_divider;
    m_divider = n;

    if (n != 0) {
        const double len = kRollBarBeats / n;
        if (old != 0) {
            // A resize keeps the bound the roll started from.
            if (m_rollDirection == 1)
                m_roll.setRange(m_roll.end - len, m_roll.end);
            else
                m_roll.setRange(m_roll.start, m_roll.start + len);
        } else {
            m_rollDirection = m_direction;
            const double p = m_stack->position();
            BeatQuantizer quarters = m_stack->beatQuantizer();
            quarters.value = kRollQuantiseValue;
            const double q = quarters.quantize(p);
            double start, end;
            if (m_rollDirection == 1) {
                end = q;
                start = q - len;
                if (p < start) {
                    start -= kRollStepBeats;
                    end -= kRollStepBeats;
                }
            } else {
                start = q;
                end = q + len;
                if (p > end) {
                    start += kRollStepBeats;
                    end += kRollStepBeats;
                }
            }
            m_roll.setRange(start, end);
            setActive(true);
        }
    } else {
        setActive(false);
        m_rollDirection = 0;
    }

    auto& request = const_cast<LoopRollEvents::DividerChange&>(e);
    request.accepted = true;
    request.active = m_roll.active;
    request.start = m_roll.start;
    request.end = m_roll.end;
}

void LoopRollModifier::setActive(bool active)
{
    m_roll.active = active;
    m_roll.updateState(m_direction, m_stack->position());
    LoopRollEvents::ActiveChanged changed;
    changed.active = active;
    m_stack->eventManager().dispatchImmediate(changed);
}

// AUDIO THREAD
void LoopRollModifier::process(double& position)
{
    if (!m_roll.active || m_roll.start == m_roll.end)
        return;
    const int dir = m_scratching ? m_scratchDirection : m_direction;
    double target;
    if (dir == 0 && position >= m_roll.end)
        target = m_roll.start;
    else if (dir == 1 && position <= m_roll.start)
        target = m_roll.end;
    else
        return;
    const double wrapped = target + std::fmod(position - m_roll.start, m_roll.end - m_roll.start);
    double offset = wrapped - position;
    m_stack->shift(offset, this);
}

void LoopRollModifier::reset()
{
    m_divider = 0;
    m_roll = kivDj::LoopRollRegion();
    m_direction = m_rollDirection = m_scratchDirection = 0;
    m_scratching = false;
}
