#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <algorithm>
#include <cstring>

namespace {

using namespace TwoStateLayout;

constexpr int kSetRequestBytes = 6;
constexpr int kTextRequestBytes = 1 + kTextBytes;
constexpr char kTranslationContext[] = "PropertyValue";
constexpr char kJsonStateKey[] = "state";

bool isTwoStateCode(int32_t type)
{
    return type == StateType::TwoState || type == StateType::ActionHold || type == StateType::ActionTrigger;
}

bool isTwoStatePayload(const State& state)
{
    return isTwoStateCode(state.type) && state.size >= kPayloadBytes;
}

QString textField(const State& state, int offset, int bytes)
{
    if (state.size < offset + bytes)
        return QString();
    const char* text = reinterpret_cast<const char*>(state.bytes() + offset);
    return QString::fromUtf8(text, int(strnlen(text, size_t(bytes))));
}

QString latin1TextField(const State& state, int offset)
{
    if (state.size < offset + kTextBytes)
        return QString();
    const char* text = reinterpret_cast<const char*>(state.bytes() + offset);
    return QString::fromLatin1(text, int(strnlen(text, kTextBytes)));
}

} // namespace

TwoStateTranslator::TwoStateTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

TwoStateTranslator::~TwoStateTranslator() = default;

State TwoStateTranslator::twoStateSnapshot()
{
    State state = stateSnapshot();
    return isTwoStatePayload(state) ? state : State();
}

void TwoStateTranslator::sendSet(int32_t changeType, uint8_t takeOverType, bool on)
{
    State request = State::allocate(StateRequest::TwoStateSet, kSetRequestBytes);
    request.write<int32_t>(0, changeType);
    request.write<uint8_t>(4, takeOverType);
    request.write<uint8_t>(5, on ? 1 : 0);
    sendRequest(request);
}

void TwoStateTranslator::sendByte(int32_t code, uint8_t value)
{
    State request = State::allocate(code, 1);
    request.write<uint8_t>(0, value);
    sendRequest(request);
}

void TwoStateTranslator::toggle(bool on)
{
    sendSet(PlainSet, 0, on);
}

void TwoStateTranslator::setValue(float value, uint takeOverType, uint changeType)
{
    // Only the low byte of the take-over type fits the request.
    sendSet(int32_t(changeType), uint8_t(takeOverType & 0xff), value != 0.0f);
}

float TwoStateTranslator::value()
{
    return state() ? 1.0f : 0.0f;
}

float TwoStateTranslator::getUnnormalized()
{
    return value();
}

float TwoStateTranslator::defaultValue()
{
    return twoStateSnapshot().read<uint8_t>(kStateDefaultOffset) ? 1.0f : 0.0f;
}

bool TwoStateTranslator::state()
{
    return twoStateSnapshot().read<uint8_t>(kStateOffset) != 0;
}

int TwoStateTranslator::stateTrueCount()
{
    return twoStateSnapshot().read<int32_t>(kStateTrueCountOffset);
}

int TwoStateTranslator::lastChangeType()
{
    return twoStateSnapshot().read<int32_t>(ControllerHeader::kLastChangeTypeOffset);
}

bool TwoStateTranslator::flashing()
{
    return twoStateSnapshot().read<uint8_t>(ControllerHeader::kFlashingOffset) != 0;
}

bool TwoStateTranslator::editable()
{
    return twoStateSnapshot().read<uint8_t>(ControllerHeader::kEditableOffset) != 0;
}

int TwoStateTranslator::index()
{
    return state() ? 1 : 0;
}

void TwoStateTranslator::incValue(float, float, float, bool, bool, double)
{
    const State current = twoStateSnapshot();
    const bool toggles = current.read<uint8_t>(kIncDecTogglesOffset) != 0;
    const bool on = current.read<uint8_t>(kStateOffset) != 0;
    sendSet(Increment, 0, toggles ? !on : true);
}

void TwoStateTranslator::decValue(float, float, float, bool, bool, double)
{
    const State current = twoStateSnapshot();
    const bool toggles = current.read<uint8_t>(kIncDecTogglesOffset) != 0;
    const bool on = current.read<uint8_t>(kStateOffset) != 0;
    sendSet(Decrement, 0, toggles ? !on : false);
}

