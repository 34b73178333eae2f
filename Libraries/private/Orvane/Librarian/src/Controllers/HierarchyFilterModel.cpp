#include "Librarian/src/Controllers/HierarchyFilterModel.h"

#include <QDebug>
#include <QJSValue>

HierarchyFilterModel::HierarchyFilterModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

HierarchyFilterModel::~HierarchyFilterModel() = default;

bool HierarchyFilterModel::isWatched(const QModelIndex& index) const
{
    if (!m_watched.isValid())
        return !index.isValid();
    return index.isValid() && index.row() == m_watched.row() && index.column() == m_watched.column() &&
        index.internalId() == m_watched.internalId() && index.model() == m_watched.model();
}

QModelIndex HierarchyFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || !sourceModel())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex HierarchyFilterModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

QModelIndex HierarchyFilterModel::sibling(int row, int column, const QModelIndex& index) const
{
    if (sourceModel() && !index.isValid())
        return sourceModel()->sibling(row, column, m_watched);
    return QModelIndex();
}

int HierarchyFilterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount(m_watched);
}

int HierarchyFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount(m_watched);
}

QVariant HierarchyFilterModel::data(const QModelIndex& index, int role) const
{
    return sourceModel() ? sourceModel()->data(mapToSource(index), role) : QVariant();
}

QMap<int, QVariant> HierarchyFilterModel::itemData(const QModelIndex& index) const
{
    return sourceModel() ? sourceModel()->itemData(mapToSource(index)) : QMap<int, QVariant>();
}

void HierarchyFilterModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && sourceModel())
        sourceModel()->fetchMore(m_watched);
}

bool HierarchyFilterModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && sourceModel() && sourceModel()->canFetchMore(m_watched);
}

void HierarchyFilterModel::setSourceModel(QAbstractItemModel* model)
{
    beginResetModel();
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        m_connections << connect(model, &QAbstractItemModel::dataChanged, this,
                                 [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QVector<int>& roles) {
                                     // Only the watched parent's own data.
                                     if (!isWatched(topLeft) || !isWatched(bottomRight))
                                         return;
                                     if (m_childRowCountRole >= 0 && roles.contains(m_childRowCountRole))
                                         emit childRowCountChanged(childRowCount());
                                     emit dataChanged(topLeft, bottomRight, roles);
                                 });
        m_connections << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                 &QAbstractItemModel::layoutAboutToBeChanged);
        m_connections << connect(model, &QAbstractItemModel::layoutChanged, this,
                                 &QAbstractItemModel::layoutChanged);
        m_connections << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this](const QModelIndex& parent, int first, int last) {
                                     if (isWatched(parent))
                                         beginInsertRows(QModelIndex(), first, last);
                                 });
        m_connections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex& parent, int, int) {
                                     if (!isWatched(parent))
                                         return;
                                     endInsertRows();
                                     updateHasRows();
                                 });
        m_connections << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 [this](const QModelIndex& parent, int first, int last) {
                                     checkOrphan(parent, first, last);
                                     if (!isWatched(parent))
                                         return;
                                     beginRemoveRows(QModelIndex(), first, last);
                                     m_removalBegun = true;
                                 });
        m_connections << connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int, int) {
            if (!m_removalBegun)
                return;
            endRemoveRows();
            updateHasRows();
            m_removalBegun = false;
        });
        m_connections << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                                 [this](const QModelIndex& from, int start, int end, const QModelIndex& to, int row) {
                                     if (isWatched(from) && isWatched(to))
                                         beginMoveRows(QModelIndex(), start, end, QModelIndex(), row);
                                 });
        m_connections << connect(model, &QAbstractItemModel::rowsMoved, this,
                                 [this](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     if (isWatched(from) && isWatched(to))
                                         endMoveRows();
                                 });
        m_connections << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { beginResetModel(); });
        m_connections << connect(model, &QAbstractItemModel::modelReset, this, [this] {
            endResetModel();
            updateHasRows();
        });
    }
    endResetModel();
    updateHasRows();
}

