// The process, host and hardware helpers of the script root.
#include "Orvane/OrvaneScriptRoot.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/UnitCommands.h"

#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The GPIO block whose pin-level register tells the UI's hardware check about the SD card.
constexpr off_t kGpioBlockPhysicalAddress = 0xFF7E0000;
constexpr size_t kGpioBlockMapBytes = 4096;
constexpr size_t kPinLevelRegisterOffset = 0x50;
constexpr uint kHardwareCheckFailed = 0xFFFFFFFFu;
} // namespace

void OrvaneScriptRoot::sleepFor(int msecs) const
{
    if (msecs > 0)
        QThread::msleep(ulong(msecs));
}

QString OrvaneScriptRoot::hostName() const
{
    return QHostInfo::localHostName();
}

QString OrvaneScriptRoot::executeCommand(const QString& command) const
{
    // The command runs as a program with arguments, never through a shell, so no
    // text from QML can add commands, redirections or substitutions.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return QString();
    const QString program = arguments.takeFirst();
    return QString::fromUtf8(UnitCommands::run(program, arguments, m_commandTimeoutMs).standardOutput).trimmed();
}

bool OrvaneScriptRoot::hasCommandLineArgument(const QString& argument) const
{
    return CommandLineArgumentParser::isSetGlobal(argument);
}

uint OrvaneScriptRoot::getHardwareCheckRegisterValue() const
{
    const QByteArray device = QFile::encodeName(OrvanePaths::hardwareCheckMemoryDevice());
    const int fd = ::open(device.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 1]";
        return kHardwareCheckFailed;
    }
    // A plain file standing in for the device must cover the page, or reading the
    // mapping would end the process with SIGBUS.
    struct stat info {};
    const bool coversPage = ::fstat(fd, &info) == 0
                            && (!S_ISREG(info.st_mode)
                                || info.st_size >= off_t(kGpioBlockPhysicalAddress + kGpioBlockMapBytes));
    void* mapping = coversPage ? ::mmap(nullptr, kGpioBlockMapBytes, PROT_READ, MAP_SHARED, fd,
                                        kGpioBlockPhysicalAddress)
                               : MAP_FAILED;
    if (mapping == MAP_FAILED) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 2]";
        ::close(fd);
        return kHardwareCheckFailed;
    }
    const uint value =
        *reinterpret_cast<const volatile uint32_t*>(static_cast<const char*>(mapping) + kPinLevelRegisterOffset);
    ::munmap(mapping, kGpioBlockMapBytes);
    ::close(fd);
    return value;
}
