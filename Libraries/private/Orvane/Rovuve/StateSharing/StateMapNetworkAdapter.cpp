#include "Rovuve/StateSharing/StateMapNetworkAdapter.h"

#include "Rovuve/StateSharing/AdapterMessage.h"
#include "Rovuve/StateSharing/StateFiles.h"

#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include "kivUtils/ThreadAffinity.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>

#include <cctype>
#include <climits>
#include <cstring>

Q_LOGGING_CATEGORY(lcNetworkAdapter, "kiv.statemap.networkadapter", QtWarningMsg)

namespace {

constexpr char kRemotePropertiesSegment[] = "/RemoteProperties";
constexpr char kRegisterName[] = "Register";
constexpr char kUnregisterName[] = "Unregister";
// This system always asks for every change at once.
constexpr int32_t kNoThrottle = -1;

// The local paths a peer may set: the values that the peer features of this
// system mirror from a linked unit (its decks' tracks and transport, the
// deck count, the active deck and the sync mode). "#" stands for a deck
// number. Everything else is read-only for peers.
struct SharedPath
{
    const char* pattern;
    bool subtree; // also every path below it
};
constexpr SharedPath kSharedPeerPaths[] = {
    {"/Rovuve/Deck#", true},
    {"/Rovuve/DeckCount", false},
    {"/GUI/Decks/Deck/ActiveDeck", false},
    {"/Client/Preferences/Profile/Application/SyncMode", false},
};

bool matchesSharedPath(const SharedPath& shared, const std::string& path)
{
    size_t at = 0;
    for (const char* p = shared.pattern; *p; ++p) {
        if (*p == '#') {
            const size_t digitsStart = at;
            while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])))
                ++at;
            if (at == digitsStart)
                return false;
            continue;
        }
        if (at >= path.size() || path[at] != *p)
            return false;
        ++at;
    }
    if (at == path.size())
        return !shared.subtree;
    return shared.subtree && path[at] == '/' && at + 1 < path.size();
}

