#include "Rovuve/Translators/BiLinearTranslator.h"

#include "Rovuve/Translators/ContinuousCurve.h"

#include <QCoreApplication>

BiLinearTranslator::BiLinearTranslator(kiv::WeakCounter* owner)
    : NormalizedFloatTranslator(owner)
{
}

void BiLinearTranslator::createInitialState(State& out, const char* format, float value, float defaultValue,
                                            float grid)
{
    out = State::makeContinuousValue(format, kExtraBytes, nullptr, value, defaultValue, kMinimum, kMaximum, grid);
    if (out.size != kPayloadBytes)
        qFatal("%s", qPrintable(QCoreApplication::translate(
                         "FatalWarning", "BilinearTranslator::createInitialState(): size does not fit")));
    out.write<float>(kCentreOffset, 0.0f);
    out.type = StateType::BiLinear;
}

bool BiLinearTranslator::acceptsState(const State& state)
{
    return state.type == StateType::BiLinear && state.data && state.size >= kPayloadBytes;
}

float BiLinearTranslator::toNormalized(const State& state, float u)
{
    const float lo = state.read<float>(ContinuousLayout::kMinimumOffset);
    const float hi = state.read<float>(ContinuousLayout::kMaximumOffset);
    const float m = state.read<float>(kCentreOffset);
    if (u > hi)
        u = hi;
    if (u <= lo)
        u = lo;
    float x;
    if (lo < m && m < hi) {
        if (u == m)
            x = 0.5f;
        else if (u > m)
            x = (u - m) / (2.0f * (hi - m)) + 0.5f;
        else
            x = (u - lo) / (2.0f * (m - lo));
    } else {
        x = lo == hi ? 0.0f : (u - lo) / (hi - lo);
    }
    return ContinuousCurve::clampNormalized(x);
}

float BiLinearTranslator::toUnnormalized(const State& state, float x)
{
    const float lo = state.read<float>(ContinuousLayout::kMinimumOffset);
    const float hi = state.read<float>(ContinuousLayout::kMaximumOffset);
    const float m = state.read<float>(kCentreOffset);
    x = ContinuousCurve::clampNormalized(x);
    if (lo < m && m < hi) {
        if (x == 0.5f)
            return m;
        if (x > 0.5f)
            return m + (hi - m) * 2.0f * (x - 0.5f);
        return lo + (m - lo) * 2.0f * x;
    }
    float u = lo + (hi - lo) * x;
    if (u > hi)
        u = hi;
    if (lo >= u)
        u = lo;
    return u;
}

void BiLinearTranslator::incValue(float diff, float limit, float, bool, bool, double)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const float x = std::min(state.read<float>(ContinuousLayout::kValueOffset) + diff, limit);
    sendValueRequest(ExternalControllerTranslator::Increment, 0, ContinuousCurve::clampNormalized(x), 0.0);
}

void BiLinearTranslator::decValue(float diff, float limit, float, bool, bool, double)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const float x = std::max(state.read<float>(ContinuousLayout::kValueOffset) - diff, limit);
    sendValueRequest(ExternalControllerTranslator::Decrement, 0, ContinuousCurve::clampNormalized(x), 0.0);
}
