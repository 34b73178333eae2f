#include "Rovuve/Sync/SyncControlDefinitions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace SyncControlDefinitions {

namespace {
constexpr double kAbsoluteEpsilon = 2.220446049250313e-16; // 2^-52
constexpr double kRelativeTolerance = 1e-5;
} // namespace

SyncSource toSyncSource(int value)
{
    if (value < Deck1 || value > External)
        throw std::runtime_error("tried to convert invalid int to SyncSource");
    return SyncSource(value);
}

bool fuzzyEqual(double a, double b)
{
    const double difference = std::fabs(a - b);
    if (difference < kAbsoluteEpsilon)
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    if (larger != 0.0)
        return difference / larger <= kRelativeTolerance;
    return a == b;
}

} // namespace SyncControlDefinitions
