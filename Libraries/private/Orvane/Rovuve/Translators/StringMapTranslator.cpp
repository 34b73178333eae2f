#include "Rovuve/Translators/StringMapTranslator.h"

#include "Rovuve/Translators/StringListPayload.h"

#include <QJsonArray>

#include <cstring>

namespace {
constexpr int kKeyMember = 0;
constexpr int kValueMember = 1;
} // namespace

StringMapTranslator::StringMapTranslator(kiv::WeakCounter* owner)
    : StringListTranslator(owner)
{
}

State StringMapTranslator::makeState(int32_t maxEntries)
{
    State state = State::makeStringList(0, 0, nullptr, 0, 0, kExtraBytes, 1, nullptr);
    state.type = StateType::StringMap;
    state.write<int32_t>(kMaxEntriesOffset, maxEntries);
    return state;
}

bool StringMapTranslator::isListType(const State& state)
{
    return state.type == StateType::StringMap;
}

int StringMapTranslator::entryCount(const State& state)
{
    return StringListPayload::count(state) / 2;
}

bool StringMapTranslator::acceptsState(const State& state)
{
    return StringListTranslator::acceptsState(state) &&
           StringListPayload::tableOffset(state) >= kMaxEntriesOffset + kExtraBytes;
}

QString StringMapTranslator::entryText(uint index, int member)
{
    const State state = stateSnapshot();
    if (!acceptsState(state) || index >= uint(entryCount(state)))
        return QString();
    return QString::fromUtf8(StringListPayload::entry(state, int(2 * index) + member));
}

QString StringMapTranslator::key(uint index)
{
    return entryText(index, kKeyMember);
}

QString StringMapTranslator::valueString(uint index)
{
    return entryText(index, kValueMember);
}

QString StringMapTranslator::string()
{
    const State state = stateSnapshot();
    if (!acceptsState(state) || StringListPayload::count(state) == 0)
        return QString();
    return key(uint(state.read<int32_t>(StringListLayout::kIndexOffset)));
}

void StringMapTranslator::addEntry()
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return;
    const int32_t maxEntries = state.read<int32_t>(kMaxEntriesOffset);
    if (maxEntries == -1 || maxEntries != entryCount(state))
        sendRequest(State::allocate(kAddRequest, 0));
}

void StringMapTranslator::sendPairText(int32_t code, uint pair, const QString& text)
{
    const State state = stateSnapshot();
    if (!acceptsState(state) || pair >= uint(entryCount(state)))
        return;
    const QByteArray bytes = text.toUtf8();
    State request = State::allocate(code, 4 + bytes.size());
    request.write<int32_t>(0, int32_t(pair));
    if (!bytes.isEmpty())
        std::memcpy(request.writable() + 4, bytes.constData(), size_t(bytes.size()));
    sendRequest(request);
}

void StringMapTranslator::setKey(uint idx, QString label)
{
    sendPairText(kKeyRequest, idx, label);
}

void StringMapTranslator::setValueString(uint idx, QString stringState)
{
    sendPairText(kValueRequest, idx, stringState);
}

void StringMapTranslator::removeEntry(uint idx)
{
    const State state = stateSnapshot();
    if (!acceptsState(state) || idx >= uint(entryCount(state)))
        return;
    State request = State::allocate(kRemoveRequest, 4);
    request.write<int32_t>(0, int32_t(idx));
    sendRequest(request);
}

State StringMapTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    if (request.type < kAddRequest || request.type > kRemoveRequest)
        return applyListRequest(current, request);

    // The table is rebuilt from its entries; texts a peer sent without their
    // terminator read as empty rather than running past the payload.
    QList<QByteArray> entries = StringListPayload::entries(current);
    const int pairs = entries.size() / 2;
    entries = entries.mid(0, 2 * pairs);
    if (request.type == kAddRequest) {
        entries.append(QByteArray());
        entries.append(QByteArray());
        return StringListPayload::rebuild(current, entries);
    }
    if (request.size < 4)
        return current;
    const int32_t pair = request.read<int32_t>(0);
    if (pair < 0 || pair >= pairs)
        return current;
    if (request.type == kRemoveRequest) {
        entries.erase(entries.begin() + 2 * pair, entries.begin() + 2 * pair + 2);
        State next = StringListPayload::rebuild(current, entries);
        next.write<int32_t>(StringListLayout::kIndexOffset, 0);
        return next;
    }
    QByteArray text(reinterpret_cast<const char*>(request.bytes()) + 4, request.size - 4);
    // An entry ends at its first NUL; a NUL inside the text would cut it.
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    entries[2 * pair + (request.type == kKeyRequest ? kKeyMember : kValueMember)] = text;
    return StringListPayload::rebuild(current, entries);
}

void StringMapTranslator::toJson(QJsonObject& json, State)
{
    // The current State is written: the pairs are read through the accessors.
    QJsonArray data;
    const int pairs = numEntries();
    for (int i = 0; i < pairs; ++i) {
        QJsonObject pair;
        pair[QStringLiteral("key")] = key(uint(i));
        pair[QStringLiteral("value")] = valueString(uint(i));
        data.append(pair);
    }
    json[QStringLiteral("data")] = data;
    json[QStringLiteral("selected")] = key(uint(index()));
}

void StringMapTranslator::fromJson(QJsonObject json)
{
    const State current = stateSnapshot();
    int32_t maxEntries = -1;
    if (current.type == StateType::StringMap && current.data)
        maxEntries = current.read<int32_t>(kMaxEntriesOffset);
    else if (current.type != StateType::NoValue)
        reportWrongType("StringMap");
    replaceState(makeState(maxEntries));

    const QString selected = json.value(QStringLiteral("selected")).toString();
    const QJsonArray data = json.value(QStringLiteral("data")).toArray();
    int remembered = -1;
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject pair = data.at(i).toObject();
        const QString pairKey = pair.value(QStringLiteral("key")).toString();
        addEntry();
        setKey(uint(i), pairKey);
        setValueString(uint(i), pair.value(QStringLiteral("value")).toString());
        if (pairKey == selected)
            remembered = i;
    }
    if (!data.isEmpty() && remembered >= 0)
        setIndex(remembered);
}
