// The list of linked units that send beat information: removal by unit id
// (with the entries whose unit is gone or has no id), the search by id, and
// the engine's sender, which feeds the list and captures the decks' beat
// information on the audio thread.
#include "Rovuve/Core/BeatInfoSenderControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Network/Host.h"
#include "Network/Network.h"

#include <gtest/gtest.h>

namespace {

using UnitPtr = QSharedPointer<kivNetworkExchange::Host>;
using HostPtr = QSharedPointer<networkService::BeatInfoHost>;

TEST(BeatInfoSender, UnitsLeaveTheListAndAreFoundById)
{
    auto map = coretest::makeMap({});
    auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    auto sender = kiv::makeRef<BeatInfoSenderControl>(engine.get(), map);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    UnitPtr unitA(new kivNetworkExchange::Host(a)), unitB(new kivNetworkExchange::Host(b)),
        twinB(new kivNetworkExchange::Host(b)), unitC(new kivNetworkExchange::Host(c)),
        nameless(new kivNetworkExchange::Host(QUuid())), leaving(new kivNetworkExchange::Host(QUuid::createUuid()));
    std::vector<HostPtr> hosts;
    for (const UnitPtr& unit : {unitA, unitB, twinB, nameless, leaving, unitC}) {
        hosts.push_back(HostPtr(new networkService::BeatInfoHost(unit)));
        sender->beatInfoHostAdded(hosts.back());
    }
    // Two entries share an id: the first is found.
    EXPECT_EQ(sender->findHost(b), hosts[1]);
    EXPECT_EQ(sender->findHost(QUuid::createUuid()), HostPtr());

    // An id that is not in the list still takes the entries whose unit is
    // gone or has no id.
    leaving.reset();
    sender->beatInfoHostRemoved(QUuid::createUuid());
    ASSERT_EQ(sender->hosts().size(), 4u);
    sender->beatInfoHostRemoved(b);
    ASSERT_EQ(sender->hosts().size(), 2u);
    EXPECT_EQ(sender->hosts()[0]->host(), hosts[0]);
    EXPECT_EQ(sender->hosts()[1]->host(), hosts[5]);
    EXPECT_EQ(sender->findHost(c), hosts[5]);
    EXPECT_EQ(sender->findHost(b), HostPtr());
}

// With the device link the engine makes the sender and its control; units
// the sender learns of become nodes named by their id, and every audio block
// leaves the decks' beat information with the sender.
TEST(BeatInfoSender, TheEngineSharesItsDecksOverTheLink)
{
    auto map = coretest::makeMap(coretest::consoleConfiguration(2, true));
    auto timer = kiv::makeRef<OrvaneTimer>(map);
    auto engine = kiv::makeRef<OrvaneEngine>(map, timer);
    engine->setNetwork(kiv::makeRef<kivNetworkExchange::Network>());
    engine->setupControls();
    engine->setAudioFormat(44100, 256);
    ASSERT_TRUE(engine->beatInfoSender());
    ASSERT_TRUE(engine->beatInfoSenderControl());
    EXPECT_EQ(engine->beatInfoSenderControl()->getPath(), "/Rovuve/BeatInfoSenderControl");
    EXPECT_EQ(engine->beatInfoSender()->current().count, 2);
    EXPECT_EQ(engine->beatInfoSender()->current().time, 0);

    std::vector<float> left(256), right(256);
    coretest::pumpBlock(*engine, left, right);
    const networkService::BeatInfoMessage captured = engine->beatInfoSender()->current();
    EXPECT_GT(captured.time, 0);
    ASSERT_EQ(captured.entries.size(), 2u);
    EXPECT_EQ(captured.entries[0].positionInSamples, 0.0);

    const UnitPtr unit(new kivNetworkExchange::Host(QUuid::createUuid()));
    engine->beatInfoSender()->hostAdded(unit);
    QCoreApplication::processEvents();
    BeatInfoSenderControl& control = *engine->beatInfoSenderControl();
    ASSERT_EQ(control.hosts().size(), 1u);
    EXPECT_EQ(control.hosts()[0]->getPath(), "/Rovuve/BeatInfoSenderControl/" + unit->uuid().toString().toStdString());
    EXPECT_EQ(control.findHost(unit->uuid()), engine->beatInfoSender()->hosts().value(0));
    engine->beatInfoSender()->hostRemoved(unit->uuid());
    QCoreApplication::processEvents();
    EXPECT_TRUE(control.hosts().empty());
    EXPECT_TRUE(engine->beatInfoSender()->hosts().isEmpty());

    // Without the link there is neither.
    auto plainMap = coretest::makeMap(coretest::consoleConfiguration(1, true));
    auto plainTimer = kiv::makeRef<OrvaneTimer>(plainMap);
    auto plain = kiv::makeRef<OrvaneEngine>(plainMap, plainTimer);
    plain->setupControls();
    EXPECT_FALSE(plain->beatInfoSender());
    EXPECT_FALSE(plain->beatInfoSenderControl());
}

} // namespace
