#include "Orvane/OrvanePaths.h"

#include <QDir>

namespace OrvanePaths
{
namespace
{
const char* const kRootEnvironmentVariable = "ORVANE_ROOT";
const char* const kInternalDrive = "/media/tr52-internal";
} // namespace

QString rootPrefix()
{
    QString root = qEnvironmentVariable(kRootEnvironmentVariable);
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
