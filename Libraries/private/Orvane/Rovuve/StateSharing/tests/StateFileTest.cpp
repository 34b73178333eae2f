#include "Rovuve/StateSharing/tests/SharingTestSupport.h"
#include "Rovuve/StateSharing/tests/StateFileChild.h"

#include "Rovuve/StateSharing/StateFiles.h"

#include <gtest/gtest.h>

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace sharingtest;

constexpr char kWriterVersion[] = "1.2.0";

// The subtree the writer saves: /Client with listed properties created in the
// order Zeta, Alpha, Enabled, Heartbeat (a ping: no file form) and a child
// node Deck holding Label.
struct SavedTree
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    kiv::refptr<StateNode> deck;

    SavedTree()
    {
        client->createProperty("Zeta", stringState("last"), StateNode::Listed);
        client->createProperty("Alpha", stringState("first"), StateNode::Listed);
        client->createProperty("Enabled", defaultTwoState(), StateNode::Listed)
            ->getTranslator<TwoStateTranslator>()
            ->toggle(true);
        client->createProperty("Heartbeat", State::allocate(StateType::Ping, PingTranslator::kPayloadBytes),
                               StateNode::Listed);
        deck = kiv::makeRef<StateNode>(client.get(), "Deck", map);
        deck->createProperty("Label", stringState("A1"), StateNode::Listed);
    }
};

// A file holding /Client/Name = "stored"; version null: no "info".
QJsonObject storedFile(const char* version)
{
    QJsonObject name;
    name.insert("type", int(StateType::String));
    name.insert("string", "stored");
    QJsonObject children;
    children.insert("Name", name);
    QJsonObject client;
    client.insert("childorder", QJsonArray{"Name"});
    client.insert("children", children);
    QJsonObject data;
    data.insert("Client", client);
    QJsonObject root;
    root.insert("data", data);
    if (version)
        root.insert("info", QJsonObject{{"version", QString::fromLatin1(version)}});
    return root;
}

QJsonObject readJson(const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(StateFileTest, SubtreeIsRestoredInAFreshProcessWithValuesAndChildOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("OrvaneClientState.json"));
    {
        SavedTree tree;
        StateSerializer writer(tree.map);
        ASSERT_TRUE(writer.writeFile(fileName, {QStringLiteral("/Client/")}, QLatin1String(kWriterVersion)));
    }

    const QJsonObject file = readJson(fileName);
    EXPECT_EQ(file.value("info").toObject().value("version").toString(), QLatin1String(kWriterVersion));
    const QJsonObject client = file.value("data").toObject().value("Client").toObject();
    EXPECT_FALSE(client.contains("type")); // top-level nodes carry no type
    EXPECT_EQ(client.value("childorder").toArray(),
              QJsonArray({"Zeta", "Alpha", "Enabled", "Heartbeat", "Deck"}));
    const QJsonObject children = client.value("children").toObject();
    EXPECT_FALSE(children.contains("Heartbeat")); // skipped, not fatal
    EXPECT_EQ(children.value("Deck").toObject().value("type").toString(), QStringLiteral("Node"));
    EXPECT_EQ(children.value("Zeta").toObject().value("type").toInt(), int(StateType::String));

    // A process of its own rebuilds the nodes in another order and restores.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kRestoreChildOption), fileName});
    ASSERT_TRUE(child.waitForFinished(kiv::testing::kDefaultWaitMs * 2));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(output.trimmed(), QStringLiteral("order=Zeta,Alpha,Enabled,Deck Zeta=last Alpha=first Enabled=1 "
                                               "Label=A1"));
}

struct BrokenFile
{
    const char* name;
    QByteArray content;
};

TEST(StateFileTest, CutShortOrNonJsonFileKeepsDefaultsAndLogs)
{
    const QByteArray valid = QJsonDocument(storedFile("1.0")).toJson();
    const BrokenFile cases[] = {
        {"cut short", valid.left(valid.size() / 2)},
        {"not JSON", "this is not a state file"},
        {"JSON array", "[1, 2, 3]"},
        {"empty", QByteArray()},
    };
    QTemporaryDir folder;
    for (const BrokenFile& broken : cases) {
        const QString fileName = folder.filePath(QString::fromLatin1(broken.name) + ".json");
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken.content);
        file.close();

        kiv::testing::LogCapture log;
        const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        loadStateFile(*map, QStringLiteral("1.0"), fileName);
        const kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
        client->createProperty("Name", stringState("default"), StateNode::Listed);
        EXPECT_FALSE(client->restoreState(1, nullptr)) << broken.name;
        map->releaseDeSerializer();
        EXPECT_EQ(stringOf(*map, "/Client/Name"), QStringLiteral("default")) << broken.name;
        EXPECT_EQ(log.count(QStringLiteral("is not a JSON object")), 1) << broken.name;
    }

    // The intact file restores, which shows the cases above failed for their
    // content only.
    const QString fileName = folder.filePath(QStringLiteral("valid.json"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(valid);
    file.close();
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    loadStateFile(*map, QStringLiteral("1.0"), fileName);
    const kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    client->createProperty("Name", stringState("default"), StateNode::Listed);
    map->releaseDeSerializer();
    EXPECT_EQ(stringOf(*map, "/Client/Name"), QStringLiteral("stored"));
}

struct VersionCase
{
    const char* application;
    const char* file; // null: no "info" at all
    bool restored;
};

TEST(StateFileTest, FilesOfNewerApplicationsAreRefused)
{
    const VersionCase cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2", "1.2.0", true},
        {"", nullptr, true},
        {"1.0", nullptr, false},
    };
    for (const VersionCase& c : cases) {
        QJsonObject root = storedFile(nullptr);
        if (c.file)
            root.insert("info", QJsonObject{{"version", c.file}});
        const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        auto* reader = new StateDeSerializer(map, QString::fromLatin1(c.application));
        map->installRestorer(std::unique_ptr<StateRestorer>(reader));
        EXPECT_EQ(reader->load(root), c.restored) << c.application << " / " << (c.file ? c.file : "none");
        const kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
        client->createProperty("Name", stringState("default"), StateNode::Listed);
        map->releaseDeSerializer();
        EXPECT_EQ(stringOf(*map, "/Client/Name"), c.restored ? QStringLiteral("stored") : QStringLiteral("default"));
    }
}

