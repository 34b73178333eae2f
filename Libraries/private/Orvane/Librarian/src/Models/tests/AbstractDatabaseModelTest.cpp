#include "Librarian/src/Models/AbstractDatabaseModel.h"
#include "Librarian/src/Models/tests/ModelTesterGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>

namespace
{
// A tree model whose loads are answered by the test.
class TreeModel : public AbstractDatabaseModel
{
public:
    TreeModel() { initRoleNames(); }
    QList<AbstractDatabaseModelCallbackData> requests;
    ModelItem* root() const { return m_rootItem; }

protected:
    void internalUpdateModelStructure(AbstractDatabaseModelCallbackData data) override { requests.append(data); }
    void initRoleNames() override { addRoleNames(); }
    void addRoleNames() override { m_roleNames.insert(UserRole, "trackCount"); }
};

struct Node
{
    QString id;
    QList<Node> children;
    int count = 0;
};

void addNodes(ModelItem* parent, const QList<Node>& nodes)
{
    for (const Node& node : nodes) {
        auto* item = new ModelItem({{AbstractDatabaseModel::IdRole, node.id},
                                    {AbstractDatabaseModel::DisplayRole, node.id},
                                    {AbstractDatabaseModel::UserRole, node.count}},
                                   nullptr);
        parent->appendChild(item);
        addNodes(item, node.children);
    }
}

std::shared_ptr<ModelItem> tree(const QList<Node>& nodes)
{
    auto root = std::make_shared<ModelItem>();
    addNodes(root.get(), nodes);
    return root;
}

// The shown tree as "A(a1,a2),B" for comparison.
QString shape(const AbstractDatabaseModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString part = model.data(index, AbstractDatabaseModel::IdRole).toString();
        if (model.rowCount(index) > 0)
            part += QLatin1Char('(') + shape(model, index) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(','));
}

// Delivers a result for the model's newest request.
void answer(TreeModel& model, const QList<Node>& nodes)
{
    model.updateModelStructure();
    ASSERT_FALSE(model.requests.isEmpty());
    AbstractDatabaseModelCallbackData data = model.requests.takeLast();
    data.rootItem = tree(nodes);
    model.onModelStructureUpdated(data);
}

TEST(AbstractDatabaseModelTest, AModelWithoutStructureHasNoRows)
{
    TreeModel model;
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasChildren());
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_EQ(model.roleNames().value(AbstractDatabaseModel::UserRole), "trackCount");
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST(AbstractDatabaseModelTest, AResultOlderThanTheNewestRequestIsDropped)
{
    TreeModel model;
    QSignalSpy fetching(&model, &AbstractDatabaseModel::fetchingContentChanged);
    const int start = model.generation();
    model.updateModelStructure();
    ASSERT_EQ(model.requests.size(), 1);
    const AbstractDatabaseModelCallbackData first = model.requests.front();
    EXPECT_EQ(first.generation, start + 1);
    EXPECT_TRUE(model.fetchingContent());

    // A second request from a worker thread takes the next number at once and
    // reaches the subclass only once the main thread runs its queued call.
    std::thread worker([&model] { model.updateModelStructure(); });
    worker.join();
    EXPECT_EQ(model.generation(), start + 2);

    AbstractDatabaseModelCallbackData stale = first;
    stale.rootItem = tree({{"Stale", {}}});
    model.onModelStructureUpdated(stale);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.fetchingContent());

    QCoreApplication::processEvents();
    ASSERT_EQ(model.requests.size(), 2);
    AbstractDatabaseModelCallbackData fresh = model.requests.back();
    EXPECT_EQ(fresh.generation, start + 2);
    fresh.rootItem = tree({{"Fresh", {}}});
    model.onModelStructureUpdated(fresh);
    EXPECT_FALSE(model.fetchingContent());
    EXPECT_EQ(shape(model), "Fresh");
    EXPECT_EQ(fetching.count(), 2);
}

