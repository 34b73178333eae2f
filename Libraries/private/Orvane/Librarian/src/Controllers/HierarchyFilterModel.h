#pragma once

// Lets a flat QML list walk a tree model one level at a time: the rows are
// the children of one index of the source model (the watched parent); goTo
// descends into a row, goUp climbs to the watched parent's parent. Source
// changes under the watched parent are passed on; the removal of the watched
// parent or one of its ancestors is reported as orphaned().
//
// Threads: main thread (QML). Ownership: QML's, or its creator's.

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QVariant>

class HierarchyFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex sourceParentIndex READ sourceParentIndex WRITE setSourceParentIndex NOTIFY
                   sourceParentIndexChanged)
    Q_PROPERTY(QVariant sourceParentIndexVariant READ sourceParentIndexVariant WRITE setSourceParentIndexVariant NOTIFY
                   sourceParentIndexChanged)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY hasRowsChanged)
    Q_PROPERTY(bool isOrphan READ isOrphan NOTIFY orphaned)
    Q_PROPERTY(int childRowCount READ childRowCount NOTIFY childRowCountChanged)
    Q_PROPERTY(int childRowCountRole READ childRowCountRole WRITE setChildRowCountRole NOTIFY childRowCountRoleChanged)
    Q_PROPERTY(int forceHasRowsRole READ forceHasRowsRole WRITE setForceHasRowsRole NOTIFY forceHasRowsRoleChanged)

public:
    explicit HierarchyFilterModel(QObject* parent = nullptr);
    ~HierarchyFilterModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    Q_INVOKABLE virtual bool hasDirectChild(const QModelIndex& sourceIndex) const;

signals:
    void sourceParentIndexChanged(QModelIndex parentIndex);
    void hasRowsChanged(bool hasRows);
    void childRowCountChanged(int rowCount);
    void childRowCountRoleChanged(int role);
    void forceHasRowsRoleChanged(int role);
    void sourceParentIndexVariantChanged(QVariant sourceParentIndexVariant);
    void orphaned();

public slots:
    void goTo(const QModelIndex& index);
    void setSourceParentIndex(const QModelIndex& sourceParentIndex);
    QModelIndex sourceParentIndex() const { return m_watched; }
    void setSourceParentIndexVariant(const QVariant& value);
    QVariant sourceParentIndexVariant() const { return QVariant::fromValue(m_watched); }
    QModelIndex sourceIndex(int row, int column) const;
    void goUp();
    bool hasRows() const;
    bool isOrphan() const { return m_isOrphan; }
    int childRowCount() const;
    int childRowCountRole() const { return m_childRowCountRole; }
    void setChildRowCountRole(int role);
    int forceHasRowsRole() const { return m_forceHasRowsRole; }
    void setForceHasRowsRole(int role);

private:
    bool isWatched(const QModelIndex& index) const;
    void updateHasRows();
    void checkOrphan(const QModelIndex& parent, int first, int last);

    QPersistentModelIndex m_watched;
    bool m_hasRows = false;
    int m_childRowCountRole = -1;
    int m_forceHasRowsRole = -1;
    bool m_removalBegun = false;
    bool m_isOrphan = false;
    QList<QMetaObject::Connection> m_connections;
};
