#include "Network/Network.h"
#include "Network/PacketFraming.h"
#include "Network/Service.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace kivNetworkExchange;

constexpr int kWaitMs = 5000;

// A started enumerator lives on the network thread and is destroyed there.
struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};
using EnumeratorPtr = std::unique_ptr<HostEnumerator, LaterDeleter>;

QByteArray bigEndianLength(quint32 length)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(length >> 24);
    bytes[1] = char(length >> 16);
    bytes[2] = char(length >> 8);
    bytes[3] = char(length);
    return bytes;
}

TEST(PacketFramingTest, ReassemblesSplitFramesAndRefusesHugeLengths)
{
    const QByteArray stream = framePacket("abc") + framePacket(QByteArray()) + framePacket("defgh");
    EXPECT_EQ(stream.left(4), bigEndianLength(3));

    // Fed one byte at a time, the reader yields exactly the three packets.
    FrameReader reader;
    QList<QByteArray> packets;
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        QByteArray packet;
        while (reader.next(packet))
            packets << packet;
    }
    EXPECT_EQ(packets, (QList<QByteArray>{"abc", QByteArray(), "defgh"}));
    EXPECT_EQ(reader.bufferedBytes(), 0);

    FrameReader hostile;
    hostile.append(bigEndianLength(kMaxPacketBytes + 1) + "x");
    QByteArray packet;
    EXPECT_FALSE(hostile.next(packet));
    EXPECT_TRUE(hostile.failed());
    EXPECT_EQ(hostile.bufferedBytes(), 0);
}

struct EnumeratedPair
{
    kiv::refptr<Network> a = kiv::makeRef<Network>();
    kiv::refptr<Network> b = kiv::makeRef<Network>();
};

// Runs an enumerator on network a and returns the host it reports for b.
QSharedPointer<Host> enumerateHostOf(const kiv::refptr<Network>& on, const QUuid& peer,
                                     EnumeratorPtr& enumerator)
{
    enumerator.reset(new HostEnumerator(on, QStringList{QStringLiteral("StateMap")}, false));
    QSharedPointer<Host> found;
    QObject::connect(enumerator.get(), &HostEnumerator::hostAdded, QCoreApplication::instance(),
                     [&found, peer](QSharedPointer<Host> host) {
                         if (host->uuid() == peer)
                             found = host;
                     });
    enumerator->start();
    kiv::testing::waitFor([&] { return !found.isNull(); });
    return found;
}

void expectPacketsFlowBothWays(const QSharedPointer<Host>& hostBInA, const QSharedPointer<Host>& hostAInB)
{
    ASSERT_TRUE(hostBInA);
    ASSERT_TRUE(hostAInB);
    const QSharedPointer<Service> toB = hostBInA->findService(QStringLiteral("StateMap"));
    const QSharedPointer<Service> toA = hostAInB->findService(QStringLiteral("StateMap"));
    ASSERT_TRUE(toB && toA);
    EXPECT_FALSE(hostBInA->findService(QStringLiteral("Files")));

    toB->write("one", false);
    toB->write("two", true);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return toA->packetsAvailable(); }));
    EXPECT_EQ(toA->readPacket(), QByteArray("one"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return toA->packetsAvailable(); }));
    EXPECT_EQ(toA->readPacket(), QByteArray("two"));
    EXPECT_TRUE(toA->readPacket().isEmpty());

    toA->write("back", false);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return toB->packetsAvailable(); }));
    EXPECT_EQ(toB->readPacket(), QByteArray("back"));
}

TEST(NetworkLinkTest, InProcessJoinIsEnumeratedAndCarriesPackets)
{
    EnumeratedPair pair;
    joinInProcess(*pair.a, *pair.b, {QStringLiteral("StateMap")});
    EnumeratorPtr onA;
    EnumeratorPtr onB;
    const QSharedPointer<Host> bInA = enumerateHostOf(pair.a, pair.b->uuid(), onA);
    const QSharedPointer<Host> aInB = enumerateHostOf(pair.b, pair.a->uuid(), onB);
    expectPacketsFlowBothWays(bInA, aInB);

    // The enumerator signals on the network thread: the list is filled here,
    // through a queued call, so that it is never read while it grows.
    QList<QUuid> removed;
    QObject::connect(onA.get(), &HostEnumerator::hostRemoved, QCoreApplication::instance(),
                     [&removed](QUuid uuid) { removed << uuid; });
    pair.a->removeHost(pair.b->uuid());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return removed.size() == 1; }));
    EXPECT_EQ(removed.at(0), pair.b->uuid());
}

TEST(NetworkLinkTest, LoopbackTcpJoinCarriesPacketsAndClosesOnBadGreeting)
{
    EnumeratedPair pair;
    const quint16 port = pair.a->listenTcp(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(pair.b->connectTcp(QHostAddress::LocalHost, port, {QStringLiteral("StateMap")}));
    EnumeratorPtr onA;
    EnumeratorPtr onB;
    const QSharedPointer<Host> bInA = enumerateHostOf(pair.a, pair.b->uuid(), onA);
    const QSharedPointer<Host> aInB = enumerateHostOf(pair.b, pair.a->uuid(), onB);
    expectPacketsFlowBothWays(bInA, aInB);

    // A peer that sends garbage instead of a greeting is dropped and never
    // becomes a host.
    const int hostsBefore = pair.a->hosts().size();
    QTcpSocket rogue;
    rogue.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(rogue.waitForConnected(kWaitMs));
    rogue.write(framePacket("not a greeting"));
    rogue.flush();
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        rogue.waitForReadyRead(1);
        return rogue.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(pair.a->hosts().size(), hostsBefore);
}

// Tearing the networks down closes their live links: the hosts and services
// the links made are deleted, although each service and its connection hold
// one another and the threads they lived on have stopped.
TEST(NetworkLinkTest, DestroyedNetworksReleaseWhatTheirLinksMade)
{
    struct Case
    {
        const char* name;
        std::function<void(EnumeratedPair&)> link;
    };
    const Case cases[] = {
        {"in process", [](EnumeratedPair& pair) { joinInProcess(*pair.a, *pair.b, {QStringLiteral("StateMap")}); }},
        {"loopback tcp",
         [](EnumeratedPair& pair) {
             const quint16 port = pair.a->listenTcp(QHostAddress::LocalHost, 0);
             ASSERT_NE(port, 0);
             ASSERT_TRUE(pair.b->connectTcp(QHostAddress::LocalHost, port, {QStringLiteral("StateMap")}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointer<QObject>> made;
        {
            EnumeratedPair pair;
            c.link(pair);
            for (const auto& [on, peer] : {std::pair(pair.a, pair.b->uuid()), std::pair(pair.b, pair.a->uuid())}) {
                QSharedPointer<Service> service;
                ASSERT_TRUE(kiv::testing::waitFor([&] {
                    const QSharedPointer<Host> host = on->host(peer);
                    service = host ? host->findService(QStringLiteral("StateMap")) : nullptr;
                    if (service)
                        made << QPointer<QObject>(host.data());
                    return !service.isNull();
                }));
                made << QPointer<QObject>(service.data());
            }
        }
        EXPECT_TRUE(kiv::testing::waitFor([&] {
            return std::all_of(made.begin(), made.end(), [](const QPointer<QObject>& o) { return o.isNull(); });
        }));
    }
}

} // namespace
