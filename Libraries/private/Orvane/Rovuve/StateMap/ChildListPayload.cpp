#include "Rovuve/StateMap/ChildListPayload.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ChildListPayload {

namespace {

// Walks one entry from `offset`; false when it does not fit the payload.
bool readEntry(const State& list, int& offset, Entry& entry)
{
    // In 64 bits: a length near INT32_MAX must not wrap the sum into range.
    const int nameLength = list.read<int32_t>(offset);
    if (nameLength < 0 || int64_t(offset) + kLengthBytes + nameLength + kLengthBytes > list.size)
        return false;
    const char* base = reinterpret_cast<const char*>(list.bytes());
    entry.name = nameLength > 0 ? base + offset + kLengthBytes : nullptr;
    offset += kLengthBytes + nameLength;
    const int typeLength = list.read<int32_t>(offset);
    if (typeLength < 0 || int64_t(offset) + kLengthBytes + typeLength > list.size)
        return false;
    entry.type = typeLength > 0 ? base + offset + kLengthBytes : nullptr;
    offset += kLengthBytes + typeLength;
    // A peer could send a name without its NUL; do not hand that out.
    if (entry.name && base[offset - kLengthBytes - typeLength - 1] != '\0')
        return false;
    if (entry.type && base[offset - 1] != '\0')
        return false;
    return true;
}

int32_t stringBytes(const char* text)
{
    return text ? int32_t(std::strlen(text) + 1) : 0;
}

} // namespace

int count(const State& list)
{
    if (list.size == 0)
        return 0;
    if (list.size < kCountBytes)
        return -1;
    return list.read<int32_t>(0);
}

std::vector<Entry> entries(const State& list)
{
    std::vector<Entry> result;
    const int n = count(list);
    if (n <= 0)
        return result;
    // The count comes from the payload: every entry takes at least its two
    // lengths, so no more than that many can follow.
    result.reserve(std::min(size_t(n), size_t(list.size - kCountBytes) / (2 * kLengthBytes)));
    int offset = kCountBytes;
    for (int i = 0; i < n; ++i) {
        Entry entry;
        if (!readEntry(list, offset, entry))
            break;
        result.push_back(entry);
    }
    return result;
}

int indexOf(const State& list, const char* name)
{
    if (!name)
        return -1;
    const std::vector<Entry> all = entries(list);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].name && std::strcmp(all[i].name, name) == 0)
            return int(i);
    }
    return -1;
}

QStringList names(const State& list)
{
    QStringList result;
    for (const Entry& entry : entries(list))
        result << QString::fromUtf8(entry.name ? entry.name : "");
    return result;
}

State makeAddRequest(const char* name, const char* type)
{
    const int32_t nameLength = stringBytes(name);
    const int32_t typeLength = stringBytes(type);
    State request = State::allocate(StateRequest::ChildListAdd, 2 * kLengthBytes + nameLength + typeLength);
    request.write<int32_t>(0, nameLength);
    request.write<int32_t>(kLengthBytes, typeLength);
    if (nameLength)
        std::memcpy(request.writable() + 2 * kLengthBytes, name, size_t(nameLength));
    if (typeLength)
        std::memcpy(request.writable() + 2 * kLengthBytes + nameLength, type, size_t(typeLength));
    return request;
}

State makeRemoveRequest(int32_t index)
{
    State request = State::allocate(StateRequest::ChildListRemove, kLengthBytes);
    request.write<int32_t>(0, index);
    return request;
}

State applyRequest(const State& current, const State& request)
{
    if (current.type != StateType::ChildList)
        return State();
    const State list = current.size == 0 ? State::makeChildList() : current;
    const int n = count(list);
    if (n < 0)
        return current;

    if (request.type == StateRequest::ChildListAdd) {
        const int32_t nameLength = request.read<int32_t>(0);
        const int32_t typeLength = request.read<int32_t>(kLengthBytes);
        if (nameLength < 0 || typeLength < 0 || request.size < 2 * kLengthBytes
            || int64_t(2 * kLengthBytes) + nameLength + typeLength > request.size)
            return current;
        const int32_t entryBytes = 2 * kLengthBytes + nameLength + typeLength;
        if (int64_t(list.size) + entryBytes > INT32_MAX)
            return current;
        State next = list.copyForWrite(list.size + entryBytes);
        next.write<int32_t>(0, n + 1);
        uint8_t* out = next.writable() + list.size;
        const uint8_t* in = request.bytes() + 2 * kLengthBytes;
        std::memcpy(out, &nameLength, kLengthBytes);
        if (nameLength)
            std::memcpy(out + kLengthBytes, in, size_t(nameLength));
        std::memcpy(out + kLengthBytes + nameLength, &typeLength, kLengthBytes);
        if (typeLength)
            std::memcpy(out + 2 * kLengthBytes + nameLength, in + nameLength, size_t(typeLength));
        return next;
    }

    if (request.type == StateRequest::ChildListRemove) {
        const int32_t index = request.read<int32_t>(0);
        if (request.size < kLengthBytes || index < 0 || index >= n)
            return current;
        int start = kCountBytes;
        Entry entry;
        for (int i = 0; i < index; ++i) {
            if (!readEntry(list, start, entry))
                return current;
        }
        int end = start;
        if (!readEntry(list, end, entry))
            return current;
        State next = State::allocate(StateType::ChildList, list.size - (end - start));
        std::memcpy(next.writable(), list.bytes(), size_t(start));
        if (end < list.size)
            std::memcpy(next.writable() + start, list.bytes() + end, size_t(list.size - end));
        next.write<int32_t>(0, n - 1);
        return next;
    }

    return current;
}

} // namespace ChildListPayload
