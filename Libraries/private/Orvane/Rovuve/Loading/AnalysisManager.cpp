#include "Rovuve/Loading/AnalysisManager.h"

#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"
#include "Rovuve/Loading/platform/ProcessScheduling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QUuid>

Q_LOGGING_CATEGORY(lcAnalysis, "kiv.orvane.analysis")

namespace oa = kivOfflineAnalysis;
using Protocol = kivOfflineAnalysisProtocol;

namespace
{
// Analyzers must not compete with the audio and GUI threads.
constexpr int kAnalyzerNiceLevel = 5;
constexpr int kAnalyzerCpuCount = 4;
constexpr int kFirstAnalyzerCpu = 2;
// exec() of a local program reports back within milliseconds; this only bounds a
// pathological start so the GUI thread is never held long.
constexpr int kAnalyzerStartWaitMs = 3000;

QPointer<AnalysisManager> g_shared;

// The command-line options live in the program's parser, published as an
// application property; it answers through its invokable isSet/value.
QObject* commandLineParser()
{
    if (!QCoreApplication::instance())
        return nullptr;
    return qvariant_cast<QObject*>(QCoreApplication::instance()->property("CommandLineArgumentParser"));
}

bool optionIsSet(const QString& name)
{
    bool set = false;
    if (QObject* parser = commandLineParser())
        QMetaObject::invokeMethod(parser, "isSet", Qt::DirectConnection, Q_RETURN_ARG(bool, set), Q_ARG(QString, name));
    return set;
}

QString optionValue(const QString& name)
{
    QString value;
    if (QObject* parser = commandLineParser())
        QMetaObject::invokeMethod(parser, "value", Qt::DirectConnection, Q_RETURN_ARG(QString, value),
                                  Q_ARG(QString, name));
    return value;
}

QString applicationDirectory()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}
} // namespace

AnalysisManager::AnalysisManager(int analyzerCount, QObject* parent, const QString& analyzerPath)
    : QObject(parent)
    , m_analyzerCount(analyzerCount)
    , m_analyzerPath(analyzerPath)
{
    qRegisterMetaType<AnalysisJob::Error>();
    qRegisterMetaType<QPointer<AnalysisJob>>();
    m_addJobMethod = metaObject()->method(metaObject()->indexOfSlot("addJobToQueue(QPointer<AnalysisJob>)"));

    connect(&m_processTimer, &QTimer::timeout, this, &AnalysisManager::process);
    m_processTimer.start(kProcessIntervalMs);

    m_server = new QTcpServer(this);
    m_server->setObjectName(QUuid::createUuid().toString());
    connect(m_server, &QTcpServer::newConnection, this, &AnalysisManager::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("AnalysisManager failed to bind analysis port");

    if (m_analyzerPath.isEmpty())
        locateAnalyzer();
    qCDebug(lcAnalysis) << "_analyzerApplicationPath" << m_analyzerPath;

    connect(this, &AnalysisManager::stopAnalysisDeferred, this, &AnalysisManager::onStopAnalysisDeferred);

    if (optionIsSet(QStringLiteral("onlyOneAnalyzer")) && m_analyzerCount > 0)
        m_analyzerCount = 1;
    for (int i = 0; i < m_analyzerCount; ++i)
        startAnalyzerProcess();
}

AnalysisManager::~AnalysisManager()
{
    if (g_shared == this)
        g_shared = nullptr;
    m_processTimer.stop();
    auto quit = [this](QTcpSocket* connection) {
        if (!connection || connection->state() != QAbstractSocket::ConnectedState)
            return;
        disconnect(connection, nullptr, this, nullptr);
        Protocol::sendMessage(connection, m_headerWord, oa::Quit, QByteArray());
        connection->flush();
        connection->close();
    };
    for (const QPointer<QTcpSocket>& connection : std::as_const(m_idleConnections)) {
        quit(connection);
        if (connection)
            connection->deleteLater();
    }
    for (const auto& running : std::as_const(m_runningJobs)) {
        if (running.first) {
            running.first->detachConnection();
            disconnect(running.first, nullptr, this, nullptr);
            running.first->deleteLater();
        }
        quit(running.second);
        if (running.second)
            running.second->deleteLater();
    }
    for (const QPointer<AnalysisJob>& job : std::as_const(m_pendingJobs))
        if (job)
            job->deleteLater();
    for (const QPointer<QProcess>& process : std::as_const(m_processes))
        if (process && process->state() != QProcess::NotRunning)
            process->waitForFinished(kQuitWaitMs);
    for (const QPointer<QProcess>& process : std::as_const(m_processes)) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kQuitWaitMs);
        }
    }
}