TEST(AbstractDatabaseModelTest, ReorderedRowsMoveAndKeepTheirItems)
{
    TreeModel model;
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    answer(model, {{"A", {{"a1"}}}, {"B", {}}});
    const QPersistentModelIndex a = model.index(0, 0);
    const QPersistentModelIndex b = model.index(1, 0);
    void* const itemA = a.internalPointer();
    void* const itemB = b.internalPointer();

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    answer(model, {{"B", {}}, {"A", {{"a1"}}}});

    EXPECT_EQ(shape(model), "B,A(a1)");
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(a.row(), 1);
    EXPECT_EQ(b.row(), 0);
    EXPECT_EQ(a.internalPointer(), itemA);
    EXPECT_EQ(b.internalPointer(), itemB);
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST(AbstractDatabaseModelTest, TranslationRemovesInsertsAndUpdatesInPlace)
{
    TreeModel model;
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    answer(model, {{"A", {{"a1"}, {"a2"}}}, {"B", {{"b1"}}}, {"C", {}}});
    // An empty tree takes all top-level rows in one notification.
    ASSERT_GE(inserted.count(), 1);
    EXPECT_FALSE(inserted.front().at(0).value<QModelIndex>().isValid());
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);
    EXPECT_EQ(shape(model), "A(a1,a2),B(b1),C");

    const QPersistentModelIndex c = model.index(2, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    answer(model, {{"A", {{"a2"}, {"a3"}}}, {"N", {}}, {"C", {}, 7}});

    EXPECT_EQ(shape(model), "A(a2,a3),N,C");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(model.data(c, AbstractDatabaseModel::UserRole).toInt(), 7);
    bool sawCount = false;
    for (const auto& args : changed)
        if (args.at(0).value<QModelIndex>().internalPointer() == c.internalPointer() &&
            args.at(2).value<QVector<int>>().contains(AbstractDatabaseModel::UserRole))
            sawCount = true;
    EXPECT_TRUE(sawCount);
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST(AbstractDatabaseModelTest, ResultsAskForSelectionAndRenameByPath)
{
    TreeModel model;
    QSignalSpy select(&model, &AbstractDatabaseModel::selectionRequested);
    QSignalSpy rename(&model, &AbstractDatabaseModel::renameRequested);
    model.updateModelStructure();
    AbstractDatabaseModelCallbackData data = model.requests.takeLast();
    data.rootItem = tree({{"A", {{"a1"}}}});
    data.selectPath = QStringList{"A", "a1"};
    data.renamePath = QStringList{"A"};
    model.onModelStructureUpdated(data);
    ASSERT_EQ(select.count(), 1);
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(model.data(select.front().at(0).value<QModelIndex>(), AbstractDatabaseModel::IdRole).toString(), "a1");
    EXPECT_EQ(model.data(rename.front().at(0).value<QModelIndex>(), AbstractDatabaseModel::IdRole).toString(), "A");
}

TEST(AbstractDatabaseModelTest, PathsLookupsAndChildQueries)
{
    TreeModel model;
    answer(model, {{"A", {{"a1", {{"x"}}}, {"a2"}}}, {"B", {}}});
    TreeModel* m = &model;
    const struct
    {
        QStringList path;
        bool valid;
        int row;
        bool isRoot;
    } cases[] = {
        {{""}, true, 0, true},
        {{}, true, 0, true},
        {{"A", "a2"}, true, 1, false},
        {{"A", "a1", "x"}, true, 0, false},
        {{"A", "zz"}, false, -1, false},
        {{"a"}, false, -1, false},
    };
    for (const auto& c : cases) {
        const QModelIndex index = m->indexForPath(c.path);
        EXPECT_EQ(index.isValid(), c.valid) << c.path.join('/').toStdString();
        if (c.valid) {
            EXPECT_EQ(index.row(), c.row) << c.path.join('/').toStdString();
            EXPECT_EQ(index.internalPointer() == m->root(), c.isRoot) << c.path.join('/').toStdString();
        }
    }
    const QModelIndex a = m->indexForPath({"A"});
    const QModelIndex x = m->indexForPath({"A", "a1", "x"});
    EXPECT_EQ(m->pathOf(x, AbstractDatabaseModel::IdRole), (QStringList{"A", "a1", "x"}));
    EXPECT_TRUE(m->isAncestorOf(a, x));
    EXPECT_FALSE(m->isAncestorOf(x, a));
    EXPECT_TRUE(m->isUnderSameTopLevel(a, x));
    EXPECT_FALSE(m->isUnderSameTopLevel(m->indexForPath({"B"}), x));
    EXPECT_EQ(m->findIndex("x", AbstractDatabaseModel::IdRole), x);
    EXPECT_FALSE(m->findIndex(QVariant(), AbstractDatabaseModel::IdRole).isValid());
    EXPECT_TRUE(m->hasChildWithDisplay(a, "a2"));
    EXPECT_FALSE(m->hasChildWithDisplay(a, "A2"));
    EXPECT_FALSE(m->hasChildWithValues(a, {}));
    EXPECT_TRUE(m->hasChildWithValues(a, {{AbstractDatabaseModel::IdRole, "a1"}, {AbstractDatabaseModel::UserRole, 0}}));
    EXPECT_FALSE(m->hasChildWithValues(QModelIndex(), {{AbstractDatabaseModel::IdRole, "A"}}));
    EXPECT_TRUE(m->siblingHasDisplay(m->indexForPath({"A", "a1"}), "a2"));
    EXPECT_FALSE(m->siblingHasDisplay(m->indexForPath({"A", "a1"}), "a1"));
}

TEST(AbstractDatabaseModelTest, LazyLoadingStateOfAnItem)
{
    TreeModel model;
    answer(model, {{"A", {}}});
    const QModelIndex a = model.index(0, 0);
    QStringList order;
    QObject::connect(&model, &AbstractDatabaseModel::lastLazyLoadActionChanged, [&] { order << "action"; });
    QObject::connect(&model, &AbstractDatabaseModel::canLazyLoadMoreChanged, [&] { order << "canMore"; });

    const struct
    {
        int offset;
        int total;
        bool loading;
        bool more;
    } cases[] = {
        {0, 250, false, true},
        {200, 250, false, false},
        {100, 250, false, true},
        {5000, -1, false, true},
        {0, -1, true, false},
        {0, 0, false, false},
    };
    for (const auto& c : cases) {
        Streaming::APIAction action;
        action.pages[0].offset = c.offset;
        action.pages[0].total = c.total;
        model.setLastLazyLoadAction(action, a);
        model.setLazyLoading(c.loading, a);
        EXPECT_EQ(model.canLazyLoadMore(a), c.more) << c.offset << " of " << c.total;
        EXPECT_EQ(model.isLazyLoading(a), c.loading);
        EXPECT_EQ(model.lastLazyLoadAction(a).pages[0].offset, c.offset);
    }
    EXPECT_EQ(order.mid(0, 2), (QStringList{"action", "canMore"}));
    EXPECT_FALSE(model.canLazyLoadMore(QModelIndex()));
    EXPECT_EQ(model.lastLazyLoadAction(QModelIndex()), Streaming::APIAction());
}

TEST(AbstractDatabaseModelTest, OnlyListedRolesAreRead)
{
    TreeModel model;
    answer(model, {{"A", {}}});
    const QModelIndex a = model.index(0, 0);
    EXPECT_TRUE(model.setData(a, 42, 99));
    EXPECT_FALSE(model.data(a, 99).isValid());
    EXPECT_TRUE(model.hasData(a, 99));
    EXPECT_FALSE(model.itemData(a).contains(99));
    EXPECT_EQ(model.getRoles(a).value("id").toString(), "A");
    EXPECT_FALSE(model.setData(QModelIndex(), 1, AbstractDatabaseModel::IdRole));
}

TEST(AbstractDatabaseModelTest, ResetStartsAFreshRequest)
{
    TreeModel model;
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    answer(model, {{"A", {}}, {"B", {}}});
    const int before = model.requests.size();
    model.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.requests.size(), before + 1);
    EXPECT_TRUE(model.fetchingContent());
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}
} // namespace
