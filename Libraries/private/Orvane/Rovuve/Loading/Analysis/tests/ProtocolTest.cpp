// The analyzer link's framing: what the decoder takes from a stream, what it
// leaves for later, and what it refuses, as a table of byte streams.
#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <limits>
#include <vector>

using Protocol = kivOfflineAnalysisProtocol;
using Status = Protocol::Status;
namespace oa = kivOfflineAnalysis;

namespace {

QByteArray number(double value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray number(float value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A message whose header fields are overwritten after encoding.
QByteArray forged(int32_t command, const QByteArray& payload, int64_t length, uint32_t crcXor = 0)
{
    QByteArray bytes = Protocol::encode(0, command, payload);
    std::memcpy(bytes.data() + 8, &length, sizeof length);
    uint32_t crc;
    std::memcpy(&crc, bytes.constData() + 16, sizeof crc);
    crc ^= crcXor;
    std::memcpy(bytes.data() + 16, &crc, sizeof crc);
    return bytes;
}

struct Read
{
    Status status;
    int32_t command;
    int payloadSize;
};

struct StreamCase
{
    const char* name;
    QByteArray stream;
    std::vector<Read> reads; // until the reader stops (Incomplete or BadLength)
    qint64 leftOver;         // bytes still unread at the end
};

} // namespace

TEST(AnalysisProtocol, CrcIsTheOneOfZlib)
{
    EXPECT_EQ(Protocol::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Protocol::crc32("", 0), 0u);
}

TEST(AnalysisProtocol, HeaderLayoutIsTheUnitsOne)
{
    const QByteArray bytes = Protocol::encode(7, 10, number(128.0));
    ASSERT_EQ(bytes.size(), 24 + 8);
    int32_t word0, command;
    int64_t length;
    uint32_t crc;
    std::memcpy(&word0, bytes.constData(), 4);
    std::memcpy(&command, bytes.constData() + 4, 4);
    std::memcpy(&length, bytes.constData() + 8, 8);
    std::memcpy(&crc, bytes.constData() + 16, 4);
    EXPECT_EQ(word0, 7);
    EXPECT_EQ(command, 10);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(crc, Protocol::crc32(bytes.constData() + 24, 8));
    const QByteArray empty = Protocol::encode(0, 9, {});
    EXPECT_EQ(empty.size(), 24);
    std::memcpy(&length, empty.constData() + 8, 8);
    std::memcpy(&crc, empty.constData() + 16, 4);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(crc, 0u);
}

TEST(AnalysisProtocol, StreamsAreReadMessageByMessage)
{
    const QByteArray started = Protocol::encode(0, 8, {});
    const QByteArray finished = Protocol::encode(0, 10, number(128.0));
    const QByteArray chunk = Protocol::encode(0, 4, QByteArray(1000, 'g'));
    const std::vector<StreamCase> cases = {
        {"23 bytes are no header", started.left(23), {}, 23},
        {"a header without all of its payload waits", finished.left(30), {}, 30},
        {"two messages in one buffer", started + finished, {{Status::Complete, 8, 0}, {Status::Complete, 10, 8}}, 0},
        {"a message and the start of the next", chunk + finished.left(10), {{Status::Complete, 4, 1000}}, 10},
        {"a bad CRC is consumed and the next message still read",
         forged(10, number(128.0), 8, 1) + started,
         {{Status::BadCrc, 10, 0}, {Status::Complete, 8, 0}},
         0},
        {"a negative length stops the stream", started + forged(4, "abc", -5),
         {{Status::Complete, 8, 0}, {Status::BadLength, 4, 0}}, 27},
        {"a length past any message stops the stream", forged(4, "abc", int64_t(1) << 40),
         {{Status::BadLength, 4, 0}}, 27},
        {"a length just past the limit", forged(6, {}, Protocol::kMaxPayloadSize + 1), {{Status::BadLength, 6, 0}}, 24},
        // The waveform of a very long recording fits: the limit is 256 MiB.
        {"a waveform of 200 MiB waits for its bytes", forged(7, {}, int64_t(200) << 20), {}, 24},
        {"256 MiB waits for its bytes", forged(7, {}, int64_t(256) << 20), {}, 24},
        {"one byte more than 256 MiB stops the stream", forged(7, {}, (int64_t(256) << 20) + 1),
         {{Status::BadLength, 7, 0}}, 24},
    };
    for (const StreamCase& c : cases) {
        QByteArray stream = c.stream;
        QBuffer device(&stream);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        std::vector<Read> reads;
        for (int guard = 0; guard < 10; ++guard) {
            const Protocol::Message m = Protocol::readMessage(&device);
            if (m.status == Status::Incomplete)
                break;
            reads.push_back({m.status, m.commandId, int(m.payload.size())});
            if (m.status == Status::BadLength)
                break;
        }
        ASSERT_EQ(reads.size(), c.reads.size()) << c.name;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].status, c.reads[i].status) << c.name << " #" << i;
            EXPECT_EQ(reads[i].command, c.reads[i].command) << c.name << " #" << i;
            EXPECT_EQ(reads[i].payloadSize, c.reads[i].payloadSize) << c.name << " #" << i;
        }
        EXPECT_EQ(device.bytesAvailable(), c.leftOver) << c.name;
    }
}