// A refused file says why: a missing "info" is not a newer application.
TEST(StateFileTest, RefusalLogNamesWhatIsWrongWithTheFile)
{
    struct Case
    {
        const char* what;
        QJsonObject file;
        const char* logged;
    };
    const Case cases[] = {
        {"no info", storedFile(nullptr), "has no \"info\" object with a version"},
        {"newer", storedFile("2.0"), "of version 2.0 was written by a newer application"},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fileName = folder.filePath(QString::fromLatin1(c.what) + ".json");
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(c.file).toJson());
        file.close();
        kiv::testing::LogCapture log;
        const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        loadStateFile(*map, QStringLiteral("1.0"), fileName);
        map->releaseDeSerializer();
        EXPECT_EQ(log.count(QString::fromUtf8(c.logged)), 1);
        EXPECT_EQ(log.count(QStringLiteral("of version  was")), 0);
    }
}

// A "type" no int can hold is refused with one log line (converting it is
// undefined), on both read paths: a restore through the node and a one-shot
// restore of a subtree.
TEST(StateFileTest, TypesOutOfIntRangeAreRefused)
{
    for (const double type : {1e300, -1e300, 4294967296.0 + double(StateType::String)}) {
        SCOPED_TRACE(type);
        QJsonObject root = storedFile("1.0");
        QJsonObject data = root.value("data").toObject();
        QJsonObject client = data.value("Client").toObject();
        QJsonObject children = client.value("children").toObject();
        QJsonObject name = children.value("Name").toObject();
        name.insert("type", type);
        children.insert("Name", name);
        client.insert("children", children);
        data.insert("Client", client);
        root.insert("data", data);

        kiv::testing::LogCapture log;
        const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        auto* reader = new StateDeSerializer(map, QString());
        map->installRestorer(std::unique_ptr<StateRestorer>(reader));
        ASSERT_TRUE(reader->load(root));
        const kiv::refptr<StateNode> node = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
        node->createProperty("Name", stringState("default"), StateNode::Listed);
        node->restoreState(1, nullptr);
        map->releaseDeSerializer();
        EXPECT_EQ(stringOf(*map, "/Client/Name"), QStringLiteral("default"));
        EXPECT_EQ(log.count(QStringLiteral("has a type out of range")), 1);

        const kiv::refptr<StateMap> target = kiv::testing::makeTestStateMap();
        StateDeSerializer oneShot(target, QString());
        EXPECT_TRUE(oneShot.restore(root, QStringLiteral("Client"), "/Target/"));
        EXPECT_FALSE(target->hasProperty("/Target/Name"));
        EXPECT_EQ(log.count(QStringLiteral("has a type out of range")), 2);
    }
}

TEST(StateFileTest, WriteReplacesTheWholeFileOrFailsWithALogLine)
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("OrvaneGuiState.json"));
    {
        QFile old(fileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(64 * 1024, 'x')); // longer than the new content
    }
    SavedTree tree;
    StateSerializer writer(tree.map);
    ASSERT_TRUE(writer.writeFile(fileName, {QStringLiteral("/Client/")}, QStringLiteral("2.0")));
    EXPECT_FALSE(readJson(fileName).isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("OrvaneGuiState.json")});

    kiv::testing::LogCapture log;
    EXPECT_FALSE(writer.writeFile(folder.filePath(QStringLiteral("missing/folder/state.json")),
                                  {QStringLiteral("/Client/")}, QStringLiteral("2.0")));
    EXPECT_EQ(log.count(QStringLiteral("Cannot write state file")), 1);

    // Nothing to write: a path that is neither property nor node still
    // counts as success with empty data.
    EXPECT_TRUE(writer.writeFile(fileName, {QStringLiteral("/Nowhere/")}, QStringLiteral("2.0")));
    EXPECT_TRUE(readJson(fileName).value("data").toObject().isEmpty());
}

TEST(StateFileTest, OneShotRestoreRebuildsChildListInFileOrder)
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("pads.json"));
    SavedTree tree;
    StateSerializer writer(tree.map);
    ASSERT_TRUE(writer.writeFile(fileName, {QStringLiteral("/Client/")}, QString()));

    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<StateNode> target = kiv::makeRef<StateNode>(nullptr, "Target", map, 0);
    target->createProperty("Alpha", stringState("old"), StateNode::Listed);
    StateDeSerializer* reader = loadStateFile(*map, QString(), fileName);
    EXPECT_TRUE(reader->restore(readJson(fileName), QStringLiteral("Client"), "/Target/"));
    EXPECT_EQ(map->restorer(), nullptr); // released at the end of the restore
    EXPECT_EQ(ChildListPayload::names(map->getProperty("/Target/children")->getState()),
              (QStringList{"Zeta", "Alpha", "Enabled", "Heartbeat", "Deck"}));
    EXPECT_EQ(stringOf(*map, "/Target/Alpha"), QStringLiteral("first"));
}

} // namespace