AdapterObserver::Clock& clockSlot()
{
    static AdapterObserver::Clock clock;
    return clock;
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool isSharedPeerPath(const std::string& path)
{
    if (path.find("/../") != std::string::npos || path.find("//") != std::string::npos)
        return false;
    for (const SharedPath& shared : kSharedPeerPaths) {
        if (matchesSharedPath(shared, path))
            return true;
    }
    return false;
}

// --- AdapterObserver -----------------------------------------------------------

void AdapterObserver::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

qint64 AdapterObserver::now()
{
    if (clockSlot())
        return clockSlot()();
    static QElapsedTimer monotonic;
    static std::once_flag started;
    std::call_once(started, [] { monotonic.start(); });
    return monotonic.elapsed();
}

AdapterObserver::AdapterObserver(AdapterHost* host, int32_t intervalMs, kiv::refptr<Property> property)
    : m_host(static_cast<kiv::Irefcounted*>(static_cast<StateNode*>(host)))
    , m_hostObject(host)
    , m_lastSend(now())
    , m_interval(intervalMs)
    , m_property(std::move(property))
{
    if (m_interval > 0) {
        m_throttle = new QTimer();
        m_throttle->setSingleShot(true);
        m_throttle->setInterval(m_interval);
        // The timer may outlive this observer for a moment (deleteLater): it
        // reaches it only through a weak link.
        kiv::WeakLink self(static_cast<kiv::Irefcounted*>(static_cast<kiv::refcounted*>(this)));
        QObject::connect(m_throttle, &QTimer::timeout, [self]() {
            if (const kiv::refptr<AdapterObserver> observer = self.lock<AdapterObserver>())
                observer->throttleFired();
        });
    }
}

AdapterObserver::~AdapterObserver()
{
    if (m_throttle) {
        m_throttle->disconnect();
        QMetaObject::invokeMethod(m_throttle, "stop", Qt::QueuedConnection);
        m_throttle->deleteLater();
        m_throttle = nullptr;
    }
    m_property.reset();
}

void AdapterObserver::stopThrottle()
{
    if (m_throttle && m_armed.exchange(false))
        QMetaObject::invokeMethod(m_throttle, "stop", Qt::AutoConnection);
}

void AdapterObserver::throttleFired()
{
    m_armed.store(false);
    if (m_property)
        stateChanged(m_property.get());
}

void AdapterObserver::stateChanged(Property* property)
{
    const kiv::refptr<StateNode> node = m_host.lock<StateNode>();
    if (!node)
        return;
    AdapterHost* host = m_hostObject;
    if (m_interval < 1) {
        if (property->getTranslator())
            host->sendStateChanged(property);
        return;
    }
    const qint64 elapsed = now() - m_lastSend;
    if (elapsed < m_interval) {
        if (!m_armed.exchange(true)) {
            const int remaining = int(m_interval - elapsed);
            m_armedFor.store(remaining);
            // The timer belongs to the thread that made this observer.
            QMetaObject::invokeMethod(m_throttle, "start", Qt::AutoConnection, Q_ARG(int, remaining));
        }
        return;
    }
    m_lastSend = now();
    stopThrottle();
    if (property->getTranslator())
        host->sendStateChanged(property);
}

// --- AdapterHost ---------------------------------------------------------------

AdapterHost::AdapterHost(StateNode* adapterNode, kiv::refptr<StateMap> map,
                         QSharedPointer<kivNetworkExchange::Host> host)
    : StateNode(adapterNode, host->uuid().toString().toStdString(), map)
    , m_host(std::move(host))
    , m_uuid(m_host->uuid())
{
    connect(m_host.data(), &kivNetworkExchange::Host::servicesChanged, this, &AdapterHost::onServiceChanged,
            Qt::DirectConnection);
    connect(m_host.data(), &kivNetworkExchange::Host::serviceBroadcast, this, &AdapterHost::onServiceBroadcast,
            Qt::DirectConnection);
    m_register = createProperty(kRegisterName, State::makeString(), Observe);
    m_unregister = createProperty(kUnregisterName, State::makeString(), Observe);
}

AdapterHost::~AdapterHost()
{
    teardown();
}

QString AdapterHost::mirrorPrefix() const
{
    return QString::fromStdString(getPath()) + QLatin1String(kRemotePropertiesSegment);
}

void AdapterHost::teardown()
{
    if (m_register)
        m_register->removeObserver(this);
    if (m_unregister)
        m_unregister->removeObserver(this);
    {
        std::lock_guard<std::mutex> guard(m_connectionLock);
        if (m_connection)
            m_connection->disconnect(this);
        m_connection.reset();
    }
    if (m_host)
        m_host->disconnect(this);
    {
        std::lock_guard<std::recursive_mutex> guard(m_observerLock);
        for (auto& entry : m_observers) {
            entry.second->property()->removeObserver(entry.second.get());
            entry.second->stopThrottle();
        }
        m_observers.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_mirrorLock);
        for (auto& entry : m_mirrors)
            entry.second->removeObserver(this);
        m_mirrors.clear();
    }
    m_host.reset();
    m_register.reset();
    m_unregister.reset();
}

bool AdapterHost::isConnected() const
{
    std::lock_guard<std::mutex> guard(m_connectionLock);
    return !m_connection.isNull();
}

int AdapterHost::observerCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    return int(m_observers.size());
}

kiv::refptr<AdapterObserver> AdapterHost::observerFor(const std::string& path) const
{
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    const auto found = m_observers.find(path);
    return found == m_observers.end() ? kiv::refptr<AdapterObserver>() : found->second;
}

void AdapterHost::onServiceChanged(QUuid uuid)
{
    acquireConnection(uuid);
}

void AdapterHost::onServiceBroadcast(QUuid uuid)
{
    acquireConnection(uuid);
}

