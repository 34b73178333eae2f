#include "Rovuve/StateSharing/tests/SharingTestSupport.h"

#include "Rovuve/StateSharing/AdapterMessage.h"
#include "Rovuve/StateSharing/StateMapNetworkAdapter.h"

#include <gtest/gtest.h>

#include "Network/Network.h"
#include "Network/Service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>

#include <atomic>

namespace {

using namespace sharingtest;
using kivNetworkExchange::Network;
using kivNetworkExchange::Service;

constexpr char kTrackUri[] = "/Rovuve/Deck1/Track/TrackUri";

QString jsonString(const QString& text)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"string", text}, {"type", int(StateType::String)}}).toJson(QJsonDocument::Compact));
}

QString mirroredString(StateMap& map, const std::string& path)
{
    return QJsonDocument::fromJson(stringOf(map, path).toUtf8()).object().value("string").toString();
}

void setString(StateMap& map, const std::string& path, const QString& text)
{
    map.getProperty(path)->getTranslator<StringTranslator>()->setString(text);
}

struct Unit
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<Network> network = kiv::makeRef<Network>();
    kiv::refptr<StateMapNetworkAdapter> adapter;

    void startAdapter() { adapter = kiv::makeRef<StateMapNetworkAdapter>(map, network); }
    bool connectedTo(const Unit& peer) const
    {
        const kiv::refptr<AdapterHost> host = adapter->host(peer.network->uuid());
        return host && host->isConnected();
    }
    std::string remoteStatePath(const Unit& peer, const char* rest) const
    {
        return "/RemoteState/" + peer.network->uuid().toString().toStdString() + rest;
    }
};

TEST(NetworkAdapterTest, LinkedMapsMirrorBothWaysWithoutEcho)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kiv.statemap.networkadapter=true"));
    Unit a;
    Unit b;
    a.map->createProperty(kTrackUri, stringState("track-a"), true);
    a.startAdapter();
    b.startAdapter();
    kivNetworkExchange::joinInProcess(*a.network, *b.network, {QStringLiteral("StateMap")});
    ASSERT_TRUE(kiv::testing::waitFor([&] { return a.connectedTo(b) && b.connectedTo(a); }));

    kiv::testing::LogCapture log;
    const std::string mirror = b.remoteStatePath(a, "/RemoteProperties") + kTrackUri;
    setString(*b.map, b.remoteStatePath(a, "/Register"), QLatin1String(kTrackUri));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return mirroredString(*b.map, mirror) == QLatin1String("track-a"); }));

    setString(*a.map, kTrackUri, QStringLiteral("track-b"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return mirroredString(*b.map, mirror) == QLatin1String("track-b"); }));
    EXPECT_EQ(log.count(QStringLiteral("sendSetState:")), 0); // received values are not sent back

    setString(*b.map, mirror, jsonString(QStringLiteral("from-b")));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return stringOf(*a.map, kTrackUri) == QLatin1String("from-b"); }));
    // A reports its new value to B, which takes it without sending it again:
    // once a later change of A has reached B, B has handled that report.
    setString(*a.map, kTrackUri, QStringLiteral("track-c"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return mirroredString(*b.map, mirror) == QLatin1String("track-c"); }));
    EXPECT_EQ(log.count(QStringLiteral("sendSetState:")), 1);
    EXPECT_EQ(log.count(QStringLiteral("sendRegister:")), 1);

    // Registering the same path again sends nothing.
    setString(*b.map, b.remoteStatePath(a, "/Register"), QString());
    setString(*b.map, b.remoteStatePath(a, "/Register"), QLatin1String(kTrackUri));
    EXPECT_EQ(log.count(QStringLiteral("sendRegister:")), 1);

    // Unregistering empties the mirror and ends the subscription at A.
    setString(*b.map, b.remoteStatePath(a, "/Unregister"), QLatin1String(kTrackUri));
    EXPECT_EQ(b.map->getProperty(mirror)->stateType(), StateType::NoValue);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return a.adapter->host(b.network->uuid())->observerCount() == 0; }));
    QLoggingCategory::setFilterRules(QString());
}

