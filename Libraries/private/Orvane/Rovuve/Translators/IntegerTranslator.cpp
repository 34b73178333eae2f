#include "Rovuve/Translators/IntegerTranslator.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <climits>
#include <cmath>

namespace {

namespace IL = IntegerLayout;
namespace IH = ControllerHeader;

struct IntegerFields
{
    int32_t value;
    int32_t minimum;
    int32_t maximum;
};

IntegerFields integerFieldsOf(const State& s)
{
    return {s.read<int32_t>(IL::kValueOffset), s.read<int32_t>(IL::kMinimumOffset),
            s.read<int32_t>(IL::kMaximumOffset)};
}

// Truncating remainder, as the wrap-around of the controller steps expects.
int64_t wrapInto(int64_t n, int64_t anchor, int32_t minimum, int32_t maximum)
{
    const int64_t span = int64_t(maximum) - int64_t(minimum) + 1;
    if (span <= 0)
        return n;
    return (n - anchor) % span + anchor;
}

// The step of a controller increment: at least one integer.
int64_t controllerStep(float diff, float rangeA, float rangeB)
{
    const int32_t lo = int32_t(rangeB);
    const int32_t hi = int32_t(rangeA);
    const int64_t step = std::lround(std::fmaf(diff, float(int64_t(hi) - lo), float(lo))) - lo;
    return std::max<int64_t>(step, 1);
}

} // namespace

// --- IntegerTranslator ------------------------------------------------------

IntegerTranslator::IntegerTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool IntegerTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Integer && state.data && state.size >= IL::kPayloadBytes;
}

int32_t IntegerTranslator::clampInto(int64_t v, int32_t minimum, int32_t maximum)
{
    if (v >= maximum)
        v = maximum;
    if (v < minimum)
        v = minimum;
    return int32_t(v);
}

int IntegerTranslator::getUnnormalizedInt()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Integer) {
        reportWrongType("Integer");
        return 0;
    }
    return acceptsState(state) ? state.read<int32_t>(IL::kValueOffset) : 0;
}

float IntegerTranslator::value()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Integer) {
        reportWrongType("Integer");
        return 0.0f;
    }
    if (!acceptsState(state))
        return 0.0f;
    const IntegerFields f = integerFieldsOf(state);
    if (f.maximum == f.minimum)
        return 0.0f;
    return float(int64_t(f.value) - f.minimum) / float(int64_t(f.maximum) - f.minimum);
}

float IntegerTranslator::defaultValue()
{
    return float(defaultInt());
}

int IntegerTranslator::defaultInt()
{
    const State state = stateSnapshot();
    return acceptsState(state) ? state.read<int32_t>(IL::kDefaultOffset) : 0;
}

int IntegerTranslator::minimum()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Integer) {
        reportWrongType("Integer");
        return 0;
    }
    return acceptsState(state) ? state.read<int32_t>(IL::kMinimumOffset) : 0;
}

int IntegerTranslator::maximum()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Integer) {
        reportWrongType("Integer");
        return 0;
    }
    return acceptsState(state) ? state.read<int32_t>(IL::kMaximumOffset) : 0;
}

int IntegerTranslator::lastChangeType()
{
    const State state = stateSnapshot();
    return acceptsState(state) ? state.read<int32_t>(IH::kLastChangeTypeOffset) : 0;
}

bool IntegerTranslator::flashing()
{
    const State state = stateSnapshot();
    return acceptsState(state) && state.read<uint8_t>(IH::kFlashingOffset) != 0;
}

bool IntegerTranslator::editable()
{
    const State state = stateSnapshot();
    return acceptsState(state) && state.read<uint8_t>(IH::kEditableOffset) != 0;
}

QString IntegerTranslator::string()
{
    return QStringLiteral("%1").arg(getUnnormalizedInt());
}

void IntegerTranslator::sendSet(int32_t changeType, int32_t takeOverType, int32_t value)
{
    State request = State::allocate(kSetRequest, 12);
    request.write<int32_t>(0, changeType);
    request.write<int32_t>(4, takeOverType);
    request.write<int32_t>(8, value);
    sendRequest(request);
}

