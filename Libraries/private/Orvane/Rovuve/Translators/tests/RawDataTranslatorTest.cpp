// Ping, byte array, int64 array, buffer and the play-position ring.

#include "Rovuve/Translators/tests/TranslatorTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <climits>
#include <atomic>
#include <thread>

using translator_test::MapFixture;
using translator_test::SignalCounter;

namespace {

// A position record as the deck's audio processing writes it: a sequence
// number and fields derived from it, so a torn or reordered record shows.
struct PositionRecord
{
    uint64_t sequence;
    double samplePosition;
    std::array<uint64_t, 7> check;
};
static_assert(sizeof(PositionRecord) == 72);

PositionRecord recordFor(uint64_t sequence)
{
    PositionRecord r{sequence, double(sequence) * 512.0, {}};
    for (size_t i = 0; i < r.check.size(); ++i)
        r.check[i] = sequence * 0x9E3779B97F4A7C15ull + i;
    return r;
}

bool isIntact(const PositionRecord& r)
{
    return r.samplePosition == double(r.sequence) * 512.0 && r.check == recordFor(r.sequence).check;
}

} // namespace

using RawDataTest = MapFixture;

TEST_F(RawDataTest, PingAnswers)
{
    auto t = make<PingTranslator>(State::allocate(StateType::Ping, 8), "/Ping");
    SignalCounter times(t.get(), &PingTranslator::timeChanged);
    t->ping();
    EXPECT_EQ(t->toTime(), 0);
    EXPECT_EQ(t->fromTime(), 1);
    EXPECT_EQ(times.count, 1);

    // A negative fromTime counts down with each notification, and stops at
    // the bottom of the range instead of wrapping.
    for (const int32_t from : {-5, INT32_MIN + 1, INT32_MIN}) {
        State start = t->stateSnapshot().copyForWrite();
        start.write<int32_t>(PingTranslator::kPayloadBytes - 4, from);
        t->setState(start);
        EXPECT_EQ(t->fromTime(), from == INT32_MIN ? INT32_MIN : from - 1) << from;
    }
}

TEST_F(RawDataTest, ByteAndInt64Arrays)
{
    auto bytes = make<ByteArrayTranslator>(State::allocate(StateType::ByteArray, 3), "/Test/Bytes");
    SignalCounter changes(bytes.get(), &ByteArrayTranslator::valueChanged);
    bytes->setBytearray(QByteArray());
    EXPECT_TRUE(bytes->bytearray().isEmpty());
    EXPECT_EQ(bytes->size(), 0u);
    EXPECT_EQ(changes.count, 1);
    bytes->setBytearray(QByteArray("\x01\x02\xff", 3));
    QJsonObject json;
    bytes->toJson(json, bytes->stateSnapshot());
    EXPECT_EQ(json.value(QStringLiteral("state")).toString(), QStringLiteral("AQL/"));
    bytes->setBytearray(QByteArray());
    bytes->fromJson(json);
    EXPECT_EQ(bytes->bytearray(), QByteArray("\x01\x02\xff", 3));

    auto ids = make<Int64ArrayTranslator>(State::allocate(StateType::Int64Array, 0), "/Test/Ids");
    const int64_t big = (int64_t(1) << 53) + 1;
    ids->setArray({1, -2, big});
    EXPECT_EQ(ids->array(), QVector<int64_t>({1, -2, big}));
    QJsonObject idJson;
    ids->toJson(idJson, ids->stateSnapshot());
    EXPECT_EQ(idJson.value(QStringLiteral("data")).toArray().at(2).toDouble(), double(int64_t(1) << 53));

    // Numbers no int64 holds are refused whole; the top values come back
    // from their own JSON form as INT64_MAX.
    for (const double outside : {1e19, -1e19, 1e300}) {
        ids->fromJson(QJsonObject{{"data", QJsonArray{1.0, outside}}});
        EXPECT_EQ(ids->array(), QVector<int64_t>({1, -2, big})) << outside;
    }
    ids->setArray({int64_t(0x7fffffffffffff01), INT64_MIN});
    ids->toJson(idJson, ids->stateSnapshot());
    ids->fromJson(idJson);
    EXPECT_EQ(ids->array(), QVector<int64_t>({INT64_MAX, INT64_MIN}));

    auto buffer = make<BufferTranslator>(State::allocate(StateType::Buffer, 2), "/Test/Buffer");
    EXPECT_EQ(buffer->subType(), 0);
}

