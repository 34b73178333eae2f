#include "Orvane/OrvanePaths.h"

#include "kivUtils/platform/Scheduling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace OrvanePaths
{
namespace
{
const char* const kRootEnvironmentVariable = "ORVANE_ROOT";
const char* const kInternalDrive = "/media/tr52-internal";
const char* const kDesktopDataFolderName = "/Orvane";
} // namespace

bool runsOnUnit()
{
    return qEnvironmentVariableIsEmpty(kRootEnvironmentVariable)
           && ::access(kiv::platform::kUnitProductCodePath, F_OK) == 0;
}

QString desktopDataFolder()
{
    // GenericDataLocation follows XDG_DATA_HOME and falls back to ~/.local/share.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(kDesktopDataFolderName);
}

bool usesDesktopDataFolder()
{
    return qEnvironmentVariableIsEmpty(kRootEnvironmentVariable) && !runsOnUnit();
}

QString rootPrefix()
{
    QString root = qEnvironmentVariable(kRootEnvironmentVariable);
    if (root.isEmpty())
        return runsOnUnit() ? QString() : desktopDataFolder();
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root == QLatin1String("/"))
        root.clear();
    return root;
}

QString unitPath(const QString& absoluteUnitPath)
{
    return rootPrefix() + absoluteUnitPath;
}

QString productCodeFile()
{
    return unitPath(QStringLiteral("/sys/firmware/devicetree/base/halvorn,product-code"));
}

QString internalDrive()
{
    return unitPath(QString::fromLatin1(kInternalDrive));
}

QString userSettingsFile(const QString& productCode)
{
    return internalDrive() + QStringLiteral("/.config/%1.user.settings").arg(productCode);
}

QString systemSettingsFile(const QString& productCode)
{
    return internalDrive() + QStringLiteral("/.config/%1.system.settings").arg(productCode);
}

QString loggingRulesFile()
{
    return internalDrive() + QStringLiteral("/logging.ini");
}

QString versionFile()
{
    return unitPath(QStringLiteral("/var/tmp/com.mirsodj.solvar.version"));
}

QString runtimeFolder(QString* errorText)
{
    const QString folder = unitPath(QStringLiteral("/run/solvar"));
    const QByteArray encoded = QFile::encodeName(folder);
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = folder + QStringLiteral(": ") + why;
        return QString();
    };
    // Only the last component is made private; the ones above it belong to the
    // system (or, under a prefix, to the test or the desktop run).
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        return fail(QStringLiteral("not a folder of its own"));
    if (info.st_uid != ::geteuid())
        return fail(QStringLiteral("owned by another user"));
    if ((info.st_mode & 077) != 0)
        return fail(QStringLiteral("open to other users"));
    return folder;
}

QString quitReasonFile(QString* errorText)
{
    const QString folder = runtimeFolder(errorText);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/solvar-quit-reason");
}

QString batteryFolder()
{
    return unitPath(QStringLiteral("/sys/class/power_supply/sbs-3-000b/"));
}

QString acPowerFolder()
{
    return unitPath(QStringLiteral("/sys/class/power_supply/tr52-ac-power/"));
}

QString musicFolder()
{
    if (rootPrefix().isEmpty())
        return QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath();
    return internalDrive() + QStringLiteral("/Music");
}

QString appDataUserPath(const QString& first, const QString& second)
{
    const QString path = QDir::cleanPath(internalDrive() + QStringLiteral("/AppDataUser/") + first + QLatin1Char('/') + second);
    QDir().mkpath(path);
    return path;
}

QString hardwareCheckMemoryDevice()
{
    return unitPath(QStringLiteral("/dev/mem"));
}
} // namespace OrvanePaths
