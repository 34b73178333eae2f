#include "Rovuve/Audio/Host/DeviceConfigurationFile.h"

#include "kivUtils/VersionCompare.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace DeviceConfigurationFile {

QJsonObject load(const QString& path, const QString& applicationVersion)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    if (!applicationVersion.isEmpty()) {
        const QJsonObject info = root.value("info").toObject();
        if (info.isEmpty() || compareVersions(applicationVersion, info.value("version").toString()) > 0)
            return {};
    }
    return root.value("data").toObject();
}

std::optional<QString> savedString(const QJsonObject& data, const QString& key)
{
    const QJsonObject entry = data.value(kNodeKey).toObject().value("children").toObject().value(key).toObject();
    const QJsonValue s = entry.value("string");
    if (!s.isString())
        return std::nullopt;
    return s.toString();
}

bool write(const QString& path, const QString& version, const std::vector<Entry>& children)
{
    QJsonArray order;
    QJsonObject childObjects;
    for (const Entry& e : children) {
        order.append(e.key);
        childObjects.insert(e.key, QJsonObject{{"type", e.type}, {"string", e.string}});
    }
    QJsonObject node{{"childorder", order}};
    if (!childObjects.isEmpty())
        node.insert("children", childObjects);
    const QJsonObject root{{"info", QJsonObject{{"version", version}}}, {"data", QJsonObject{{kNodeKey, node}}}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace DeviceConfigurationFile
