// The second unit of the loopback TCP test: joins the unit listening on the
// given port, subscribes to one of its paths and reports, on stdout, the
// first value it mirrors ("READY <value>") and then the expected change
// ("SEEN <value>"). Arguments: port, the unit's uuid, the path, the expected
// value. Exit code 0 once the change was seen, 1 on a time-out or error.

#include "Rovuve/StateSharing/StateMapNetworkAdapter.h"

#include "Network/Network.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/WaitFor.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 1;
    const quint16 port = quint16(QString::fromLocal8Bit(argv[1]).toUInt());
    const QUuid unit(QString::fromLocal8Bit(argv[2]));
    const QString remotePath = QString::fromLocal8Bit(argv[3]);
    const QString expected = QString::fromLocal8Bit(argv[4]);

    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<kivNetworkExchange::Network> network = kiv::makeRef<kivNetworkExchange::Network>();
    const kiv::refptr<StateMapNetworkAdapter> adapter = kiv::makeRef<StateMapNetworkAdapter>(map, network);
    if (!network->connectTcp(QHostAddress::LocalHost, port, {QLatin1String(StateMapNetworkAdapter::kServiceName)}))
        return 1;
    if (!kiv::testing::waitFor([&] {
            const kiv::refptr<AdapterHost> host = adapter->host(unit);
            return host && host->isConnected();
        }))
        return 1;

    const std::string base = "/RemoteState/" + unit.toString().toStdString();
    map->getProperty(base + "/Register")->getTranslator<StringTranslator>()->setString(remotePath);
    const std::string mirror = base + "/RemoteProperties" + remotePath.toStdString();
    const auto mirrored = [&]() -> QString {
        const kiv::refptr<StringTranslator> text = map->getProperty(mirror)->getTranslator<StringTranslator>();
        return text ? QJsonDocument::fromJson(text->string().toUtf8()).object().value("string").toString()
                    : QString();
    };
    if (!kiv::testing::waitFor([&] { return !mirrored().isEmpty(); }))
        return 1;
    std::printf("READY %s\n", mirrored().toUtf8().constData());
    std::fflush(stdout);
    if (!kiv::testing::waitFor([&] { return mirrored() == expected; }))
        return 1;
    std::printf("SEEN %s\n", mirrored().toUtf8().constData());
    std::fflush(stdout);
    return 0;
}
