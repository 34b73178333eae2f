// The tree a list panel shows, built by the structure job from two drives,
// with linked units reached through a stand-in of the network file layer.
#include "Orvane/Controller/Lists/GetListStructureJob.h"
#include "Orvane/Controller/Lists/ListsModel.h"
#include "Orvane/Controller/Lists/ModelItem.h"

#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <ThreadWeaver/Job>

#include <QUrl>

#include <mutex>

namespace
{
using namespace librarian;

class Sources : public ListStructureSources
{
public:
    QStringList paths;
    std::shared_ptr<LinkedUnitFiles> units;
    QStringList devicePaths() const override { return paths; }
    QString displayNameForDevicePath(const QString& path) const override { return "Drive " + path.right(1); }
    std::shared_ptr<LinkedUnitFiles> linkedUnits() const override { return units; }
};

// A linked unit's listing that answers, or never does, and records how long
// it was asked to wait.
class FakeDirectory : public LinkedUnitDirectory
{
public:
    FakeDirectory(bool answers, QStringList entries, std::vector<int>& waits)
        : m_answers(answers)
        , m_entries(std::move(entries))
        , m_waits(waits)
    {
    }
    bool waitForData(int timeoutMs) override
    {
        m_waits.push_back(timeoutMs);
        return m_answers;
    }
    QStringList entries() const override { return m_entries; }

private:
    bool m_answers;
    QStringList m_entries;
    std::vector<int>& m_waits;
};

class FakeUnits : public LinkedUnitFiles
{
public:
    QList<QUrl> hosts() const override { return {QUrl("net://silent"), QUrl("net://booth")}; }
    std::shared_ptr<LinkedUnitDirectory> getDirectory(const QUrl& host) override
    {
        const bool answers = host.host() == "booth";
        return std::make_shared<FakeDirectory>(answers, QStringList{"USB1"}, waits);
    }
    std::vector<int> waits;
};

class Registry : public DrivesInUseInterface
{
public:
    void registerDriveUse(const ThreadWeaver::JobPointer&, const QString& path) override { ++balance[path]; }
    void releaseDriveUse(const ThreadWeaver::JobPointer&, const QString& path) override { --balance[path]; }
    std::map<QString, int> balance;
};

// "title[count]{children}" of an item tree.
std::string dump(const ModelItem& item)
{
    std::string text;
    for (const ModelItem* child : item.children) {
        text += (text.empty() ? "" : " ") + child->data(ListsModel::DisplayRole).toString().toStdString();
        if (!child->children.isEmpty())
            text += "(" + dump(*child) + ")";
    }
    return text;
}

class GetListStructureJobTest : public librarian::testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_sources = std::make_shared<Sources>();
        m_sources->paths = QStringList{QString::fromStdString(rootA()), QString::fromStdString(rootB())};
        for (const auto& [database, path] :
             {std::pair{databaseA(), std::vector<std::string>{"Sets", "Live"}},
              std::pair{databaseA(), std::vector<std::string>{"Radio"}},
              std::pair{databaseB(), std::vector<std::string>{"Gigs"}}}) {
            auto list = std::make_shared<List>();
            ASSERT_EQ(List::resolveListPath(database, LIST_TYPE_CRATE, path, false, *list), 0);
        }
    }

    std::shared_ptr<ModelItem> build(GetListStructureJob& job, Registry* registry = nullptr)
    {
        job.setDrivesInUse(registry);
        job.blockingExecute();
        EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Success);
        return job.callbackData().rootItem;
    }

    std::shared_ptr<Sources> m_sources;
};

