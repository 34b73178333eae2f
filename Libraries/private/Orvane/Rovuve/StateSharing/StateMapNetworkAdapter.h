#pragma once

// Shares state-map values with other units over the device-link service
// "StateMap". The adapter is the node "/RemoteState"; each peer gets an
// AdapterHost node "/RemoteState/{uuid}" through which local code subscribes
// to a remote path (write it into ".../Register", undo with ".../Unregister")
// and finds the peer's values in string mirrors at
// "/RemoteState/{uuid}/RemoteProperties" + remote path; writing a mirror asks
// the peer to set its property. The peer's own subscriptions to this unit's
// properties are served by one AdapterObserver per path, throttled by the
// interval the peer asked for.
//
// What a peer may do is limited here, in one place: it may set only paths
// under the shared prefixes (the values the peer features mirror), and it may
// neither register nor set a kind without a JSON form. Everything refused is
// logged once per peer and path and otherwise ignored.
//
// Threads: the adapter and its hosts live on the main thread; the enumerator
// on the network thread. Received packets are read on the main thread
// (readyRead is queued) or, right after a connection is acquired, on the
// network thread; observers run on the thread that changed the property. The
// mirror and observer tables each have their own (recursive) mutex.
// Ownership: kiv::refcounted StateNodes; the client holds the adapter, the
// adapter holds its hosts.

#include "Network/Network.h"
#include "Network/Service.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcNetworkAdapter)

// Whether a peer may set the property at this local path.
bool isSharedPeerPath(const std::string& path);

class AdapterHost;

class AdapterObserver : public Property::Observer, public kiv::refcounted
{
public:
    // Milliseconds of a monotonic clock; replaceable for tests.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);

    AdapterObserver(AdapterHost* host, int32_t intervalMs, kiv::refptr<Property> property);
    ~AdapterObserver() override;

    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property* property) override;

    const kiv::refptr<Property>& property() const { return m_property; }
    bool isThrottleArmed() const { return m_armed.load(); }
    // The remaining time the throttle was last armed with.
    int armedForMs() const { return m_armedFor.load(); }
    void stopThrottle();
    // What the throttle timer's timeout does.
    void throttleFired();

private:
    static qint64 now();

    kiv::WeakLink m_host;
    AdapterHost* m_hostObject;
    qint64 m_lastSend;
    const int32_t m_interval;
    QTimer* m_throttle = nullptr;
    std::atomic<bool> m_armed{false};
    std::atomic<int> m_armedFor{0};
    kiv::refptr<Property> m_property;
};

class AdapterHost : public QObject, public StateNode
{
    Q_OBJECT

public:
    AdapterHost(StateNode* adapterNode, kiv::refptr<StateMap> map, QSharedPointer<kivNetworkExchange::Host> host);
    ~AdapterHost() override;

    // The local mirror of a remote path (created when missing).
    kiv::refptr<Property> remoteProperty(const QString& remotePath);
    void sendStateChanged(Property* property);
    void teardown();

    QUuid uuid() const { return m_uuid; }
    bool isConnected() const;
    QString mirrorPrefix() const;
    int observerCount() const;
    kiv::refptr<AdapterObserver> observerFor(const std::string& path) const;

    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property* property) override;

public slots:
    void onReadyRead();
    void onServiceChanged(QUuid uuid);
    void onServiceBroadcast(QUuid uuid);
    void createInitialState(QString localPath);

private:
    void acquireConnection(QUuid uuid);
    void send(const QByteArray& packet);
    void handleSetState(const QString& path, const QString& value);
    void handleRegister(const QString& path, int32_t interval);
    void handleUnregister(const QString& path);
    void refuse(const char* what, const QString& path);
    bool isApplyingRemote() const;

    QSharedPointer<kivNetworkExchange::Host> m_host;
    const QUuid m_uuid;
    mutable std::mutex m_connectionLock;
    QSharedPointer<kivNetworkExchange::Service> m_connection;
    std::atomic<std::thread::id> m_applyingRemote{std::thread::id()};
    kiv::refptr<Property> m_register;
    kiv::refptr<Property> m_unregister;
    mutable std::recursive_mutex m_mirrorLock;
    std::map<std::string, kiv::refptr<Property>> m_mirrors;
    mutable std::recursive_mutex m_observerLock;
    std::map<std::string, kiv::refptr<AdapterObserver>> m_observers;
    std::mutex m_refusedLock;
    QSet<QString> m_refused;
};

class StateMapNetworkAdapter : public QObject, public StateNode
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "StateMap";

    StateMapNetworkAdapter(kiv::refptr<StateMap> map, kiv::refptr<kivNetworkExchange::Network> network);
    ~StateMapNetworkAdapter() override;

    kiv::refptr<AdapterHost> host(const QUuid& uuid) const { return m_hosts.value(uuid); }
    int hostCount() const { return m_hosts.size(); }

public slots:
    void onHostAdded(QSharedPointer<kivNetworkExchange::Host> host);
    void onHostRemoved(QUuid uuid);

private:
    kiv::refptr<kivNetworkExchange::Network> m_network;
    kiv::refptr<StateMap> m_map;
    kivNetworkExchange::HostEnumerator* m_enumerator;
    QMap<QUuid, kiv::refptr<AdapterHost>> m_hosts;
};
