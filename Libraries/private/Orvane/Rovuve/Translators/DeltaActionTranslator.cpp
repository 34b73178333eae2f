#include "Rovuve/Translators/DeltaActionTranslator.h"

#include "Rovuve/StateMap/StateMapLogging.h"

namespace {

namespace DH = ControllerHeader;

constexpr int kPlatterDiffOffset = 0;
constexpr int kPlatterTimeStampOffset = 8;
constexpr int kPlatterMotorDiffOffset = 16;
constexpr int kDeltaTextDigits = 6;

} // namespace

// --- DeltaActionTranslator --------------------------------------------------

DeltaActionTranslator::DeltaActionTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool DeltaActionTranslator::acceptsState(const State& state)
{
    return state.type == StateType::DeltaAction && state.data && state.size >= kPayloadBytes;
}

float DeltaActionTranslator::value()
{
    return stateSnapshot().read<float>(DH::kValueOffset);
}

QString DeltaActionTranslator::string()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    return QString::number(double(state.read<float>(DH::kValueOffset)), 'g', kDeltaTextDigits);
}

int DeltaActionTranslator::lastChangeType()
{
    return stateSnapshot().read<int32_t>(DH::kLastChangeTypeOffset);
}

bool DeltaActionTranslator::flashing()
{
    return stateSnapshot().read<uint8_t>(DH::kFlashingOffset) != 0;
}

bool DeltaActionTranslator::editable()
{
    return stateSnapshot().read<uint8_t>(DH::kEditableOffset) != 0;
}

double DeltaActionTranslator::timestamp()
{
    return stateSnapshot().read<double>(DH::kTimestampOffset);
}

void DeltaActionTranslator::sendByte(int32_t code, bool flag)
{
    State request = State::allocate(code, 1);
    request.write<uint8_t>(0, flag ? 1 : 0);
    sendRequest(request);
}

void DeltaActionTranslator::setFlashing(bool flashing)
{
    sendByte(kFlashingRequest, flashing);
}

void DeltaActionTranslator::setEditable(bool editable)
{
    sendByte(kEditableRequest, editable);
}

void DeltaActionTranslator::setShowSoft(bool showSoft)
{
    sendByte(kShowSoftRequest, showSoft);
}

void DeltaActionTranslator::setValue(float value, uint takeOverType, uint changeType)
{
    State request = State::allocate(kSetRequest, 12);
    request.write<int32_t>(0, int32_t(changeType));
    request.write<int32_t>(4, int32_t(takeOverType));
    request.write<float>(8, value);
    sendRequest(request);
}

void DeltaActionTranslator::setValueToDefault()
{
    setValue(0.0f, 0, ExternalControllerTranslator::SetToDefault);
}

void DeltaActionTranslator::sendStep(int32_t code, float diff, float limit, double timestamp)
{
    State request = State::allocate(code, 16);
    request.write<float>(0, diff);
    request.write<float>(4, limit);
    request.write<double>(8, timestamp);
    sendRequest(request);
}

void DeltaActionTranslator::incValue(float diff, float limit, float, bool, bool, double timestamp)
{
    sendStep(kIncRequest, diff, limit, timestamp);
}

void DeltaActionTranslator::decValue(float diff, float limit, float, bool, bool, double timestamp)
{
    sendStep(kDecRequest, -diff, limit, timestamp);
}

void DeltaActionTranslator::restoreState()
{
    sendRequest(State::allocate(kRestoreRequest, 0));
}

void DeltaActionTranslator::resetNonValueRelated()
{
    sendRequest(State::allocate(kResetRequest, 0));
}

State DeltaActionTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    static constexpr int kRequestBytes[] = {12, 16, 16, 1, 1, 1, 0, 0, 0};
    if (request.type < kSetRequest || request.type > kResetRequest ||
        request.size < kRequestBytes[request.type - kSetRequest])
        return current;
    State next = current.copyForWrite();
    auto setChange = [&next](int32_t changeType) { next.write<int32_t>(DH::kLastChangeTypeOffset, changeType); };
    switch (request.type) {
    case kSetRequest:
        setChange(request.read<int32_t>(0));
        next.write<int32_t>(DH::kLastTakeOverTypeOffset, request.read<int32_t>(4));
        next.write<float>(DH::kValueOffset, request.read<float>(8));
        break;
    case kIncRequest:
    case kDecRequest: {
        const float step = request.read<float>(0);
        next.write<int32_t>(DH::kLastTakeOverTypeOffset, 0);
        next.write<double>(DH::kTimestampOffset, request.read<double>(8));
        next.write<float>(DH::kValueOffset, step);
        setChange(step > 0.0f ? ExternalControllerTranslator::Increment : ExternalControllerTranslator::Decrement);
        break;
    }
    case kFlashingRequest:
        next.write<uint8_t>(DH::kFlashingOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::FlashingChanged);
        break;
    case kEditableRequest:
        next.write<uint8_t>(DH::kEditableOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::SettingChanged);
        break;
    case kShowSoftRequest:
        next.write<uint8_t>(DH::kShowSoftOffset, request.read<uint8_t>(0));
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        break;
    case kRestoreRequest:
        setChange(ExternalControllerTranslator::PlainSet);
        next.write<int32_t>(DH::kLastTakeOverTypeOffset, 0);
        next.write<float>(DH::kValueOffset, 0.0f);
        break;
    case kCatchRequest:
    case kResetRequest:
        setChange(ExternalControllerTranslator::SoftTakeoverChanged);
        next.write<int32_t>(DH::kLastTakeOverTypeOffset, 0);
        if (request.type == kResetRequest)
            next.write<uint8_t>(DH::kEditableOffset, 1);
        next.write<uint8_t>(DH::kCaughtOffset, 1);
        next.write<uint8_t>(DH::kShowSoftOffset, 0);
        break;
    }
    return next;
}

void DeltaActionTranslator::emitStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit flashChanged();
    Translator::emitStateChanged();
}

void DeltaActionTranslator::toJson(QJsonObject&, State) {}

void DeltaActionTranslator::fromJson(QJsonObject) {}

// --- PlatterMidiTranslator --------------------------------------------------

PlatterMidiTranslator::PlatterMidiTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool PlatterMidiTranslator::acceptsState(const State& state)
{
    return state.type == StateType::PlatterMidi && state.data && state.size >= kPayloadBytes;
}

State PlatterMidiTranslator::makeState()
{
    return State::allocate(StateType::PlatterMidi, kPayloadBytes);
}

void PlatterMidiTranslator::setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs)
{
    if (type() != StateType::PlatterMidi) {
        reportWrongType("PlatterMidi");
        return;
    }
    State next = State::allocate(StateType::PlatterMidi, kPayloadBytes);
    next.write<double>(kPlatterDiffOffset, angleDiff);
    next.write<double>(kPlatterTimeStampOffset, timeStampMs);
    next.write<double>(kPlatterMotorDiffOffset, motorTimeStampDiffMs);
    setState(next);
}

double PlatterMidiTranslator::field(int offset)
{
    const State state = stateSnapshot();
    if (state.type != StateType::PlatterMidi) {
        reportWrongType("PlatterMidi");
        return 0.0;
    }
    return acceptsState(state) ? state.read<double>(offset) : 0.0;
}

double PlatterMidiTranslator::diff()
{
    return field(kPlatterDiffOffset);
}

double PlatterMidiTranslator::motorTimeStampDiffMs()
{
    return field(kPlatterMotorDiffOffset);
}

double PlatterMidiTranslator::timeStampMs()
{
    return field(kPlatterTimeStampOffset);
}

void PlatterMidiTranslator::emitStateChanged()
{
    emit valueChanged();
    Translator::emitStateChanged();
}

void PlatterMidiTranslator::toJson(QJsonObject&, State) {}

void PlatterMidiTranslator::fromJson(QJsonObject) {}

// --- DirectionTranslator ----------------------------------------------------

void DirectionTranslator::setMode(Mode mode, double position)
{
    if (int32_t(mode) == m_mode)
        return;
    m_mode = mode;
    if (mode == Forward) {
        m_first = &DirectionTranslator::identity;
        m_second = &DirectionTranslator::identity;
    } else {
        m_pivot = position;
        m_first = &DirectionTranslator::mirrorA;
        m_second = &DirectionTranslator::mirrorB;
    }
}
