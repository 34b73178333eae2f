#pragma once

// A peer unit as the device link sees it: its identifier and the named
// services it offers, each a Service through which packets are exchanged.
//
// Threads: the service table is read and changed under the host's mutex, from
// any thread; signals are emitted on the thread that changed the table (the
// network thread for network links). Ownership: shared (QSharedPointer) by
// the Network, the enumerators and their users.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUuid>

#include <mutex>

namespace kivNetworkExchange
{
class Service;

// Deleter of the link's shared QObjects (hosts, services, connections): the
// object is deleted later on its own thread, or at once when that thread no
// longer runs (a network torn down before the last user let go), where a
// deleteLater would never run.
void deleteOnOwnThread(QObject* object);

class Host : public QObject
{
    Q_OBJECT

public:
    explicit Host(QObject* parent = nullptr);
    explicit Host(const QUuid& uuid, QObject* parent = nullptr);
    ~Host() override;

    QUuid uuid() const { return m_uuid; }

    // Null when the host offers no such service.
    QSharedPointer<Service> findService(const QString& name) const;
    QStringList serviceNames() const;
    bool offersAll(const QStringList& names) const;

    // Link side: a service appeared or went away (servicesChanged follows).
    void addService(const QSharedPointer<Service>& service);
    void removeService(const QString& name);
    // Only when the table still holds this very service.
    void removeService(const QSharedPointer<Service>& service);

signals:
    void servicesChanged(QUuid uuid);
    void serviceBroadcast(QUuid uuid);

private:
    const QUuid m_uuid;
    mutable std::mutex m_mutex;
    QHash<QString, QSharedPointer<Service>> m_services;
};
} // namespace kivNetworkExchange

Q_DECLARE_METATYPE(QSharedPointer<kivNetworkExchange::Host>)
