// Stand-in for the analyzer program: connects to the port given as its first
// argument, waits for "go" (so the parent had time to re-nice and pin it), then
// reports its arguments, nice level, allowed CPUs and pid, and exits.
#include <QCoreApplication>
#include <QStringList>
#include <QTcpSocket>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(arguments.first().toUInt()));
    if (!socket.waitForConnected(10000))
        return 3;
    QByteArray received;
    while (!received.contains("go\n")) {
        if (!socket.waitForReadyRead(10000))
            return 4;
        received += socket.readAll();
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus << QString::number(cpu);
    const QString report = QStringLiteral("PID %1\nARGS %2\nNICE %3\nCPUS %4\n")
                               .arg(getpid())
                               .arg(arguments.join(QLatin1Char('|')))
                               .arg(nice)
                               .arg(cpus.join(QLatin1Char(',')));
    socket.write(report.toUtf8());
    socket.waitForBytesWritten(10000);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(10000);
    fputs("analyzer done\n", stderr);
    return 0;
}
