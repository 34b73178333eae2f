#include "Rovuve/Sync/BeatInfoSender.h"

#include "Network/Host.h"
#include "Network/Network.h"

namespace networkService {

BeatInfoHost::BeatInfoHost(const QSharedPointer<kivNetworkExchange::Host>& unit) : m_unit(unit) {}

QUuid BeatInfoHost::uuid() const
{
    const auto u = unit();
    return u ? u->uuid() : QUuid();
}

BeatInfoSender::BeatInfoSender(kiv::refptr<kivNetworkExchange::Network> network)
    : m_enumerator(new kivNetworkExchange::HostEnumerator(std::move(network), {kServiceName}, false))
{
    qRegisterMetaType<QSharedPointer<networkService::BeatInfoHost>>();
    connect(m_enumerator, &kivNetworkExchange::HostEnumerator::hostAdded, this, &BeatInfoSender::hostAdded,
            Qt::DirectConnection);
    connect(m_enumerator, &kivNetworkExchange::HostEnumerator::hostRemoved, this, &BeatInfoSender::hostRemoved,
            Qt::DirectConnection);
}

BeatInfoSender::~BeatInfoSender()
{
    m_enumerator->disconnect(this);
    // A started enumerator lives on the network thread and ends there.
    if (m_started)
        m_enumerator->deleteLater();
    else
        delete m_enumerator;
}

void BeatInfoSender::setDecks(std::vector<kiv::refptr<BeatInfoInterface>> decks)
{
    QMutexLocker lock(&m_currentMutex);
    m_decks = std::move(decks);
    m_current = BeatInfoMessage();
    m_current.count = int32_t(m_decks.size());
    m_current.entries.assign(m_decks.size(), BeatInfoEntry());
}

void BeatInfoSender::start()
{
    if (m_started)
        return;
    m_started = true;
    m_enumerator->start();
}

// AUDIO THREAD
void BeatInfoSender::capture(int64_t timeNs)
{
    if (!m_currentMutex.tryLock())
        return;
    m_current.time = timeNs;
    for (std::size_t i = 0; i < m_decks.size() && i < m_current.entries.size(); ++i)
        m_current.entries[i] = m_decks[i] ? m_decks[i]->beatInfo() : BeatInfoEntry();
    m_currentMutex.unlock();
}

BeatInfoMessage BeatInfoSender::current() const
{
    QMutexLocker lock(&m_currentMutex);
    return m_current;
}

QList<QSharedPointer<BeatInfoHost>> BeatInfoSender::hosts() const
{
    QMutexLocker lock(&m_hostsMutex);
    return m_hosts;
}

void BeatInfoSender::hostAdded(QSharedPointer<kivNetworkExchange::Host> host)
{
    QSharedPointer<BeatInfoHost> beatInfoHost(new BeatInfoHost(host), &QObject::deleteLater);
    QMutexLocker lock(&m_hostsMutex);
    m_hosts.append(beatInfoHost);
    emit beatInfoHostAdded(beatInfoHost);
}

void BeatInfoSender::hostRemoved(QUuid uuid)
{
    QMutexLocker lock(&m_hostsMutex);
    for (int i = 0; i < m_hosts.size(); ++i) {
        if (m_hosts[i]->uuid() != uuid)
            continue;
        emit beatInfoHostRemoved(uuid);
        m_hosts[i]->disconnect();
        m_hosts.removeAt(i);
        return;
    }
}

} // namespace networkService
