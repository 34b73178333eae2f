#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTcpServer>

// Owner of the analyzer processes: each one connects back to the local TCP server
// and analyses tracks for the library.
//
// Main thread only. Owns the processes (QObject children) and the server; a
// process that fails or ends deletes itself, leaving a null entry in the list.
class AnalysisManager : public QObject
{
    Q_OBJECT

public:
    explicit AnalysisManager(QObject* parent = nullptr);
    ~AnalysisManager() override;

    void setAnalyzerPath(const QString& path) { m_analyzerPath = path; }
    const QString& analyzerPath() const { return m_analyzerPath; }

    QTcpServer* server() { return &m_server; }
    const QList<QPointer<QProcess>>& processes() const { return m_processes; }

    // Starts one more analyzer: port of the server as first argument, pinned to the
    // CPU its position in the start order picks, with a lowered priority.
    void startAnalyzerProcess();

    // The CPU of the analyzer started as number startIndex (0-based).
    static int cpuForAnalyzer(int startIndex);

signals:
    void analyzerOutput(const QString& processName, const QByteArray& output);

public slots:
    void onProcessOutputReadyRead();

private:
    QTcpServer m_server;
    QString m_analyzerPath;
    QList<QPointer<QProcess>> m_processes;
};
