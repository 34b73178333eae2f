#include "Rovuve/Translators/RawDataTranslators.h"

#include "Rovuve/StateMap/StateMapLogging.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kPingToTimeOffset = 0;
constexpr int kPingFromTimeOffset = 4;
constexpr int kBufferSubTypeOffset = 0;

// The ring's count word lives in the shared payload; atomic_ref gives it the
// atomic operations without moving it out of the State.
std::atomic_ref<int32_t> ringCount(uint8_t* payload)
{
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(payload + RingLayout::kCountOffset));
}

uint32_t ringWord(const uint8_t* payload, int offset)
{
    uint32_t value;
    std::memcpy(&value, payload + offset, sizeof(value));
    return value;
}

void setRingWord(uint8_t* payload, int offset, uint32_t value)
{
    std::memcpy(payload + offset, &value, sizeof(value));
}

[[noreturn]] void notSerializable(const char* operation)
{
    // The category "default": these properties are never part of a state file,
    // so reaching here is a programming error.
    qFatal("%s  was not implemented properly", operation);
}

} // namespace

// --- PingTranslator ---------------------------------------------------------

PingTranslator::PingTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

int PingTranslator::toTime()
{
    return stateSnapshot().read<int32_t>(kPingToTimeOffset);
}

int PingTranslator::fromTime()
{
    return stateSnapshot().read<int32_t>(kPingFromTimeOffset);
}

void PingTranslator::ping()
{
    State request = State::allocate(kPingRequest, 4);
    request.write<int32_t>(0, -1);
    sendRequest(request);
}

State PingTranslator::applyRequest(const State& current, const State& request)
{
    if (current.type != StateType::Ping || current.size < kPayloadBytes)
        return current;
    State next = current.copyForWrite();
    if (request.type == kPingRequest && request.size >= 4) {
        next.write<int32_t>(kPingToTimeOffset, ~request.read<int32_t>(0));
        next.write<int32_t>(kPingFromTimeOffset, 1);
    }
    return next;
}

void PingTranslator::emitStateChanged()
{
    // A negative fromTime counts down in the translator's own State, without
    // a request or a further notification.
    State state = stateSnapshot();
    const int32_t from = state.read<int32_t>(kPingFromTimeOffset);
    // The count stops at INT32_MIN rather than wrapping.
    if (state.size >= kPayloadBytes && from < 0 && from > INT32_MIN) {
        State next = state.copyForWrite();
        next.write<int32_t>(kPingFromTimeOffset, from - 1);
        replaceState(next);
    }
    emit timeChanged();
    Translator::emitStateChanged();
}

void PingTranslator::toJson(QJsonObject&, State)
{
    notSerializable("PingTranslator::toJson()");
}

void PingTranslator::fromJson(QJsonObject)
{
    notSerializable("PingTranslator::fromJson()");
}

// --- BufferTranslator -------------------------------------------------------

BufferTranslator::BufferTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

int BufferTranslator::subType()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Buffer)
        reportWrongType("Buffer");
    return state.read<int32_t>(kBufferSubTypeOffset);
}

const char* BufferTranslator::getValueType()
{
    return "DiscreteValue";
}

void BufferTranslator::emitStateChanged()
{
    emit subTypeChanged();
    Translator::emitStateChanged();
}

void BufferTranslator::toJson(QJsonObject&, State)
{
    notSerializable("BufferTranslator::toJson()");
}

void BufferTranslator::fromJson(QJsonObject)
{
    notSerializable("BufferTranslator::fromJson()");
}

// --- ByteArrayTranslator ----------------------------------------------------

ByteArrayTranslator::ByteArrayTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

QByteArray ByteArrayTranslator::bytearray()
{
    const State state = stateSnapshot();
    if (state.type != StateType::ByteArray)
        reportWrongType("ByteArray");
    if (!state.data || state.size <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(state.bytes()), state.size);
}