QModelIndex HierarchyFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!sourceModel() || !proxyIndex.isValid())
        return QModelIndex();
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column(), m_watched);
}

QModelIndex HierarchyFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceModel() || !sourceIndex.isValid() || !isWatched(sourceModel()->parent(sourceIndex)))
        return QModelIndex();
    return createIndex(sourceIndex.row(), sourceIndex.column());
}

bool HierarchyFilterModel::hasDirectChild(const QModelIndex& sourceIndex) const
{
    return mapFromSource(sourceIndex).isValid();
}

void HierarchyFilterModel::goTo(const QModelIndex& index)
{
    setSourceParentIndex(mapToSource(index));
}

void HierarchyFilterModel::setSourceParentIndex(const QModelIndex& sourceParentIndex)
{
    beginResetModel();
    m_watched = sourceParentIndex;
    endResetModel();
    updateHasRows();
    emit sourceParentIndexChanged(m_watched);
}

void HierarchyFilterModel::setSourceParentIndexVariant(const QVariant& value)
{
    if (value.canConvert<QModelIndex>()) {
        setSourceParentIndex(value.value<QModelIndex>());
        return;
    }
    if (value.canConvert<QPersistentModelIndex>()) {
        setSourceParentIndex(value.value<QPersistentModelIndex>());
        return;
    }
    if (value.canConvert<QJSValue>()) {
        const QJSValue js = value.value<QJSValue>();
        for (const char* name : {"column", "internalId", "model", "parent", "row"})
            if (!js.hasProperty(QLatin1String(name)))
                return;
        auto* model = qobject_cast<QAbstractItemModel*>(js.property("model").toQObject());
        if (!model)
            return;
        const QModelIndex parent = js.property("parent").toVariant().value<QModelIndex>();
        setSourceParentIndex(model->index(js.property("row").toInt(), js.property("column").toInt(), parent));
        return;
    }
    qWarning() << "Invalid variant provided to setSourceParentIndexVariant, type:" << value.typeName();
}

QModelIndex HierarchyFilterModel::sourceIndex(int row, int column) const
{
    return sourceModel() ? sourceModel()->index(row, column, m_watched) : QModelIndex();
}

void HierarchyFilterModel::goUp()
{
    if (sourceModel() && m_watched.isValid())
        setSourceParentIndex(m_watched.parent());
}

bool HierarchyFilterModel::hasRows() const
{
    if (sourceModel() && m_forceHasRowsRole >= 0) {
        const QVariant forced = sourceModel()->data(m_watched, m_forceHasRowsRole);
        if (!forced.isNull() && forced.toBool())
            return true;
    }
    return m_hasRows;
}

int HierarchyFilterModel::childRowCount() const
{
    if (m_childRowCountRole < 0 || !sourceModel())
        return 0;
    return sourceModel()->data(m_watched, m_childRowCountRole).toInt();
}

void HierarchyFilterModel::setChildRowCountRole(int role)
{
    if (role == m_childRowCountRole)
        return;
    m_childRowCountRole = role;
    emit childRowCountRoleChanged(role);
}

void HierarchyFilterModel::setForceHasRowsRole(int role)
{
    if (role == m_forceHasRowsRole)
        return;
    m_forceHasRowsRole = role;
    emit forceHasRowsRoleChanged(role);
    emit hasRowsChanged(hasRows());
}

void HierarchyFilterModel::updateHasRows()
{
    bool rows = false;
    if (sourceModel()) {
        if (sourceModel()->canFetchMore(m_watched))
            sourceModel()->fetchMore(m_watched);
        rows = sourceModel()->rowCount(m_watched) > 0;
    }
    if (rows == m_hasRows)
        return;
    m_hasRows = rows;
    emit hasRowsChanged(rows);
}

void HierarchyFilterModel::checkOrphan(const QModelIndex& parent, int first, int last)
{
    QModelIndex current = m_watched;
    while (current.isValid()) {
        const QModelIndex above = current.model()->parent(current);
        if (above == parent && current.row() >= first && current.row() <= last) {
            m_isOrphan = true;
            emit orphaned();
            return;
        }
        current = above;
    }
}
