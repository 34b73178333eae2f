#include "Rovuve/Translators/StringListTranslator.h"

#include "Rovuve/Translators/StringListPayload.h"

#include <QCoreApplication>

#include <cmath>

namespace {

namespace SL = StringListLayout;

constexpr float kLimitRounding = 0.1f;

float clampToUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The entry index of a normalised limit: trunc(limit × (n − 1) + 0.1).
int32_t entryOfLimit(float limit, int32_t n)
{
    return int32_t(std::trunc(clampToUnit(limit) * float(n - 1) + kLimitRounding));
}

// Through the normalised value and back, as the controller layer expects.
int32_t roundTripIndex(int32_t next, int m)
{
    if (m < 2)
        return 0;
    return int32_t(std::trunc((float(next) / float(m - 1)) * float(m - 1) + 0.5f));
}

} // namespace

StringListTranslator::StringListTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool StringListTranslator::isListType(const State& state)
{
    return state.type == StateType::StringList;
}

int StringListTranslator::entryCount(const State& state)
{
    return StringListPayload::count(state);
}

bool StringListTranslator::acceptsState(const State& state)
{
    return isListType(state) && StringListPayload::isWellFormed(state);
}

State StringListTranslator::usableSnapshot()
{
    State state = stateSnapshot();
    if (!isListType(state))
        reportWrongType("StringList");
    return acceptsState(state) ? state : State();
}

// --- readers ----------------------------------------------------------------

int StringListTranslator::numEntries()
{
    const State state = stateSnapshot();
    return acceptsState(state) ? entryCount(state) : 0;
}

int StringListTranslator::index()
{
    const State state = usableSnapshot();
    return state.data ? state.read<int32_t>(SL::kIndexOffset) : -1;
}

int StringListTranslator::defaultIndex()
{
    const State state = usableSnapshot();
    return state.data ? state.read<int32_t>(SL::kDefaultIndexOffset) : -1;
}

float StringListTranslator::value()
{
    const State state = usableSnapshot();
    const int n = state.data ? entryCount(state) : 0;
    return n < 2 ? 0.0f : float(state.read<int32_t>(SL::kIndexOffset)) / float(n - 1);
}

float StringListTranslator::defaultValue()
{
    const State state = usableSnapshot();
    const int n = state.data ? entryCount(state) : 0;
    return n < 2 ? 0.0f : float(state.read<int32_t>(SL::kDefaultIndexOffset)) / float(n - 1);
}

float StringListTranslator::getUnnormalized()
{
    const State state = usableSnapshot();
    return float(state.read<int32_t>(SL::kIndexOffset));
}

int StringListTranslator::lastChangeType()
{
    const State state = usableSnapshot();
    return state.read<int32_t>(ControllerHeader::kLastChangeTypeOffset);
}

bool StringListTranslator::editable()
{
    const State state = usableSnapshot();
    return state.data ? state.read<uint8_t>(ControllerHeader::kEditableOffset) != 0 : true;
}

bool StringListTranslator::stateOn()
{
    const State state = usableSnapshot();
    return state.read<int32_t>(SL::kIndexOffset) != 0;
}

QString StringListTranslator::string()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return QString();
    const int32_t i = state.read<int32_t>(SL::kIndexOffset);
    if (StringListPayload::count(state) <= 0 || i < 0 || i >= entryCount(state))
        return QString();
    return QString::fromUtf8(StringListPayload::entry(state, i));
}

QStringList StringListTranslator::entries()
{
    const State state = usableSnapshot();
    QStringList list;
    for (const QByteArray& entry : StringListPayload::entries(state))
        list.append(QString::fromUtf8(entry));
    return list;
}

QString StringListTranslator::joinedEntries()
{
    return entries().join(QLatin1Char(','));
}

QStringList StringListTranslator::translatedEntries()
{
    const State state = usableSnapshot();
    QStringList list;
    for (const QByteArray& entry : StringListPayload::entries(state))
        list.append(QCoreApplication::translate("StringListTranslator", "PropertyValue", entry.constData(), 0));
    return list;
}

QString StringListTranslator::translatedString()
{
    const QByteArray key = string().toUtf8();
    return QCoreApplication::translate("StringListTranslator", "StateTranslator", key.constData(), 0);
}

QString StringListTranslator::stringOfState(const State& state)
{
    if (!acceptsState(state))
        return QString();
    const int32_t i = state.read<int32_t>(SL::kIndexOffset);
    if (i < 0 || i >= StringListPayload::count(state))
        return QString();
    return QString::fromUtf8(StringListPayload::entry(state, i));
}

// --- writers of complete States -----------------------------------------------

void StringListTranslator::setQStringListWithIndex(QStringList newList, int index, int defaultIndex)
{
    setState(State::fromQStringListWithIndex(newList, index, defaultIndex, 1));
}

void StringListTranslator::setEntries(const QStringList& list)
{
    setState(State::fromQStringList(list, 0));
}

void StringListTranslator::addEntry(const QString& text)
{
    QStringList list = entries();
    list.append(text);
    setQStringListWithIndex(list, index(), defaultIndex());
}

