// The browser's track-list model over a library of two temporary drives:
// rows resolve their tracks only when read and once per row, every refresh
// is told with row and data notifications (the model tester watching, never
// a reset), written tracks re-announce their rows, and the shown order is
// reported per role.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"
#include "Librarian/src/Models/tests/ModelTesterGuard.h"

#include <QSignalSpy>

using browsertest::BrowserLibrary;
using browsertest::settled;
using browsertest::songs;
using browsertest::waitUntil;

namespace
{
class CollectionModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        lib.makeRoot();
        controller = lib.root->collectionController();
        ASSERT_TRUE(controller);
        model = controller->model().get();
    }

    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return settled(*controller); }));
        ASSERT_TRUE(waitUntil(
            [&] { return model->rowCount() == int(controller->displayedCollection()->getTrackCount()); }));
    }

    BrowserLibrary lib;
    LibrarianCollectionController* controller = nullptr;
    LibrarianCollectionModel* model = nullptr;
};

TEST_F(CollectionModel, ARowResolvesItsTrackOnceForAllItsRoles)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    ASSERT_EQ(model->rowCount(), 5);
    const int before = model->trackLookups();
    for (int row : {2, 3}) {
        for (int pass = 0; pass < 2; ++pass)
            for (int role = AbstractCollectionModel::kFirstRole; role < AbstractCollectionModel::kEndRole; ++role)
                model->data(model->index(row), role);
        EXPECT_EQ(model->trackLookups(), before + (row == 2 ? 1 : 2)) << "row " << row;
    }
    // Rows nobody reads are never resolved.
    EXPECT_LE(model->trackLookups(), before + 2);

    const auto values = model->itemData(model->index(4));
    EXPECT_EQ(values.size(), 43);
    EXPECT_EQ(values.firstKey(), 257);
    EXPECT_EQ(values.lastKey(), 299);
    EXPECT_EQ(values.value(int(AbstractCollectionModel::Roles::Song)).toString(), "Tango");
    EXPECT_TRUE(model->itemData(model->index(5)).isEmpty());
}

TEST_F(CollectionModel, RefreshesChangeRowsInPlaceWithoutAReset)
{
    ModelTesterGuard guard(model);
    QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    EXPECT_EQ(songs(*model), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta", "Tango"}));

    // A written track re-announces its row; the value read next is the new one.
    changed.clear();
    lib.rename("Charlie", "Chime");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& args : changed)
            if (args.at(0).value<QModelIndex>().row() <= 2 && args.at(1).value<QModelIndex>().row() >= 2)
                return true;
        return false;
    }));
    EXPECT_EQ(model->data(model->index(2), int(AbstractCollectionModel::Roles::Song)).toString(), "Chime");

    // The same query again, after a track came: the rows grow in place.
    lib.add(lib.deviceA, {{"Zulu", "Zed"}});
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 6; }));

    // Another drive with fewer tracks: surplus rows go, the rest change.
    ASSERT_TRUE(lib.root->browseDevice(lib.rootB()));
    settle();
    EXPECT_EQ(songs(*model), (std::vector<std::string>{"Echo", "Foxtrot", "Golf"}));

    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST_F(CollectionModel, TheShownOrderIsReportedRoleByRole)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    struct Report
    {
        QString role;
        Qt::SortOrder order;
        int sortIndex;
    };
    QList<Report> reports;
    QObject::connect(model, &AbstractCollectionModel::columnSortingChangedFor,
                     [&](const QString& role, Qt::SortOrder order, int index) {
                         reports.append({role, order, index});
                     });
    QObject::connect(model, &LibrarianCollectionModel::resetColumnSorting, [&] { reports.clear(); });

    const struct
    {
        const char* role;
        Qt::SortOrder order;
        bool append;
        std::vector<std::pair<QString, int>> expected;
    } steps[] = {
        {"artist", Qt::DescendingOrder, false, {{"artist", -1}}},
        {"song", Qt::AscendingOrder, true, {{"artist", 0}, {"song", 1}}},
        {"year", Qt::AscendingOrder, true, {{"artist", 0}, {"song", 1}, {"year", 2}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.role);
        controller->sortColumn(step.role, step.order, step.append);
        settle();
        ASSERT_TRUE(waitUntil([&] { return reports.size() == int(step.expected.size()); }));
        for (size_t i = 0; i < step.expected.size(); ++i) {
            EXPECT_EQ(reports[int(i)].role, step.expected[i].first);
            EXPECT_EQ(reports[int(i)].sortIndex, step.expected[i].second);
        }
        EXPECT_EQ(reports.front().order, Qt::DescendingOrder);
    }
    EXPECT_EQ(songs(*model).front(), "Delta");
}

TEST(CollectionModelRoleTable, NamesAndSortColumnsGoBothWays)
{
    const struct
    {
        const char* name;
        int role;
        int sortColumn;
    } cases[] = {
        {"song", 257, 0},       {"bpm", 264, 8},         {"analyzed", 265, 9},   {"track", 266, 11},
        {"albumArt", 272, -1},  {"playOrder", 282, 24},  {"fileBytes", 292, 32}, {"isBeatGridLocked", 299, 34},
        {"FileSizeLimit", 0, -1}, {"", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AbstractCollectionModel::roleFromName(c.name), c.role);
        if (c.role) {
            EXPECT_EQ(AbstractCollectionModel::roleName(c.role), c.name);
            EXPECT_EQ(AbstractCollectionModel::sortColumnOfRole(c.role), c.sortColumn);
            if (c.sortColumn >= 0)
                EXPECT_EQ(AbstractCollectionModel::roleOfSortColumn(c.sortColumn), c.role);
        }
    }
    EXPECT_EQ(AbstractCollectionModel::roleNameTable().size(), 42);
    EXPECT_TRUE(AbstractCollectionModel::roleName(291).isEmpty());
    EXPECT_TRUE(AbstractCollectionModel::roleName(300).isEmpty());
}
} // namespace
