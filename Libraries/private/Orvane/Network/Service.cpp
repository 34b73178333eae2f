#include "Network/Service.h"

#include "kivUtils/HandOff.h"

#include <QMetaObject>
#include <QThread>

namespace kivNetworkExchange
{
Service::Service(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

Service::~Service() = default;

bool Service::packetsAvailable() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const Inbound& inbound : m_connections) {
        if (inbound.connection->isLive() && !inbound.packets.isEmpty())
            return true;
    }
    return false;
}

QByteArray Service::readPacket()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (Inbound& inbound : m_connections) {
        if (inbound.connection->isLive() && !inbound.packets.isEmpty())
            return inbound.packets.dequeue();
    }
    return QByteArray();
}

bool Service::hasLiveConnection() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const Inbound& inbound : m_connections) {
        if (inbound.connection->isLive())
            return true;
    }
    return false;
}

bool Service::write(const QByteArray& packet, bool wait)
{
    if (QThread::currentThread() == thread())
        return writeNow(packet);
    if (!wait) {
        kiv::invokeQueued(this, [this, packet]() { writeNow(packet); });
        return true;
    }
    return kiv::invokeBlocking(this, [this, &packet]() { return writeNow(packet); });
}

bool Service::writeNow(const QByteArray& packet)
{
    QSharedPointer<ServiceConnection> target;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Inbound& inbound : m_connections) {
            if (inbound.connection->isLive()) {
                target = inbound.connection;
                break;
            }
        }
    }
    // Sent outside the mutex: an in-process pipe delivers into the peer at once.
    return target ? target->send(packet) : false;
}

void Service::addConnection(const QSharedPointer<ServiceConnection>& connection)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_connections.append(Inbound{connection, {}});
}

void Service::removeConnection(ServiceConnection* connection)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i).connection.data() == connection) {
            m_connections.removeAt(i);
            return;
        }
    }
}

void Service::deliver(ServiceConnection* connection, const QByteArray& packet)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Inbound* target = nullptr;
        for (Inbound& inbound : m_connections) {
            if (inbound.connection.data() == connection)
                target = &inbound;
        }
        if (!target)
            return;
        target->packets.enqueue(packet);
    }
    emit readyRead();
}
} // namespace kivNetworkExchange
