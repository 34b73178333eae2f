#include "Rovuve/StateMap/State.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

// Off/on texts live in 32-byte fields and keep their NUL.
constexpr size_t kStateTextMaxBytes = TwoStateLayout::kTextBytes - 1;
constexpr char kUnassignedExpression[] = "Unassigned";

void writeHeaderDefaults(State& state)
{
    state.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, 0);
    state.write<int32_t>(ControllerHeader::kLastTakeOverTypeOffset, 0);
    state.write<uint8_t>(ControllerHeader::kFlashingOffset, 0);
    state.write<uint8_t>(ControllerHeader::kEditableOffset, 1);
    state.write<uint8_t>(ControllerHeader::kCaughtOffset, 1);
    state.write<uint8_t>(ControllerHeader::kShowSoftOffset, 0);
}

void writeCutText(State& state, int offset, const char* text)
{
    if (!text)
        return;
    const size_t length = std::min(std::strlen(text), kStateTextMaxBytes);
    std::memcpy(state.writable() + offset, text, length);
    state.writable()[offset + length] = 0;
}

State makeStringState(const char* bytes, int length, uint8_t sendUnchanged)
{
    length = std::max(length, 0);
    State state = State::allocate(StateType::String, length + StringLayout::kFlagBytes);
    if (length > 0 && bytes)
        std::memcpy(state.writable(), bytes, size_t(length));
    state.writable()[length] = sendUnchanged;
    state.writable()[length + 1] = 1;
    return state;
}

State makeContinuousState(const char* format, int32_t curve, int extraSize, uint8_t** payloadOut, float p,
                          float q, float r, float s, float t)
{
    State state = State::allocate(StateType::NormalizedFloat, ContinuousLayout::kBaseBytes + std::max(extraSize, 0));
    writeHeaderDefaults(state);
    state.write<float>(ContinuousLayout::kValueOffset, p);
    state.write<float>(ContinuousLayout::kDefaultOffset, q);
    state.write<float>(ContinuousLayout::kSoftValueOffset, p);
    state.write<float>(ContinuousLayout::kStoredValueOffset, q);
    state.write<float>(ContinuousLayout::kMinimumOffset, r);
    state.write<float>(ContinuousLayout::kMaximumOffset, s);
    state.write<float>(ContinuousLayout::kGridOffset, t);
    state.write<int32_t>(ContinuousLayout::kCurveOffset, curve);
    const size_t formatLength = format ? std::strlen(format) : 0;
    if (formatLength < size_t(ContinuousLayout::kFormatBytes)) {
        if (formatLength)
            std::memcpy(state.writable() + ContinuousLayout::kFormatOffset, format, formatLength);
    } else {
        qCWarning(lcStateMapTranslator).noquote()
            << QStringLiteral("Error: Format string to long ( ") + QString::fromUtf8(format) + QStringLiteral(" )");
    }
    if (payloadOut)
        *payloadOut = state.writable();
    return state;
}

State makeIntegerState(int32_t value, int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    State state = State::allocate(StateType::Integer, IntegerLayout::kPayloadBytes);
    writeHeaderDefaults(state);
    const int32_t clamped = std::max(minimum, std::min(value, maximum));
    state.write<int32_t>(IntegerLayout::kValueOffset, clamped);
    state.write<int32_t>(IntegerLayout::kStoredValueOffset, clamped);
    state.write<int32_t>(IntegerLayout::kDefaultOffset, defaultValue);
    state.write<int32_t>(IntegerLayout::kMinimumOffset, minimum);
    state.write<int32_t>(IntegerLayout::kMaximumOffset, maximum);
    return state;
}

QByteArray joinedUtf8Entries(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries) {
        bytes += entry.toUtf8();
        bytes += '\0';
    }
    return bytes;
}

} // namespace

State::State(int32_t type_, int32_t size_, Buffer data_)
    : type(type_)
    , size(size_)
    , data(std::move(data_))
{
}

State State::allocate(int32_t type, int32_t size)
{
    size = std::max(size, 0);
    // make_shared of an array value-initialises: unwritten bytes are zero.
    return State(type, size, size > 0 ? std::make_shared<uint8_t[]>(size_t(size)) : Buffer());
}

bool State::hasValue() const
{
    return type >= 0 && type <= StateType::LastValueKind && type != StateType::NoTranslator;
}

State State::copyForWrite() const
{
    return copyForWrite(size);
}