bool StringListTranslator::removeEntry(const QString& text)
{
    QStringList list = entries();
    const int p = list.indexOf(text);
    if (p < 0)
        return false;
    const int selected = index();
    list.removeAt(p);
    setQStringListWithIndex(list, p < selected ? selected - 1 : selected, defaultIndex());
    return true;
}

// --- request writers ------------------------------------------------------------

void StringListTranslator::sendIndexRequest(int32_t index, int32_t takeOverType, int32_t changeType)
{
    State request = State::allocate(kIndexRequest, 12);
    request.write<int32_t>(0, index);
    request.write<int32_t>(4, takeOverType);
    request.write<int32_t>(8, changeType);
    sendRequest(request);
}

void StringListTranslator::setIndex(int index)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    if (index >= 0 && index < entryCount(state))
        sendIndexRequest(index, 0, -1);
}

void StringListTranslator::setString(const QString& text)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const QByteArray wanted = text.toUtf8();
    const int p = StringListPayload::entries(state).indexOf(wanted);
    if (p < 0)
        return;
    if (stringOfState(state) != text)
        setIndex(p);
}

void StringListTranslator::setValue(float value, uint takeOverType, uint changeType)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const int n = entryCount(state);
    const float v = std::isnan(value) ? 0.0f : clampToUnit(value);
    const int32_t i = n < 2 ? 0 : int32_t(std::trunc(v * float(n - 1) + 0.5f));
    sendIndexRequest(i, int32_t(takeOverType), int32_t(changeType));
}

void StringListTranslator::setValueToDefault()
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    sendIndexRequest(state.read<int32_t>(SL::kDefaultIndexOffset), 0, ExternalControllerTranslator::SetToDefault);
}

void StringListTranslator::storeState()
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    State request = State::allocate(kStoredIndexRequest, 4);
    request.write<int32_t>(0, state.read<int32_t>(SL::kIndexOffset));
    sendRequest(request);
}

void StringListTranslator::restoreState()
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    sendIndexRequest(state.read<int32_t>(SL::kStoredIndexOffset), 0, -1);
}

void StringListTranslator::setEditable(bool editable)
{
    State request = State::allocate(kEditableRequest, 1);
    request.write<uint8_t>(0, editable ? 1 : 0);
    sendRequest(request);
}

void StringListTranslator::setStateOn(bool on)
{
    setValue(on ? 1.0f : 0.0f, 0, 0);
}

void StringListTranslator::incValue(float, float limit, float lowLimit, bool roundRobin, bool, double)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const int32_t n = StringListPayload::count(state);
    const int32_t top = entryOfLimit(limit, n);
    int32_t next = state.read<int32_t>(SL::kIndexOffset) + 1;
    if (!roundRobin || state.read<uint8_t>(SL::kWrapOffset) == 0)
        next = std::min(next, top);
    else if (next > top)
        next = entryOfLimit(lowLimit, n);
    sendIndexRequest(roundTripIndex(next, entryCount(state)), 0, ExternalControllerTranslator::Increment);
}

void StringListTranslator::decValue(float, float limit, float highLimit, bool roundRobin, bool, double)
{
    const State state = usableSnapshot();
    if (!state.data)
        return;
    const int32_t n = StringListPayload::count(state);
    const int32_t bottom = entryOfLimit(limit, n);
    int32_t next = state.read<int32_t>(SL::kIndexOffset) - 1;
    if (!roundRobin || state.read<uint8_t>(SL::kWrapOffset) == 0)
        next = std::max(next, bottom);
    else if (next < bottom)
        next = entryOfLimit(highLimit, n);
    sendIndexRequest(roundTripIndex(next, entryCount(state)), 0, ExternalControllerTranslator::Decrement);
}

// --- request processing ---------------------------------------------------------

State StringListTranslator::applyListRequest(const State& current, const State& request)
{
    switch (request.type) {
    case kIndexRequest: {
        if (request.size < 12)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(SL::kIndexOffset, request.read<int32_t>(0));
        const int32_t takeOverType = request.read<int32_t>(4);
        if (takeOverType != -1) {
            next.write<int32_t>(ControllerHeader::kLastTakeOverTypeOffset, takeOverType);
            next.write<int32_t>(ControllerHeader::kLastChangeTypeOffset, request.read<int32_t>(8));
        }
        return next;
    }
    case kStoredIndexRequest: {
        if (request.size < 4)
            return current;
        State next = current.copyForWrite();
        next.write<int32_t>(SL::kStoredIndexOffset, request.read<int32_t>(0));
        return next;
    }
    case kEditableRequest: {
        if (request.size < 1)
            return current;
        State next = current.copyForWrite();
        next.write<uint8_t>(ControllerHeader::kEditableOffset, request.read<uint8_t>(0));
        return next;
    }
    default:
        return current;
    }
}

State StringListTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    return applyListRequest(current, request);
}

void StringListTranslator::emitStateChanged()
{
    emit valueChanged();
    emit toggled();
    emit stringChanged();
    emit flashChanged();
    emit editableChanged();
    Translator::emitStateChanged();
}

void StringListTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("string")] = stringOfState(state);
}

void StringListTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    if (text != string())
        setString(text);
}
