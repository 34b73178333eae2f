// The list of linked units that send beat information: removal by unit id
// (with the entries whose unit is gone or has no id), and the search by id.
#include "Rovuve/Core/BeatInfoSenderControl.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using UnitPtr = QSharedPointer<kivNetworkExchange::Host>;

TEST(BeatInfoSender, UnitsLeaveTheListAndAreFoundById)
{
    auto map = coretest::makeMap({});
    auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    auto sender = kiv::makeRef<BeatInfoSenderControl>(engine.get(), map);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    UnitPtr unitA(new kivNetworkExchange::Host(a)), unitB(new kivNetworkExchange::Host(b)),
        twinB(new kivNetworkExchange::Host(b)), unitC(new kivNetworkExchange::Host(c)),
        nameless(new kivNetworkExchange::Host(QUuid())), leaving(new kivNetworkExchange::Host(QUuid::createUuid()));
    std::vector<std::shared_ptr<networkService::BeatInfoHost>> hosts;
    for (const UnitPtr& unit : {unitA, unitB, twinB, nameless, leaving, unitC}) {
        hosts.push_back(std::make_shared<networkService::BeatInfoHost>(unit));
        sender->addHost(hosts.back());
    }
    // Two entries share an id: the first is found.
    EXPECT_EQ(sender->findHost(b), hosts[1]);
    EXPECT_EQ(sender->findHost(QUuid::createUuid()), nullptr);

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
    EXPECT_EQ(sender->findHost(b), nullptr);
}

} // namespace