State State::copyForWrite(int32_t newSize) const
{
    State copy = allocate(type, newSize);
    const int32_t kept = std::min(size, copy.size);
    if (kept > 0 && data)
        std::memcpy(copy.writable(), data.get(), size_t(kept));
    return copy;
}

QString State::toString() const
{
    return QStringLiteral("State:\n\tType: %1\n\tSize: %2").arg(type).arg(size);
}

State State::makeString()
{
    return makeStringState(nullptr, 0, 0);
}

State State::makeStringLiteral(const char* text)
{
    return makeStringState(text, text ? int(std::strlen(text)) : 0, 0);
}

State State::makeStringLiteralFlagged(const char* text)
{
    return makeStringState(text, text ? int(std::strlen(text)) : 0, 1);
}

State State::makeStringFromBytes(const char* bytes, int length)
{
    return makeStringState(bytes, bytes ? length : 0, 0);
}

State State::makeStringFromBytesFlagged(const char* bytes, int length)
{
    return makeStringState(bytes, bytes ? length : 0, 1);
}

State State::makeUrl(const QUrl& url, uint8_t flagA, uint8_t flagB)
{
    const QByteArray text = url.toString().toUtf8();
    State state = allocate(StateType::Url, int32_t(text.size()) + StringLayout::kFlagBytes);
    if (!text.isEmpty())
        std::memcpy(state.writable(), text.constData(), size_t(text.size()));
    state.writable()[text.size()] = flagA;
    state.writable()[text.size() + 1] = flagB;
    return state;
}

State State::makeTwoState(const char* offText, const char* onText, uint8_t value)
{
    State state = allocate(StateType::TwoState, TwoStateLayout::kPayloadBytes);
    writeHeaderDefaults(state);
    state.write<uint8_t>(TwoStateLayout::kIncDecTogglesOffset, value);
    writeCutText(state, TwoStateLayout::kFalseTextOffset, offText);
    writeCutText(state, TwoStateLayout::kTrueTextOffset, onText);
    std::memcpy(state.writable() + TwoStateLayout::kLearnedExpressionOffset, kUnassignedExpression,
                sizeof(kUnassignedExpression));
    state.write<int32_t>(TwoStateLayout::kStateTrueCountOffset, 0);
    return state;
}

State State::makeTwoStatePreference(const char* offText, const char* onText)
{
    State state = makeTwoState(offText, onText, 0);
    state.write<uint8_t>(TwoStateLayout::kStateOffset, 1);
    state.write<uint8_t>(TwoStateLayout::kStateDefaultOffset, 1);
    state.write<int32_t>(TwoStateLayout::kStateTrueCountOffset, 1);
    return state;
}

State State::makeTwoStateWithValue(uint8_t stateValue, uint8_t defaultState, const char* offText,
                                   const char* onText, uint8_t value)
{
    State state = makeTwoState(offText, onText, value);
    state.write<uint8_t>(TwoStateLayout::kStateOffset, stateValue);
    state.write<uint8_t>(TwoStateLayout::kStateDefaultOffset, defaultState);
    state.write<int32_t>(TwoStateLayout::kStateTrueCountOffset, int32_t(stateValue));
    return state;
}

State State::makeHoldAction(const char* offText, const char* onText, uint8_t value)
{
    State state = makeTwoState(offText, onText, value);
    state.type = StateType::ActionHold;
    return state;
}

State State::makeAction(const char* offText, const char* onText)
{
    State state = makeTwoState(offText, onText, 0);
    state.type = StateType::ActionTrigger;
    return state;
}

State State::makeDefaultAction()
{
    return makeAction("", "");
}

State State::makeContinuousValue(const char* format, int extraSize, uint8_t** payloadOut, float p, float q,
                                 float r, float s, float t)
{
    return makeContinuousState(format, 0, extraSize, payloadOut, p, q, r, s, t);
}

State State::makeParameter(const char* format, int32_t curve, int extraSize, uint8_t** payloadOut, float p,
                           float q, float r, float s, float t)
{
    return makeContinuousState(format, curve, extraSize, payloadOut, p, q, r, s, t);
}

State State::makeIntegerRange(int32_t minimum, int32_t maximum)
{
    return makeIntegerState(0, 0, minimum, maximum);
}

State State::makeIntegerRangeUnset(int32_t minimum, int32_t maximum)
{
    return makeIntegerState(-1, -1, minimum, maximum);
}

State State::makeInteger(int32_t value, int32_t minimum, int32_t maximum)
{
    return makeIntegerState(value, value, minimum, maximum);
}

