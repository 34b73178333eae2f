#include "Rovuve/TrackData/LoopRegion.h"

#include "Rovuve/TrackData/BeatGrid.h"

#include <QString>

#include <cmath>
#include <stdexcept>

namespace kivDj {

bool LoopRegion::contains(double x, const LoopRegion& r, int direction)
{
    return direction == 0 ? (r.start <= x && x < r.end) : (r.start < x && x <= r.end);
}

void LoopRegion::setRange(double newStart, double newEnd)
{
    if (newStart > newEnd)
        throw std::runtime_error("LoopRegion start > end !!!!");
    start = newStart;
    end = newEnd;
    inSet = true;
    outSet = true;
    checkValid();
}

void LoopRegion::checkValid()
{
    if (!std::isfinite(start))
        throw std::runtime_error(QString("LoopRegion start broken: %1").arg(start).toStdString());
    if (!std::isfinite(end))
        throw std::runtime_error(QString("LoopRegion end broken: %1").arg(end).toStdString());
    if (inSet && outSet && start > end)
        std::swap(start, end);
}

void LoopRegion::updateState(int direction, double x)
{
    if (!active || start == end) {
        m_state = &LoopRegion::idle;
        return;
    }
    if (direction == 0)
        m_state = x < start ? &LoopRegion::approaching : x >= end ? &LoopRegion::passed : &LoopRegion::inside;
    else
        m_state = x > end ? &LoopRegion::approaching : x <= start ? &LoopRegion::passed : &LoopRegion::inside;
}

LoopRegion::State LoopRegion::state() const
{
    if (m_state == &LoopRegion::approaching)
        return State::Approaching;
    if (m_state == &LoopRegion::passed)
        return State::Passed;
    if (m_state == &LoopRegion::inside)
        return State::Inside;
    return State::Idle;
}

bool LoopRegion::approaching(double& x, int direction)
{
    if (contains(x, *this, direction))
        m_state = &LoopRegion::inside;
    else if (direction == 0 ? x >= end : x <= start)
        m_state = &LoopRegion::passed;
    return false;
}

bool LoopRegion::passed(double& x, int direction)
{
    if (contains(x, *this, direction))
        m_state = &LoopRegion::inside;
    else if (direction == 0 ? x <= end : x >= start)
        m_state = &LoopRegion::approaching;
    return false;
}

bool LoopRegion::inside(double& x, int direction)
{
    if (start == end)
        return false;
    if (direction == 0 && x >= end) {
        x = start + std::fmod(x - start, end - start);
        return true;
    }
    if (direction == 1 && x <= start) {
        x = end + std::fmod(x - start, end - start);
        return true;
    }
    return false;
}

bool LoopRollRegion::wrap(double& x, int direction)
{
    if (!active || start == end)
        return false;
    if (direction == 0 && x >= end) {
        x = start + std::fmod(x - start, end - start);
        return true;
    }
    if (direction == 1 && x <= start) {
        x = end + std::fmod(x - start, end - start);
        return true;
    }
    return false;
}

void LoopRegion::rebase(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    const double newStart = newGrid.sampleToBeat(oldGrid.beatToSample(start));
    const double newEnd = newGrid.sampleToBeat(oldGrid.beatToSample(end));
    if (inSet && outSet) {
        setRange(newStart, newEnd);
    } else if (inSet) {
        start = newStart;
        checkValid();
    } else if (outSet) {
        end = newEnd;
        checkValid();
    }
}

} // namespace kivDj

double BeatQuantizer::quantize(double x) const
{
    if (value == 0.0 || !enabled)
        return x;
    const double step = value * 0.125;
    const double r = x / step;
    double n = 0.0;
    if (r > -0.5 && r < 0.5) {
        n = 0.0;
    } else if (r > 0.0) {
        n = std::ceil(r);
        if (n - r > 0.5)
            n -= 1.0;
    } else {
        n = std::floor(r);
        if (r - n > 0.5)
            n += 1.0;
    }
    return step * n;
}