void ByteArrayTranslator::setBytearray(const QByteArray& bytes)
{
    if (type() != StateType::ByteArray) {
        reportWrongType("ByteArray");
        return;
    }
    State next = State::allocate(StateType::ByteArray, bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(next.writable(), bytes.constData(), size_t(bytes.size()));
    setState(next);
}

qulonglong ByteArrayTranslator::size()
{
    return qulonglong(bytearray().size());
}

void ByteArrayTranslator::emitStateChanged()
{
    emit valueChanged();
    Translator::emitStateChanged();
}

void ByteArrayTranslator::toJson(QJsonObject& json, State state)
{
    const QByteArray bytes =
        state.data && state.size > 0 ? QByteArray(reinterpret_cast<const char*>(state.bytes()), state.size)
                                     : QByteArray();
    json[QStringLiteral("state")] = QString::fromLatin1(bytes.toBase64());
}

void ByteArrayTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("state")).toString();
    setBytearray(QByteArray::fromBase64(text.toLatin1()));
}

// --- Int64ArrayTranslator ---------------------------------------------------

Int64ArrayTranslator::Int64ArrayTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
    qRegisterMetaType<QVector<int64_t>>();
}

namespace {
QVector<int64_t> int64ElementsOf(const State& state)
{
    QVector<int64_t> values;
    if (!state.data)
        return values;
    const int n = state.size / Int64ArrayTranslator::kElementBytes;
    values.resize(n);
    for (int i = 0; i < n; ++i)
        values[i] = state.read<int64_t>(i * Int64ArrayTranslator::kElementBytes);
    return values;
}
} // namespace

QVector<int64_t> Int64ArrayTranslator::array()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Int64Array)
        reportWrongType("Int64Array");
    return int64ElementsOf(state);
}

void Int64ArrayTranslator::setArray(const QVector<int64_t>& values)
{
    if (type() != StateType::Int64Array) {
        reportWrongType("Int64Array");
        return;
    }
    State next = State::allocate(StateType::Int64Array, values.size() * kElementBytes);
    for (int i = 0; i < values.size(); ++i)
        next.write<int64_t>(i * kElementBytes, values.at(i));
    setState(next);
}

void Int64ArrayTranslator::emitStateChanged()
{
    emit arrayChanged();
    Translator::emitStateChanged();
}

void Int64ArrayTranslator::toJson(QJsonObject& json, State state)
{
    QJsonArray data;
    for (int64_t value : int64ElementsOf(state))
        data.append(double(value));
    json[QStringLiteral("data")] = data;
}

void Int64ArrayTranslator::fromJson(QJsonObject json)
{
    // 2^63 is no int64 but it is what toJson writes for the values just below
    // INT64_MAX (a double has 53 bits): read back as INT64_MAX. Anything
    // further out (1e19, NaN) is refused before a conversion that would be
    // undefined.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    QVector<int64_t> values;
    for (const QJsonValue& element : json.value(QStringLiteral("data")).toArray()) {
        const double number = element.toDouble(0.0);
        if (number == kTwoTo63) {
            values.append(INT64_MAX);
        } else if (number >= -kTwoTo63 && number < kTwoTo63) {
            values.append(int64_t(number));
        } else {
            qCWarning(lcStateMapTranslator) << "Int64ArrayTranslator::fromJson(): value out of range:" << number;
            return;
        }
    }
    setArray(values);
}

// --- LockFreeRingBufferTranslator -------------------------------------------

LockFreeRingBufferTranslator::LockFreeRingBufferTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

State LockFreeRingBufferTranslator::makeState(uint32_t capacity)
{
    State state = State::allocate(StateType::LockFreeRingBuffer, RingLayout::kDescriptorBytes + int32_t(capacity));
    setRingWord(state.writable(), RingLayout::kStorageOffsetOffset, RingLayout::kDescriptorBytes);
    setRingWord(state.writable(), RingLayout::kCapacityOffset, capacity);
    return state;
}

