// One track's analysis by one analyzer process: sends the start command with
// the requester's settings and the track path over the connection the
// analysis manager pairs it with, and turns the analyzer's replies into
// signals (progress, result chunks, started, stopped, finished, error).
//
// Replies before "started" are ignored, as are the requester's results after
// the end. A reply no analyzer may send (bad CRC, a length past any message,
// an unknown command, a progress or tempo that is not one finite number), a
// lost connection and a job over its time limit are not the requester's to
// handle: the job reports them to the manager (connectionFailed), which
// retries a lost connection once and otherwise fails the job.
//
// Threads: lives and runs on the manager's thread; requesters on other
// threads get its signals through queued connections.
// Owner: created by the requester, deleted later by the manager at its end.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class AnalysisJob : public QObject
{
    Q_OBJECT

public:
    enum Error {
        // The connection failed or closed (after the one retry).
        ConnectionError = 0,
        // The analyzer reported a failure (command 11).
        AnalyzerError = 1,
        // The analyzer sent something no analyzer may send.
        MalformedMessage = 2,
        // The analysis took longer than the job's time limit.
        TimeLimitExceeded = 3,
    };
    Q_ENUM(Error)

    // A day's worth of a long mix is analysed well within this.
    static constexpr int kDefaultTimeLimitMs = 10 * 60 * 1000;

    // settings: the 12-byte settings record, sent unchanged.
    AnalysisJob(const QString& path, const QByteArray& settings);
    ~AnalysisJob() override;

    QString path() const { return m_path; }
    QByteArray settings() const { return m_settings; }
    bool isStarted() const { return m_started; }
    bool isStopRequested() const { return m_stopRequested; }
    QTcpSocket* connection() const { return m_connection; }

    // Manager side.
    void setConnection(QTcpSocket* connection) { m_connection = connection; }
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    bool wasRetried() const { return m_retried; }
    // Forgets the lost connection so that the job can start afresh on another.
    void prepareRetry();
    // Ends the job with an error on the requester's side.
    void fail(AnalysisJob::Error error);
    // Cuts every link between the connection and the job.
    void detachConnection();

signals:
    void started();
    void stopped();
    void finished(double bpm);
    void error(AnalysisJob::Error error);
    void progress(double progress);
    void beatDataChunkReceived(QByteArray beatDataChunk);
    void trackDataChunkReceived(QByteArray trackDataChunk);
    void overviewWaveChunkReceived(QByteArray overviewWaveChunk);
    void highResolutionWaveChunkReceived(QByteArray highResolutionWaveChunk);
    // To the manager: the connection is gone or can no longer be trusted.
    void connectionFailed(AnalysisJob::Error reason, QString detail);

public slots:
    void start();
    void stop();

private slots:
    void onReadyRead();
    void onSocketErrorOrDisconnect();
    void onTimeLimit();

private:
    // Handles every complete message waiting; false once the job has ended
    // or its connection was reported failed.
    bool readReplies();
    void report(AnalysisJob::Error reason, const QString& detail);
    void end();

    QString m_path;
    bool m_started = false;
    bool m_stopRequested = false;
    bool m_retried = false;
    bool m_ended = false;
    bool m_reported = false;
    QByteArray m_settings;
    QPointer<QTcpSocket> m_connection;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    QTimer m_timeLimit;
    QElapsedTimer m_clock;
};

Q_DECLARE_METATYPE(AnalysisJob::Error)
Q_DECLARE_METATYPE(QPointer<AnalysisJob>)
