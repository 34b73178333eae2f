#include "Rovuve/Translators/StringListPayload.h"

#include <cstring>

namespace StringListPayload {

int32_t count(const State& state)
{
    return state.read<int32_t>(StringListLayout::kCountOffset);
}

int32_t tableOffset(const State& state)
{
    return state.read<int32_t>(StringListLayout::kTableOffsetOffset);
}

bool isWellFormed(const State& state)
{
    if (!state.data || state.size < kHeaderBytes)
        return false;
    const int64_t n = count(state);
    const int64_t table = tableOffset(state);
    if (n < 0 || table < kHeaderBytes)
        return false;
    return table + 4 * n <= int64_t(state.size);
}

QByteArray entry(const State& state, int i)
{
    if (!isWellFormed(state) || i < 0 || i >= count(state))
        return {};
    const int32_t at = state.read<int32_t>(tableOffset(state) + 4 * i);
    if (at < kHeaderBytes || at >= state.size)
        return {};
    const char* text = reinterpret_cast<const char*>(state.bytes()) + at;
    const void* end = std::memchr(text, '\0', size_t(state.size - at));
    if (!end)
        return {};
    return QByteArray(text, int(static_cast<const char*>(end) - text));
}

QList<QByteArray> entries(const State& state)
{
    QList<QByteArray> list;
    if (!isWellFormed(state))
        return list;
    const int n = count(state);
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(entry(state, i));
    return list;
}

State rebuild(const State& from, const QList<QByteArray>& entries)
{
    const int table = tableOffset(from);
    const int n = entries.size();
    int textBytes = 0;
    for (const QByteArray& e : entries)
        textBytes += e.size() + 1;
    State out = State::allocate(from.type, table + 4 * n + textBytes);
    std::memcpy(out.writable(), from.bytes(), size_t(table));
    out.write<int32_t>(StringListLayout::kCountOffset, n);
    out.write<int32_t>(StringListLayout::kTableOffsetOffset, table);
    int at = table + 4 * n;
    for (int i = 0; i < n; ++i) {
        out.write<int32_t>(table + 4 * i, at);
        const QByteArray& e = entries.at(i);
        std::memcpy(out.writable() + at, e.constData(), size_t(e.size()));
        at += e.size();
        out.writable()[at++] = 0;
    }
    return out;
}

} // namespace StringListPayload
