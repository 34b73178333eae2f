#pragma once

// The loopback TCP link between two processes: one TCP connection per
// service, packets framed by PacketFraming. The first frame each side sends
// is a greeting with its unit identifier and the service name; a connection
// whose greeting is malformed is closed.
//
// Threads: everything here lives on the network's thread. Ownership: the
// worker is owned by its Network; connections are shared by the worker and
// their Service.

#include "Network/PacketFraming.h"
#include "Network/Service.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QUuid>

class QTcpServer;
class QTcpSocket;

namespace kivNetworkExchange
{
class Host;
class Network;

class TcpConnection : public QObject, public ServiceConnection
{
    Q_OBJECT

public:
    // serviceName: the service this side asks for (client), empty on the
    // accepting side (it learns the name from the greeting).
    TcpConnection(QTcpSocket* socket, Network* network, const QString& serviceName);
    ~TcpConnection() override;

    bool send(const QByteArray& packet) override;
    bool isLive() const override { return m_live; }

    void begin(QSharedPointer<TcpConnection> self);
    // Closes the link without a finished signal (the worker goes away).
    void shutDown();

signals:
    void finished(kivNetworkExchange::TcpConnection* connection);

private slots:
    void onReadyRead();
    void onDisconnected();

private:
    void sendGreeting();
    bool takeGreeting(const QByteArray& packet);
    void close(const char* reason);
    void unlink();

    QTcpSocket* m_socket;
    Network* m_network;
    QString m_serviceName;
    QWeakPointer<TcpConnection> m_self;
    FrameReader m_reader;
    bool m_greetingSent = false;
    bool m_greeted = false;
    bool m_live = false;
    QUuid m_peer;
    QSharedPointer<Host> m_host;
    QSharedPointer<Service> m_service;
};

class TcpLinkWorker : public QObject
{
    Q_OBJECT

public:
    explicit TcpLinkWorker(Network* network);
    ~TcpLinkWorker() override;

    quint16 listen(const QHostAddress& address, quint16 port);
    bool connectTo(const QHostAddress& address, quint16 port, const QStringList& services);

private slots:
    void onNewConnection();
    void onFinished(kivNetworkExchange::TcpConnection* connection);

private:
    void adopt(QTcpSocket* socket, const QString& serviceName);

    Network* m_network;
    QTcpServer* m_server = nullptr;
    QList<QSharedPointer<TcpConnection>> m_connections;
};
} // namespace kivNetworkExchange