AnalysisManager* AnalysisManager::shared()
{
    return g_shared;
}

void AnalysisManager::setShared(AnalysisManager* manager)
{
    g_shared = manager;
}

void AnalysisManager::locateAnalyzer()
{
    const QString name =
        QCoreApplication::instance() ? QCoreApplication::instance()->property("Kestrune").toString() : QString();
    const QString directory = applicationDirectory();
    m_analyzerPath = directory + QDir::separator() + name;
    if (QFileInfo::exists(m_analyzerPath))
        return;
    qCDebug(lcAnalysis) << "Kestrune not found: " << m_analyzerPath;
    m_analyzerPath = directory + QStringLiteral("/Libraries/private/Orvane/Kestrune/") + name;
    if (!QFileInfo::exists(m_analyzerPath))
        qCWarning(lcAnalysis) << "Kestrune not available! " << m_analyzerPath;
}

int AnalysisManager::cpuForAnalyzer(int startIndex)
{
    return (startIndex + kFirstAnalyzerCpu) % kAnalyzerCpuCount;
}

void AnalysisManager::startAnalyzerProcess()
{
    auto* process = new QProcess(this);
    process->setWorkingDirectory(applicationDirectory());
    process->setObjectName(QUuid::createUuid().toString());
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process, &QObject::deleteLater);

    if (!optionIsSet(QStringLiteral("noAnalyzerOutput"))) {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(process, &QProcess::readyReadStandardError, this, &AnalysisManager::onProcessOutputReadyRead);
        connect(process, &QProcess::readyReadStandardOutput, this, &AnalysisManager::onProcessOutputReadyRead);
    } else {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
    }

    QStringList arguments{QString::number(m_server->serverPort())};
    if (optionIsSet(QStringLiteral("discoPort")))
        arguments << QStringLiteral("-discoPort") << optionValue(QStringLiteral("discoPort"));

    const int cpu = cpuForAnalyzer(m_processes.size());
    m_processes.append(QPointer<QProcess>(process));

    process->start(m_analyzerPath, arguments, QIODevice::ReadWrite);
    // Only a child that really runs is re-niced and pinned: with a failed start the
    // pid is 0, and setpriority/sched_setaffinity on 0 would act on Orvane itself.
    if (!process->waitForStarted(kAnalyzerStartWaitMs))
        return;
    const qint64 pid = process->processId();
    if (pid <= 0)
        return;
    kivProcessScheduling::setProcessNiceLevel(pid, kAnalyzerNiceLevel);
    kivProcessScheduling::pinProcessToCpu(pid, cpu);
}

void AnalysisManager::onProcessOutputReadyRead()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    int index = -1;
    for (int i = 0; i < m_processes.size(); ++i)
        if (m_processes.at(i) == process)
            index = i;
    const QByteArray output = process->readAllStandardOutput();
    const QByteArray errors = process->readAllStandardError();
    auto text = [](const QByteArray& bytes) {
        const int end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    };
    const QString joined = text(output) + text(errors);
    for (const QString& part : joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qCDebug(lcAnalysis).noquote() << QStringLiteral("Kestrune (%1): %2").arg(index).arg(part.trimmed());
    if (!output.isEmpty() || !errors.isEmpty())
        emit analyzerOutput(process->objectName(), output + errors);
}

