// A stand-in UDisks daemon (version 1 interfaces) for the tests, on the bus
// that DBUS_SYSTEM_BUS_ADDRESS names (a private bus the test starts). It
// answers what the hot-plug service uses: EnumerateDevices, DeviceAdded and
// DeviceRemoved, the device properties through org.freedesktop.DBus.Properties
// and FilesystemMount/FilesystemUnmount, which make and remove folders below
// the mount root given as the first argument instead of mounting anything.
//
// The test steers it through the interface "org.orvane.FakeUDisks" on the
// daemon object: AddDevice(name, properties), RemoveDevice(name),
// SetProperty(name, key, value), Calls() (the mount and unmount calls so far,
// one line each) and Reset().
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QMap>
#include <QThread>

#include <cstdio>

namespace {

const QString kDaemonPath = QStringLiteral("/org/freedesktop/UDisks");
const QString kDevicePrefix = QStringLiteral("/org/freedesktop/UDisks/devices/");
const QString kDaemonInterface = QStringLiteral("org.freedesktop.UDisks");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.UDisks.Device");
const QString kControlInterface = QStringLiteral("org.orvane.FakeUDisks");

class FakeDaemon : public QDBusVirtualObject
{
public:
    explicit FakeDaemon(QString mountRoot) : m_mountRoot(std::move(mountRoot)) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString path = message.path();
        const QString iface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        auto reply = [&](const QVariantList& values) {
            connection.send(message.createReply(values));
            return true;
        };
        auto fail = [&](const QString& name, const QString& text) {
            connection.send(message.createErrorReply(name, text));
            return true;
        };

        if (path == kDaemonPath) {
            if (member == QLatin1String("EnumerateDevices")) {
                QList<QDBusObjectPath> list;
                for (const QString& name : m_order)
                    list << QDBusObjectPath(kDevicePrefix + name);
                return reply({QVariant::fromValue(list)});
            }
            if (iface == kControlInterface)
                return control(member, args, connection, reply, fail);
            return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        if (!path.startsWith(kDevicePrefix))
            return false;
        const QString name = path.mid(kDevicePrefix.size());
        if (!m_devices.contains(name))
            return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
        QVariantMap& props = m_devices[name];
        if (member == QLatin1String("Get")) {
            const QString key = args.value(1).toString();
            if (!props.contains(key))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), key);
            return reply({QVariant::fromValue(QDBusVariant(props.value(key)))});
        }
        if (member == QLatin1String("FilesystemMount")) {
            const QString type = args.value(0).toString();
            const QStringList options = args.value(1).toStringList();
            m_calls << QStringLiteral("mount %1 %2 %3").arg(name, type, options.join(QLatin1Char(',')));
            if (props.value(QStringLiteral("FakeMountFails")).toBool())
                return fail(QStringLiteral("org.freedesktop.UDisks.Error.Failed"), QStringLiteral("cannot mount"));
            if (int delay = props.value(QStringLiteral("FakeMountDelayMs")).toInt())
                QThread::msleep(delay);
            const QString dir = m_mountRoot + QLatin1Char('/') + name;
            QDir().mkpath(dir);
            props[QStringLiteral("DeviceIsMounted")] = true;
            props[QStringLiteral("DeviceMountPaths")] = QStringList{dir};
            return reply({dir});
        }
        if (member == QLatin1String("FilesystemUnmount")) {
            m_calls << QStringLiteral("unmount %1").arg(name);
            if (props.value(QStringLiteral("FakeUnmountFails")).toBool())
                return fail(QStringLiteral("org.freedesktop.UDisks.Error.Busy"), QStringLiteral("target is busy"));
            for (const QString& dir : props.value(QStringLiteral("DeviceMountPaths")).toStringList())
                QDir(dir).removeRecursively();
            props[QStringLiteral("DeviceIsMounted")] = false;
            props[QStringLiteral("DeviceMountPaths")] = QStringList();
            return reply({});
        }
        return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

private:
    template <typename Reply, typename Fail>
    bool control(const QString& member, const QVariantList& args, const QDBusConnection& connection, Reply reply,
                 Fail fail)
    {
        if (member == QLatin1String("AddDevice")) {
            const QString name = args.value(0).toString();
            QVariantMap props = qdbus_cast<QVariantMap>(args.value(1));
            for (auto it = props.begin(); it != props.end(); ++it) {
                if (it->userType() == qMetaTypeId<QDBusArgument>())
                    *it = qdbus_cast<QStringList>(it->value<QDBusArgument>());
            }
            if (!m_devices.contains(name))
                m_order << name;
            m_devices[name] = props;
            emitSignal(connection, QStringLiteral("DeviceAdded"), name);
            return reply({});
        }
        if (member == QLatin1String("RemoveDevice")) {
            const QString name = args.value(0).toString();
            m_devices.remove(name);
            m_order.removeAll(name);
            emitSignal(connection, QStringLiteral("DeviceRemoved"), name);
            return reply({});
        }
        if (member == QLatin1String("SetProperty")) {
            const QString name = args.value(0).toString();
            QVariant value = args.value(2);
            if (value.userType() == qMetaTypeId<QDBusVariant>())
                value = value.value<QDBusVariant>().variant();
            if (value.userType() == qMetaTypeId<QDBusArgument>())
                value = qdbus_cast<QStringList>(value.value<QDBusArgument>());
            m_devices[name][args.value(1).toString()] = value;
            return reply({});
        }
        if (member == QLatin1String("Calls"))
            return reply({m_calls});
        if (member == QLatin1String("Reset")) {
            m_devices.clear();
            m_order.clear();
            m_calls.clear();
            return reply({});
        }
        return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

    void emitSignal(const QDBusConnection& connection, const QString& signal, const QString& name)
    {
        QDBusMessage message = QDBusMessage::createSignal(kDaemonPath, kDaemonInterface, signal);
        message << QVariant::fromValue(QDBusObjectPath(kDevicePrefix + name));
        connection.send(message);
    }

    QString m_mountRoot;
    QMap<QString, QVariantMap> m_devices;
    QStringList m_order;
    QStringList m_calls;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_udisks MOUNT_ROOT\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_udisks: no bus\n");
        return 1;
    }
    FakeDaemon daemon(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject(kDaemonPath, &daemon, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.UDisks"))) {
        std::fprintf(stderr, "fake_udisks: cannot register\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
