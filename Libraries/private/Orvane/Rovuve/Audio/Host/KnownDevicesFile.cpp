#include "Rovuve/Audio/Host/KnownDevicesFile.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <optional>

namespace KnownDevicesFile
{
namespace
{
int classFlag(const QStringRef& name)
{
    const QString n = name.toString().trimmed().toLower();
    if (n == QLatin1String("midi"))
        return kMidiClass;
    if (n == QLatin1String("audio"))
        return kAudioClass;
    if (n == QLatin1String("asio"))
        return kAsioClass;
    return 0;
}

int connectionType(const QStringRef& type)
{
    const QString t = type.toString().trimmed().toLower();
    if (t == QLatin1String("usb"))
        return 1;
    if (t == QLatin1String("firewire"))
        return 2;
    if (t == QLatin1String("pci"))
        return 3;
    return 0;
}

// A usable "property" child: both texts present; the first of a name wins.
void addProperty(const QXmlStreamAttributes& a, std::map<std::string, std::string>& into)
{
    const QString name = a.value(QLatin1String("name")).toString();
    const QString value = a.value(QLatin1String("value")).toString();
    if (!name.isEmpty() && !value.isEmpty())
        into.emplace(name.toStdString(), value.toStdString());
}

struct DeviceBuilder
{
    kivDeviceDescription description;
    uint64_t deviceId = 0;
    // The class being read and its properties.
    int currentFlag = 0;
    std::map<std::string, std::string> currentClass;
    bool inClass = false;
    bool inInfo = false;

    void start(const QXmlStreamAttributes& a)
    {
        bool ok = false;
        description.vendorId = a.value(QLatin1String("vendorId")).toString().toUInt(&ok, 16);
        if (!ok)
            description.vendorId = 0;
        deviceId = a.value(QLatin1String("deviceId")).toString().toULongLong(&ok, 16);
        if (!ok)
            deviceId = 0;
        description.hasMidiKeyboard = a.value(QLatin1String("hasMidiKeyboard")) == QLatin1String("true");
        description.required = !a.hasAttribute(QLatin1String("required"))
                                || a.value(QLatin1String("required")) == QLatin1String("true");
        description.name = a.hasAttribute(QLatin1String("realName"))
                               ? a.value(QLatin1String("realName")).toString().toStdString()
                               : QCoreApplication::translate("QObject", "Unknown",
                                                             "kivDeviceIdentifier - Unknown Device real name")
                                     .toStdString();
        description.connectionType = connectionType(a.value(QLatin1String("type")));
    }
    void endClass()
    {
        // Of two classes with one flag the first with properties wins.
        if (!currentClass.empty() && description.settingsByKind.count(currentFlag) == 0)
            description.settingsByKind[currentFlag] = std::move(currentClass);
        currentClass.clear();
        inClass = false;
    }
    kivDeviceDescription finish()
    {
        if (description.connectionType == 2) {
            description.vendorId = uint32_t(deviceId & 0xFFFFFFFFu);
            description.deviceId = uint32_t(deviceId >> 32);
        } else {
            description.deviceId = uint32_t(deviceId & 0xFFFFFFFFu);
        }
        return std::move(description);
    }
};
} // namespace

Contents parse(const QByteArray& xml)
{
    Contents contents;
    QXmlStreamReader reader(xml);
    // Depth 1 is the root: devices are its direct children (depth 2), their
    // "class"/"info" elements depth 3 and those elements' properties depth 4.
    int depth = 0;
    std::optional<DeviceBuilder> device;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringRef name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == QLatin1String("IdRequest"))
                contents.identityRequests.push_back(attributes.value(QLatin1String("message")).toString().toStdString());
            if (depth == 2 && name == QLatin1String("Device")) {
                device.emplace();
                device->start(attributes);
            } else if (device && depth == 3 && name == QLatin1String("class")) {
                device->currentFlag = classFlag(attributes.value(QLatin1String("name")));
                device->description.classFlags |= device->currentFlag;
                device->inClass = true;
            } else if (device && depth == 3 && name == QLatin1String("info")) {
                device->inInfo = true;
            } else if (device && depth == 4 && name == QLatin1String("property")) {
                if (device->inClass)
                    addProperty(attributes, device->currentClass);
                else if (device->inInfo)
                    addProperty(attributes, device->description.attributes);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (device && depth == 3) {
                if (device->inClass)
                    device->endClass();
                device->inInfo = false;
            } else if (device && depth == 2) {
                contents.devices.push_back(device->finish());
                device.reset();
            }
            --depth;
        }
    }
    if (reader.hasError())
        contents.error = QStringLiteral("%1 at: %2:%3")
                             .arg(reader.errorString())
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber());
    return contents;
}
} // namespace KnownDevicesFile
