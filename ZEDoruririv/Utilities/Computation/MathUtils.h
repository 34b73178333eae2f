#pragma once
// Rounding and range limits shared by the renderer and the graphics values.
// Values outside the target range are a broken contract upstream: they are
// reported and clamped, never wrapped.

#include "Debug/Assert.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace NX::MathUtils {

// Nearest whole number, halves away from zero; the result stays a double.
inline double Round(double x)
{
    return std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
}

// Floor that treats a value within the relative epsilon below a whole number
// as that whole number, so 9.999999999999998 snaps to 10.
inline double FloorTolerant(double x)
{
    if (x >= 0.0)
        return std::trunc(x + x * DBL_EPSILON);
    return std::trunc(x - (1.0 + x * DBL_EPSILON));
}

// Float rounding to int with halves away from zero, clamped to the int range.
inline int RoundToInt(double x)
{
    if (x < -2147483648.0) {
        NX_JASSERTFALSE;
        return INT_MIN;
    }
    if (x > 2147483648.0) {
        NX_JASSERTFALSE;
        return INT_MAX;
    }
    const double r = Round(x);
    if (r >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(r);
}

// The range in which a float still holds every whole number.
inline float LimitToFloatRange(double x)
{
    if (x < -8388608.0) {
        NX_JASSERTFALSE;
        return -8388608.0f;
    }
    if (x > 8388608.0) {
        NX_JASSERTFALSE;
        return 8388608.0f;
    }
    return static_cast<float>(x);
}

// The range in which a double still holds every whole number.
inline double FloatToDouble(float value)
{
    constexpr double limit = 4503599627370496.0; // 2^52
    const double x = static_cast<double>(value);
    if (x < -limit) {
        NX_JASSERTFALSE;
        return -limit;
    }
    if (x > limit) {
        NX_JASSERTFALSE;
        return limit;
    }
    return x;
}

} // namespace NX::MathUtils