bool LockFreeRingBufferTranslator::acceptsState(const State& state)
{
    if (state.type != StateType::LockFreeRingBuffer || !state.data || state.size < RingLayout::kDescriptorBytes)
        return false;
    const uint64_t storage = ringWord(state.bytes(), RingLayout::kStorageOffsetOffset);
    const uint64_t capacity = ringWord(state.bytes(), RingLayout::kCapacityOffset);
    // The count word is used in place as an atomic, which needs its natural
    // alignment.
    const auto countAddress = reinterpret_cast<uintptr_t>(state.bytes() + RingLayout::kCountOffset);
    return storage >= uint64_t(RingLayout::kDescriptorBytes) && capacity > 0 &&
           storage + capacity <= uint64_t(state.size) &&
           countAddress % std::atomic_ref<int32_t>::required_alignment == 0;
}

// Audio thread: no allocation, no lock.
bool LockFreeRingBufferTranslator::writeRecord(const State& ring, const void* record, uint32_t bytes)
{
    if (!acceptsState(ring))
        return false;
    uint8_t* payload = ring.data.get();
    const uint32_t capacity = ringWord(payload, RingLayout::kCapacityOffset);
    uint8_t* storage = payload + ringWord(payload, RingLayout::kStorageOffsetOffset);
    const int64_t waiting = ringCount(payload).load();
    if (int64_t(capacity) < waiting + int64_t(bytes))
        return false;
    // The producer owns writePos; a position a peer wrote out of range is
    // brought back inside before use.
    const uint32_t at = ringWord(payload, RingLayout::kWritePosOffset) % capacity;
    const uint32_t first = std::min(bytes, capacity - at);
    const auto* source = static_cast<const uint8_t*>(record);
    std::memcpy(storage + at, source, first);
    std::memcpy(storage, source + first, bytes - first);
    setRingWord(payload, RingLayout::kWritePosOffset, uint32_t((uint64_t(at) + bytes) % capacity));
    ringCount(payload).fetch_add(int32_t(bytes));
    return true;
}

bool LockFreeRingBufferTranslator::readRecord(const State& ring, void* record, uint32_t bytes)
{
    if (!acceptsState(ring) || bytes == 0)
        return false;
    uint8_t* payload = ring.data.get();
    const uint32_t capacity = ringWord(payload, RingLayout::kCapacityOffset);
    const uint8_t* storage = payload + ringWord(payload, RingLayout::kStorageOffsetOffset);
    if (int64_t(ringCount(payload).load()) < int64_t(bytes))
        return false;
    const uint32_t at = ringWord(payload, RingLayout::kReadPosOffset) % capacity;
    const uint32_t first = std::min(bytes, capacity - at);
    auto* target = static_cast<uint8_t*>(record);
    std::memcpy(target, storage + at, first);
    std::memcpy(target + first, storage, bytes - first);
    setRingWord(payload, RingLayout::kReadPosOffset, uint32_t((uint64_t(at) + bytes) % capacity));
    ringCount(payload).fetch_sub(int32_t(bytes));
    return true;
}

int32_t LockFreeRingBufferTranslator::pendingBytes(const State& ring)
{
    if (!acceptsState(ring))
        return 0;
    return ringCount(ring.data.get()).load();
}

bool LockFreeRingBufferTranslator::write(const void* record, uint32_t bytes)
{
    return writeRecord(stateSnapshot(), record, bytes);
}

bool LockFreeRingBufferTranslator::read(void* record, uint32_t bytes)
{
    return readRecord(stateSnapshot(), record, bytes);
}

State LockFreeRingBufferTranslator::applyRequest(const State& current, const State&)
{
    emit changed();
    return current;
}

void LockFreeRingBufferTranslator::emitStateChanged()
{
    Translator::emitStateChanged();
}

void LockFreeRingBufferTranslator::toJson(QJsonObject&, State)
{
    notSerializable("LockFreeRingBufferTranslator::toJson()");
}

void LockFreeRingBufferTranslator::fromJson(QJsonObject)
{
    notSerializable("LockFreeRingBufferTranslator::fromJson()");
}