TEST_F(RawDataTest, RingFillsWrapsAndRefuses)
{
    constexpr uint32_t kRecord = 48;
    auto t = make<LockFreeRingBufferTranslator>(
        LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes),
        "/Private/Deck1/MidiSamplePosition");
    ASSERT_TRUE(t);
    std::array<uint8_t, kRecord> record{};
    for (int i = 0; i < 75; ++i) {
        record.fill(uint8_t(i));
        ASSERT_TRUE(t->write(record.data(), kRecord)) << i;
    }
    EXPECT_FALSE(t->write(record.data(), kRecord));
    ASSERT_TRUE(t->read(record.data(), kRecord));
    EXPECT_EQ(record[0], 0);
    record.fill(0xAB);
    EXPECT_TRUE(t->write(record.data(), kRecord)); // wraps to the start of the storage
    for (int i = 1; i < 75; ++i) {
        ASSERT_TRUE(t->read(record.data(), kRecord));
        EXPECT_EQ(record[47], uint8_t(i));
    }
    ASSERT_TRUE(t->read(record.data(), kRecord));
    EXPECT_EQ(record[0], 0xAB);
    EXPECT_FALSE(t->read(record.data(), kRecord));
}

TEST_F(RawDataTest, RecordStraddlingTheEndReadsBackIntact)
{
    const State ring = LockFreeRingBufferTranslator::makeState(100);
    std::array<uint8_t, 40> out{};
    std::array<uint8_t, 40> in{};
    for (int round = 0; round < 10; ++round) {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t(round * 40 + i);
        ASSERT_TRUE(LockFreeRingBufferTranslator::writeRecord(ring, in.data(), 40));
        ASSERT_TRUE(LockFreeRingBufferTranslator::readRecord(ring, out.data(), 40));
        EXPECT_EQ(in, out) << round;
    }
}

TEST_F(RawDataTest, RingDescriptorFromOutsideIsChecked)
{
    State broken = LockFreeRingBufferTranslator::makeState(64);
    broken.write<uint32_t>(RingLayout::kCapacityOffset, 1 << 20);
    uint8_t record[8] = {};
    EXPECT_FALSE(LockFreeRingBufferTranslator::writeRecord(broken, record, 8));
    EXPECT_FALSE(LockFreeRingBufferTranslator::readRecord(State::allocate(StateType::LockFreeRingBuffer, 10), record, 8));
    // A request only signals; the descriptor stays.
    auto t = make<LockFreeRingBufferTranslator>(LockFreeRingBufferTranslator::makeState(64));
    const State before = t->stateSnapshot();
    SignalCounter changed(t.get(), &LockFreeRingBufferTranslator::changed);
    map->receiveRequest("/Test/Value", State::allocate(1234, 0));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(t->stateSnapshot().data, before.data);
}

TEST_F(RawDataTest, PositionRingBetweenTwoThreadsLosesAndTearsNothing)
{
    auto t = make<LockFreeRingBufferTranslator>(
        LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes),
        "/Private/Deck1/SamplePosition");
    ASSERT_TRUE(t);
    constexpr uint64_t kRecords = 200000;
    std::atomic<bool> failed{false};

    // Producer: every record is retried until the consumer has made room, so
    // each sequence number must arrive exactly once and in order.
    std::thread producer([&] {
        const State ring = t->stateSnapshot();
        for (uint64_t i = 0; i < kRecords && !failed.load(); ++i) {
            const PositionRecord r = recordFor(i);
            while (!LockFreeRingBufferTranslator::writeRecord(ring, &r, sizeof(r))) {
                if (failed.load())
                    return;
                std::this_thread::yield();
            }
        }
    });
    std::thread consumer([&] {
        const State ring = t->stateSnapshot();
        uint64_t expected = 0;
        PositionRecord r{};
        while (expected < kRecords) {
            if (!LockFreeRingBufferTranslator::readRecord(ring, &r, sizeof(r))) {
                std::this_thread::yield();
                continue;
            }
            if (r.sequence != expected || !isIntact(r)) {
                failed.store(true);
                ADD_FAILURE() << "record " << expected << " arrived as " << r.sequence;
                return;
            }
            ++expected;
        }
    });
    producer.join();
    consumer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(LockFreeRingBufferTranslator::pendingBytes(t->stateSnapshot()), 0);
}
