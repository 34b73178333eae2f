#include "Rovuve/Core/BeatInfoSenderControl.h"

#include "Network/Host.h"

BeatInfoHostControl::BeatInfoHostControl(StateNode* parent, kiv::refptr<StateMap> map,
                                         QSharedPointer<networkService::BeatInfoHost> host)
    : RefcountedStateNode(parent, host ? host->uuid().toString().toStdString() : std::string(), std::move(map))
    , m_host(std::move(host))
{
}

BeatInfoSenderControl::BeatInfoSenderControl(StateNode* parent, kiv::refptr<StateMap> map,
                                             kiv::refptr<networkService::BeatInfoSender> sender)
    : RefcountedStateNode(parent, "BeatInfoSenderControl", std::move(map)), m_sender(std::move(sender))
{
    if (m_sender) {
        connect(m_sender.get(), &networkService::BeatInfoSender::beatInfoHostAdded, this,
                &BeatInfoSenderControl::beatInfoHostAdded);
        connect(m_sender.get(), &networkService::BeatInfoSender::beatInfoHostRemoved, this,
                &BeatInfoSenderControl::beatInfoHostRemoved);
    }
}

BeatInfoSenderControl::~BeatInfoSenderControl()
{
    if (m_sender)
        m_sender->disconnect(this);
    for (const auto& host : m_hosts)
        removeChild(host.get());
}

void BeatInfoSenderControl::beatInfoHostAdded(QSharedPointer<networkService::BeatInfoHost> host)
{
    auto control = kiv::makeRef<BeatInfoHostControl>(this, stateMap(), std::move(host));
    addChild(control.get());
    m_hosts.push_back(std::move(control));
}

QSharedPointer<networkService::BeatInfoHost> BeatInfoSenderControl::findHost(const QUuid& id) const
{
    for (const auto& control : m_hosts) {
        const auto& host = control->host();
        const auto unit = host ? host->unit() : QSharedPointer<kivNetworkExchange::Host>();
        if (unit && unit->uuid() == id)
            return host;
    }
    return {};
}

void BeatInfoSenderControl::beatInfoHostRemoved(QUuid id)
{
    for (auto it = m_hosts.begin(); it != m_hosts.end();) {
        const auto& host = (*it)->host();
        const auto unit = host ? host->unit() : QSharedPointer<kivNetworkExchange::Host>();
        if (!unit || unit->uuid().isNull() || unit->uuid() == id) {
            removeChild(it->get());
            it = m_hosts.erase(it);
        } else {
            ++it;
        }
    }
}
