// The engine's end of the device link's "BeatInfo" service: it follows the
// linked units that offer the service (one BeatInfoHost each, announced to
// the engine's BeatInfoSenderControl) and holds the current beat information
// of this unit's decks, which the audio callback captures block by block.
//
// Threads: construction, setDecks, start and the reads on the main thread;
// hostAdded and hostRemoved on the network thread (the enumerator's); capture
// on the audio thread, which only tries the state lock and skips a block it
// finds busy. The hosts list has a lock of its own.
// Ownership: kiv::refcounted, held by the engine; it owns its BeatInfoHosts
// through shared pointers, which the sender control shares. A host only
// watches its unit: the link owns the unit.
#pragma once

#include "kivUtils/Refcounted.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

#include <cstdint>
#include <vector>

namespace kivNetworkExchange {
class Host;
class HostEnumerator;
class Network;
} // namespace kivNetworkExchange

namespace networkService {

struct BeatInfoEntry
{
    double beat = 0.0;
    double beatLength = 0.0;
    double tempo = 0.0;
    double positionInSamples = 0.0;
};

struct BeatInfoMessage
{
    int32_t type = 2;
    int64_t time = 0;
    int32_t count = 0;
    bool requested = false;
    std::vector<BeatInfoEntry> entries;
};

// A deck's beat information as the sender captures it.
class BeatInfoInterface : public virtual kiv::Irefcounted
{
public:
    // AUDIO THREAD: no allocation, no lock.
    virtual BeatInfoEntry beatInfo() = 0;
};

// The beat-information side of one linked unit.
class BeatInfoHost : public QObject
{
    Q_OBJECT

public:
    explicit BeatInfoHost(const QSharedPointer<kivNetworkExchange::Host>& unit);
    // Null once the unit has left the link.
    QSharedPointer<kivNetworkExchange::Host> unit() const { return m_unit.toStrongRef(); }
    // The unit's id; the null id once the unit is gone.
    QUuid uuid() const;

private:
    QWeakPointer<kivNetworkExchange::Host> m_unit;
};

class BeatInfoSender : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "BeatInfo";

    explicit BeatInfoSender(kiv::refptr<kivNetworkExchange::Network> network);
    ~BeatInfoSender() override;

    // Main thread, before the engine runs: the decks in deck order; the
    // current message gets one entry for each.
    void setDecks(std::vector<kiv::refptr<BeatInfoInterface>> decks);
    // Main thread: from now on the sender learns of the units on the link.
    void start();
    // AUDIO THREAD: the block's time stamp and every deck's beat information,
    // unless the state is being read at that moment.
    void capture(int64_t timeNs);

    // Main thread: copies.
    BeatInfoMessage current() const;
    QList<QSharedPointer<BeatInfoHost>> hosts() const;
    kivNetworkExchange::HostEnumerator* hostEnumerator() const { return m_enumerator; }

public slots:
    void hostAdded(QSharedPointer<kivNetworkExchange::Host> host);
    void hostRemoved(QUuid uuid);

signals:
    void beatInfoHostAdded(QSharedPointer<networkService::BeatInfoHost> host);
    void beatInfoHostRemoved(QUuid uuid);

private:
    kivNetworkExchange::HostEnumerator* m_enumerator = nullptr;
    bool m_started = false;
    std::vector<kiv::refptr<BeatInfoInterface>> m_decks;
    QList<QSharedPointer<BeatInfoHost>> m_hosts;
    BeatInfoMessage m_current;
    mutable QMutex m_currentMutex;
    mutable QMutex m_hostsMutex;
};

} // namespace networkService

Q_DECLARE_METATYPE(QSharedPointer<networkService::BeatInfoHost>)
