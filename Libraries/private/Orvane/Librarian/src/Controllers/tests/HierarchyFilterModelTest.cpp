// A flat view walking a tree one level at a time: the rows of the watched
// parent, descent and ascent, changes under other parents left out, and the
// removal of an ancestor reported as orphaned.
#include "Librarian/src/Controllers/HierarchyFilterModel.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace
{
constexpr int kCountRole = Qt::UserRole + 1;
constexpr int kForceRole = Qt::UserRole + 2;

// Crates: A (A1, A2 (A2x)), B (), C (C1).
void fill(QStandardItemModel& model)
{
    auto* a = new QStandardItem("A");
    a->appendRow(new QStandardItem("A1"));
    auto* a2 = new QStandardItem("A2");
    a2->appendRow(new QStandardItem("A2x"));
    a->appendRow(a2);
    a->setData(2, kCountRole);
    model.appendRow(a);
    model.appendRow(new QStandardItem("B"));
    auto* c = new QStandardItem("C");
    c->appendRow(new QStandardItem("C1"));
    model.appendRow(c);
}

QStringList rows(const HierarchyFilterModel& proxy)
{
    QStringList out;
    for (int row = 0; row < proxy.rowCount(); ++row)
        out << proxy.data(proxy.index(row, 0)).toString();
    return out;
}

TEST(HierarchyFilterModel, WalksTheTreeOneLevelAtATime)
{
    QStandardItemModel source;
    fill(source);
    HierarchyFilterModel proxy;
    proxy.setSourceModel(&source);
    QSignalSpy moved(&proxy, &HierarchyFilterModel::sourceParentIndexChanged);
    EXPECT_EQ(rows(proxy), (QStringList{"A", "B", "C"}));
    proxy.goUp(); // at the root: nothing
    EXPECT_EQ(moved.count(), 0);
    proxy.goTo(proxy.index(0, 0));
    EXPECT_EQ(rows(proxy), (QStringList{"A1", "A2"}));
    EXPECT_EQ(moved.count(), 1);
    proxy.setChildRowCountRole(kCountRole);
    EXPECT_EQ(proxy.childRowCount(), 2);
    proxy.goTo(proxy.index(1, 0));
    EXPECT_EQ(rows(proxy), (QStringList{"A2x"}));
    proxy.goUp();
    proxy.goUp();
    EXPECT_EQ(rows(proxy), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(proxy.hasDirectChild(source.index(2, 0)));
    EXPECT_FALSE(proxy.hasDirectChild(source.index(0, 0, source.index(2, 0))));
}

TEST(HierarchyFilterModel, OnlyChangesUnderTheWatchedParentArePassedOn)
{
    QStandardItemModel source;
    fill(source);
    HierarchyFilterModel proxy;
    proxy.setSourceModel(&source);
    proxy.goTo(proxy.index(1, 0)); // B, empty
    EXPECT_FALSE(proxy.hasRows());
    QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
    QSignalSpy hasRows(&proxy, &HierarchyFilterModel::hasRowsChanged);
    source.item(2)->appendRow(new QStandardItem("C2")); // under C: not ours
    EXPECT_EQ(inserted.count(), 0);
    source.item(1)->appendRow(new QStandardItem("B1"));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows(proxy), (QStringList{"B1"}));
    EXPECT_TRUE(proxy.hasRows());
    EXPECT_EQ(hasRows.count(), 1);
    // A role may promise rows that are not loaded yet.
    proxy.goTo(proxy.index(0, 0)); // B1, no children
    EXPECT_FALSE(proxy.hasRows());
    source.itemFromIndex(proxy.sourceParentIndex())->setData(true, kForceRole);
    proxy.setForceHasRowsRole(kForceRole);
    EXPECT_TRUE(proxy.hasRows());
}

TEST(HierarchyFilterModel, RemovingAnAncestorOrphansTheView)
{
    QStandardItemModel source;
    fill(source);
    HierarchyFilterModel proxy;
    proxy.setSourceModel(&source);
    proxy.goTo(proxy.index(0, 0));
    proxy.goTo(proxy.index(1, 0)); // A/A2
    QSignalSpy orphaned(&proxy, &HierarchyFilterModel::orphaned);
    source.removeRow(2); // C: no ancestor of ours
    EXPECT_EQ(orphaned.count(), 0);
    EXPECT_FALSE(proxy.isOrphan());
    source.removeRow(0); // A, the grandparent
    EXPECT_EQ(orphaned.count(), 1);
    EXPECT_TRUE(proxy.isOrphan());
}

TEST(HierarchyFilterModel, AValueThatIsNoIndexChangesNothing)
{
    QStandardItemModel source;
    fill(source);
    HierarchyFilterModel proxy;
    proxy.setSourceModel(&source);
    proxy.setSourceParentIndexVariant(QVariant::fromValue(QPersistentModelIndex(source.index(2, 0))));
    EXPECT_EQ(rows(proxy), (QStringList{"C1"}));
    proxy.setSourceParentIndexVariant(QVariant(42.5));
    EXPECT_EQ(rows(proxy), (QStringList{"C1"}));
}
} // namespace
