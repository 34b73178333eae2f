#include "Rovuve/Loading/AnalysisManager.h"

#include "Rovuve/Loading/platform/ProcessScheduling.h"

#include "kivUtils/ThreadAffinity.h"

#include <QCoreApplication>
#include <QUuid>

namespace
{
// Analyzers must not compete with the audio and GUI threads.
constexpr int kAnalyzerNiceLevel = 5;
constexpr int kAnalyzerCpuCount = 4;
constexpr int kFirstAnalyzerCpu = 2;
// exec() of a local program reports back within milliseconds; this only bounds a
// pathological start so the GUI thread is never held long.
constexpr int kAnalyzerStartWaitMs = 3000;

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
} // namespace

AnalysisManager::AnalysisManager(QObject* parent)
    : QObject(parent)
{
    kiv::assertMainThread("AnalysisManager");
}

AnalysisManager::~AnalysisManager() = default;

int AnalysisManager::cpuForAnalyzer(int startIndex)
{
    return (startIndex + kFirstAnalyzerCpu) % kAnalyzerCpuCount;
}

void AnalysisManager::startAnalyzerProcess()
{
    auto* process = new QProcess(this);
    process->setWorkingDirectory(QCoreApplication::applicationDirPath());
    process->setObjectName(QUuid::createUuid().toString());
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process, &QObject::deleteLater);

    if (!optionIsSet(QStringLiteral("noAnalyzerOutput"))) {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(process, &QProcess::readyReadStandardError, this, &AnalysisManager::onProcessOutputReadyRead);
        connect(process, &QProcess::readyReadStandardOutput, this, &AnalysisManager::onProcessOutputReadyRead);
    }

    QStringList arguments{QString::number(m_server.serverPort())};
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
    QByteArray output = process->readAllStandardOutput();
    output += process->readAllStandardError();
    if (!output.isEmpty())
        emit analyzerOutput(process->objectName(), output);
}
