#include "Rovuve/StateSharing/tests/StateFileChild.h"

#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/StateSharing/tests/SharingTestSupport.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateNode.h"

#include <cstdio>

int runRestoreChild(const char* fileName)
{
    using namespace sharingtest;
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    loadStateFile(*map, QStringLiteral("1.2"), QString::fromLocal8Bit(fileName));
    const kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    // The stored child order first, then the nodes in an order of their own.
    if (!client->restoreState(1, nullptr))
        return 2;
    client->createProperty("Alpha", stringState("default"), StateNode::Listed);
    client->createProperty("Enabled", defaultTwoState(), StateNode::Listed);
    client->createProperty("Zeta", stringState("default"), StateNode::Listed);
    const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(client.get(), "Deck", map);
    deck->createProperty("Label", stringState("default"), StateNode::Listed);
    map->releaseDeSerializer();

    const QStringList order = ChildListPayload::names(map->getProperty("/Client/children")->getState());
    const kiv::refptr<TwoStateTranslator> enabled = map->getProperty("/Client/Enabled")->getTranslator<TwoStateTranslator>();
    const QString line = QStringLiteral("order=%1 Zeta=%2 Alpha=%3 Enabled=%4 Label=%5")
                             .arg(order.join(QLatin1Char(',')), stringOf(*map, "/Client/Zeta"),
                                  stringOf(*map, "/Client/Alpha"))
                             .arg(enabled && enabled->state() ? 1 : 0)
                             .arg(stringOf(*map, "/Client/Deck/Label"));
    std::printf("%s\n", line.toUtf8().constData());
    return 0;
}
