// A private D-Bus daemon with the fake UDisks on it, made the process's
// system bus (DBUS_SYSTEM_BUS_ADDRESS) before anything connects to it. One
// per test program: Qt keeps the system bus connection for the process.
// The machine's own system bus is never touched.
#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class FakeUDisksBus
{
public:
    // Starts the bus and the fake; ok() tells whether both came up.
    FakeUDisksBus()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The daemon answers StartServiceByName only for names it has a
        // service file of; the fake owns the name before anyone asks.
        const QString services = m_dir->filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QFile service(services + QStringLiteral("/org.freedesktop.UDisks.service"));
        service.open(QIODevice::WriteOnly);
        service.write("[D-BUS Service]\nName=org.freedesktop.UDisks\nExec=/bin/false\n");
        service.close();
        const QString conf = m_dir->filePath(QStringLiteral("bus.conf"));
        QFile file(conf);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>custom</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><servicedir>%2</servicedir><policy context=\"default\">"
                                  "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                  "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir->path(), services)
                       .toUtf8());
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (m_address.isEmpty())
            return;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        m_mountRoot = m_dir->filePath(QStringLiteral("media"));
        QDir().mkpath(m_mountRoot);
        m_fake.start(QStringLiteral(FAKE_UDISKS_PATH), {m_mountRoot});
        if (!m_fake.waitForStarted(5000) || !m_fake.waitForReadyRead(10000))
            return;
        m_ok = m_fake.readLine().trimmed() == "ready";
    }
    ~FakeUDisksBus()
    {
        for (QProcess* p : {&m_fake, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }

    bool ok() const { return m_ok; }
    QString mountRoot() const { return m_mountRoot; }
    QString mountPathOf(const QString& name) const { return m_mountRoot + QLatin1Char('/') + name; }
    static QString objectPath(const QString& name) { return QStringLiteral("/org/freedesktop/UDisks/devices/") + name; }

    // Steering the fake.
    QDBusMessage control(const QString& member, const QVariantList& args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks"),
                                                        QStringLiteral("/org/freedesktop/UDisks"),
                                                        QStringLiteral("org.orvane.FakeUDisks"), member);
        m.setArguments(args);
        return QDBusConnection::systemBus().call(m, QDBus::Block, 5000);
    }
    void addDevice(const QString& name, const QVariantMap& props) const { control(QStringLiteral("AddDevice"), {name, props}); }
    void removeDevice(const QString& name) const { control(QStringLiteral("RemoveDevice"), {name}); }
    void setProperty(const QString& name, const QString& key, const QVariant& value) const
    {
        control(QStringLiteral("SetProperty"), {name, key, QVariant::fromValue(QDBusVariant(value))});
    }
    QStringList calls() const
    {
        const QDBusMessage reply = control(QStringLiteral("Calls"));
        return reply.arguments().value(0).toStringList();
    }
    void reset() const { control(QStringLiteral("Reset")); }

    // A whole drive (not system-internal) and a vfat partition on it.
    void addStick(const QString& name, const QString& label, const QString& nativePath, qulonglong size = 4ull << 30,
                  const QString& type = QStringLiteral("vfat"), bool internalDrive = false) const
    {
        addDevice(name + QStringLiteral("_drive"),
                  {{QStringLiteral("DeviceIsSystemInternal"), internalDrive},
                   {QStringLiteral("DeviceIsPartition"), false},
                   {QStringLiteral("NativePath"), nativePath}});
        addDevice(name, {{QStringLiteral("DeviceIsPartition"), true},
                         {QStringLiteral("DeviceIsMounted"), false},
                         {QStringLiteral("DeviceMountPaths"), QStringList()},
                         {QStringLiteral("PartitionSlave"), QVariant::fromValue(QDBusObjectPath(objectPath(name + QStringLiteral("_drive"))))},
                         {QStringLiteral("PartitionType"), QStringLiteral("0x0c")},
                         {QStringLiteral("PartitionSize"), QVariant::fromValue(size)},
                         {QStringLiteral("IdType"), type},
                         {QStringLiteral("IdLabel"), label},
                         {QStringLiteral("NativePath"), nativePath + QStringLiteral("/") + name}});
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_bus;
    QProcess m_fake;
    QString m_address;
    QString m_mountRoot;
    bool m_ok = false;
};
