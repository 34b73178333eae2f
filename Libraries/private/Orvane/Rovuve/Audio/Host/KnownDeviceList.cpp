#include "Rovuve/Audio/Host/KnownDeviceList.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initKnownDeviceResources()
{
    Q_INIT_RESOURCE(KnownDevices);
}

namespace KnownDeviceList
{
namespace
{
const QLatin1String kVfsScheme("vfs:");

bool canOpen(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly);
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && !name.contains(QLatin1String(".."));
}
} // namespace

QString localFile(const QString& path)
{
    if (!path.startsWith(kVfsScheme))
        return path;
    QString rest = path.mid(kVfsScheme.size());
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return QLatin1Char(':') + rest;
}

QString locate(const QString& productCode)
{
    static const bool initialised = (initKnownDeviceResources(), true);
    Q_UNUSED(initialised);
    const QString general = localFile(QStringLiteral("vfs:/Devices/KnownDevices.xml"));
    if (!isPlainName(productCode))
        return general;
    const QString own = localFile(QStringLiteral("vfs:/Devices/%1/KnownDevices.xml").arg(productCode));
    if (!canOpen(own) && canOpen(general))
        return general;
    return own;
}
} // namespace KnownDeviceList
