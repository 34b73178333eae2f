#include "Rovuve/Core/BeatInfoSenderControl.h"

BeatInfoHostControl::BeatInfoHostControl(StateNode* parent, kiv::refptr<StateMap> map, const std::string& name,
                                         std::shared_ptr<networkService::BeatInfoHost> host)
    : RefcountedStateNode(parent, name, std::move(map)), m_host(std::move(host))
{
}

BeatInfoSenderControl::BeatInfoSenderControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "BeatInfoSender", std::move(map))
{
}

BeatInfoSenderControl::~BeatInfoSenderControl()
{
    for (const auto& host : m_hosts)
        removeChild(host.get());
}

void BeatInfoSenderControl::addHost(std::shared_ptr<networkService::BeatInfoHost> host)
{
    auto control = kiv::makeRef<BeatInfoHostControl>(this, stateMap(), "Host" + std::to_string(m_nextHost++),
                                                     std::move(host));
    addChild(control.get());
    m_hosts.push_back(std::move(control));
}

std::shared_ptr<networkService::BeatInfoHost> BeatInfoSenderControl::findHost(const QUuid& id) const
{
    for (const auto& control : m_hosts) {
        const auto& host = control->host();
        const auto unit = host ? host->unit() : QSharedPointer<kivNetworkExchange::Host>();
        if (unit && unit->uuid() == id)
            return host;
    }
    return nullptr;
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
