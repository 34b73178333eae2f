// Typed proxies of the UDisks daemon (version 1 interfaces) on the system
// bus: the daemon object and one block device. Methods send asynchronously
// and hand back the pending reply; properties are read live from the daemon
// at each call (a blocking "Get") and give the type's default when the read
// fails, for example for a device that has gone.
//
// Only the hot-plug service and the client start-up use them. No locking of
// their own: a call blocks only the thread that waits on it. Each proxy's
// reply time-out is set by its user (setTimeout), never left at the bus's
// 25 s default on a thread that must stay responsive.
#pragma once

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QList>
#include <QStringList>

using QDBusObjectPathList = QList<QDBusObjectPath>;

namespace udisks {
constexpr const char* kService = "org.freedesktop.UDisks";
constexpr const char* kDaemonPath = "/org/freedesktop/UDisks";
constexpr const char* kDaemonInterface = "org.freedesktop.UDisks";
constexpr const char* kDeviceInterface = "org.freedesktop.UDisks.Device";
// Registers the D-Bus types the proxies carry; any thread, any number of times.
void registerTypes();
} // namespace udisks

class UDisks : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_PROPERTY(bool DaemonIsInhibited READ DaemonIsInhibited)
    Q_PROPERTY(QString DaemonVersion READ DaemonVersion)
    Q_PROPERTY(bool SupportsLuksDevices READ SupportsLuksDevices)

public:
    static const char* staticInterfaceName() { return udisks::kDaemonInterface; }
    UDisks(const QString& service, const QString& path, const QDBusConnection& connection, QObject* parent = nullptr);
    ~UDisks() override;

    bool DaemonIsInhibited() const;
    QString DaemonVersion() const;
    bool SupportsLuksDevices() const;

public slots:
    QDBusPendingReply<QDBusObjectPathList> EnumerateDevices();
    QDBusPendingReply<QStringList> EnumerateDeviceFiles();
    QDBusPendingReply<QDBusObjectPath> FindDeviceByDeviceFile(const QString& device_file);
    QDBusPendingReply<QString> Inhibit();
    QDBusPendingReply<> Uninhibit(const QString& cookie);

signals:
    void DeviceAdded(QDBusObjectPath device);
    void DeviceChanged(QDBusObjectPath device);
    void DeviceRemoved(QDBusObjectPath device);
};

class UDisksDevice : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    static const char* staticInterfaceName() { return udisks::kDeviceInterface; }
    UDisksDevice(const QString& service, const QString& path, const QDBusConnection& connection, QObject* parent = nullptr);
    ~UDisksDevice() override;

    // The properties the program reads.
    bool DeviceIsMounted() const;
    bool DeviceIsPartition() const;
    bool DeviceIsSystemInternal() const;
    bool DeviceIsRemovable() const;
    bool DeviceIsReadOnly() const;
    QStringList DeviceMountPaths() const;
    QString DeviceFile() const;
    QString IdLabel() const;
    QString IdType() const;
    QString IdUsage() const;
    QString IdUuid() const;
    QString NativePath() const;
    QString PartitionType() const;
    QString PartitionLabel() const;
    QDBusObjectPath PartitionSlave() const;
    qulonglong PartitionSize() const;
    qulonglong DeviceSize() const;
    int PartitionNumber() const;
    // The size as the daemon sent it; false when it could not be read.
    bool readPartitionSize(qulonglong& size) const;

public slots:
    QDBusPendingReply<QString> FilesystemMount(const QString& filesystem_type, const QStringList& options);
    QDBusPendingReply<> FilesystemUnmount(const QStringList& options);
    QDBusPendingReply<bool> FilesystemCheck(const QStringList& options);
    QDBusPendingReply<> FilesystemSetLabel(const QString& new_label);
    QDBusPendingReply<> DriveEject(const QStringList& options);
    QDBusPendingReply<> DriveDetach(const QStringList& options);

signals:
    void Changed();
    void JobChanged(bool job_in_progress, bool job_is_cancellable, const QString& job_id, uint job_initiated_by_uid,
                    double job_percentage);

private:
    QVariant read(const char* name) const;
};
