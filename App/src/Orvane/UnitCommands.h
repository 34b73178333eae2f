#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The unit's own tools that Orvane runs: the boot-environment reader and
// writer and the DFU lister of attached controllers. Each program name is a
// setting (default QSettings, group "Commands") whose default is the tool's
// name, found through PATH; tests put stand-in scripts first on PATH.
//
// Every command runs as a program with an argument list, never through a
// shell, and within a time limit: a tool that hangs is ended, so the main
// thread that waits for it is never held longer than the limit.
// Threads: any; each call blocks its caller for at most its limit.
namespace UnitCommands
{
QString fwPrintenv();
QString fwSetenv();
QString dfuUtil();

// Upper bound of one tool run; well below the freeze watchdog's 60 s.
constexpr int kDefaultTimeoutMs = 5000;

struct Result
{
    bool started = false;
    bool finished = false; // within the limit
    int exitCode = -1;
    QByteArray standardOutput;
};

// Runs the program with the arguments, closes its input and waits at most
// timeoutMs for it to end; one that does not is killed.
Result run(const QString& program, const QStringList& arguments, int timeoutMs = kDefaultTimeoutMs);

// The unit's serial number: the standard output of `fw_printenv serial#`
// after its last "=" (Latin-1), line breaks removed; empty without one.
QString readUnitSerialNumber();
QString serialFromPrintenvOutput(const QByteArray& output);
// Stores the serial number with `fw_setenv serial# <serial>`; the tool's
// output, for the log.
QByteArray writeUnitSerialNumber(const QString& serial);
} // namespace UnitCommands
