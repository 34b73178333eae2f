#include "Rovuve/Translators/MeterTranslator.h"

#include <cmath>

namespace {

constexpr float kLevelTolerance = 100000.0f;

float toDecibels(float level)
{
    return 20.0f * std::log10(level);
}

// JSON carries linear levels: minus infinity dB (silence) has no JSON number,
// its linear level 0 has. Levels that are no number at all are written as 0.
double toLinearLevel(float decibels)
{
    const double level = std::pow(10.0, double(decibels) / 20.0);
    return std::isfinite(level) ? level : 0.0;
}

} // namespace

MeterTranslator::MeterTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

State MeterTranslator::makeState()
{
    State state = State::allocate(StateType::Meter, kPayloadBytes);
    state.write<uint8_t>(ControllerHeader::kEditableOffset, 1);
    state.write<uint8_t>(ControllerHeader::kCaughtOffset, 1);
    return state;
}

bool MeterTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Meter && state.data && state.size >= kPayloadBytes;
}

bool MeterTranslator::sameLevel(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    return std::fabs(a - b) * kLevelTolerance <= std::min(std::fabs(a), std::fabs(b));
}

void MeterTranslator::setLevels(float value, float left, float right)
{
    const State state = stateSnapshot();
    const float db[3] = {toDecibels(value), toDecibels(left), toDecibels(right)};
    if (sameLevel(db[0], state.read<float>(kValueOffset)) && sameLevel(db[1], state.read<float>(kLeftOffset)) &&
        sameLevel(db[2], state.read<float>(kRightOffset)))
        return;
    State request = State::allocate(kLevelsRequest, 12);
    request.write<float>(0, db[0]);
    request.write<float>(4, db[1]);
    request.write<float>(8, db[2]);
    sendRequest(request);
}

void MeterTranslator::setValue(float level)
{
    setLevels(level, level, level);
}

float MeterTranslator::value()
{
    return stateSnapshot().read<float>(kValueOffset);
}

float MeterTranslator::unnormalized()
{
    return stateSnapshot().read<float>(kValueOffset);
}

float MeterTranslator::leftUnnormalized()
{
    return stateSnapshot().read<float>(kLeftOffset);
}

float MeterTranslator::rightUnnormalized()
{
    return stateSnapshot().read<float>(kRightOffset);
}

void MeterTranslator::setFlashing(bool flashing)
{
    State request = State::allocate(kFlashingRequest, 1);
    request.write<uint8_t>(0, flashing ? 1 : 0);
    sendRequest(request);
}

bool MeterTranslator::flashing()
{
    return stateSnapshot().read<uint8_t>(ControllerHeader::kFlashingOffset) != 0;
}

void MeterTranslator::setValueToDefault()
{
    // The levels travel in dB: 0 dB for all three.
    sendRequest(State::allocate(kLevelsRequest, 12));
}

State MeterTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    if (request.type == kLevelsRequest && request.size >= 12) {
        State next = current.copyForWrite();
        next.write<float>(kValueOffset, request.read<float>(0));
        next.write<float>(kLeftOffset, request.read<float>(4));
        next.write<float>(kRightOffset, request.read<float>(8));
        return next;
    }
    if (request.type == kFlashingRequest && request.size >= 1) {
        State next = current.copyForWrite();
        next.write<uint8_t>(ControllerHeader::kFlashingOffset, request.read<uint8_t>(0));
        return next;
    }
    return current;
}

void MeterTranslator::emitStateChanged()
{
    // Only the value signal: the base stateChanged is left out on purpose.
    emit valueChanged();
}

void MeterTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("value")] = toLinearLevel(state.read<float>(kValueOffset));
    json[QStringLiteral("leftValue")] = toLinearLevel(state.read<float>(kLeftOffset));
    json[QStringLiteral("rightValue")] = toLinearLevel(state.read<float>(kRightOffset));
}

void MeterTranslator::fromJson(QJsonObject json)
{
    setLevels(float(json.value(QStringLiteral("value")).toDouble(0.0)),
              float(json.value(QStringLiteral("leftValue")).toDouble(0.0)),
              float(json.value(QStringLiteral("rightValue")).toDouble(0.0)));
}
