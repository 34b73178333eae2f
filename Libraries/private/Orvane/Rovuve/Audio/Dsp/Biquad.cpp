#include "Rovuve/Audio/Dsp/Biquad.h"

namespace kivFilter {

Coefficients rbjLowpass(double omega, double q)
{
    const double cs = std::cos(omega);
    const double alpha = std::sin(omega) / (2.0 * q);
    const double norm = 1.0 / (1.0 + alpha);
    Coefficients c;
    c.b0 = static_cast<float>((1.0 - cs) * 0.5 * norm);
    c.b1 = static_cast<float>((1.0 - cs) * norm);
    c.b2 = c.b0;
    c.a1 = static_cast<float>(-2.0 * cs * norm);
    c.a2 = static_cast<float>((1.0 - alpha) * norm);
    return c;
}

Coefficients rbjHighpass(double omega, double q)
{
    const double cs = std::cos(omega);
    const double alpha = std::sin(omega) / (2.0 * q);
    const double norm = 1.0 / (1.0 + alpha);
    Coefficients c;
    c.b0 = static_cast<float>((1.0 + cs) * 0.5 * norm);
    c.b1 = static_cast<float>(-(1.0 + cs) * norm);
    c.b2 = c.b0;
    c.a1 = static_cast<float>(-2.0 * cs * norm);
    c.a2 = static_cast<float>((1.0 - alpha) * norm);
    return c;
}

void FilterRbjLowpass::design(Coefficients& out) const
{
    out = rbjLowpass(omega, q);
}

void FilterRbjHighpass::design(Coefficients& out) const
{
    out = rbjHighpass(omega, q);
}

} // namespace kivFilter
