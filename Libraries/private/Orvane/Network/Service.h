#pragma once

// One named service of a peer: a channel of whole packets in both directions.
// Each live connection of the service (an in-process pipe or a TCP
// connection) queues the packets it received; readers take them in order.
//
// Threads: packetsAvailable and readPacket run on any thread under the
// service's mutex; readyRead is emitted on the thread that queued the packet.
// write may be called on any thread: the packet is handed to the service's
// thread (blocking for the result when asked to). Ownership: shared by the
// host's service table and the users that hold it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSharedPointer>
#include <QString>

#include <mutex>

namespace kivNetworkExchange
{
// The sending half of one connection; implemented by the links.
class ServiceConnection
{
public:
    virtual ~ServiceConnection() = default;
    // Called on the service's thread. False when the packet could not be sent.
    virtual bool send(const QByteArray& packet) = 0;
    virtual bool isLive() const = 0;
};

class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(const QString& name, QObject* parent = nullptr);
    ~Service() override;

    QString name() const { return m_name; }

    bool packetsAvailable() const;
    // An empty array when no packet is waiting.
    QByteArray readPacket();
    bool write(const QByteArray& packet, bool wait);

    // Link side.
    void addConnection(const QSharedPointer<ServiceConnection>& connection);
    void removeConnection(ServiceConnection* connection);
    // Queues a received packet of the connection and emits readyRead.
    void deliver(ServiceConnection* connection, const QByteArray& packet);
    bool hasLiveConnection() const;

signals:
    void readyRead();

private:
    struct Inbound
    {
        QSharedPointer<ServiceConnection> connection;
        QQueue<QByteArray> packets;
    };

    bool writeNow(const QByteArray& packet);

    const QString m_name;
    mutable std::mutex m_mutex;
    QList<Inbound> m_connections;
};
} // namespace kivNetworkExchange
