#pragma once

// The device link's network object: this unit's identifier, the network
// thread on which services and sockets live, and the table of peer hosts.
// Links (joinInProcess, the loopback TCP link) add and remove hosts; host
// enumerators follow them.
//
// Threads: made on the main thread; its table may be read and changed on any
// thread (mutex); hostAppeared/hostDisappeared are emitted on the thread that
// changed the table. Ownership: kiv::refcounted, held by the adapters and
// enumerators through kiv::refptr. Never: destroy it on its own network
// thread (the destructor joins that thread).

#include "Network/Host.h"

#include "kivUtils/Refcounted.h"

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <mutex>

namespace kivNetworkExchange
{
class TcpLinkWorker;

class Network : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit Network(const QUuid& uuid = QUuid::createUuid());
    ~Network() override;

    QUuid uuid() const { return m_uuid; }
    QThread* networkThread() { return &m_thread; }

    QList<QSharedPointer<Host>> hosts() const;
    QSharedPointer<Host> host(const QUuid& uuid) const;
    // The host of the uuid, added (and announced) when new.
    QSharedPointer<Host> hostFor(const QUuid& uuid);
    void addHost(const QSharedPointer<Host>& host);
    void removeHost(const QUuid& uuid);

    // Loopback TCP link. listenTcp accepts peers on the address (port 0: any
    // free port) and returns the port, 0 on failure; connectTcp opens one
    // connection per service name to a listening peer. Both run on the
    // network thread and return once it has done the work.
    quint16 listenTcp(const QHostAddress& address, quint16 port);
    bool connectTcp(const QHostAddress& address, quint16 port, const QStringList& services);

signals:
    void hostAppeared(QSharedPointer<kivNetworkExchange::Host> host);
    void hostDisappeared(QUuid uuid);

private:
    const QUuid m_uuid;
    QThread m_thread;
    TcpLinkWorker* m_tcp = nullptr; // lives on m_thread
    mutable std::mutex m_mutex;
    QMap<QUuid, QSharedPointer<Host>> m_hosts;
};

// Joins two networks of one process: each gets a host for the other that
// offers the named services, connected pipe to pipe. Packets are handed over
// whole, in order.
void joinInProcess(Network& a, Network& b, const QStringList& services);

// Follows the hosts of a network that offer all required services.
// Threads: built on any thread; start() moves it to the network thread, where
// its slots run from then on. hostAdded/hostRemoved are emitted there.
// Ownership: its creator, which keeps the network alive; once started it is
// destroyed with deleteLater (on the network thread).
class HostEnumerator : public QObject
{
    Q_OBJECT

public:
    HostEnumerator(kiv::refptr<Network> network, const QStringList& requiredServices, bool broadcast);
    ~HostEnumerator() override;

public slots:
    void start();
    void broadcastServices();

signals:
    void hostAdded(QSharedPointer<kivNetworkExchange::Host> host);
    void hostRemoved(QUuid uuid);

private slots:
    void scanHosts();
    void onHostAppeared(QSharedPointer<kivNetworkExchange::Host> host);
    void onHostDisappeared(QUuid uuid);
    void onServicesChanged(QUuid uuid);

private:
    void consider(const QSharedPointer<Host>& host);
    kiv::refptr<Network> network() const { return m_network.lock<Network>(); }

    // Weak: the last reference to a network must never be dropped on its own
    // thread, where the enumerator lives and dies.
    kiv::WeakLink m_network;
    const QStringList m_required;
    const bool m_broadcast;
    QMap<QUuid, QSharedPointer<Host>> m_known;
    QMap<QUuid, QSharedPointer<Host>> m_watched;
};
} // namespace kivNetworkExchange
