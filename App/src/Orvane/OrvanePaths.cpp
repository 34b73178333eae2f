#include "Orvane/OrvanePaths.h"

#include "kivUtils/platform/Scheduling.h"

#include <QDir>
#include <QStandardPaths>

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

QString quitReasonFile()
{
    return unitPath(QStringLiteral("/tmp/solvar-quit-reason"));
}

QString hardwareCheckMemoryDevice()
{
    return unitPath(QStringLiteral("/dev/mem"));
}
} // namespace OrvanePaths
