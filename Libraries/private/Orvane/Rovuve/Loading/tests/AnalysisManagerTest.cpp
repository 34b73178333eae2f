#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/platform/ProcessScheduling.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <QTcpSocket>

#include <sys/resource.h>

// Answers like the program's command-line parser does, through its invokables.
class FakeParser : public QObject
{
    Q_OBJECT

public:
    QMap<QString, QString> options;
    Q_INVOKABLE bool isSet(const QString& name) const { return options.contains(name); }
    Q_INVOKABLE QString value(const QString& name) const { return options.value(name); }
};

namespace
{
struct Report
{
    qint64 pid = 0;
    QStringList arguments;
    int nice = -100;
    QList<int> cpus;
};

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "Loading_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Analyzer processes start slowly on a loaded machine.
bool waitForAnalyzer(const std::function<bool()>& done)
{
    return kiv::testing::waitFor(done, 15000);
}

// Accepts one connection per analyzer, says "go" and collects its report.
QList<Report> collectReports(QTcpServer* server, int count)
{
    QList<Report> reports;
    QList<QTcpSocket*> sockets;
    QMap<QTcpSocket*, QByteArray> data;
    waitForAnalyzer([&] {
        while (server->hasPendingConnections()) {
            QTcpSocket* socket = server->nextPendingConnection();
            socket->write("go\n");
            sockets << socket;
        }
        for (QTcpSocket* socket : sockets)
            data[socket] += socket->readAll();
        int finished = 0;
        for (QTcpSocket* socket : sockets)
            finished += data[socket].count('\n') >= 4 ? 1 : 0;
        return finished == count;
    });
    for (QTcpSocket* socket : sockets) {
        Report report;
        for (const QByteArray& line : data[socket].split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("PID ")))
                report.pid = text.mid(4).toLongLong();
            else if (text.startsWith(QLatin1String("ARGS ")))
                report.arguments = text.mid(5).split(QLatin1Char('|'));
            else if (text.startsWith(QLatin1String("NICE ")))
                report.nice = text.mid(5).toInt();
            else if (text.startsWith(QLatin1String("CPUS ")))
                for (const QString& cpu : text.mid(5).split(QLatin1Char(',')))
                    report.cpus << cpu.toInt();
        }
        reports << report;
        delete socket;
    }
    return reports;
}

} // namespace

class AnalysisManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application()->setProperty("CommandLineArgumentParser", QVariant::fromValue<QObject*>(&parser));
        manager.setAnalyzerPath(QStringLiteral(FAKE_ANALYZER_PATH));
        ASSERT_TRUE(manager.server()->isListening());
        // The reports are read here, not by the manager's analyzer link.
        QObject::disconnect(manager.server(), &QTcpServer::newConnection, &manager, nullptr);
    }
    void TearDown() override { application()->setProperty("CommandLineArgumentParser", QVariant()); }

    // The manager's server needs the application's event loop from its start.
    QCoreApplication* app = application();
    FakeParser parser;
    AnalysisManager manager;
};

TEST(AnalyzerCpu, StartOrderCyclesFromTheThirdCpu)
{
    const int expected[] = {2, 3, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AnalysisManager::cpuForAnalyzer(i), expected[i]) << i;
}

TEST_F(AnalysisManagerTest, AnalyzersGetPortNiceLevelAndTheirCpu)
{
    errno = 0;
    const int ownPriority = getpriority(PRIO_PROCESS, 0);
    const int count = 4;
    for (int i = 0; i < count; ++i)
        manager.startAnalyzerProcess();
    ASSERT_EQ(manager.processes().size(), count);
    QList<qint64> pids;
    for (const QPointer<QProcess>& process : manager.processes()) {
        ASSERT_TRUE(process);
        pids << process->processId();
    }
    const QList<Report> reports = collectReports(manager.server(), count);
    ASSERT_EQ(reports.size(), count);

    for (int i = 0; i < count; ++i) {
        const auto report =
            std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.pid == pids.at(i); });
        ASSERT_NE(report, reports.end()) << "no report from analyzer " << i;
        EXPECT_EQ(report->arguments, QStringList{QString::number(manager.server()->serverPort())});
        EXPECT_EQ(report->nice, 5);
        EXPECT_EQ(report->cpus, QList<int>{kivProcessScheduling::effectiveCpu(AnalysisManager::cpuForAnalyzer(i))});
    }
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownPriority) << "Orvane itself must keep its priority";
}

TEST_F(AnalysisManagerTest, DiscoveryPortIsPassedOn)
{
    parser.options.insert(QStringLiteral("discoPort"), QStringLiteral("50001"));
    manager.startAnalyzerProcess();
    const QList<Report> reports = collectReports(manager.server(), 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().arguments,
              (QStringList{QString::number(manager.server()->serverPort()), QStringLiteral("-discoPort"),
                           QStringLiteral("50001")}));
}

TEST_F(AnalysisManagerTest, OutputIsForwardedUnlessSwitchedOff)
{
    for (const bool silenced : {false, true}) {
        AnalysisManager local;
        local.setAnalyzerPath(QStringLiteral(FAKE_ANALYZER_PATH));
        ASSERT_TRUE(local.server()->isListening());
        QObject::disconnect(local.server(), &QTcpServer::newConnection, &local, nullptr);
        if (silenced)
            parser.options.insert(QStringLiteral("noAnalyzerOutput"), QString());
        QSignalSpy spy(&local, &AnalysisManager::analyzerOutput);
        local.startAnalyzerProcess();
        QPointer<QProcess> process = local.processes().first();
        ASSERT_EQ(collectReports(local.server(), 1).size(), 1);
        ASSERT_TRUE(waitForAnalyzer([&] { return process.isNull(); })) << "an ended analyzer deletes itself";
        EXPECT_EQ(spy.isEmpty(), silenced);
    }
}

TEST_F(AnalysisManagerTest, FailedLaunchLeavesOrvaneAlone)
{
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    errno = 0;
    const int ownPriority = getpriority(PRIO_PROCESS, 0);
    manager.setAnalyzerPath(QStringLiteral("/nonexistent/analyzer"));
    manager.startAnalyzerProcess();
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownPriority);
    cpu_set_t after;
    CPU_ZERO(&after);
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    ASSERT_EQ(manager.processes().size(), 1);
    EXPECT_TRUE(waitForAnalyzer([&] { return manager.processes().first().isNull(); }));
}

#include "AnalysisManagerTest.moc"
