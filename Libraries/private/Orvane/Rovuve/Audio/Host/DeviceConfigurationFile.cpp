#include "Rovuve/Audio/Host/DeviceConfigurationFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace DeviceConfigurationFile {

namespace {

std::vector<long long> versionParts(const QString& v)
{
    std::vector<long long> parts;
    for (const QString& p : v.split('.')) {
        bool ok = false;
        const long long n = p.toLongLong(&ok);
        if (ok)
            parts.push_back(n);
    }
    return parts;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    auto pa = versionParts(a), pb = versionParts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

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
        if (info.isEmpty() || compareVersions(info.value("version").toString(), applicationVersion) > 0)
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
