#pragma once

// Translators whose payload is raw data rather than a number or a text:
// - PingTranslator (code 9): a request-answer marker with two counters.
// - BufferTranslator (code 20): an opaque buffer with a sub-type word.
// - ByteArrayTranslator (code 15): a byte blob (update data, track data).
// - Int64ArrayTranslator (code 17): 64-bit integers (track identifiers).
// - LockFreeRingBufferTranslator (code 24): a single-producer,
//   single-consumer byte ring through which the deck's audio processing hands
//   play positions to the display and the controller layer.
//
// Threads: as every translator (setters on the caller's thread, readers take
// snapshots), except the ring: see LockFreeRingBufferTranslator.
// Ownership: held by the Property through kiv::refptr, made by the factory.
// Never: the ping, buffer and ring translators are never written to state
// files (their JSON operations end the program).

#include "Rovuve/StateMap/Translator.h"

#include <QByteArray>
#include <QVector>

#include <cstdint>

Q_DECLARE_METATYPE(QVector<int64_t>)

class PingTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int toTime READ toTime NOTIFY timeChanged)
    Q_PROPERTY(int fromTime READ fromTime NOTIFY timeChanged)

public:
    static constexpr int kPayloadBytes = 8;
    static constexpr int32_t kPingRequest = 1055;

    explicit PingTranslator(kiv::WeakCounter* owner);

    int toTime();
    int fromTime();
    Q_INVOKABLE void ping();

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void timeChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

class BufferTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int subType READ subType NOTIFY subTypeChanged)

public:
    explicit BufferTranslator(kiv::WeakCounter* owner);

    // The first word; 0 when the payload is shorter than 4 bytes.
    int subType();
    virtual const char* getValueType();

    void emitStateChanged() override;

signals:
    void subTypeChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

class ByteArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QByteArray bytearray READ bytearray WRITE setBytearray NOTIFY valueChanged)
    Q_PROPERTY(qulonglong size READ size NOTIFY valueChanged)

public:
    explicit ByteArrayTranslator(kiv::WeakCounter* owner);

    QByteArray bytearray();
    void setBytearray(const QByteArray& bytes);
    qulonglong size();

    void emitStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

class Int64ArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QVector<int64_t> array READ array WRITE setArray NOTIFY arrayChanged)

public:
    static constexpr int kElementBytes = 8;

    explicit Int64ArrayTranslator(kiv::WeakCounter* owner);

    QVector<int64_t> array();
    void setArray(const QVector<int64_t>& values);

    void emitStateChanged() override;

signals:
    void arrayChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

// The ring lives entirely inside its State payload: a descriptor followed by
// the storage. Nothing in it is an address, so the storage lives exactly as
// long as the last State sharing the buffer, and a byte copy of the payload
// (a peer, a snapshot copy) is a complete ring of its own rather than a
// pointer into another process's memory.
//
// Threads: exactly one producer thread (writeRecord) and one consumer thread
// (readRecord) per ring, lock-free; count is the only field both change, with
// sequentially consistent atomic read-modify-writes. The producer's bytes are
// published by the count increment, so the consumer never sees a torn record.
// Both hold a State (or the property) while they use the ring; a ring State
// must not be replaced while a producer or consumer works on the old one.
// Never: block, allocate or throw in writeRecord/readRecord (audio thread).
namespace RingLayout {
constexpr int kStorageOffsetOffset = 0; // u32: payload offset of the storage
constexpr int kCapacityOffset = 4;      // u32: storage bytes
constexpr int kCountOffset = 8;         // i32: bytes written and not yet read
constexpr int kWritePosOffset = 12;     // u32: producer's next offset
constexpr int kReadPosOffset = 16;      // u32: consumer's next offset
constexpr int kDescriptorBytes = 24;    // storage starts 8-byte aligned
} // namespace RingLayout

class LockFreeRingBufferTranslator : public Translator
{
    Q_OBJECT

public:
    // One ring per deck and property: 50 position records of 72 bytes or 75
    // of 48 bytes.
    static constexpr uint32_t kDeckRingBytes = 3600;

    explicit LockFreeRingBufferTranslator(kiv::WeakCounter* owner);

    // A fresh ring State of code 24 with `capacity` bytes of storage, all
    // positions 0.
    static State makeState(uint32_t capacity);
    // Code 24 with a descriptor whose storage lies inside the payload.
    static bool acceptsState(const State& state);

    // Audio thread (producer): false when the ring is full or the State is no
    // ring; the record is dropped then.
    static bool writeRecord(const State& ring, const void* record, uint32_t bytes);
    // Consumer: false when fewer than `bytes` bytes are waiting.
    static bool readRecord(const State& ring, void* record, uint32_t bytes);
    static int32_t pendingBytes(const State& ring);

    // The same on the translator's current State.
    bool write(const void* record, uint32_t bytes);
    bool read(void* record, uint32_t bytes);

    // A request never changes the descriptor: it only makes the translator
    // and the property's observers signal a change.
    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void changed();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};