void IntegerTranslator::setUnnormalized(int value)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    const IntegerFields f = integerFieldsOf(state);
    sendSet(0, 0, clampInto(value, f.minimum, f.maximum));
}

void IntegerTranslator::setValue(float value, uint takeOverType, uint changeType)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    if (!(value >= 0.0f && value <= 1.0f)) {
        if (const kiv::refptr<Property> owner = property())
            qCWarning(lcStateMapTranslator) << "Invalid value send to:" << owner->path().c_str() << ", value:"
                                            << value;
    }
    const IntegerFields f = integerFieldsOf(state);
    const float span = float(int64_t(f.maximum) - f.minimum);
    const float scaled = std::fmaf(std::isnan(value) ? 0.0f : value, span, float(f.minimum));
    sendSet(int32_t(changeType), int32_t(takeOverType), clampInto(std::llround(scaled), f.minimum, f.maximum));
}

void IntegerTranslator::incValue(float diff, float rangeMax, float rangeMin, bool roundRobin, bool, double)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    const IntegerFields f = integerFieldsOf(state);
    int64_t n = int64_t(f.value) + controllerStep(diff, rangeMax, rangeMin);
    n = roundRobin ? wrapInto(n, f.minimum, f.minimum, f.maximum) : clampInto(n, f.minimum, f.maximum);
    sendSet(ExternalControllerTranslator::Increment, 0, clampInto(n, f.minimum, f.maximum));
}

void IntegerTranslator::decValue(float diff, float rangeMin, float rangeMax, bool roundRobin, bool, double)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    const IntegerFields f = integerFieldsOf(state);
    int64_t n = int64_t(f.value) - controllerStep(diff, rangeMax, rangeMin);
    n = roundRobin ? wrapInto(n, f.maximum, f.minimum, f.maximum) : clampInto(n, f.minimum, f.maximum);
    sendSet(ExternalControllerTranslator::Decrement, 0, clampInto(n, f.minimum, f.maximum));
}

void IntegerTranslator::setValueToDefault()
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    sendSet(ExternalControllerTranslator::SetToDefault, 0, state.read<int32_t>(IL::kDefaultOffset));
}

void IntegerTranslator::setRange(int minimumValue, int maximumValue)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    const int32_t current = state.read<int32_t>(IL::kValueOffset);
    const int32_t kept = clampInto(current, minimumValue, maximumValue);
    if (kept != current)
        sendSet(0, 0, kept);
    State request = State::allocate(kRangeRequest, 8);
    request.write<int32_t>(0, minimumValue);
    request.write<int32_t>(4, maximumValue);
    sendRequest(request);
}

void IntegerTranslator::setMinimum(int minimum)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    setRange(minimum, state.read<int32_t>(IL::kMaximumOffset));
}

void IntegerTranslator::setMaximum(int maximum)
{
    const State state = stateSnapshot();
    if (!acceptsState(state)) {
        reportWrongType("Integer");
        return;
    }
    setRange(state.read<int32_t>(IL::kMinimumOffset), maximum);
}

void IntegerTranslator::storeState()
{
    State request = State::allocate(kStoreRequest, 4);
    request.write<int32_t>(0, stateSnapshot().read<int32_t>(IL::kValueOffset));
    sendRequest(request);
}

void IntegerTranslator::restoreState()
{
    sendRequest(State::allocate(kRestoreRequest, 0));
}

void IntegerTranslator::setFlashing(bool flashing)
{
    State request = State::allocate(kFlashingRequest, 1);
    request.write<uint8_t>(0, flashing ? 1 : 0);
    sendRequest(request);
}

void IntegerTranslator::setEditable(bool editable)
{
    State request = State::allocate(kEditableRequest, 1);
    request.write<uint8_t>(0, editable ? 1 : 0);
    sendRequest(request);
}

void IntegerTranslator::setString(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        setUnnormalized(number);
}

State IntegerTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    switch (request.type) {
    case kSetRequest: {
        if (request.size < 12)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(IH::kLastChangeTypeOffset, request.read<int32_t>(0));
        next.write<int32_t>(IH::kLastTakeOverTypeOffset, request.read<int32_t>(4));
        next.write<int32_t>(IL::kValueOffset, request.read<int32_t>(8));
        return next;
    }
    case kRangeRequest: {
        if (request.size < 8)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(IL::kMinimumOffset, request.read<int32_t>(0));
        next.write<int32_t>(IL::kMaximumOffset, request.read<int32_t>(4));
        next.write<int32_t>(IH::kLastChangeTypeOffset, 0);
        next.write<int32_t>(IH::kLastTakeOverTypeOffset, 0);
        return next;
    }
    case kStoreRequest: {
        if (request.size < 4)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(IL::kStoredValueOffset, request.read<int32_t>(0));
        next.write<int32_t>(IH::kLastChangeTypeOffset, ExternalControllerTranslator::SettingChanged);
        return next;
    }
    case kRestoreRequest: {
        State next = current.copyForWrite();
        next.write<int32_t>(IL::kValueOffset, next.read<int32_t>(IL::kStoredValueOffset));
        next.write<int32_t>(IH::kLastChangeTypeOffset, 0);
        next.write<int32_t>(IH::kLastTakeOverTypeOffset, 0);
        return next;
    }
    case kFlashingRequest:
    case kEditableRequest: {
        if (request.size < 1)
            return current;
        State next = current.copyForWrite();
        const bool isFlashing = request.type == kFlashingRequest;
        next.write<uint8_t>(isFlashing ? IH::kFlashingOffset : IH::kEditableOffset, request.read<uint8_t>(0));
        next.write<int32_t>(IH::kLastChangeTypeOffset, isFlashing ? ExternalControllerTranslator::FlashingChanged
                                                                  : ExternalControllerTranslator::SettingChanged);
        return next;
    }
    default:
        return current;
    }
}

void IntegerTranslator::emitStateChanged()
{
    emit valueChanged();
    emit defaultValueChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit flashingChanged();
    emit editableChanged();
    emit stringChanged();
    Translator::emitStateChanged();
}

void IntegerTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("value")] = acceptsState(state) ? state.read<int32_t>(IL::kValueOffset) : 0;
}

void IntegerTranslator::fromJson(QJsonObject json)
{
    const double number = std::trunc(json.value(QStringLiteral("value")).toDouble(0.0));
    setUnnormalized(int(std::clamp(number, double(INT32_MIN), double(INT32_MAX))));
}

// --- DoubleTranslator -------------------------------------------------------

DoubleTranslator::DoubleTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool DoubleTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Double && state.data && state.size >= kPayloadBytes;
}

double DoubleTranslator::valueOf(const State& state)
{
    if (state.type != StateType::Double) {
        reportWrongType("Double");
        return 0.0;
    }
    return acceptsState(state) ? state.read<double>(0) : 0.0;
}

double DoubleTranslator::value()
{
    return valueOf(stateSnapshot());
}

int DoubleTranslator::unnormalized()
{
    const double number = value();
    if (std::isnan(number))
        return 0;
    if (number <= double(INT_MIN))
        return INT_MIN;
    if (number >= double(INT_MAX))
        return INT_MAX;
    return int(number);
}

void DoubleTranslator::setValue(double value)
{
    if (type() != StateType::Double) {
        reportWrongType("Double");
        return;
    }
    State next = State::allocate(StateType::Double, kPayloadBytes);
    next.write<double>(0, value);
    setState(next);
}

void DoubleTranslator::emitStateChanged()
{
    emit valueChanged();
    Translator::emitStateChanged();
}

void DoubleTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("value")] = valueOf(state);
}

void DoubleTranslator::fromJson(QJsonObject json)
{
    const double number = json.value(QStringLiteral("value")).toDouble(0.0);
    if (number != value())
        setValue(number);
}