void AdapterHost::acquireConnection(QUuid uuid)
{
    if (!m_host || uuid != m_uuid)
        return;
    QSharedPointer<kivNetworkExchange::Service> next =
        m_host->findService(QLatin1String(StateMapNetworkAdapter::kServiceName));
    {
        std::lock_guard<std::mutex> guard(m_connectionLock);
        if (m_connection)
            m_connection->disconnect(this);
        m_connection = next;
        if (next)
            connect(next.data(), &kivNetworkExchange::Service::readyRead, this, &AdapterHost::onReadyRead);
    }
    if (next)
        onReadyRead();
}

void AdapterHost::send(const QByteArray& packet)
{
    QSharedPointer<kivNetworkExchange::Service> connection;
    {
        std::lock_guard<std::mutex> guard(m_connectionLock);
        connection = m_connection;
    }
    if (connection)
        connection->write(packet, false);
}

void AdapterHost::refuse(const char* what, const QString& path)
{
    const QString key = QLatin1String(what) + QLatin1Char(' ') + path;
    {
        std::lock_guard<std::mutex> guard(m_refusedLock);
        if (m_refused.contains(key))
            return;
        m_refused.insert(key);
    }
    qCWarning(lcNetworkAdapter).noquote() << "Refused" << what << "of" << path << "from peer" << m_uuid.toString();
}

bool AdapterHost::isApplyingRemote() const
{
    return m_applyingRemote.load() == std::this_thread::get_id();
}

void AdapterHost::onReadyRead()
{
    QSharedPointer<kivNetworkExchange::Service> connection;
    {
        std::lock_guard<std::mutex> guard(m_connectionLock);
        connection = m_connection;
    }
    if (!connection)
        return;
    // Holds this node while messages may release the last outside reference.
    const kiv::refptr<StateNode> self(this);
    while (connection->packetsAvailable()) {
        const QByteArray packet = connection->readPacket();
        int malformed = 0;
        for (const AdapterMessage::Message& message : AdapterMessage::decodePacket(packet)) {
            if (lcNetworkAdapter().isDebugEnabled())
                qCDebug(lcNetworkAdapter).noquote() << "Received:" << AdapterMessage::describe(message);
            switch (message.type) {
            case AdapterMessage::eStateChanged:
                if (!message.path.startsWith(QLatin1Char('/'))) {
                    refuse("a value", message.path);
                    break;
                }
                if (const kiv::refptr<Property> mirror = remoteProperty(message.path)) {
                    if (const kiv::refptr<StringTranslator> text = mirror->getTranslator<StringTranslator>()) {
                        m_applyingRemote.store(std::this_thread::get_id());
                        text->setString(message.value);
                        m_applyingRemote.store(std::thread::id());
                    }
                }
                break;
            case AdapterMessage::eSetState:
                handleSetState(message.path, message.value);
                break;
            case AdapterMessage::eRegister:
                handleRegister(message.path, message.interval);
                break;
            case AdapterMessage::eUnregister:
                handleUnregister(message.path);
                break;
            default:
                ++malformed;
                break;
            }
        }
        if (malformed > 0) {
            qCWarning(lcNetworkAdapter).noquote() << "Dropped a malformed message from peer" << m_uuid.toString()
                                                  << "(" << malformed << "unreadable parts in a packet of"
                                                  << packet.size() << "bytes)";
        }
    }
}

void AdapterHost::handleSetState(const QString& path, const QString& value)
{
    const std::string localPath = path.toStdString();
    if (!isSharedPeerPath(localPath)) {
        refuse("a set", path);
        return;
    }
    const kiv::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(localPath))
        return;
    const QJsonObject object = QJsonDocument::fromJson(value.toUtf8()).object();
    if (object.isEmpty())
        return;
    const QJsonValue typeValue = object.value(QStringLiteral("type"));
    const double number = typeValue.toDouble(-1.0);
    // Any peer may send "type":1e300: a number no int holds is refused before
    // it is converted (the conversion would be undefined).
    if (!(number >= double(INT_MIN) && number <= double(INT_MAX))) {
        refuse("a set with a type out of range", path);
        return;
    }
    const int type = typeValue.isDouble() && number == double(int(number)) ? int(number) : -1;
    const kiv::refptr<Property> property = map->getProperty(localPath);
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (!translator || type < 0 || type != property->stateType())
        return;
    if (!stateTypeHasJsonForm(type)) {
        refuse("a set of a kind without a JSON form", path);
        return;
    }
    translator->fromJson(object);
}

