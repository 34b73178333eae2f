#include "Rovuve/Translators/SelectableStringListTranslator.h"

#include "Rovuve/Translators/StringListPayload.h"

#include <QJsonArray>

#include <cstring>

SelectableStringListTranslator::SelectableStringListTranslator(kiv::WeakCounter* owner)
    : StringListTranslator(owner)
{
    qRegisterMetaType<QList<int>>("QList<int>");
}

State SelectableStringListTranslator::makeState(const QStringList& entries, int32_t index,
                                                const QList<int>& selection, bool selectionCanBeEmpty)
{
    QByteArray texts;
    for (const QString& entry : entries) {
        texts += entry.toUtf8();
        texts += '\0';
    }
    const int n = entries.size();
    const int extra = kBitmapOffset - StringListLayout::kBaseBytes + bitmapBytes(n);
    State state = State::makeStringList(index, 0, texts.constData(), texts.size(), n, extra, 1, nullptr);
    state.type = StateType::SelectableStringList;
    state.write<uint8_t>(kCanBeEmptyOffset, selectionCanBeEmpty ? 1 : 0);
    state.write<int32_t>(kSelectionOffsetOffset, kBitmapOffset);
    for (int v : selection) {
        if (v >= 0 && v < n)
            state.writable()[kBitmapOffset + v / 8] |= uint8_t(1u << (v % 8));
    }
    return state;
}

bool SelectableStringListTranslator::isListType(const State& state)
{
    return state.type == StateType::SelectableStringList;
}

bool SelectableStringListTranslator::acceptsState(const State& state)
{
    if (!StringListTranslator::acceptsState(state) || StringListPayload::tableOffset(state) < kBitmapOffset)
        return false;
    const int64_t bitmap = state.read<int32_t>(kSelectionOffsetOffset);
    return bitmap >= kBitmapOffset &&
           bitmap + bitmapBytes(StringListPayload::count(state)) <= StringListPayload::tableOffset(state);
}

QList<int> SelectableStringListTranslator::selectionOf(const State& state)
{
    QList<int> list;
    const int32_t n = StringListPayload::count(state);
    const int bitmap = state.read<int32_t>(kSelectionOffsetOffset);
    for (int j = 0; j < bitmapBytes(n); ++j) {
        const uint8_t bits = state.read<uint8_t>(bitmap + j);
        for (int k = 0; k < 8; ++k) {
            if (bits & (1u << k))
                list.append(8 * j + k);
        }
    }
    return list;
}

QList<int> SelectableStringListTranslator::selection()
{
    const State state = stateSnapshot();
    return acceptsState(state) ? selectionOf(state) : QList<int>();
}

QStringList SelectableStringListTranslator::selectedEntries()
{
    const State state = stateSnapshot();
    QStringList list;
    if (!acceptsState(state))
        return list;
    const int32_t n = StringListPayload::count(state);
    for (int i : selectionOf(state)) {
        if (i < n)
            list.append(QString::fromUtf8(StringListPayload::entry(state, i)));
    }
    return list;
}

bool SelectableStringListTranslator::selectionCanBeEmpty()
{
    const State state = stateSnapshot();
    return acceptsState(state) && state.read<uint8_t>(kCanBeEmptyOffset) != 0;
}

void SelectableStringListTranslator::setSelection(const QList<int>& list)
{
    const State state = stateSnapshot();
    if (!acceptsState(state))
        return;
    if (state.read<uint8_t>(kCanBeEmptyOffset) == 0 && list.isEmpty())
        return;
    const int n = entryCount(state);
    State request = State::allocate(kSelectionRequest, bitmapBytes(n));
    for (int v : list) {
        if (v >= 0 && v < n)
            request.writable()[v / 8] |= uint8_t(1u << (v % 8));
    }
    sendRequest(request);
}

void SelectableStringListTranslator::setSelectionCanBeEmpty(bool canBeEmpty)
{
    const State state = stateSnapshot();
    if (!acceptsState(state) || (state.read<uint8_t>(kCanBeEmptyOffset) != 0) == canBeEmpty)
        return;
    State request = State::allocate(kCanBeEmptyRequest, 1);
    request.write<uint8_t>(0, canBeEmpty ? 1 : 0);
    sendRequest(request);
}

State SelectableStringListTranslator::applyRequest(const State& current, const State& request)
{
    if (!acceptsState(current))
        return current;
    switch (request.type) {
    case kSelectionRequest: {
        State next = current.copyForWrite();
        const int bytes = std::min(std::max(request.size, 0), bitmapBytes(StringListPayload::count(current)));
        const int bitmap = next.read<int32_t>(kSelectionOffsetOffset);
        if (bytes > 0 && request.data)
            std::memcpy(next.writable() + bitmap, request.bytes(), size_t(bytes));
        return next;
    }
    case kCanBeEmptyRequest: {
        if (request.size < 1)
            return current;
        State next = current.copyForWrite();
        next.write<uint8_t>(kCanBeEmptyOffset, request.read<uint8_t>(0));
        return next;
    }
    default:
        return applyListRequest(current, request);
    }
}

void SelectableStringListTranslator::emitStateChanged()
{
    emit selectionChanged();
    // Emitted on every change so that a QML binding on the flag follows it.
    emit selectionCanBeEmptyChanged();
    StringListTranslator::emitStateChanged();
}

void SelectableStringListTranslator::toJson(QJsonObject& json, State state)
{
    StringListTranslator::toJson(json, state);
    QJsonArray selected;
    if (acceptsState(state)) {
        for (int i : selectionOf(state))
            selected.append(i);
    }
    json[QStringLiteral("selection")] = selected;
}

void SelectableStringListTranslator::fromJson(QJsonObject json)
{
    QList<int> list;
    for (const QJsonValue& element : json.value(QStringLiteral("selection")).toArray())
        list.append(int(element.toDouble(0.0)));
    setSelection(list);
    StringListTranslator::fromJson(json);
}