void TwoStateTranslator::setValueToDefault()
{
    sendSet(SetToDefault, 0, twoStateSnapshot().read<uint8_t>(kStateDefaultOffset) != 0);
}

void TwoStateTranslator::storeState()
{
    const State current = twoStateSnapshot();
    if (!current.data)
        return;
    State copy = current.copyForWrite();
    copy.write<uint8_t>(kStoredStateOffset, current.read<uint8_t>(kStateOffset));
    setState(copy);
}

void TwoStateTranslator::restoreState()
{
    // A direct set, not a request: a restore never counts as a press and
    // leaves lastChangeType alone.
    const State current = twoStateSnapshot();
    if (!current.data)
        return;
    State copy = current.copyForWrite();
    copy.write<uint8_t>(kStateOffset, current.read<uint8_t>(kStoredStateOffset));
    setState(copy);
}

void TwoStateTranslator::catchSoftTakeover() {}
void TwoStateTranslator::releaseSoftTakeover() {}
void TwoStateTranslator::setSoftValue(float) {}

void TwoStateTranslator::setShowSoft(bool showSoft)
{
    sendByte(StateRequest::TwoStateShowSoft, showSoft ? 1 : 0);
}

void TwoStateTranslator::setFlashing(bool flashing)
{
    sendByte(StateRequest::TwoStateFlashing, flashing ? 1 : 0);
}

void TwoStateTranslator::setEditable(bool editable)
{
    sendByte(StateRequest::TwoStateEditable, editable ? 1 : 0);
}

void TwoStateTranslator::resetNonValueRelated()
{
    sendRequest(State::allocate(StateRequest::TwoStateReset, 0));
}

void TwoStateTranslator::setLearnedExpression(QString expression)
{
    const QByteArray utf8 = expression.toUtf8();
    State request = State::allocate(StateRequest::TwoStateLearnedExpression, kLearnedExpressionBytes);
    // With its NUL when it fits; a text of 64 bytes or more fills the field.
    std::memcpy(request.writable(), utf8.constData(), std::min<size_t>(size_t(utf8.size()), kLearnedExpressionBytes));
    sendRequest(request);
}

QString TwoStateTranslator::learnedExpression()
{
    return textField(twoStateSnapshot(), kLearnedExpressionOffset, kLearnedExpressionBytes);
}

void TwoStateTranslator::setStringForState(QString string, bool state)
{
    const QByteArray utf8 = string.toUtf8();
    State request = State::allocate(StateRequest::TwoStateText, kTextRequestBytes);
    request.write<uint8_t>(0, state ? 1 : 0);
    std::memcpy(request.writable() + 1, utf8.constData(), std::min<size_t>(size_t(utf8.size()), kTextBytes - 1));
    sendRequest(request);
}

QString TwoStateTranslator::stringForState(bool state)
{
    return textField(twoStateSnapshot(), state ? kTrueTextOffset : kFalseTextOffset, kTextBytes);
}

QString TwoStateTranslator::string()
{
    const State current = twoStateSnapshot();
    const bool on = current.read<uint8_t>(kStateOffset) != 0;
    return textField(current, on ? kTrueTextOffset : kFalseTextOffset, kTextBytes);
}

QString TwoStateTranslator::translatedString()
{
    const QByteArray text = string().toUtf8();
    return QCoreApplication::translate(kTranslationContext, text.constData());
}

QStringList TwoStateTranslator::entries()
{
    const State current = twoStateSnapshot();
    return {latin1TextField(current, kFalseTextOffset), latin1TextField(current, kTrueTextOffset)};
}

QStringList TwoStateTranslator::translatedEntries()
{
    QStringList translated;
    for (const QString& entry : entries()) {
        const QByteArray disambiguation = entry.toUtf8();
        translated << tr(kTranslationContext, disambiguation.constData());
    }
    return translated;
}

QString TwoStateTranslator::getValueType()
{
    return QStringLiteral("TwoStateValue");
}

