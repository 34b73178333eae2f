// The framing of the messages between Orvane and its analyzer processes, in
// both directions: a 24-byte header (a sender's word, the command id, the
// payload length as a 64-bit value, the CRC-32 of the payload, padding) and
// the payload. Little-endian, as the units are.
//
// The decoder reads input from another process: a length that no message
// can have, or a payload whose CRC does not match, is reported as malformed
// rather than trusted, and nothing it reads can make it allocate more than
// kMaxPayloadSize.
//
// Threads: stateless apart from the CRC table, which is built once behind
// the static-initialisation guard; the device forms run on the thread that
// owns the device.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

class QIODevice;

namespace kivOfflineAnalysis {

enum Command : int32_t {
    None = 0,
    StartAnalysis = 1,
    StopAnalysis = 2,
    Progress = 3,
    BeatDataChunk = 4,
    TrackDataChunk = 5,
    OverviewWaveChunk = 6,
    HighResolutionWaveChunk = 7,
    Started = 8,
    Stopped = 9,
    Finished = 10,
    Failed = 11,
    Quit = 12,
};

// The analysis settings record at the head of the start message: kept as
// the 12 bytes the requester filled, only read here to name its fields.
struct Settings
{
    static constexpr int kSize = 12;
    int32_t minTempo = 58;
    int32_t maxTempo = 195;
    bool detectKey = true;
    bool importKeys = true;
    bool force = true;
    uint8_t spare = 0;

    QByteArray toBytes() const;
    // Null when fewer than kSize bytes are given.
    static bool fromBytes(const QByteArray& bytes, Settings& settings);
};

// The start message's payload: the settings bytes and the path in UTF-8.
QByteArray startPayload(const QByteArray& settings, const QString& path);
// False when the payload is shorter than the settings record or the path is
// empty or not valid UTF-8.
bool parseStartPayload(const QByteArray& payload, Settings& settings, QString& path);

// What a message from the analyzer means. Command None with a problem text
// for a message no analyzer may send: an id that is not one of its replies,
// or a progress or tempo that is not exactly one finite number.
struct AnalyzerReply
{
    Command command = None;
    // Progress (0 to 1) or tempo in BPM.
    double value = 0.0;
    QString problem;
};
AnalyzerReply interpretAnalyzerMessage(int32_t commandId, const QByteArray& payload);

} // namespace kivOfflineAnalysis

class kivOfflineAnalysisProtocol
{
public:
    static constexpr int kHeaderSize = 24;
    // Above the high-resolution waveform of a recording of many hours; a
    // header that announces more (or a negative length) is not a message of
    // the analyzer, and its connection is given up.
    static constexpr int64_t kMaxPayloadSize = int64_t(256) * 1024 * 1024;
    static constexpr int kWriteWaitMs = 15000;

    enum class Status {
        Incomplete, // not all of the message has arrived; nothing consumed
        Complete,   // a message with a matching CRC
        BadCrc,     // a whole message whose CRC does not match; consumed
        BadLength,  // a header announcing a negative or oversized payload: the stream has no framing left
    };

    struct Message
    {
        Status status = Status::Incomplete;
        int32_t word0 = 0;
        int32_t commandId = 0;
        QByteArray payload;
        // Bytes the message took from the input (0 unless Complete or BadCrc).
        int64_t consumed = 0;
    };

    // CRC-32 of IEEE 802.3 / zlib; 0 for no bytes.
    static uint32_t crc32(const char* data, int64_t size);

    static QByteArray encode(int32_t word0, int32_t commandId, const QByteArray& payload);
    // The message at the start of a buffer.
    static Message decode(const char* data, int64_t size);

    // Writes one message; first waits up to kWriteWaitMs for bytes still
    // queued. Nothing for a null device. Returns the result of the last write.
    static int64_t sendMessage(QIODevice* device, int32_t word0, int32_t commandId, const QByteArray& payload);
    // The next message waiting on the device; consumes it when Complete or
    // BadCrc, and nothing otherwise. Logs nothing: the caller decides.
    static Message readMessage(QIODevice* device);
    // The plain form: (command id, payload) of the next good message, or
    // (0, empty) when none is complete; a message with a bad CRC is consumed
    // and logged.
    static std::pair<int32_t, QByteArray> nextCommand(QIODevice* device);

    // The text of a status for log lines.
    static const char* describe(Status status);
};