// A unit with an adapter, and a bare peer that speaks raw messages to it.
struct RawPeerFixture : ::testing::Test
{
    Unit a;
    kiv::refptr<Network> peer = kiv::makeRef<Network>();
    QSharedPointer<Service> toA;

    void SetUp() override
    {
        a.startAdapter();
        kivNetworkExchange::joinInProcess(*a.network, *peer, {QStringLiteral("StateMap")});
        toA = peer->host(a.network->uuid())->findService(QStringLiteral("StateMap"));
        ASSERT_TRUE(toA);
        ASSERT_TRUE(kiv::testing::waitFor([&] {
            const kiv::refptr<AdapterHost> host = a.adapter->host(peer->uuid());
            return host && host->isConnected();
        }));
    }
    void TearDown() override { AdapterObserver::setClock(nullptr); }

    kiv::refptr<AdapterHost> hostOfPeer() const { return a.adapter->host(peer->uuid()); }

    // The next eStateChanged value the peer receives.
    QString nextValue()
    {
        if (!kiv::testing::waitFor([&] { return toA->packetsAvailable(); }))
            return QStringLiteral("<nothing>");
        const QVector<AdapterMessage::Message> messages = AdapterMessage::decodePacket(toA->readPacket());
        if (messages.size() != 1 || messages[0].type != AdapterMessage::eStateChanged)
            return QStringLiteral("<unexpected>");
        return QJsonDocument::fromJson(messages[0].value.toUtf8()).object().value("string").toString();
    }
};

TEST_F(RawPeerFixture, ThrottleSendsAtOnceOrArmsForTheRestOfTheInterval)
{
    std::atomic<qint64> now{1000};
    AdapterObserver::setClock([&now] { return now.load(); });
    const std::string path = "/Rovuve/Deck1/PlayState";
    a.map->createProperty(path, stringState("p0"), true);

    toA->write(AdapterMessage::encodeRegister(QString::fromStdString(path), 100), false);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return hostOfPeer()->observerFor(path) != nullptr; }));
    const kiv::refptr<AdapterObserver> observer = hostOfPeer()->observerFor(path);
    // The first value waits one interval.
    EXPECT_TRUE(observer->isThrottleArmed());
    EXPECT_EQ(observer->armedForMs(), 100);
    EXPECT_FALSE(toA->packetsAvailable());
    now = 1100;
    EXPECT_EQ(nextValue(), QStringLiteral("p0"));

    // 200 ms after the last send: at once.
    now = 1300;
    setString(*a.map, path, QStringLiteral("p1"));
    EXPECT_FALSE(observer->isThrottleArmed());
    EXPECT_EQ(nextValue(), QStringLiteral("p1"));

    // 30 ms after a send: armed for the 70 ms left; a further change arms
    // nothing new, and the value of the moment the timer fires goes out.
    now = 1330;
    setString(*a.map, path, QStringLiteral("p2"));
    EXPECT_TRUE(observer->isThrottleArmed());
    EXPECT_EQ(observer->armedForMs(), 70);
    now = 1340;
    setString(*a.map, path, QStringLiteral("p3"));
    EXPECT_EQ(observer->armedForMs(), 70);
    EXPECT_FALSE(toA->packetsAvailable());
    now = 1400;
    EXPECT_EQ(nextValue(), QStringLiteral("p3"));
    // Nothing is left to send: the timer that sent p3 is not armed again.
    EXPECT_FALSE(observer->isThrottleArmed());
    EXPECT_FALSE(toA->packetsAvailable());
}

