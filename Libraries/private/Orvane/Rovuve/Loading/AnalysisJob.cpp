#include "Rovuve/Loading/AnalysisJob.h"

#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"

namespace oa = kivOfflineAnalysis;
using Protocol = kivOfflineAnalysisProtocol;

AnalysisJob::AnalysisJob(const QString& path, const QByteArray& settings)
    : m_path(path)
    , m_settings(settings)
{
    qRegisterMetaType<AnalysisJob::Error>();
    qRegisterMetaType<QPointer<AnalysisJob>>();
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &AnalysisJob::onTimeLimit);
}

AnalysisJob::~AnalysisJob()
{
    // The manager gives up this job's analyzer when it sees the job destroyed,
    // from QObject's destructor: the socket's disconnect must not reach slots
    // of a job whose own members are already gone.
    detachConnection();
}

void AnalysisJob::start()
{
    if (m_started || !m_connection)
        return;
    QTcpSocket* socket = m_connection;
    connect(socket, &QTcpSocket::readyRead, this, &AnalysisJob::onReadyRead, Qt::UniqueConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, &AnalysisJob::onSocketErrorOrDisconnect, Qt::UniqueConnection);
    connect(socket, &QTcpSocket::disconnected, this, &AnalysisJob::onSocketErrorOrDisconnect, Qt::UniqueConnection);
    m_clock.start();
    m_timeLimit.start(m_timeLimitMs);
    Protocol::sendMessage(socket, 0, oa::StartAnalysis, oa::startPayload(m_settings, m_path));
}

void AnalysisJob::stop()
{
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    if (m_connection)
        Protocol::sendMessage(m_connection, 0, oa::StopAnalysis, QByteArray());
}

void AnalysisJob::prepareRetry()
{
    detachConnection();
    m_connection = nullptr;
    m_started = false;
    m_reported = false;
    m_retried = true;
}

void AnalysisJob::fail(AnalysisJob::Error reason)
{
    if (m_ended)
        return;
    end();
    emit error(reason);
}

void AnalysisJob::detachConnection()
{
    m_timeLimit.stop();
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
}

void AnalysisJob::end()
{
    m_ended = true;
    detachConnection();
}

void AnalysisJob::onReadyRead()
{
    readReplies();
}

bool AnalysisJob::readReplies()
{
    while (!m_ended && !m_reported && m_connection) {
        const Protocol::Message message = Protocol::readMessage(m_connection);
        if (message.status == Protocol::Status::Incomplete)
            return true;
        if (message.status != Protocol::Status::Complete) {
            report(MalformedMessage, QStringLiteral("%1 (command %2)")
                                                        .arg(QLatin1String(Protocol::describe(message.status)))
                                                        .arg(message.commandId));
            return false;
        }
        const oa::AnalyzerReply reply = oa::interpretAnalyzerMessage(message.commandId, message.payload);
        if (reply.command == oa::None) {
            report(MalformedMessage, reply.problem);
            return false;
        }
        if (reply.command == oa::Started) {
            m_started = true;
            emit started();
            continue;
        }
        if (!m_started)
            continue;
        switch (reply.command) {
        case oa::Progress:
            emit progress(reply.value);
            break;
        case oa::BeatDataChunk:
            emit beatDataChunkReceived(message.payload);
            break;
        case oa::TrackDataChunk:
            emit trackDataChunkReceived(message.payload);
            break;
        case oa::OverviewWaveChunk:
            emit overviewWaveChunkReceived(message.payload);
            break;
        case oa::HighResolutionWaveChunk:
            emit highResolutionWaveChunkReceived(message.payload);
            break;
        case oa::Stopped:
            end();
            emit stopped();
            return false;
        case oa::Finished:
            end();
            emit finished(reply.value);
            return false;
        case oa::Failed:
            end();
            emit error(AnalyzerError);
            return false;
        default:
            break;
        }
    }
    return !m_ended && !m_reported;
}

void AnalysisJob::report(AnalysisJob::Error reason, const QString& detail)
{
    if (m_ended || m_reported)
        return;
    m_reported = true;
    detachConnection();
    emit connectionFailed(reason, detail);
}

void AnalysisJob::onSocketErrorOrDisconnect()
{
    // What the analyzer wrote before it went still counts.
    if (!readReplies())
        return;
    report(ConnectionError, m_connection ? m_connection->errorString() : QStringLiteral("connection gone"));
}

void AnalysisJob::onTimeLimit()
{
    report(TimeLimitExceeded,
           QStringLiteral("no result after %1 ms").arg(m_clock.isValid() ? m_clock.elapsed() : m_timeLimitMs));
}
