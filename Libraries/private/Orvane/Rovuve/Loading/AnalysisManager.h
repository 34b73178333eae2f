// Owner of the analyzer processes and the queue of analysis jobs. Each
// analyzer connects back to the manager's local TCP server; every accepted
// connection is one analyzer ready for work. Every 500 ms queued jobs are
// paired with idle connections, oldest with oldest.
//
// A connection that is lost, or that sends what no analyzer may send, is
// given up and one new analyzer is started in its place, whether it was idle
// or working. A job whose connection was lost is retried once, at the head
// of the queue; the second loss fails it. A malformed message or a job over
// its time limit fails the job at once, with one log line.
//
// Threads: everything runs on the thread that made the manager; other
// threads queue jobs through the queued invocation of addJobToQueue and stop
// them through stopAnalysisDeferred.
// Owner: the track-data factory's thread keeps it (one per program); it owns
// its server, timer and processes; jobs are deleted later when they end.
#pragma once

#include "Rovuve/Loading/AnalysisJob.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class AnalysisManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kProcessIntervalMs = 500;
    static constexpr int kQuitWaitMs = 3000;

    // Listens on the local host (the program ends when it cannot) and starts
    // analyzerCount analyzers (one with the option "onlyOneAnalyzer"). An
    // empty analyzerPath looks for the program named by the application's
    // property "Kestrune" in the program's directory.
    explicit AnalysisManager(int analyzerCount = 0, QObject* parent = nullptr, const QString& analyzerPath = {});
    ~AnalysisManager() override;

    // The manager the track data start their analyses with (null: none).
    static AnalysisManager* shared();
    static void setShared(AnalysisManager* manager);

    void setAnalyzerPath(const QString& path) { m_analyzerPath = path; }
    const QString& analyzerPath() const { return m_analyzerPath; }
    // The time limit of jobs paired from now on.
    void setJobTimeLimit(int milliseconds) { m_jobTimeLimitMs = milliseconds; }

    QTcpServer* server() { return m_server; }
    const QList<QPointer<QProcess>>& processes() const { return m_processes; }
    int idleConnectionCount() const { return m_idleConnections.size(); }
    int pendingJobCount() const { return m_pendingJobs.size(); }
    int runningJobCount() const { return m_runningJobs.size(); }

    // Starts one more analyzer: port of the server as first argument, pinned to the
    // CPU its position in the start order picks, with a lowered priority.
    void startAnalyzerProcess();

    // The CPU of the analyzer started as number startIndex (0-based).
    static int cpuForAnalyzer(int startIndex);

    // Queues a job from any thread: moves it to the manager's thread and
    // invokes addJobToQueue queued.
    void queueJob(AnalysisJob* job);

signals:
    void stopAnalysisDeferred(QString path);
    void analyzerOutput(const QString& processName, const QByteArray& output);

public slots:
    void onNewConnection();
    void onSocketDisconnectOrError();
    void onJobError(AnalysisJob::Error error);
    void onJobStoppedOrFinished();
    void process();
    void onProcessOutputReadyRead();
    void addJobToQueue(QPointer<AnalysisJob> job);
    void onStopAnalysis();
    void onStopAnalysisDeferred(QString path);

private slots:
    void onJobConnectionFailed(AnalysisJob::Error reason, const QString& detail);
    void onIdleConnectionReadyRead();

private:
    void makeIdle(QTcpSocket* connection);
    void drainIdle(QTcpSocket* connection);
    void giveUp(QTcpSocket* connection);
    int runningIndexOf(const AnalysisJob* job) const;
    void locateAnalyzer();

    QMetaMethod m_addJobMethod;
    QTimer m_processTimer;
    int m_analyzerCount = 0;
    QString m_analyzerPath;
    QTcpServer* m_server = nullptr;
    QList<QPointer<AnalysisJob>> m_pendingJobs;
    QList<QPair<QPointer<AnalysisJob>, QPointer<QTcpSocket>>> m_runningJobs;
    QList<QPointer<QTcpSocket>> m_idleConnections;
    QList<QPointer<QProcess>> m_processes;
    int32_t m_headerWord = 0;
    int m_jobTimeLimitMs = AnalysisJob::kDefaultTimeLimitMs;
};
