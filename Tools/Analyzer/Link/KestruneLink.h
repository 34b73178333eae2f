// The analyzer program's side of the link: connects to the manager's port on
// the local host, takes start, stop and quit commands, runs one analysis at a
// time on a worker thread and streams its reports back as messages.
//
// The program ends when its connection closes, when it is told to quit and
// when its parent process goes away: a new analyzer is the manager's to
// start, never this one's to keep.
//
// Scripted mode (a script file) replaces the analysis of each job by a list
// of steps that write well-formed or broken messages, wait for a stop, hang
// or drop the connection, for the protocol tests. Every command received is
// appended to a record file when one is named; the n-th start command in that
// file, over every analyzer that shares it, picks the script's section "job n".
//
// Threads: the link runs on the main thread; the analysis on its worker
// thread, whose reports are queued to the main thread.
#pragma once

#include "Analyzer/Link/AnalysisRun.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune {

struct ScriptStep
{
    QString verb;
    QStringList arguments;
};

// Sections by name ("connect", "job 1", "job *").
using Script = std::map<QString, std::vector<ScriptStep>>;

// Null-free: an empty script for text without sections. Lines: "#" comments,
// section headers "connect" / "job N" / "job *", steps indented or not.
bool parseScript(const QString& text, Script& script, QString& error);

class KestruneLink : public QObject
{
    Q_OBJECT

public:
    KestruneLink(AnalysisFunction analysis, QObject* parent = nullptr);
    ~KestruneLink() override;

    void setScript(Script script) { m_script = std::move(script); m_scripted = true; }
    void setRecordFile(const QString& path) { m_recordFile = path; }
    // Connects; false when the port does not answer.
    bool connectTo(quint16 port);
    // Ends the program when the parent process changes.
    void watchParent();

private slots:
    void onReadyRead();
    void onDisconnected();

private:
    void handle(int32_t command, const QByteArray& payload);
    void startJob(const QByteArray& payload);
    void runAnalysis(const QString& path, const kivOfflineAnalysis::Settings& settings);
    void onAnalysisDone(unsigned generation, bool ok, double bpm);
    void send(int32_t command, const QByteArray& payload = {});
    void record(const QString& line);
    int startsRecorded() const;
    void runSteps();
    void quit(int code);
    QByteArray payloadOf(const QStringList& arguments, int from) const;

    AnalysisFunction m_analysis;
    QTcpSocket m_socket;
    QTimer m_parentWatch;
    qint64 m_parent = 0;
    QString m_recordFile;
    Script m_script;
    bool m_scripted = false;
    // The running job.
    bool m_busy = false;
    QString m_path;
    kivOfflineAnalysis::Settings m_settings;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    unsigned m_generation = 0;
    std::thread m_worker;
    // The script's steps of the running job.
    std::vector<ScriptStep> m_steps;
    std::size_t m_nextStep = 0;
    bool m_waitingForStop = false;
    bool m_waitingForAnalysis = false;
};

} // namespace kestrune
