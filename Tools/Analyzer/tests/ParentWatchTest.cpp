// An analyzer must not outlive the Orvane that started it: a crashed Orvane
// leaves no analyzer behind holding a CPU. Here the analyzer is started by a
// stand-in parent that is then killed, while the test keeps the analyzer's
// connection open, so the only way out left to it is noticing that its
// parent went.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

constexpr int kStartMs = 30000;
// Several of the analyzer's own parent checks.
constexpr int kStaysWhileParentLivesMs = 1500;
// Generous: the bound only keeps a broken watch from hanging the run.
constexpr int kGoneWithinMs = 20000;

// Neither running nor a zombie waiting for its new parent to reap it.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName >= 0 && afterName + 2 < line.size() && line.at(afterName + 2) != 'Z';
}

TEST(KestruneProgram, ExitsWhenItsParentGoesThoughItsConnectionStaysOpen)
{
    QTcpServer manager;
    ASSERT_TRUE(manager.listen(QHostAddress(QHostAddress::LocalHost)));

    // The stand-in parent starts the analyzer, tells its pid and then waits,
    // keeping its own pid (exec), until it is killed.
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & echo $!; exec sleep 600"),
                  QStringLiteral(KESTRUNE_PROGRAM), QString::number(manager.serverPort())});
    ASSERT_TRUE(parent.waitForStarted(kStartMs));
    ASSERT_TRUE(parent.waitForReadyRead(kStartMs));
    const qint64 analyzer = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(analyzer, 0);
    const auto cleanUp = [&] {
        if (running(analyzer))
            ::kill(pid_t(analyzer), SIGKILL);
        parent.kill();
        parent.waitForFinished(kStartMs);
    };

    if (!manager.waitForNewConnection(kStartMs)) {
        cleanUp();
        FAIL() << "the analyzer never connected";
    }
    const std::unique_ptr<QTcpSocket> link(manager.nextPendingConnection());
    EXPECT_FALSE(link->waitForDisconnected(kStaysWhileParentLivesMs)) << "the analyzer left while its parent lived";
    EXPECT_TRUE(running(analyzer));

    parent.kill();
    ASSERT_TRUE(parent.waitForFinished(kStartMs));
    QElapsedTimer waited;
    waited.start();
    while (running(analyzer) && waited.elapsed() < kGoneWithinMs)
        link->waitForDisconnected(100);
    EXPECT_FALSE(running(analyzer)) << "the analyzer outlived its parent by " << waited.elapsed() << " ms";
    // Gone, its end of the link closed with it.
    EXPECT_TRUE(link->state() == QAbstractSocket::UnconnectedState || link->waitForDisconnected(1000));
    cleanUp();
}

} // namespace
