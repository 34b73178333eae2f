// The linked units whose beat information this unit follows: the node
// "BeatInfoSenderControl" with one BeatInfoHostControl child per unit with a
// "BeatInfo" service, named by the unit's id. The sender announces units as
// they come and go; the instant-doubling control finds a unit's host by its
// id to read the unit's beat information.
//
// Threads: main thread only (the list is changed and searched there; the
// sender's announcements from the network thread arrive queued).
// Ownership: the engine holds the control; the control holds its host
// controls; each host control shares its BeatInfoHost with the sender.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Sync/BeatInfoSender.h"

#include <QObject>
#include <QSharedPointer>
#include <QUuid>

#include <vector>

class BeatInfoHostControl : public RefcountedStateNode
{
public:
    BeatInfoHostControl(StateNode* parent, kiv::refptr<StateMap> map,
                        QSharedPointer<networkService::BeatInfoHost> host);
    const QSharedPointer<networkService::BeatInfoHost>& host() const { return m_host; }

private:
    QSharedPointer<networkService::BeatInfoHost> m_host;
};

class BeatInfoSenderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    // Without a sender the list only changes through the slots.
    BeatInfoSenderControl(StateNode* parent, kiv::refptr<StateMap> map,
                          kiv::refptr<networkService::BeatInfoSender> sender = {});
    ~BeatInfoSenderControl() override;

    // The host of the first entry whose unit has this id; empty when none.
    QSharedPointer<networkService::BeatInfoHost> findHost(const QUuid& id) const;
    const std::vector<kiv::refptr<BeatInfoHostControl>>& hosts() const { return m_hosts; }

public slots:
    // Appends a unit's host as a child node.
    void beatInfoHostAdded(QSharedPointer<networkService::BeatInfoHost> host);
    // Removes every entry of this unit, and every entry whose unit is gone
    // or has no id, keeping the order of the rest.
    void beatInfoHostRemoved(QUuid id);

private:
    kiv::refptr<networkService::BeatInfoSender> m_sender;
    std::vector<kiv::refptr<BeatInfoHostControl>> m_hosts;
};