TEST(AnalysisProtocol, MessagesSurviveAnySplit)
{
    const QByteArray stream = Protocol::encode(0, 8, {}) + Protocol::encode(0, 3, number(0.25f)) +
                              Protocol::encode(0, 10, number(128.0));
    for (int cut = 0; cut <= stream.size(); ++cut) {
        QByteArray buffer;
        QBuffer device(&buffer);
        device.open(QIODevice::ReadWrite);
        std::vector<int32_t> commands;
        auto drain = [&] {
            for (;;) {
                const Protocol::Message m = Protocol::readMessage(&device);
                if (m.status != Status::Complete)
                    return;
                commands.push_back(m.commandId);
            }
        };
        // Appends behind the read position, as a socket's buffer grows.
        auto feed = [&](const QByteArray& part) {
            const qint64 at = device.pos();
            buffer.append(part);
            device.seek(at);
        };
        feed(stream.left(cut));
        drain();
        feed(stream.mid(cut));
        drain();
        EXPECT_EQ(commands, (std::vector<int32_t>{8, 3, 10})) << "cut at " << cut;
    }
}

TEST(AnalysisProtocol, NextCommandLogsABadCrcOnce)
{
    QByteArray stream = forged(10, number(128.0), 8, 0x10) + Protocol::encode(0, 8, {});
    QBuffer device(&stream);
    device.open(QIODevice::ReadOnly);
    kiv::testing::LogCapture log;
    EXPECT_EQ(Protocol::nextCommand(&device).first, 0);
    EXPECT_EQ(log.count(QtWarningMsg,
                        "kivOfflineAnalysisProtocol::nextCommand: CRC check failed, data read from the socket but "
                        "ignored (commandId:10)"),
              1);
    EXPECT_EQ(Protocol::nextCommand(&device).first, 8);
}

TEST(AnalysisProtocol, RepliesAreCheckedBeforeTheyAreTrusted)
{
    struct Case
    {
        int32_t command;
        QByteArray payload;
        oa::Command expected; // None: refused
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {3, number(0.5f), oa::Progress, 0.5},
        {3, number(0.5), oa::None, 0},
        {3, QByteArray(), oa::None, 0},
        {3, number(std::numeric_limits<float>::infinity()), oa::None, 0},
        {10, number(128.0), oa::Finished, 128.0},
        {10, number(128.0f), oa::None, 0},
        {10, number(nan), oa::None, 0},
        {4, QByteArray("grid"), oa::BeatDataChunk, 0},
        {7, QByteArray(), oa::HighResolutionWaveChunk, 0},
        {8, QByteArray(), oa::Started, 0},
        {9, QByteArray("x"), oa::Stopped, 0},
        {11, QByteArray(), oa::Failed, 0},
        {1, QByteArray(), oa::None, 0},
        {12, QByteArray(), oa::None, 0},
        {0, QByteArray(), oa::None, 0},
        {-3, QByteArray(), oa::None, 0},
        {99, QByteArray(), oa::None, 0},
    };
    for (const Case& c : cases) {
        const oa::AnalyzerReply reply = oa::interpretAnalyzerMessage(c.command, c.payload);
        EXPECT_EQ(reply.command, c.expected) << "command " << c.command << " of " << c.payload.size() << " bytes";
        EXPECT_EQ(reply.problem.isEmpty(), c.expected != oa::None) << "command " << c.command;
        if (c.expected == oa::Progress || c.expected == oa::Finished) {
            EXPECT_DOUBLE_EQ(reply.value, c.value);
        }
    }
}

TEST(AnalysisProtocol, StartPayloadCarriesSettingsAndPath)
{
    oa::Settings settings;
    settings.minTempo = 70;
    settings.maxTempo = 180;
    settings.detectKey = false;
    const QString path = QStringLiteral("/media/drive/Tracks/Ünïcode 128.flac");
    const QByteArray payload = oa::startPayload(settings.toBytes(), path);
    EXPECT_EQ(payload.size(), 12 + path.toUtf8().size());
    oa::Settings read;
    QString readPath;
    ASSERT_TRUE(oa::parseStartPayload(payload, read, readPath));
    EXPECT_EQ(read.minTempo, 70);
    EXPECT_EQ(read.maxTempo, 180);
    EXPECT_FALSE(read.detectKey);
    EXPECT_TRUE(read.importKeys);
    EXPECT_EQ(readPath, path);

    for (const QByteArray& bad : {QByteArray(11, '\0'), QByteArray(12, '\0'), QByteArray(12, '\0') + "\xff\xfe",
                                  QByteArray(12, '\0') + QByteArray("a\0b", 3)})
        EXPECT_FALSE(oa::parseStartPayload(bad, read, readPath)) << bad.toHex().constData();
}