State State::makeDeltaAction()
{
    constexpr int kDeltaActionBytes = 32;
    State state = allocate(StateType::DeltaAction, kDeltaActionBytes);
    writeHeaderDefaults(state);
    state.write<int32_t>(ControllerHeader::kValueOffset, 0);
    return state;
}

State State::makeColor(const QColor& color)
{
    constexpr int kColorBytes = 4;
    State state = allocate(StateType::Color, kColorBytes);
    state.writable()[0] = uint8_t(color.alpha());
    state.writable()[1] = uint8_t(color.red());
    state.writable()[2] = uint8_t(color.green());
    state.writable()[3] = uint8_t(color.blue());
    return state;
}

State State::makeColorFromString(const QString& text)
{
    static const QRegularExpression argbPattern(QStringLiteral("^#([A-Fa-f0-9]{8})"));
    const QRegularExpressionMatch match = argbPattern.match(text);
    if (match.hasMatch()) {
        const QString hex = match.captured(1);
        const int alpha = hex.mid(0, 2).toInt(nullptr, 16);
        const int red = hex.mid(2, 2).toInt(nullptr, 16);
        const int green = hex.mid(4, 2).toInt(nullptr, 16);
        const int blue = hex.mid(6, 2).toInt(nullptr, 16);
        return makeColor(QColor(red, green, blue, alpha));
    }
    return makeColor(QColor(text));
}

State State::makeDouble()
{
    State state = allocate(StateType::Double, int32_t(sizeof(double)));
    state.write<double>(0, 0.0);
    return state;
}

State State::makeDoubleMinusOne()
{
    State state = allocate(StateType::Double, int32_t(sizeof(double)));
    state.write<double>(0, -1.0);
    return state;
}

State State::makeTime()
{
    constexpr int kTimeBytes = 20;
    return allocate(StateType::Time, kTimeBytes);
}

State State::makeStringList(int32_t index, int32_t defaultIndex, const char* entries, int entryBytes, int count,
                            int extraSize, uint8_t wrap, uint8_t** payloadOut)
{
    using namespace StringListLayout;
    extraSize = std::max(extraSize, 0);
    count = std::max(count, 0);
    entryBytes = entries ? std::max(entryBytes, 0) : 0;
    const int tableOffset = kBaseBytes + extraSize;
    State state = allocate(StateType::StringList, tableOffset + 4 * count + entryBytes);
    state.write<uint8_t>(ControllerHeader::kEditableOffset, 1);
    state.write<int32_t>(kCountOffset, count);
    state.write<int32_t>(kDefaultIndexOffset, defaultIndex);
    state.write<int32_t>(kIndexOffset, index);
    state.write<uint8_t>(kWrapOffset, wrap);
    state.write<int32_t>(kTableOffsetOffset, tableOffset);
    const int textStart = tableOffset + 4 * count;
    if (entryBytes > 0)
        std::memcpy(state.writable() + textStart, entries, size_t(entryBytes));
    // Entry offsets: walk the packed NUL-terminated texts; an entry list with
    // fewer texts than `count` leaves the rest pointing past the texts' end.
    int offset = textStart;
    for (int i = 0; i < count; ++i) {
        state.write<int32_t>(tableOffset + 4 * i, std::min(offset, state.size));
        while (offset < state.size && state.bytes()[offset] != 0)
            ++offset;
        ++offset;
    }
    if (payloadOut)
        *payloadOut = state.writable();
    return state;
}

State State::fromQStringList(const QStringList& entries, int extraSize)
{
    const QByteArray bytes = joinedUtf8Entries(entries);
    return makeStringList(0, 0, bytes.constData(), int(bytes.size()), int(entries.size()), extraSize, 1, nullptr);
}

State State::fromQStringListWithIndex(const QStringList& entries, int32_t index, int32_t defaultIndex, uint8_t wrap)
{
    const QByteArray bytes = joinedUtf8Entries(entries);
    return makeStringList(index, defaultIndex, bytes.constData(), int(bytes.size()), int(entries.size()), 0, wrap,
                          nullptr);
}

State State::makeChildList()
{
    State state = allocate(StateType::ChildList, ChildListPayload::kCountBytes);
    state.write<int32_t>(0, 0);
    return state;
}

State State::fromChildNames(const QStringList& names)
{
    State list = makeChildList();
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        list = ChildListPayload::applyRequest(list, ChildListPayload::makeAddRequest(utf8.constData(), nullptr));
    }
    return list;
}
