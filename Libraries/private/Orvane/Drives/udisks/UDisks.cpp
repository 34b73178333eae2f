#include "Drives/udisks/UDisks.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <mutex>

namespace udisks {

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QDBusObjectPath>("QDBusObjectPath");
        qDBusRegisterMetaType<QDBusObjectPathList>();
    });
}

} // namespace udisks

namespace {

// One "Get" of the interface's property, waited for with the proxy's
// time-out; an invalid variant when it fails.
QVariant readProperty(const QDBusAbstractInterface& proxy, const char* name)
{
    if (!proxy.isValid() && proxy.lastError().isValid())
        return {};
    QDBusMessage msg = QDBusMessage::createMethodCall(proxy.service(), proxy.path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    msg << proxy.interface() << QString::fromLatin1(name);
    const int timeout = proxy.timeout();
    const QDBusMessage reply = proxy.connection().call(msg, QDBus::Block, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().first();
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

template <typename T>
T as(const QVariant& value)
{
    if (!value.isValid())
        return T();
    if (value.userType() == qMetaTypeId<T>())
        return value.value<T>();
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    if (value.canConvert<T>())
        return value.value<T>();
    return T();
}

} // namespace

UDisks::UDisks(const QString& service, const QString& path, const QDBusConnection& connection, QObject* parent)
    : QDBusAbstractInterface(service, path, staticInterfaceName(), connection, parent)
{
    udisks::registerTypes();
}

UDisks::~UDisks() = default;

bool UDisks::DaemonIsInhibited() const { return as<bool>(readProperty(*this, "DaemonIsInhibited")); }
QString UDisks::DaemonVersion() const { return as<QString>(readProperty(*this, "DaemonVersion")); }
bool UDisks::SupportsLuksDevices() const { return as<bool>(readProperty(*this, "SupportsLuksDevices")); }

QDBusPendingReply<QDBusObjectPathList> UDisks::EnumerateDevices()
{
    return asyncCall(QStringLiteral("EnumerateDevices"));
}

QDBusPendingReply<QStringList> UDisks::EnumerateDeviceFiles()
{
    return asyncCall(QStringLiteral("EnumerateDeviceFiles"));
}

QDBusPendingReply<QDBusObjectPath> UDisks::FindDeviceByDeviceFile(const QString& device_file)
{
    return asyncCall(QStringLiteral("FindDeviceByDeviceFile"), device_file);
}

QDBusPendingReply<QString> UDisks::Inhibit() { return asyncCall(QStringLiteral("Inhibit")); }

QDBusPendingReply<> UDisks::Uninhibit(const QString& cookie) { return asyncCall(QStringLiteral("Uninhibit"), cookie); }

UDisksDevice::UDisksDevice(const QString& service, const QString& path, const QDBusConnection& connection,
                           QObject* parent)
    : QDBusAbstractInterface(service, path, staticInterfaceName(), connection, parent)
{
    udisks::registerTypes();
}

UDisksDevice::~UDisksDevice() = default;

QVariant UDisksDevice::read(const char* name) const { return readProperty(*this, name); }

bool UDisksDevice::DeviceIsMounted() const { return as<bool>(read("DeviceIsMounted")); }
bool UDisksDevice::DeviceIsPartition() const { return as<bool>(read("DeviceIsPartition")); }
bool UDisksDevice::DeviceIsSystemInternal() const { return as<bool>(read("DeviceIsSystemInternal")); }
bool UDisksDevice::DeviceIsRemovable() const { return as<bool>(read("DeviceIsRemovable")); }
bool UDisksDevice::DeviceIsReadOnly() const { return as<bool>(read("DeviceIsReadOnly")); }
QStringList UDisksDevice::DeviceMountPaths() const { return as<QStringList>(read("DeviceMountPaths")); }
QString UDisksDevice::DeviceFile() const { return as<QString>(read("DeviceFile")); }
QString UDisksDevice::IdLabel() const { return as<QString>(read("IdLabel")); }
QString UDisksDevice::IdType() const { return as<QString>(read("IdType")); }
QString UDisksDevice::IdUsage() const { return as<QString>(read("IdUsage")); }
QString UDisksDevice::IdUuid() const { return as<QString>(read("IdUuid")); }
QString UDisksDevice::NativePath() const { return as<QString>(read("NativePath")); }
QString UDisksDevice::PartitionType() const { return as<QString>(read("PartitionType")); }
QString UDisksDevice::PartitionLabel() const { return as<QString>(read("PartitionLabel")); }
QDBusObjectPath UDisksDevice::PartitionSlave() const { return as<QDBusObjectPath>(read("PartitionSlave")); }
qulonglong UDisksDevice::PartitionSize() const { return as<qulonglong>(read("PartitionSize")); }
qulonglong UDisksDevice::DeviceSize() const { return as<qulonglong>(read("DeviceSize")); }
int UDisksDevice::PartitionNumber() const { return as<int>(read("PartitionNumber")); }

bool UDisksDevice::readPartitionSize(qulonglong& size) const
{
    const QVariant value = read("PartitionSize");
    if (!value.isValid() || !value.canConvert<qulonglong>())
        return false;
    size = value.value<qulonglong>();
    return true;
}

QDBusPendingReply<QString> UDisksDevice::FilesystemMount(const QString& filesystem_type, const QStringList& options)
{
    return asyncCall(QStringLiteral("FilesystemMount"), filesystem_type, options);
}

QDBusPendingReply<> UDisksDevice::FilesystemUnmount(const QStringList& options)
{
    return asyncCall(QStringLiteral("FilesystemUnmount"), options);
}

QDBusPendingReply<bool> UDisksDevice::FilesystemCheck(const QStringList& options)
{
    return asyncCall(QStringLiteral("FilesystemCheck"), options);
}

QDBusPendingReply<> UDisksDevice::FilesystemSetLabel(const QString& new_label)
{
    return asyncCall(QStringLiteral("FilesystemSetLabel"), new_label);
}

QDBusPendingReply<> UDisksDevice::DriveEject(const QStringList& options)
{
    return asyncCall(QStringLiteral("DriveEject"), options);
}

QDBusPendingReply<> UDisksDevice::DriveDetach(const QStringList& options)
{
    return asyncCall(QStringLiteral("DriveDetach"), options);
}