State TwoStateTranslator::applyRequest(const State& current, const State& request)
{
    if (!isTwoStatePayload(current))
        return current;
    switch (request.type) {
    case StateRequest::TwoStateSet: {
        if (request.size < kSetRequestBytes)
            return current;
        State next = current.copyForWrite();
        const uint8_t requested = request.read<uint8_t>(5);
        if (current.read<uint8_t>(kStateOffset) == 0 && requested != 0)
            next.write<int32_t>(kStateTrueCountOffset, current.read<int32_t>(kStateTrueCountOffset) + 1);
        next.write<uint8_t>(kStateOffset, requested);
        next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, request.read<int32_t>(0));
        next.write<int32_t>(ControllerHeader::kLastTakeOverTypeOffset, request.read<uint8_t>(4));
        return next;
    }
    case StateRequest::TwoStateShowSoft:
    case StateRequest::TwoStateFlashing:
    case StateRequest::TwoStateEditable: {
        if (request.size < 1)
            return current;
        State next = current.copyForWrite();
        const uint8_t byte = request.read<uint8_t>(0);
        if (request.type == StateRequest::TwoStateShowSoft) {
            next.write<uint8_t>(ControllerHeader::kShowSoftOffset, byte);
            next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, SoftTakeoverChanged);
        } else if (request.type == StateRequest::TwoStateFlashing) {
            next.write<uint8_t>(ControllerHeader::kFlashingOffset, byte);
            next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, FlashingChanged);
        } else {
            next.write<uint8_t>(ControllerHeader::kEditableOffset, byte);
            next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, SettingChanged);
        }
        return next;
    }
    case StateRequest::TwoStateReset: {
        State next = current.copyForWrite();
        next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, PlainSet);
        next.write<int32_t>(ControllerHeader::kLastTakeOverTypeOffset, 0);
        next.write<uint8_t>(ControllerHeader::kCaughtOffset, 1);
        next.write<uint8_t>(ControllerHeader::kShowSoftOffset, 0);
        return next;
    }
    case StateRequest::TwoStateLearnedExpression: {
        if (request.size < kLearnedExpressionBytes)
            return current;
        State next = current.copyForWrite();
        std::memcpy(next.writable() + kLearnedExpressionOffset, request.bytes(), kLearnedExpressionBytes);
        next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, LearnedExpressionChanged);
        return next;
    }
    case StateRequest::TwoStateText: {
        if (request.size < kTextRequestBytes)
            return current;
        State next = current.copyForWrite();
        const int offset = request.read<uint8_t>(0) ? kTrueTextOffset : kFalseTextOffset;
        std::memset(next.writable() + offset, 0, kTextBytes);
        // The request's text field may lack its NUL (a peer's request); the
        // last byte of the slot stays 0 either way.
        std::memcpy(next.writable() + offset, request.bytes() + 1, kTextBytes - 1);
        next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, SettingChanged);
        return next;
    }
    default:
        return current;
    }
}

bool TwoStateTranslator::isSameRequest(const State& a, const State& b)
{
    return a.type == StateRequest::TwoStateSet && b.type == StateRequest::TwoStateSet;
}

void TwoStateTranslator::emitStateChanged()
{
    emit valueChanged();
    emit toggled();
    emit flashChanged();
    emit editableChanged();
    Translator::emitStateChanged();
}

void TwoStateTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QLatin1String(kJsonStateKey), state.read<uint8_t>(kStateOffset) != 0);
}

void TwoStateTranslator::fromJson(QJsonObject json)
{
    const bool stored = json.value(QLatin1String(kJsonStateKey)).toBool(false);
    if (stored != state())
        toggle(stored);
}

ActionTriggerTranslator::ActionTriggerTranslator(kiv::WeakCounter* owner)
    : TwoStateTranslator(owner)
{
}

QString ActionTriggerTranslator::getValueType()
{
    return QStringLiteral("Action");
}

void ActionTriggerTranslator::trigger()
{
    toggle(true);
    toggle(false);
}

ActionHoldTranslator::ActionHoldTranslator(kiv::WeakCounter* owner)
    : TwoStateTranslator(owner)
{
}

QString ActionHoldTranslator::getValueType()
{
    return QStringLiteral("HoldAction");
}