void AnalysisManager::onNewConnection()
{
    while (QTcpSocket* connection = m_server->nextPendingConnection()) {
        connection->setParent(nullptr);
        connect(connection, &QTcpSocket::disconnected, this, &AnalysisManager::onSocketDisconnectOrError);
        connect(connection, &QTcpSocket::errorOccurred, this, &AnalysisManager::onSocketDisconnectOrError);
        connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QTcpSocket::errorOccurred, connection, &QObject::deleteLater);
        makeIdle(connection);
    }
}

void AnalysisManager::makeIdle(QTcpSocket* connection)
{
    m_idleConnections.append(connection);
    connect(connection, &QTcpSocket::readyRead, this, &AnalysisManager::onIdleConnectionReadyRead,
            Qt::UniqueConnection);
    // Replies that trail a job's end are already waiting.
    if (connection->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this, guard = QPointer<QTcpSocket>(connection)] { drainIdle(guard); }, Qt::QueuedConnection);
}

void AnalysisManager::onIdleConnectionReadyRead()
{
    drainIdle(qobject_cast<QTcpSocket*>(sender()));
}

void AnalysisManager::drainIdle(QTcpSocket* connection)
{
    if (!connection || !m_idleConnections.contains(connection))
        return;
    // An analyzer without a job has nothing to say: what it says anyway is
    // dropped, and a stream without framing ends the connection.
    for (;;) {
        const Protocol::Message message = Protocol::readMessage(connection);
        if (message.status == Protocol::Status::Incomplete)
            return;
        if (message.status == Protocol::Status::BadLength) {
            qCWarning(lcAnalysis) << "Analyzer without a job sent a" << Protocol::describe(message.status)
                                  << "- replacing it";
            m_idleConnections.removeAll(connection);
            giveUp(connection);
            startAnalyzerProcess();
            return;
        }
        qCDebug(lcAnalysis) << "Dropped command" << message.commandId << "of an analyzer without a job";
    }
}

void AnalysisManager::giveUp(QTcpSocket* connection)
{
    if (!connection)
        return;
    disconnect(connection, nullptr, this, nullptr);
    connection->abort();
    connection->deleteLater();
}

void AnalysisManager::onSocketDisconnectOrError()
{
    auto* connection = qobject_cast<QTcpSocket*>(sender());
    if (!connection || !m_idleConnections.contains(connection))
        return;
    m_idleConnections.removeAll(connection);
    disconnect(connection, nullptr, this, nullptr);
    startAnalyzerProcess();
}

int AnalysisManager::runningIndexOf(const AnalysisJob* job) const
{
    for (int i = 0; i < m_runningJobs.size(); ++i)
        if (m_runningJobs.at(i).first == job)
            return i;
    return -1;
}

void AnalysisManager::onJobError(AnalysisJob::Error error)
{
    auto* job = qobject_cast<AnalysisJob*>(sender());
    const int index = runningIndexOf(job);
    if (index >= 0) {
        const QPointer<QTcpSocket> connection = m_runningJobs.takeAt(index).second;
        if (error == AnalysisJob::AnalyzerError && connection &&
            connection->state() == QAbstractSocket::ConnectedState)
            makeIdle(connection);
        else
            giveUp(connection);
    }
    if (job)
        job->deleteLater();
}

void AnalysisManager::onJobStoppedOrFinished()
{
    auto* job = qobject_cast<AnalysisJob*>(sender());
    const int index = runningIndexOf(job);
    if (index >= 0) {
        const QPointer<QTcpSocket> connection = m_runningJobs.takeAt(index).second;
        if (connection && connection->state() == QAbstractSocket::ConnectedState)
            makeIdle(connection);
    }
    if (job)
        job->deleteLater();
}

