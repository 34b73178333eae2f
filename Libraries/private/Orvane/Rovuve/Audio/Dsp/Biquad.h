// Biquad sections and the Audio EQ Cookbook low/high-pass designers shared by
// the DJ filters.
//
// Threads: design() runs wherever the owner retargets (main or audio thread);
// a section is processed on the audio thread. Never allocate, lock or throw.
#pragma once

#include <cmath>

namespace kivFilter {

// Normalised so that a0 = 1: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
struct Coefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// One section in transposed direct form II.
class FilterSecondOrder
{
public:
    virtual ~FilterSecondOrder() = default;

    // AUDIO THREAD
    float process(float x)
    {
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    // AUDIO THREAD: a NaN or infinite input poisons the state for good; once
    // per block the owner calls this to drop such a state.
    void repairState()
    {
        if (!std::isfinite(z1) || !std::isfinite(z2))
            z1 = z2 = 0.0f;
    }

    float z1 = 0.0f;
    float z2 = 0.0f;
    Coefficients c;
};

class FilterRbjBase
{
public:
    virtual ~FilterRbjBase() = default;
    virtual void design(Coefficients& out) const = 0;

    float sampleRate = 44100.0f;
    float omega = 1.5707964f; // radians per sample
    float q = 0.5f;
};

class FilterRbjLowpass : public FilterRbjBase
{
public:
    void design(Coefficients& out) const override;
};

class FilterRbjHighpass : public FilterRbjBase
{
public:
    void design(Coefficients& out) const override;
};

// Free forms of the two designs for owners that keep no designer object.
Coefficients rbjLowpass(double omega, double q);
Coefficients rbjHighpass(double omega, double q);

} // namespace kivFilter
