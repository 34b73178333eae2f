#include "Orvane/UnitCommands.h"

#include <QDebug>
#include <QProcess>
#include <QSettings>

namespace UnitCommands
{
namespace
{
QString commandSetting(const char* key, const char* fallback)
{
    const QString value =
        QSettings().value(QStringLiteral("Commands/") + QLatin1String(key), QString::fromLatin1(fallback)).toString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

const char* const kSerialVariable = "serial#";
} // namespace

QString fwPrintenv()
{
    return commandSetting("FwPrintenv", "fw_printenv");
}

QString fwSetenv()
{
    return commandSetting("FwSetenv", "fw_setenv");
}

QString dfuUtil()
{
    return commandSetting("DfuUtil", "dfu-util");
}

Result run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Result result;
    if (program.isEmpty())
        return result;
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        qWarning().noquote() << "Command did not finish in" << timeoutMs << "ms, ended:" << program;
        process.kill();
        process.waitForFinished(timeoutMs);
    } else {
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.standardOutput = process.readAllStandardOutput();
    return result;
}

QString readUnitSerialNumber()
{
    return serialFromPrintenvOutput(run(fwPrintenv(), {QString::fromLatin1(kSerialVariable)}).standardOutput);
}

QString serialFromPrintenvOutput(const QByteArray& bytes)
{
    const QString output = QString::fromLatin1(bytes);
    const int equals = output.lastIndexOf(QLatin1Char('='));
    if (equals < 0)
        return QString();
    QString serial = output.mid(equals + 1);
    serial.remove(QLatin1Char('\n'));
    serial.remove(QLatin1Char('\r'));
    return serial;
}

QByteArray writeUnitSerialNumber(const QString& serial)
{
    return run(fwSetenv(), {QString::fromLatin1(kSerialVariable), serial}).standardOutput;
}
} // namespace UnitCommands