void AnalysisManager::onJobConnectionFailed(AnalysisJob::Error reason, const QString& detail)
{
    auto* job = qobject_cast<AnalysisJob*>(sender());
    if (!job)
        return;
    const int index = runningIndexOf(job);
    if (index < 0)
        return;
    giveUp(m_runningJobs.takeAt(index).second);
    // Whatever the analyzer did, Orvane keeps as many as it started.
    startAnalyzerProcess();

    if (reason == AnalysisJob::ConnectionError && !job->wasRetried() && !job->isStopRequested()) {
        qCInfo(lcAnalysis).noquote() << "Analyzer of" << job->path() << "lost (" << detail << "), retrying once";
        job->prepareRetry();
        m_pendingJobs.prepend(job);
        return;
    }
    const char* what = reason == AnalysisJob::MalformedMessage    ? "malformed message"
                       : reason == AnalysisJob::TimeLimitExceeded ? "time limit exceeded"
                                                                  : "analyzer lost again";
    qCWarning(lcAnalysis).noquote() << "Analysis of" << job->path() << "failed:" << what << "-" << detail;
    job->fail(reason);
}

void AnalysisManager::process()
{
    while (!m_pendingJobs.isEmpty() && !m_idleConnections.isEmpty()) {
        const QPointer<AnalysisJob> job = m_pendingJobs.takeFirst();
        // A requester may have deleted its job while it waited.
        if (!job)
            continue;
        const QPointer<QTcpSocket> connection = m_idleConnections.takeFirst();
        if (!connection || connection->state() != QAbstractSocket::ConnectedState) {
            m_pendingJobs.prepend(job);
            continue;
        }
        disconnect(connection, &QTcpSocket::readyRead, this, &AnalysisManager::onIdleConnectionReadyRead);
        connect(job, &AnalysisJob::error, this, &AnalysisManager::onJobError, Qt::UniqueConnection);
        connect(job, &AnalysisJob::stopped, this, &AnalysisManager::onJobStoppedOrFinished, Qt::UniqueConnection);
        connect(job, &AnalysisJob::finished, this, &AnalysisManager::onJobStoppedOrFinished, Qt::UniqueConnection);
        connect(job, &AnalysisJob::connectionFailed, this, &AnalysisManager::onJobConnectionFailed,
                Qt::UniqueConnection);
        m_runningJobs.append({job, connection});
        job->setConnection(connection);
        job->setTimeLimit(m_jobTimeLimitMs);
        if (!job->isStarted())
            job->start();
    }
}

void AnalysisManager::addJobToQueue(QPointer<AnalysisJob> job)
{
    if (job)
        m_pendingJobs.append(job);
}

void AnalysisManager::queueJob(AnalysisJob* job)
{
    if (!job)
        return;
    if (job->thread() != thread())
        job->moveToThread(thread());
    m_addJobMethod.invoke(this, Qt::QueuedConnection, Q_ARG(QPointer<AnalysisJob>, QPointer<AnalysisJob>(job)));
}

void AnalysisManager::onStopAnalysis()
{
    auto* job = qobject_cast<AnalysisJob*>(sender());
    if (!job)
        return;
    if (QThread::currentThread() == thread())
        onStopAnalysisDeferred(job->path());
    else
        emit stopAnalysisDeferred(job->path());
}

void AnalysisManager::onStopAnalysisDeferred(QString path)
{
    for (int i = 0; i < m_pendingJobs.size(); ++i) {
        const QPointer<AnalysisJob> job = m_pendingJobs.at(i);
        if (!job || job->path() != path)
            continue;
        m_pendingJobs.removeAt(i);
        emit job->stopped();
        job->deleteLater();
        return;
    }
    for (const auto& running : std::as_const(m_runningJobs)) {
        if (running.first && running.first->path() == path) {
            running.first->stop();
            return;
        }
    }
}
