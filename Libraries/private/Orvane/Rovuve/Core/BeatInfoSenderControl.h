// The linked units whose beat information this unit follows: one
// BeatInfoHostControl child per unit with a "BeatInfo" service. The engine
// removes a unit when it leaves the link, and the instant-doubling control
// finds a unit's host by its id to read the unit's beat information.
//
// Threads: main thread only (the list is changed and searched there).
// Ownership: the control holds its host controls; each host control holds
// its BeatInfoHost, which only watches the unit (the link owns the unit).
#pragma once

#include "Network/Host.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QUuid>
#include <QWeakPointer>

#include <memory>
#include <vector>

namespace networkService {

// The beat-information side of one linked unit.
class BeatInfoHost
{
public:
    explicit BeatInfoHost(const QSharedPointer<kivNetworkExchange::Host>& unit) : m_unit(unit) {}
    // Null once the unit has left the link.
    QSharedPointer<kivNetworkExchange::Host> unit() const { return m_unit.toStrongRef(); }

private:
    QWeakPointer<kivNetworkExchange::Host> m_unit;
};

} // namespace networkService

class BeatInfoHostControl : public RefcountedStateNode
{
public:
    BeatInfoHostControl(StateNode* parent, kiv::refptr<StateMap> map, const std::string& name,
                        std::shared_ptr<networkService::BeatInfoHost> host);
    const std::shared_ptr<networkService::BeatInfoHost>& host() const { return m_host; }

private:
    std::shared_ptr<networkService::BeatInfoHost> m_host;
};

class BeatInfoSenderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    BeatInfoSenderControl(StateNode* parent, kiv::refptr<StateMap> map);
    ~BeatInfoSenderControl() override;

    // Appends a unit's host as a child node.
    void addHost(std::shared_ptr<networkService::BeatInfoHost> host);
    // The host of the first entry whose unit has this id; empty when none.
    std::shared_ptr<networkService::BeatInfoHost> findHost(const QUuid& id) const;
    const std::vector<kiv::refptr<BeatInfoHostControl>>& hosts() const { return m_hosts; }

public slots:
    // Removes every entry of this unit, and every entry whose unit is gone
    // or has no id, keeping the order of the rest.
    void beatInfoHostRemoved(QUuid id);

private:
    std::vector<kiv::refptr<BeatInfoHostControl>> m_hosts;
    int m_nextHost = 1;
};
