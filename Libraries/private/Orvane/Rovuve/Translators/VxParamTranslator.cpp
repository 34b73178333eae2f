#include "Rovuve/Translators/VxParamTranslator.h"

#include "Rovuve/StateMap/StateMapLogging.h"

#include <QJsonValue>

#include <cmath>
#include <cstring>

VxParamTranslator::VxParamTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{}

State VxParamTranslator::makeState(float value, float defaultValue, int32_t steps, const QByteArray& text)
{
    State state = State::allocate(StateType::VxParam, text.size() + kFixedBytes);
    state.write<float>(kValueOffset, value);
    state.write<float>(kDefaultOffset, defaultValue);
    state.write<int32_t>(kStepsOffset, steps);
    state.write<int32_t>(kLengthOffset, text.size());
    if (!text.isEmpty())
        std::memcpy(state.writable() + kTextOffset, text.constData(), size_t(text.size()));
    return state; // the NUL and the padding are the zeros of allocate
}

State VxParamTranslator::usable()
{
    State state = stateSnapshot();
    if (state.type != StateType::VxParam || !state.data || state.size < kTextOffset) {
        reportWrongType("VxParam");
        return State();
    }
    return state;
}

QByteArray VxParamTranslator::textOf(const State& state)
{
    if (!state.data || state.size <= kTextOffset)
        return QByteArray();
    const char* text = reinterpret_cast<const char*>(state.bytes()) + kTextOffset;
    const int room = state.size - kTextOffset;
    int32_t length = state.read<int32_t>(kLengthOffset);
    if (length < 0 || length > room) {
        // Up to the first NUL, never past the payload.
        const void* nul = std::memchr(text, 0, size_t(room));
        length = nul ? int32_t(static_cast<const char*>(nul) - text) : room;
    }
    return QByteArray(text, length);
}

float VxParamTranslator::value()
{
    return usable().read<float>(kValueOffset);
}

float VxParamTranslator::defaultValue()
{
    return usable().read<float>(kDefaultOffset);
}

int VxParamTranslator::steps()
{
    return usable().read<int32_t>(kStepsOffset);
}

QString VxParamTranslator::string()
{
    return QString::fromUtf8(textOf(usable()));
}

void VxParamTranslator::setValue(float x)
{
    const State current = usable();
    if (!current.data)
        return;
    if (!(x >= 0.0f)) // NaN included
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    const int32_t n = current.read<int32_t>(kStepsOffset);
    if (n != 0) {
        const float fn = float(n);
        x = std::fmin(std::trunc(x * fn + 0.5f), fn) / fn;
    }
    if (x == current.read<float>(kValueOffset))
        return;
    State next = current.copyForWrite();
    next.write<float>(kValueOffset, x);
    setState(next);
}

void VxParamTranslator::setDefaultValue(float x)
{
    const State current = usable();
    if (!current.data || x == current.read<float>(kDefaultOffset))
        return;
    State next = current.copyForWrite();
    next.write<float>(kDefaultOffset, x);
    setState(next);
}

void VxParamTranslator::setSteps(int n)
{
    const State current = usable();
    if (!current.data || n == current.read<int32_t>(kStepsOffset))
        return;
    State next = current.copyForWrite();
    next.write<int32_t>(kStepsOffset, n);
    setState(next);
}

void VxParamTranslator::setString(const QString& text)
{
    const State current = usable();
    if (!current.data)
        return;
    const QByteArray bytes = text.toUtf8();
    if (bytes == textOf(current))
        return;
    setState(makeState(current.read<float>(kValueOffset), current.read<float>(kDefaultOffset),
                       current.read<int32_t>(kStepsOffset), bytes));
}

void VxParamTranslator::emitStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit editableChanged();
    emit defaultValueChanged();
    emit stepsChanged();
    Translator::emitStateChanged();
}

void VxParamTranslator::toJson(QJsonObject& json, State)
{
    json.insert(QStringLiteral("value"), double(value()));
}

void VxParamTranslator::fromJson(QJsonObject json)
{
    setValue(float(json.value(QStringLiteral("value")).toDouble()));
}