void AdapterHost::handleRegister(const QString& path, int32_t interval)
{
    const std::string localPath = path.toStdString();
    const kiv::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(localPath))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_observerLock);
    const kiv::refptr<Property> property = map->getProperty(localPath);
    const int type = property->stateType();
    if (type != StateType::NoValue && !stateTypeHasJsonForm(type)) {
        refuse("a register of a kind without a JSON form", path);
        return;
    }
    kiv::refptr<AdapterObserver> observer = kiv::makeRef<AdapterObserver>(this, interval, property);
    const auto previous = m_observers.find(localPath);
    if (previous != m_observers.end()) {
        previous->second->property()->removeObserver(previous->second.get());
        previous->second->stopThrottle();
    }
    // Reports the current value at once (or arms the throttle).
    property->addObserver(observer.get());
    m_observers[localPath] = observer;
}

void AdapterHost::handleUnregister(const QString& path)
{
    const std::string localPath = path.toStdString();
    const kiv::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(localPath))
        return;
    kiv::refptr<AdapterObserver> removed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_observerLock);
        const auto found = m_observers.find(localPath);
        if (found == m_observers.end())
            return;
        removed = found->second;
        m_observers.erase(found);
        removed->property()->removeObserver(removed.get());
        removed->stopThrottle();
    }
}

kiv::refptr<Property> AdapterHost::remoteProperty(const QString& remotePath)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return {};
    const std::string localPath = (mirrorPrefix() + remotePath).toStdString();
    const kiv::refptr<Property> property = map->getProperty(localPath);
    if (property->stateType() != StateType::String) {
        // Translators are made only on the main thread.
        if (onMainThread())
            property->applyFilteredChange(State::makeString(), true);
        else
            QMetaObject::invokeMethod(this, "createInitialState", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromStdString(localPath)));
    }
    std::lock_guard<std::recursive_mutex> guard(m_mirrorLock);
    if (m_mirrors.count(localPath))
        return property;
    property->addObserver(this);
    m_mirrors[localPath] = property;
    return property;
}

void AdapterHost::createInitialState(QString localPath)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    const kiv::refptr<Property> property = map->getProperty(localPath.toStdString());
    if (property->stateType() != StateType::String)
        property->applyFilteredChange(State::makeString(), true);
}

void AdapterHost::sendStateChanged(Property* property)
{
    {
        std::lock_guard<std::mutex> guard(m_connectionLock);
        if (!m_connection)
            return;
    }
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (!translator)
        return;
    const State state = translator->stateSnapshot();
    // The path the peer registered: a redirect's own, not its target's.
    const QString path = QString::fromStdString(property->Property::path());
    if (!stateTypeHasJsonForm(state.type)) {
        refuse("a value of a kind without a JSON form", path);
        return;
    }
    QJsonObject object;
    translator->toJson(object, state);
    object.insert(QStringLiteral("type"), state.type);
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    qCDebug(lcNetworkAdapter).noquote() << "sendStateChanged:" << path << text;
    send(AdapterMessage::encodeStateChanged(path, text));
}

