#include "Network/Network.h"

#include "Network/NetworkLogging.h"
#include "Network/Service.h"
#include "Network/TcpLink.h"
#include "kivUtils/HandOff.h"

#include <QMetaObject>
#include <QPointer>
#include <QWeakPointer>

namespace kivNetworkExchange
{
namespace {

// One end of an in-process pipe: what it sends is queued at the other end.
class InProcessPipe : public ServiceConnection
{
public:
    bool send(const QByteArray& packet) override
    {
        const QSharedPointer<InProcessPipe> peer = m_peer.toStrongRef();
        if (!peer || !m_peerService)
            return false;
        m_peerService->deliver(peer.data(), packet);
        return true;
    }
    bool isLive() const override { return true; }

    void link(const QSharedPointer<InProcessPipe>& peer, Service* peerService)
    {
        m_peer = peer;
        m_peerService = peerService;
    }

private:
    QWeakPointer<InProcessPipe> m_peer;
    QPointer<Service> m_peerService;
};

} // namespace

Network::Network(const QUuid& uuid)
    : m_uuid(uuid)
{
    qRegisterMetaType<QSharedPointer<Host>>("QSharedPointer<kivNetworkExchange::Host>");
    m_thread.setObjectName(QStringLiteral("Network"));
    m_thread.start();
    m_tcp = new TcpLinkWorker(this);
    m_tcp->moveToThread(&m_thread);
}

Network::~Network()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hosts.clear();
    }
    // The worker's sockets belong to the network thread: it is destroyed
    // there, and its live links are closed, while the thread still runs the
    // deferred deletes that closing them posts.
    kiv::invokeBlocking(m_tcp, [this]() { delete m_tcp; });
    m_tcp = nullptr;
    m_thread.quit();
    m_thread.wait();
}

QList<QSharedPointer<Host>> Network::hosts() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_hosts.values();
}

QSharedPointer<Host> Network::host(const QUuid& uuid) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_hosts.value(uuid);
}

QSharedPointer<Host> Network::hostFor(const QUuid& uuid)
{
    QSharedPointer<Host> created;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (const QSharedPointer<Host> known = m_hosts.value(uuid))
            return known;
        created = QSharedPointer<Host>(new Host(uuid), &deleteOnOwnThread);
        m_hosts.insert(uuid, created);
    }
    emit hostAppeared(created);
    return created;
}

void Network::addHost(const QSharedPointer<Host>& host)
{
    if (!host)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_hosts.insert(host->uuid(), host);
    }
    emit hostAppeared(host);
}

void Network::removeHost(const QUuid& uuid)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_hosts.remove(uuid))
            return;
    }
    emit hostDisappeared(uuid);
}

quint16 Network::listenTcp(const QHostAddress& address, quint16 port)
{
    return kiv::invokeBlocking(m_tcp, [this, &address, port]() { return m_tcp->listen(address, port); });
}

bool Network::connectTcp(const QHostAddress& address, quint16 port, const QStringList& services)
{
    return kiv::invokeBlocking(
        m_tcp, [this, &address, port, &services]() { return m_tcp->connectTo(address, port, services); });
}

void joinInProcess(Network& a, Network& b, const QStringList& services)
{
    const QSharedPointer<Host> bInA = a.hostFor(b.uuid());
    const QSharedPointer<Host> aInB = b.hostFor(a.uuid());
    for (const QString& name : services) {
        QSharedPointer<Service> serviceA(new Service(name), &deleteOnOwnThread);
        QSharedPointer<Service> serviceB(new Service(name), &deleteOnOwnThread);
        serviceA->moveToThread(a.networkThread());
        serviceB->moveToThread(b.networkThread());
        QSharedPointer<InProcessPipe> pipeA(new InProcessPipe());
        QSharedPointer<InProcessPipe> pipeB(new InProcessPipe());
        pipeA->link(pipeB, serviceB.data());
        pipeB->link(pipeA, serviceA.data());
        serviceA->addConnection(pipeA);
        serviceB->addConnection(pipeB);
        bInA->addService(serviceA);
        aInB->addService(serviceB);
    }
}

HostEnumerator::HostEnumerator(kiv::refptr<Network> network, const QStringList& requiredServices, bool broadcast)
    : m_network(network)
    , m_required(requiredServices)
    , m_broadcast(broadcast)
{
    qRegisterMetaType<QSharedPointer<Host>>("QSharedPointer<kivNetworkExchange::Host>");
}

HostEnumerator::~HostEnumerator()
{
    // Qt drops the connections to the network and the hosts with this object.
    m_watched.clear();
    m_known.clear();
}

void HostEnumerator::start()
{
    const kiv::refptr<Network> link = network();
    if (!link)
        return;
    moveToThread(link->networkThread());
    kiv::invokeQueued(this, [this]() { scanHosts(); });
}

void HostEnumerator::scanHosts()
{
    // The network's signals are connected here, on the network thread,
    // before the scan: a host that appears in between is seen twice, which
    // onHostAppeared ignores.
    const kiv::refptr<Network> link = network();
    if (!link)
        return;
    connect(link.get(), &Network::hostAppeared, this, &HostEnumerator::onHostAppeared, Qt::UniqueConnection);
    connect(link.get(), &Network::hostDisappeared, this, &HostEnumerator::onHostDisappeared, Qt::UniqueConnection);
    for (const QSharedPointer<Host>& host : link->hosts())
        onHostAppeared(host);
}

void HostEnumerator::onHostAppeared(QSharedPointer<Host> host)
{
    if (!host || m_watched.contains(host->uuid()))
        return;
    m_watched.insert(host->uuid(), host);
    connect(host.data(), &Host::servicesChanged, this, &HostEnumerator::onServicesChanged);
    consider(host);
}

void HostEnumerator::onServicesChanged(QUuid uuid)
{
    if (const QSharedPointer<Host> host = m_watched.value(uuid))
        consider(host);
}

void HostEnumerator::consider(const QSharedPointer<Host>& host)
{
    const bool offers = host->offersAll(m_required);
    const bool known = m_known.contains(host->uuid());
    if (offers && !known) {
        m_known.insert(host->uuid(), host);
        emit hostAdded(host);
    } else if (!offers && known) {
        m_known.remove(host->uuid());
        emit hostRemoved(host->uuid());
    }
}

void HostEnumerator::onHostDisappeared(QUuid uuid)
{
    if (const QSharedPointer<Host> host = m_watched.take(uuid))
        host->disconnect(this);
    if (m_known.remove(uuid))
        emit hostRemoved(uuid);
}

void HostEnumerator::broadcastServices()
{
    for (const QSharedPointer<Host>& host : qAsConst(m_known))
        emit host->serviceBroadcast(host->uuid());
}
} // namespace kivNetworkExchange
