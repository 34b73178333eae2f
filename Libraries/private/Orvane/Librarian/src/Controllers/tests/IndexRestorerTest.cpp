// The row a list had selected comes back when the browser returns to the
// list, once per arrival; the row selection clamps into the collection.
#include "Librarian/src/Controllers/IndexRestorer.h"
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Rovuve/Translators/IntegerTranslator.h"

#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

// A collection of plain rows, shown through the controller's selection model
// as a real collection controller shows its tracks.
class ListController : public AbstractCollectionController
{
public:
    ListController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map, int rows)
        : AbstractCollectionController(parent, name, std::move(map))
    {
        QStringList names;
        for (int r = 0; r < rows; ++r)
            names << QStringLiteral("track %1").arg(r);
        m_rows.setStringList(names);
        m_selectionModel.setModel(&m_rows);
    }
    QAbstractItemModel* collectionModel() const override { return const_cast<QStringListModel*>(&m_rows); }
    bool isShowingSearchResult() const override { return false; }
    QString totalDuration() const override { return {}; }
    int currentCollectionType() const override { return 0; }
    bool isCurrentCollectionComplete() const override { return true; }
    void search() override {}
    void sortColumn(const QString&, Qt::SortOrder, bool) override {}
    QString getLastSortingRole() const override { return {}; }
    Qt::SortOrder getLastSortOrder() const override { return Qt::AscendingOrder; }

    void setIndexProperty(int value)
    {
        m_currentItemIndex->getTranslator<IntegerTranslator>()->setUnnormalized(value);
    }
    int indexProperty() const
    {
        return m_currentItemIndex->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
    // The selected rows as the selection model holds them.
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : m_selectionModel.selectedRows())
            rows.push_back(index.row());
        return rows;
    }

private:
    QStringListModel m_rows;
};

class Browser : public IndexRestorer::Owner
{
public:
    Browser()
        : map(browsertest::makeBrowserMap({}))
        , client(kiv::makeRef<StateNode>(nullptr, "Client", map))
        , prepare(kiv::makeRef<ListController>(client.get(), "Prepare", map, 6))
        , streaming(kiv::makeRef<ListController>(client.get(), "Streaming", map, 3))
        , other(kiv::makeRef<ListController>(client.get(), "Other", map, 6))
    {
    }
    AbstractCollectionController* currentCollectionController() const override { return current; }
    AbstractCollectionController* prepareListController() const override { return prepare.get(); }
    AbstractCollectionController* streamingCollectionController() const override { return streaming.get(); }
    QString selectedListPath() const override { return path; }

    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> client;
    kiv::refptr<ListController> prepare;
    kiv::refptr<ListController> streaming;
    kiv::refptr<ListController> other;
    AbstractCollectionController* current = nullptr;
    QString path;
};

} // namespace

TEST(IndexRestorer, AListWithoutASavedRowStartsAtTheTop)
{
    Browser browser;
    IndexRestorer restorer(browser);
    browser.current = browser.prepare.get();
    browser.prepare->setSelectedIndex(4);
    browser.path = QStringLiteral("/Prepare");
    restorer.checkController();
    EXPECT_EQ(browser.prepare->selectedRows(), std::vector<int>{0});
    EXPECT_EQ(browser.prepare->currentIndex(), 0);
    EXPECT_EQ(restorer.lastKey(), QStringLiteral("/Prepare"));
}

TEST(IndexRestorer, RestoresOncePerArrivalAndAgainAfterAStreamingCollection)
{
    Browser browser;
    IndexRestorer restorer(browser);
    restorer.savedIndices()[QStringLiteral("/Prepare")] = 3;
    browser.current = browser.prepare.get();
    browser.path = QStringLiteral("/Prepare");
    restorer.checkController();
    EXPECT_EQ(browser.prepare->currentIndex(), 3);
    EXPECT_EQ(browser.prepare->indexProperty(), 3);

    // The person moves on; a second check for the same key leaves the row.
    browser.prepare->setCurrentIndex(5);
    restorer.checkController();
    restorer.restoreIndex();
    EXPECT_EQ(browser.prepare->currentIndex(), 5);

    // Another collection that is neither changes nothing.
    browser.current = browser.other.get();
    restorer.checkController();
    EXPECT_EQ(restorer.lastKey(), QStringLiteral("/Prepare"));
    EXPECT_EQ(browser.other->currentIndex(), -1);

    // A streaming collection forgets the key: coming back restores.
    browser.current = browser.streaming.get();
    restorer.checkController();
    EXPECT_TRUE(restorer.lastKey().isEmpty());
    EXPECT_EQ(browser.streaming->currentIndex(), -1) << "the streaming list is left as it is";
    browser.current = browser.prepare.get();
    restorer.checkController();
    EXPECT_EQ(browser.prepare->currentIndex(), 3);
}

TEST(IndexRestorer, NothingIsRestoredWithoutAKeyOrAController)
{
    Browser browser;
    IndexRestorer restorer(browser);
    restorer.savedIndices()[QString()] = 2;
    browser.current = browser.prepare.get();
    browser.prepare->setCurrentIndex(4);
    restorer.restoreIndex();
    EXPECT_EQ(browser.prepare->currentIndex(), 4) << "an empty key restores nothing";

    // No controller: the key is taken all the same, so the list that comes
    // up next under it is not restored.
    browser.current = nullptr;
    browser.path = QStringLiteral("/Playlist/1");
    restorer.restoreIndex();
    EXPECT_EQ(restorer.lastKey(), QStringLiteral("/Playlist/1"));
}

TEST(CollectionRowSelection, ClampsTheRowIntoTheCollection)
{
    struct Case
    {
        const char* name;
        int rows;
        int row;
        int selected; // -1: an invalid current index
        int property;
    };
    const Case cases[] = {
        {"a row inside", 4, 2, 2, 2},
        {"past the end: the last row", 4, 10, 3, 3},
        {"negative: the first row", 4, -5, 0, 0},
        {"an empty collection", 0, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser;
        auto list = kiv::makeRef<ListController>(browser.client.get(), "List", browser.map, c.rows);
        if (c.rows > 0)
            list->setCurrentIndex(1);
        list->setIndexProperty(7);
        bool selectingSeen = false;
        QObject::connect(list->collectionSelectionModel(), &QItemSelectionModel::currentChanged,
                         [&] { selectingSeen = list->isSelecting(); });
        list->setSelectedIndex(c.row);
        EXPECT_EQ(list->currentIndex(), c.selected);
        EXPECT_EQ(list->selectedRows(), c.selected < 0 ? std::vector<int>{} : std::vector<int>{c.selected});
        EXPECT_EQ(list->indexProperty(), c.property);
        EXPECT_FALSE(list->isSelecting());
        if (c.rows > 0 && c.selected != 1) {
            EXPECT_TRUE(selectingSeen) << "the selection changed while the row was being selected";
        }
    }
}
