#include "Assignments/RecordAndPlayback.h"

#include "kivUtils/HandOff.h"

#include <QDebug>

#include <set>

namespace kivAssignments::Midi
{
namespace
{
// The record files being written, so that two controllers never interleave
// their records in one file.
std::mutex gClaimsLock;
std::set<QString> gClaimedFiles;

bool claim(const QString& path)
{
    std::lock_guard<std::mutex> guard(gClaimsLock);
    return gClaimedFiles.insert(path).second;
}

void release(const QString& path)
{
    std::lock_guard<std::mutex> guard(gClaimsLock);
    gClaimedFiles.erase(path);
}
} // namespace

std::optional<MidiRecord> readMidiRecord(QDataStream& in)
{
    MidiRecord record;
    qint64 time = 0;
    quint32 length = 0;
    in >> time >> length;
    if (in.status() != QDataStream::Ok || length > RecordAndPlayback::kMaxRecordBytes)
        return std::nullopt;
    record.timeMs = time;
    record.bytes.resize(length);
    if (length > 0 && in.readRawData(reinterpret_cast<char*>(record.bytes.data()), int(length)) != int(length))
        return std::nullopt;
    return record;
}

RecordAndPlayback::RecordAndPlayback(kivDeviceCallback* callback, QString filePath)
    : m_callback(callback), m_file(std::move(filePath))
{
    setObjectName(QStringLiteral("RecordAndPlayback"));
}

RecordAndPlayback::~RecordAndPlayback()
{
    stop();
}

void RecordAndPlayback::stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    stopLocked();
}

void RecordAndPlayback::stopLocked()
{
    m_state = Stopped;
    if (isRunning())
        wait();
    // QThread orders the end of the playback loop before this point with
    // futexes inside QtCore, which the thread checker cannot follow.
    kiv::handOffAcquire(this);
    m_file.close();
    if (m_claimedFile) {
        release(m_file.fileName());
        m_claimedFile = false;
    }
}

bool RecordAndPlayback::startRecording()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != Stopped)
        return false;
    stopLocked();
    if (!claim(m_file.fileName()))
        return false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        release(m_file.fileName());
        return false;
    }
    m_claimedFile = true;
    qInfo() << "Starting midi recording";
    m_timer.restart();
    m_state = Recording;
    return true;
}

bool RecordAndPlayback::startPlayback()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != Stopped)
        return false;
    stopLocked();
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_state = Playing;
    start(QThread::currentThread()->priority() == QThread::InheritPriority ? QThread::NormalPriority
                                                                          : QThread::currentThread()->priority());
    return true;
}

void RecordAndPlayback::recordMessages(int32_t count, const kivMidiMessage* messages)
{
    if (m_state.load() != Recording)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state.load() != Recording)
        return;
    QDataStream out(&m_file);
    for (int32_t i = 0; i < count; ++i) {
        out << qint64(m_timer.elapsed()) << quint32(messages[i].bytes.size());
        out.writeRawData(reinterpret_cast<const char*>(messages[i].bytes.data()), int(messages[i].bytes.size()));
    }
}

void RecordAndPlayback::run()
{
    qDebug() << "Starting playback";
    QDataStream in(&m_file);
    m_timer.restart();
    std::optional<MidiRecord> pending;
    bool deliveredThisRound = false;
    while (m_state.load() == Playing) {
        // Only with nothing pending: the last record of a round is read before
        // it is due, and the file is at its end while it waits.
        if (!pending && (m_file.atEnd() || in.status() != QDataStream::Ok)) {
            // A file without one whole record would spin here: it rests a
            // moment before it starts over.
            if (!deliveredThisRound)
                QThread::msleep(100);
            deliveredThisRound = false;
            m_timer.restart();
            m_file.seek(0);
            in.resetStatus();
            pending.reset();
        }
        if (!pending) {
            pending = readMidiRecord(in);
            if (!pending) {
                m_file.seek(m_file.size()); // damaged: start over
                continue;
            }
            if (pending->bytes.empty()) {
                pending.reset();
                continue;
            }
        }
        const int64_t now = m_timer.elapsed();
        if (now < pending->timeMs) {
            QThread::msleep(std::min<int64_t>(pending->timeMs - now, 50));
            continue;
        }
        kivMidiMessage message;
        message.bytes = std::move(pending->bytes);
        pending.reset();
        m_callback->processMidi(nullptr, 1, &message);
        deliveredThisRound = true;
    }
    qDebug() << "Playback done";
    kiv::handOffRelease(this); // seen by stop() once the thread has ended
}
} // namespace kivAssignments::Midi