TEST_F(RawPeerFixture, PeerReachesOnlySharedPathsAndJsonKinds)
{
    a.map->createProperty("/Secret/Value", stringState("safe"), true);
    a.map->createProperty(kTrackUri, stringState("t0"), true);
    a.map->createProperty("/Rovuve/Deck1/Heartbeat", State::allocate(StateType::Ping, PingTranslator::kPayloadBytes),
                          true);
    kiv::testing::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        toA->write(AdapterMessage::encodeSetState("/Secret/Value", jsonString("evil")), false);
        toA->write(AdapterMessage::encodeSetState("/Rovuve/Deck1/../../Secret/Value", jsonString("evil")), false);
        toA->write(AdapterMessage::encodeRegister("/Rovuve/Deck1/Heartbeat", -1), false);
        toA->write(AdapterMessage::encodeSetState(kTrackUri, QStringLiteral("not json")), false);
        toA->write(AdapterMessage::encodeSetState(kTrackUri, QStringLiteral(R"({"string":"evil","type":1e300})")),
                   false);
        toA->write(QByteArray("\x00\x00\x00\x01garbage", 11), false);
    }
    toA->write(AdapterMessage::encodeSetState(kTrackUri, jsonString("t1")), false);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return stringOf(*a.map, kTrackUri) == QLatin1String("t1"); }));

    EXPECT_EQ(stringOf(*a.map, "/Secret/Value"), QStringLiteral("safe"));
    EXPECT_EQ(log.count(QStringLiteral("Refused a set of /Secret/Value")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Refused a set of /Rovuve/Deck1/../../Secret/Value")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Refused a register of a kind without a JSON form of /Rovuve/Deck1/Heartbeat")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Refused a set with a type out of range of ") + kTrackUri), 1);
    EXPECT_EQ(hostOfPeer()->observerCount(), 0);
    EXPECT_EQ(log.count(QStringLiteral("Dropped a malformed message")), 2);
}

TEST(SharedPeerPathTest, OnlyTheMirroredValuesAreShared)
{
    const struct
    {
        const char* path;
        bool shared;
    } cases[] = {
        {"/Rovuve/Deck1/Track/TrackUri", true},
        {"/Rovuve/Deck12/PlayState", true},
        {"/Rovuve/DeckCount", true},
        {"/GUI/Decks/Deck/ActiveDeck", true},
        {"/Client/Preferences/Profile/Application/SyncMode", true},
        {"/Rovuve/Deck", false},
        {"/Rovuve/DeckX/PlayState", false},
        {"/Rovuve/Deck1", false},
        {"/Rovuve/Deck1/", false},
        {"/Rovuve/DeckCountX", false},
        {"/Client/Locations/StatePath", false},
        {"/Rovuve/Deck1/../../Client/Locations/StatePath", false},
        {"/RemoteState/{x}/Register", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSharedPeerPath(c.path), c.shared) << c.path;
}

TEST(NetworkAdapterTest, SecondProcessOverLoopbackTcpSeesAValueChange)
{
    const QString peerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/StateSharingPeer");
    if (!QFile::exists(peerProgram))
        GTEST_SKIP() << "the peer program was not built beside the tests";
    Unit a;
    a.map->createProperty(kTrackUri, stringState("first"), true);
    const quint16 port = a.network->listenTcp(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    a.startAdapter();

    QProcess peer;
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    peer.start(peerProgram, {QString::number(port), a.network->uuid().toString(), QLatin1String(kTrackUri),
                             QStringLiteral("second")});
    ASSERT_TRUE(peer.waitForStarted(kiv::testing::kDefaultWaitMs));
    QByteArray output;
    const auto readOutput = [&] {
        peer.waitForReadyRead(1);
        output += peer.readAllStandardOutput();
    };
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        readOutput();
        return output.contains("READY first");
    }, kiv::testing::kDefaultWaitMs * 2)) << output.toStdString() << peer.readAllStandardError().toStdString();

    setString(*a.map, kTrackUri, QStringLiteral("second"));
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        readOutput();
        return peer.state() == QProcess::NotRunning;
    }, kiv::testing::kDefaultWaitMs * 2)) << output.toStdString();
    readOutput();
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("SEEN second")) << output.toStdString();
}

} // namespace
