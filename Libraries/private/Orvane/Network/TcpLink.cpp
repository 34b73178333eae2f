#include "Network/TcpLink.h"

#include "Network/Host.h"
#include "Network/Network.h"
#include "Network/NetworkLogging.h"

#include <QDataStream>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace kivNetworkExchange
{
namespace {

constexpr quint32 kGreetingMagic = 0x6f766c6b; // "ovlk"
constexpr quint32 kGreetingVersion = 1;
constexpr int kConnectTimeoutMs = 5000;
constexpr int kLongestServiceName = 256;

} // namespace

TcpConnection::TcpConnection(QTcpSocket* socket, Network* network, const QString& serviceName)
    : m_socket(socket)
    , m_network(network)
    , m_serviceName(serviceName)
{
    m_socket->setParent(this);
}

TcpConnection::~TcpConnection() = default;

void TcpConnection::begin(QSharedPointer<TcpConnection> self)
{
    m_self = self;
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpConnection::onDisconnected);
    if (!m_serviceName.isEmpty())
        sendGreeting();
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void TcpConnection::sendGreeting()
{
    QByteArray greeting;
    QDataStream out(&greeting, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << kGreetingMagic << kGreetingVersion << m_network->uuid() << m_serviceName;
    m_socket->write(framePacket(greeting));
    m_greetingSent = true;
}

bool TcpConnection::takeGreeting(const QByteArray& packet)
{
    QDataStream in(packet);
    in.setVersion(QDataStream::Qt_5_4);
    quint32 magic = 0;
    quint32 version = 0;
    QUuid peer;
    QString name;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kGreetingMagic || version != kGreetingVersion)
        return false;
    in >> peer >> name;
    if (in.status() != QDataStream::Ok || peer.isNull() || name.isEmpty() || name.size() > kLongestServiceName)
        return false;
    if (!m_serviceName.isEmpty() && name != m_serviceName)
        return false;
    m_serviceName = name;
    m_peer = peer;
    if (!m_greetingSent)
        sendGreeting();
    m_greeted = true;
    m_live = true;
    m_service = QSharedPointer<Service>(new Service(name), &deleteOnOwnThread);
    m_service->addConnection(m_self.toStrongRef());
    m_host = m_network->hostFor(peer);
    m_host->addService(m_service);
    return true;
}

bool TcpConnection::send(const QByteArray& packet)
{
    if (!m_live || uint(packet.size()) > kMaxPacketBytes)
        return false;
    return m_socket->write(framePacket(packet)) == kFrameLengthBytes + packet.size();
}

void TcpConnection::onReadyRead()
{
    m_reader.append(m_socket->readAll());
    QByteArray packet;
    while (m_reader.next(packet)) {
        if (!m_greeted) {
            if (!takeGreeting(packet)) {
                close("malformed greeting");
                return;
            }
            continue;
        }
        m_service->deliver(this, packet);
    }
    if (m_reader.failed())
        close("packet length beyond the limit");
}

void TcpConnection::close(const char* reason)
{
    qCWarning(lcNetworkLink) << "Closing link connection from" << m_socket->peerAddress().toString() << ":"
                             << reason;
    m_socket->abort();
    onDisconnected();
}

void TcpConnection::onDisconnected()
{
    unlink();
    emit finished(this);
}

void TcpConnection::shutDown()
{
    m_socket->disconnect(this);
    m_socket->abort();
    unlink();
}

void TcpConnection::unlink()
{
    m_live = false;
    m_greeted = false;
    // The service holds this connection and this connection the service:
    // only here is that cycle broken.
    if (m_host && m_service) {
        m_host->removeService(m_service);
        m_service->removeConnection(this);
        if (m_host->serviceNames().isEmpty())
            m_network->removeHost(m_host->uuid());
    }
    m_service.reset();
    m_host.reset();
}

TcpLinkWorker::TcpLinkWorker(Network* network)
    : m_network(network)
{
}

TcpLinkWorker::~TcpLinkWorker()
{
    // Live links are closed, not just dropped: each would otherwise keep its
    // service, host and socket alive through the service's hold on it.
    const QList<QSharedPointer<TcpConnection>> connections = std::exchange(m_connections, {});
    for (const QSharedPointer<TcpConnection>& connection : connections) {
        connection->disconnect(this);
        connection->shutDown();
    }
}

quint16 TcpLinkWorker::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &TcpLinkWorker::onNewConnection);
    }
    if (!m_server->isListening() && !m_server->listen(address, port)) {
        qCWarning(lcNetworkLink) << "Cannot listen on" << address.toString() << port << ":"
                                 << m_server->errorString();
        return 0;
    }
    return m_server->serverPort();
}

bool TcpLinkWorker::connectTo(const QHostAddress& address, quint16 port, const QStringList& services)
{
    for (const QString& name : services) {
        auto* socket = new QTcpSocket();
        socket->connectToHost(address, port);
        if (!socket->waitForConnected(kConnectTimeoutMs)) {
            qCWarning(lcNetworkLink) << "Cannot connect to" << address.toString() << port << ":"
                                     << socket->errorString();
            delete socket;
            return false;
        }
        adopt(socket, name);
    }
    return true;
}

void TcpLinkWorker::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        adopt(socket, QString());
}

void TcpLinkWorker::adopt(QTcpSocket* socket, const QString& serviceName)
{
    QSharedPointer<TcpConnection> connection(new TcpConnection(socket, m_network, serviceName),
                                             &deleteOnOwnThread);
    connect(connection.data(), &TcpConnection::finished, this, &TcpLinkWorker::onFinished);
    m_connections.append(connection);
    connection->begin(connection);
}

void TcpLinkWorker::onFinished(TcpConnection* connection)
{
    for (int i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i).data() == connection) {
            m_connections.removeAt(i);
            return;
        }
    }
}
} // namespace kivNetworkExchange