void AdapterHost::stateChanged(Property* property)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    const QString prefix = mirrorPrefix();
    if (property == m_register.get() || property == m_unregister.get()) {
        const kiv::refptr<StringTranslator> text = property->getTranslator<StringTranslator>();
        const QString remotePath = text ? text->string() : QString();
        if (remotePath.isEmpty())
            return;
        const std::string localPath = (prefix + remotePath).toStdString();
        bool known = false;
        {
            std::lock_guard<std::recursive_mutex> guard(m_mirrorLock);
            known = m_mirrors.count(localPath) != 0;
        }
        if (property == m_register.get()) {
            if (known)
                return;
            remoteProperty(remotePath);
            qCInfo(lcNetworkAdapter).noquote() << "sendRegister:" << remotePath;
            send(AdapterMessage::encodeRegister(remotePath, kNoThrottle));
            return;
        }
        if (known) {
            qCInfo(lcNetworkAdapter).noquote() << "sendUnRegister:" << remotePath;
            send(AdapterMessage::encodeUnregister(remotePath));
        }
        kiv::refptr<Property> mirror;
        {
            std::lock_guard<std::recursive_mutex> guard(m_mirrorLock);
            const auto found = m_mirrors.find(localPath);
            if (found != m_mirrors.end()) {
                mirror = found->second;
                mirror->removeObserver(this);
                m_mirrors.erase(found);
            }
        }
        if (mirror)
            mirror->applyFilteredChange(State(), true);
        return;
    }
    const std::string& ownPath = property->Property::path();
    if (ownPath.find(kRemotePropertiesSegment) == std::string::npos)
        return;
    const kiv::refptr<StringTranslator> text = property->getTranslator<StringTranslator>();
    if (!text || isApplyingRemote())
        return; // a received value is not echoed
    {
        std::lock_guard<std::recursive_mutex> guard(m_mirrorLock);
        if (!m_mirrors.count(ownPath))
            return;
    }
    const QString remotePath =
        QString::fromStdString(ownPath.substr(ownPath.find(kRemotePropertiesSegment) +
                                              std::strlen(kRemotePropertiesSegment)));
    qCDebug(lcNetworkAdapter).noquote() << "sendSetState:" << remotePath << text->string();
    send(AdapterMessage::encodeSetState(remotePath, text->string()));
}

// --- StateMapNetworkAdapter ------------------------------------------------------

StateMapNetworkAdapter::StateMapNetworkAdapter(kiv::refptr<StateMap> map,
                                               kiv::refptr<kivNetworkExchange::Network> network)
    : StateNode(nullptr, "RemoteState", map, 0)
    , m_network(std::move(network))
    , m_map(std::move(map))
    , m_enumerator(new kivNetworkExchange::HostEnumerator(m_network, {QLatin1String(kServiceName)}, false))
{
    kiv::assertMainThread("StateMapNetworkAdapter");
    qCInfo(lcNetworkAdapter) << "StateMap Network Adapter starting up...";
    connect(m_enumerator, &kivNetworkExchange::HostEnumerator::hostAdded, this,
            &StateMapNetworkAdapter::onHostAdded, Qt::QueuedConnection);
    connect(m_enumerator, &kivNetworkExchange::HostEnumerator::hostRemoved, this,
            &StateMapNetworkAdapter::onHostRemoved, Qt::QueuedConnection);
    m_enumerator->start();
}

StateMapNetworkAdapter::~StateMapNetworkAdapter()
{
    for (const kiv::refptr<AdapterHost>& host : qAsConst(m_hosts))
        host->teardown();
    m_hosts.clear();
    // The enumerator lives on the network thread: it is destroyed there
    // (at the latest when that thread finishes).
    m_enumerator->disconnect(this);
    m_enumerator->deleteLater();
    m_enumerator = nullptr;
    m_map.reset();
}

void StateMapNetworkAdapter::onHostAdded(QSharedPointer<kivNetworkExchange::Host> host)
{
    if (!host)
        return;
    if (const kiv::refptr<AdapterHost> previous = m_hosts.value(host->uuid())) {
        removeChild(static_cast<kiv::IObject*>(static_cast<StateNode*>(previous.get())));
        previous->teardown();
    }
    m_hosts.insert(host->uuid(), kiv::makeRef<AdapterHost>(this, stateMap(), host));
    QMetaObject::invokeMethod(m_enumerator, "broadcastServices", Qt::QueuedConnection);
}

void StateMapNetworkAdapter::onHostRemoved(QUuid uuid)
{
    qCDebug(lcNetworkAdapter) << "Host removed";
    const kiv::refptr<AdapterHost> host = m_hosts.value(uuid);
    if (!host)
        return;
    removeChild(static_cast<kiv::IObject*>(static_cast<StateNode*>(host.get())));
    host->teardown();
    m_hosts.remove(uuid);
}