TEST_F(GetListStructureJobTest, BuildsTheMergedItemAndOneItemPerDriveWithTheirLists)
{
    AbstractDatabaseModelCallbackData data;
    data.selectPath = QStringList{"x"};
    data.listId = 7;
    GetListStructureJob job(m_librarian, m_sources, data);
    job.listType = LIST_TYPE_CRATE;
    job.mergedView = true;
    Registry registry;
    const auto root = build(job, &registry);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(dump(*root), "Collection(Gigs Radio Sets(Live)) Drive " + rootA().substr(rootA().size() - 1) +
                               "(Radio Sets(Live)) Drive " + rootB().substr(rootB().size() - 1) + "(Gigs)");
    const ModelItem* merged = root->child(0);
    EXPECT_EQ(merged->data(ListsModel::IdRole).toString(), QString::fromUtf8("\u00AE\u00A9Collection\u00A9\u00AE"));
    EXPECT_EQ(merged->data(ListsModel::TypeRole).toInt(), ListsModel::Crate);
    EXPECT_FALSE(merged->data(ListsModel::OrderRole).isValid());
    EXPECT_EQ(merged->child(2)->data(ListsModel::DevicePathRole).toString(), QString());

    const ModelItem* driveA = root->child(1);
    EXPECT_EQ(driveA->data(ListsModel::IdRole).toString().toStdString(), rootA());
    const ModelItem* sets = driveA->child(1);
    EXPECT_EQ(sets->data(ListsModel::IdRole).toString(), "Sets");
    EXPECT_EQ(sets->data(ListsModel::DevicePathRole).toString().toStdString(), rootA());
    EXPECT_EQ(sets->data(ListsModel::TypeRole).toInt(), ListsModel::Crate);
    EXPECT_EQ(sets->data(ListsModel::DatabaseIdRole).toInt(), -1);
    const auto list = m_librarian->getList(sets->data(ListsModel::UniqueIdRole).toLongLong());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title.value(), "Sets");
    EXPECT_EQ(root->data(ListsModel::TypeRole).toInt(), ListsModel::Crate);

    // The record's own fields pass through; the drives are given back.
    EXPECT_EQ(job.callbackData().selectPath, QStringList{"x"});
    EXPECT_EQ(job.callbackData().listId, 7);
    for (const auto& [path, balance] : registry.balance)
        EXPECT_EQ(balance, 0) << path.toStdString();
    EXPECT_EQ(registry.balance.size(), 2u);
}

TEST_F(GetListStructureJobTest, ARootTitleNamesEveryDriveAndAMaskLeavesDatabasesOut)
{
    GetListStructureJob job(m_librarian, m_sources, AbstractDatabaseModelCallbackData());
    job.listType = LIST_TYPE_CRATE;
    job.rootTitle = "Serato";
    job.databaseTypeMask = DATABASE_TYPE_SERATO;
    const auto root = build(job);
    EXPECT_EQ(dump(*root), "Serato Serato");
}

TEST_F(GetListStructureJobTest, LinkedUnitsAreWaitedForAtMostFiveSecondsEach)
{
    auto units = std::make_shared<FakeUnits>();
    m_sources->units = units;
    GetListStructureJob job(m_librarian, m_sources, AbstractDatabaseModelCallbackData());
    job.listType = LIST_TYPE_CRATE;
    const auto root = build(job);
    EXPECT_EQ(units->waits, (std::vector<int>{5000, 5000}));
    // The silent unit adds nothing; the one that answered adds its drive.
    EXPECT_EQ(job.devicePaths(), (QStringList{QString::fromStdString(rootA()), QString::fromStdString(rootB()),
                                              "net://booth/USB1"}));
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(2)->data(ListsModel::IdRole).toString(), "net://booth/USB1");
    EXPECT_EQ(root->child(2)->childCount(), 0);
}

TEST_F(GetListStructureJobTest, WithoutTheLibraryOnlyTheRootComesBackAndAnAbortBuildsNothing)
{
    std::weak_ptr<Librarian> gone;
    GetListStructureJob orphan(gone, m_sources, AbstractDatabaseModelCallbackData());
    const auto root = build(orphan);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(root->data(ListsModel::OrderRole).toInt(), -1);

    GetListStructureJob aborted(m_librarian, m_sources, AbstractDatabaseModelCallbackData());
    aborted.requestAbort();
    EXPECT_FALSE(build(aborted));
}
} // namespace
