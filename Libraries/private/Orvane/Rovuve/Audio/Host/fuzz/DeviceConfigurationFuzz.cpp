// Fuzz target of "DeviceConfiguration.json": the input is the file, loaded
// with and without a version check, and every saved selection of the host
// node is read back as the host's initialisation does.
#include "Rovuve/Audio/Host/DeviceConfigurationFile.h"
#include "kivUtils/VersionCompare.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString fileName;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir folder;
    fileName = folder.filePath(QLatin1String(DeviceConfigurationFile::kFileName));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    for (const QString& version : {QString(), QStringLiteral("1.9.9")}) {
        const QJsonObject loaded = DeviceConfigurationFile::load(fileName, version);
        const QJsonObject node = loaded.value(QLatin1String(DeviceConfigurationFile::kNodeKey)).toObject();
        for (const QJsonValue& key : node.value(QStringLiteral("childorder")).toArray())
            DeviceConfigurationFile::savedString(loaded, key.toString());
        for (const QString& key : node.value(QStringLiteral("children")).toObject().keys())
            DeviceConfigurationFile::savedString(loaded, key);
    }
    // The version text of the file, compared as the check does.
    compareVersions(
        QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)), QStringLiteral("1.9.9"));
    return 0;
}
