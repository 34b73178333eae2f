// "DeviceConfiguration.json": the device host's selections from one run to
// the next, in the state-file form { "info": { "version" }, "data": { "Host":
// { "childorder", "children": { key: { "type", "string" } } } } }.
//
// Read once by the host's initialisation and written once by its destructor,
// both on the main thread. Writing replaces the file as a whole (a crash
// mid-write leaves the previous file).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace DeviceConfigurationFile {

constexpr const char* kFileName = "DeviceConfiguration.json";
constexpr const char* kNodeKey = "Host";

// The "data" object of an accepted file: empty when the file is missing,
// unreadable, not JSON, or (with a non-empty application version) has no
// "info" version or one newer than the application's (compareVersions).
QJsonObject load(const QString& path, const QString& applicationVersion);

// The saved "string" of one child of the host node, if any.
std::optional<QString> savedString(const QJsonObject& data, const QString& key);

struct Entry {
    QString key;
    int type = 0;
    QString string;
};

// Writes the file; false when it cannot be written (nothing is left
// half-written).
bool write(const QString& path, const QString& version, const std::vector<Entry>& children);

} // namespace DeviceConfigurationFile
