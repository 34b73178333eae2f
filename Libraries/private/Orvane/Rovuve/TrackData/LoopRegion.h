// A loop in beats as the position modifiers hold it, with the little state
// machine that knows on which side of the loop the play head is, and the
// deck's beat quantiser. Plain values: copied by value on the audio thread,
// never allocate. Not the saved loops of a track (LoopData holds samples).
#pragma once

class BeatGrid;

namespace kivDj {

class LoopRegion
{
public:
    LoopRegion() = default;
    LoopRegion(double start_, double end_, bool inSet_, bool outSet_, bool active_)
        : start(start_), end(end_), inSet(inSet_), outSet(outSet_), active(active_)
    {
    }
    LoopRegion(const LoopRegion&) = default;
    LoopRegion& operator=(const LoopRegion&) = default;
    virtual ~LoopRegion() = default;

    // Directions: 0 forward, anything else reverse (the state Inside acts
    // only on 0 and 1).
    virtual bool wrap(double& position, int direction) { return (this->*m_state)(position, direction); }
    virtual bool isComplete() const { return inSet && outSet; }

    double length() const { return inSet && outSet ? end - start : 0.0; }
    bool isValid() const { return inSet && outSet && start < end; }
    bool isInLoop(double position, int direction) const
    {
        return inSet && outSet && contains(position, *this, direction);
    }
    static bool contains(double position, const LoopRegion& region, int direction);
    // The measures the position modifiers ask of an active loop: a region
    // with an unset bound has no length and holds no position. A head on the
    // bound it travels towards is outside, on the bound behind it inside.
    double activeLength() const { return length(); }
    bool containsWhenSet(double position, bool backward) const { return isInLoop(position, backward ? 1 : 0); }
    double completeLength() const { return isComplete() ? end - start : 0.0; }

    // Throws std::runtime_error "LoopRegion start > end !!!!" for start > end.
    void setRange(double newStart, double newEnd);
    // Throws std::runtime_error for a NaN or infinite bound (start first);
    // swaps reversed complete bounds.
    void checkValid();
    void updateState(int direction, double position);
    // Moves the bounds to another grid so that they stay on the same audio.
    void rebase(const BeatGrid& newGrid, const BeatGrid& oldGrid);

    enum class State { Idle, Approaching, Passed, Inside };
    State state() const;

    double start = 0.0;
    double end = 0.0;
    bool inSet = false;
    bool outSet = false;
    bool active = false;

protected:
    using StateFn = bool (LoopRegion::*)(double&, int);
    bool idle(double&, int) { return false; }
    bool approaching(double& x, int direction);
    bool passed(double& x, int direction);
    bool inside(double& x, int direction);

    StateFn m_state = &LoopRegion::idle;
};

class LoopRollRegion : public LoopRegion
{
public:
    bool wrap(double& position, int direction) override;
    bool isComplete() const override { return true; }
};

} // namespace kivDj

class BeatQuantizer
{
public:
    // Quantise step is value / 8 beats (8 = one beat).
    double quantize(double position) const;

    bool enabled = false;
    double value = 0.0;
};
