#include "Librarian/src/Models/AbstractDatabaseModel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcTranslateCategory, "kiv.orvane.database.abstractmodel.translate", QtWarningMsg)

const QLoggingCategory& lcAbstractModelTranslate()
{
    return lcTranslateCategory();
}

namespace
{
QString idText(const ModelItem* item)
{
    return item ? item->data(AbstractDatabaseModel::IdRole).toString() : QString();
}

int rowOfId(const ModelItem* parent, const QString& id)
{
    for (int row = 0; row < parent->childCount(); ++row)
        if (idText(parent->children.at(row)) == id)
            return row;
    return -1;
}

bool onMainThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

const char* const kTranslateHead = "virtual void AbstractDatabaseModel::translateTo(ModelItem*)";
} // namespace

AbstractDatabaseModel::AbstractDatabaseModel()
    : QAbstractItemModel(nullptr)
    , m_rootItem(new ModelItem(QMap<int, QVariant>(), nullptr))
{
    qRegisterMetaType<AbstractDatabaseModelCallbackData>("AbstractDatabaseModelCallbackData");
    qRegisterMetaType<Streaming::APIAction>("Streaming::APIAction");
    m_roleNames.reserve(7);
    m_roleNames = {{IdRole, "id"},
                   {DisplayRole, "display"},
                   {DevicePathRole, "devicePath"},
                   {SpecialFlagsRole, "specialFlags"},
                   {ForceFolderRole, "forceFolder"},
                   {FetchStatusRole, "fetchStatus"},
                   {UserRole, "user"}};
    AbstractDatabaseModel::resolveUpdateMethod();
}

AbstractDatabaseModel::~AbstractDatabaseModel()
{
    delete m_rootItem;
}

void AbstractDatabaseModel::resolveUpdateMethod()
{
    const int at = metaObject()->indexOfMethod("updateModelStructure(AbstractDatabaseModelCallbackData)");
    m_updateMethod = at < 0 ? QMetaMethod() : metaObject()->method(at);
}

ModelItem* AbstractDatabaseModel::itemFromIndex(const QModelIndex& index) const
{
    if (!index.isValid() || !m_rootItem)
        return nullptr;
    auto* item = static_cast<ModelItem*>(index.internalPointer());
    if (!item)
        qCritical() << "Invalid model item !!";
    return item;
}

QModelIndex AbstractDatabaseModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const ModelItem* parentItem = parent.isValid() ? itemFromIndex(parent) : m_rootItem;
    ModelItem* item = parentItem ? parentItem->childOrNull(row) : nullptr;
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex AbstractDatabaseModel::parent(const QModelIndex& index) const
{
    const ModelItem* item = itemFromIndex(index);
    ModelItem* parentItem = item ? item->parent : nullptr;
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    return createIndex(std::max(0, parentItem->row()), 0, parentItem);
}

int AbstractDatabaseModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_rootItem->childCount();
    const ModelItem* item = itemFromIndex(parent);
    return item ? item->childCount() : 0;
}

int AbstractDatabaseModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool AbstractDatabaseModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return false;
    const ModelItem* item = itemFromIndex(parent);
    return item && item->childCount() > 0;
}

QVariant AbstractDatabaseModel::data(const QModelIndex& index, int role) const
{
    if (!m_roleNames.contains(role))
        return QVariant();
    const ModelItem* item = itemFromIndex(index);
    return item ? item->data(role) : QVariant();
}

bool AbstractDatabaseModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ModelItem* item = itemFromIndex(index);
    if (!item)
        return false;
    item->setData(role, value);
    emit dataChanged(index, index, {role});
    return true;
}

QMap<int, QVariant> AbstractDatabaseModel::itemData(const QModelIndex& index) const
{
    QMap<int, QVariant> values;
    for (auto it = m_roleNames.constBegin(); it != m_roleNames.constEnd(); ++it)
        values.insert(it.key(), data(index, it.key()));
    return values;
}

bool AbstractDatabaseModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                     const QModelIndex& destinationParent, int destinationChild)
{
    ModelItem* from = sourceParent.isValid() ? itemFromIndex(sourceParent) : m_rootItem;
    ModelItem* to = destinationParent.isValid() ? itemFromIndex(destinationParent) : m_rootItem;
    if (!from || !to || count <= 0 || sourceRow < 0 || sourceRow + count > from->childCount())
        return false;
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent, destinationChild))
        return false;
    QList<ModelItem*> block = from->children.mid(sourceRow, count);
    for (int i = 0; i < count; ++i)
        from->children.removeAt(sourceRow);
    // Within one parent the rows before the destination shrank by the block.
    int at = destinationChild;
    if (from == to && destinationChild > sourceRow)
        at -= count;
    for (int i = 0; i < block.size(); ++i) {
        block[i]->parent = to;
        to->children.insert(at + i, block[i]);
    }
    endMoveRows();
    return true;
}

QVariantMap AbstractDatabaseModel::getRoles(const QModelIndex& index) const
{
    QVariantMap values;
    for (auto it = m_roleNames.constBegin(); it != m_roleNames.constEnd(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(index, it.key()));
    return values;
}

bool AbstractDatabaseModel::hasData(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return false;
    const auto* item = static_cast<const ModelItem*>(index.internalPointer());
    return item && !item->data(role).isNull();
}

namespace
{
const ModelItem* findDepthFirst(const ModelItem* item, const QString& text, int role)
{
    for (const ModelItem* child : item->children) {
        if (child->data(role).toString() == text)
            return child;
        if (const ModelItem* found = findDepthFirst(child, text, role))
            return found;
    }
    return nullptr;
}
} // namespace

QModelIndex AbstractDatabaseModel::findIndex(const QVariant& value, int role) const
{
    if (!value.isValid() || role < 0)
        return QModelIndex();
    const ModelItem* found = findDepthFirst(m_rootItem, value.toString(), role);
    return found ? createIndex(found->row(), 0, const_cast<ModelItem*>(found)) : QModelIndex();
}

QModelIndex AbstractDatabaseModel::indexForPath(const QStringList& path) const
{
    if (path.size() == 1 && path.front().isEmpty())
        return createIndex(0, 0, m_rootItem);
    return indexForPathFrom(m_rootItem, path, 0);
}

QModelIndex AbstractDatabaseModel::indexForPathFrom(ModelItem* item, QStringList path, int row) const
{
    if (path.isEmpty())
        return createIndex(row, 0, item);
    const QString step = path.takeFirst();
    const int childRow = rowOfId(item, step);
    if (childRow < 0)
        return QModelIndex();
    return indexForPathFrom(item->children.at(childRow), path, childRow);
}

bool AbstractDatabaseModel::isAncestorOf(const QModelIndex& ancestor, const QModelIndex& index) const
{
    if (!ancestor.isValid() || !index.isValid())
        return false;
    const ModelItem* a = itemFromIndex(ancestor);
    for (const ModelItem* item = itemFromIndex(index); item && a; item = item->parent)
        if (item == a)
            return true;
    return false;
}

bool AbstractDatabaseModel::siblingHasDisplay(const QModelIndex& index, const QString& name) const
{
    const ModelItem* item = itemFromIndex(index);
    if (!item || !item->parent)
        return false;
    for (const ModelItem* sibling : item->parent->children)
        if (sibling != item && sibling->data(DisplayRole).toString() == name)
            return true;
    return false;
}

bool AbstractDatabaseModel::hasChildWithDisplay(const QModelIndex& parent, const QString& name) const
{
    return hasChildWithValue(parent, DisplayRole, name);
}

bool AbstractDatabaseModel::hasChildWithValue(const QModelIndex& parent, int role, const QVariant& value) const
{
    return hasChildWithValues(parent, {{role, value}});
}

bool AbstractDatabaseModel::hasChildWithValues(const QModelIndex& parent,
                                               const std::vector<std::pair<int, QVariant>>& criteria) const
{
    if (criteria.empty() || !parent.isValid())
        return false;
    const ModelItem* item = itemFromIndex(parent);
    if (!item)
        return false;
    for (const ModelItem* child : item->children) {
        bool all = true;
        for (const auto& [role, value] : criteria) {
            const QVariant stored = child->data(role);
            if (!stored.isValid() || stored != value) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

bool AbstractDatabaseModel::isUnderSameTopLevel(const QModelIndex& a, const QModelIndex& b) const
{
    if (!a.isValid())
        return false;
    const QStringList first = pathOf(a, IdRole);
    const QStringList second = pathOf(b, IdRole);
    return !first.isEmpty() && !second.isEmpty() && first.front() == second.front();
}

QStringList AbstractDatabaseModel::pathOf(const QModelIndex& index, int role) const
{
    QStringList path;
    const ModelItem* item = itemFromIndex(index);
    if (!item || !item->parent)
        return path;
    for (; item && item != m_rootItem && item->parent; item = item->parent)
        path.prepend(item->data(role).toString());
    return path;
}

void AbstractDatabaseModel::removeItem(const QModelIndex& index)
{
    ModelItem* item = itemFromIndex(index);
    if (!item || !item->parent)
        return;
    const int row = item->row();
    beginRemoveRows(index.parent(), row, row);
    item->parent->children.removeAt(row);
    delete item;
    endRemoveRows();
}

void AbstractDatabaseModel::insertItem(const QModelIndex& parent, int row, const QMap<int, QVariant>& data)
{
    ModelItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!parentItem)
        parentItem = m_rootItem;
    // A row past the end would announce rows that never existed.
    row = std::clamp(row, 0, parentItem->childCount());
    beginInsertRows(parentItem == m_rootItem ? QModelIndex() : parent, row, row);
    parentItem->children.insert(row, new ModelItem(data, parentItem));
    endInsertRows();
}

void AbstractDatabaseModel::appendItems(const QModelIndex& parent, const QList<ModelItem*>& items)
{
    ModelItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!parentItem)
        parentItem = m_rootItem;
    if (items.isEmpty() || parentItem->childCount() > 0)
        return;
    beginInsertRows(parentItem == m_rootItem ? QModelIndex() : parent, 0, items.size() - 1);
    for (const ModelItem* source : items)
        parentItem->children.append(new ModelItem(source->roles, parentItem));
    endInsertRows();
}

void AbstractDatabaseModel::translateTo(ModelItem* newRoot)
{
    const bool debug = lcAbstractModelTranslate().isDebugEnabled();
    if (debug) {
        qCDebug(lcAbstractModelTranslate) << "\n" << kTranslateHead << this << "CurrentItem is:";
        dumpItem(m_rootItem, QString());
        qCDebug(lcAbstractModelTranslate) << "\n" << kTranslateHead << this << "NewItem is:";
        dumpItem(newRoot, QString());
    }
    emit modelAboutToBeTranslated();
    if (newRoot)
        translate(QStringList(), newRoot, QModelIndex());
    if (debug) {
        qCDebug(lcAbstractModelTranslate) << "\n" << kTranslateHead << this << "Translated structure is:";
        dumpItem(m_rootItem, QString());
    }
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& index : persistent) {
        const auto* item = static_cast<const ModelItem*>(index.internalPointer());
        if (!item) {
            changePersistentIndex(index, QModelIndex());
            continue;
        }
        const int row = std::max(0, item->row());
        if (row != index.row() || index.column() != 0)
            changePersistentIndex(index, createIndex(row, 0, const_cast<ModelItem*>(item)));
    }
    emit modelTranslated();
}

void AbstractDatabaseModel::translate(const QStringList& path, const ModelItem* newItem, const QModelIndex& index)
{
    ModelItem* oldItem = index.isValid() ? itemFromIndex(index) : m_rootItem;
    if (!oldItem || !newItem)
        return;
    for (int i = 0; i < oldItem->childCount();) {
        const QString id = idText(oldItem->children.at(i));
        const int b = rowOfId(newItem, id);
        const QModelIndex oldIndex = this->index(i, 0, index);
        if (b == -1) {
            removeItem(oldIndex);
            continue;
        }
        const QMap<int, QVariant>& roles = newItem->children.at(b)->roles;
        for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
            if (data(oldIndex, it.key()) != it.value())
                setData(oldIndex, it.value(), it.key());
        if (b < i)
            moveRows(index, i, 1, index, b);
        ++i;
    }
    if (oldItem->childCount() == 0 && newItem->childCount() > 0) {
        appendItems(index, newItem->children);
    } else {
        for (int j = 0; j < newItem->childCount(); ++j)
            if (rowOfId(oldItem, idText(newItem->children.at(j))) < 0)
                insertItem(index, j, newItem->children.at(j)->roles);
    }
    for (const ModelItem* newChild : newItem->children) {
        const QStringList extended = QStringList(path) << idText(newChild);
        const QModelIndex childIndex = indexForPath(extended);
        if (childIndex.isValid())
            translate(extended, newChild, childIndex);
    }
}

void AbstractDatabaseModel::dumpItem(const ModelItem* item, const QString& indent) const
{
    if (!item || !lcAbstractModelTranslate().isDebugEnabled())
        return;
    QStringList values;
    for (const QVariant& value : item->roles)
        values.append(value.toString());
    qCDebug(lcAbstractModelTranslate).noquote() << QStringLiteral("%1%2").arg(indent, values.join(QStringLiteral(", ")));
    for (const ModelItem* child : item->children)
        dumpItem(child, indent + QLatin1Char(' '));
}

void AbstractDatabaseModel::setLazyLoading(bool value, const QModelIndex& index)
{
    ModelItem* item = itemFromIndex(index);
    if (!item || item->isLazyLoading == value)
        return;
    item->isLazyLoading = value;
    emit isLazyLoadingChanged();
}

void AbstractDatabaseModel::setLastLazyLoadAction(const Streaming::APIAction& action, const QModelIndex& index)
{
    ModelItem* item = itemFromIndex(index);
    if (!item)
        return;
    item->lastLazyLoadAction = action;
    emit lastLazyLoadActionChanged();
    emit canLazyLoadMoreChanged();
}

bool AbstractDatabaseModel::canLazyLoadMore(const QModelIndex& parent) const
{
    const ModelItem* item = itemFromIndex(parent);
    return item && !item->isLazyLoading && item->lastLazyLoadAction.allowsMore();
}

bool AbstractDatabaseModel::isLazyLoading(const QModelIndex& parent) const
{
    const ModelItem* item = itemFromIndex(parent);
    return item && item->isLazyLoading;
}

Streaming::APIAction AbstractDatabaseModel::lastLazyLoadAction(const QModelIndex& parent) const
{
    const ModelItem* item = itemFromIndex(parent);
    return item ? item->lastLazyLoadAction : Streaming::APIAction();
}

bool AbstractDatabaseModel::lessThan(const QVector<QVariant>& a, const QVector<QVariant>& b) const
{
    const QString left = a.isEmpty() ? QString() : a.front().toString();
    const QString right = b.isEmpty() ? QString() : b.front().toString();
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
}

void AbstractDatabaseModel::updateItem(const QModelIndex& index, const ModelItem* source)
{
    ModelItem* item = itemFromIndex(index);
    if (!item || !source)
        return;
    item->roles = source->roles;
    emit dataChanged(index, index);
}

void AbstractDatabaseModel::setFetchingContent(bool on)
{
    if (m_fetchingContent == on)
        return;
    m_fetchingContent = on;
    emit fetchingContentChanged();
}

void AbstractDatabaseModel::updateModelStructure(AbstractDatabaseModelCallbackData data)
{
    if (onMainThread() && QThread::currentThread() == thread()) {
        if (!data.hasGeneration) {
            data.generation = ++m_generation;
            data.hasGeneration = true;
        }
        if (data.generation != m_generation.load())
            return;
        setFetchingContent(true);
        internalUpdateModelStructure(data);
        return;
    }
    data.generation = ++m_generation;
    data.hasGeneration = true;
    m_updateMethod.invoke(this, Qt::QueuedConnection, Q_ARG(AbstractDatabaseModelCallbackData, data));
}

void AbstractDatabaseModel::onModelStructureUpdated(AbstractDatabaseModelCallbackData data)
{
    if (data.generation != m_generation.load())
        return;
    setFetchingContent(false);
    if (data.rootItem) {
        translateTo(data.rootItem.get());
        emit modelStructureUpdated();
    }
    if (!data.selectPath.isEmpty())
        emit selectionRequested(indexForPath(data.selectPath));
    if (!data.renamePath.isEmpty())
        emit renameRequested(indexForPath(data.renamePath));
}

void AbstractDatabaseModel::reset()
{
    beginResetModel();
    ModelItem* old = std::exchange(
        m_rootItem, new ModelItem({{IdRole, QString()}, {DisplayRole, QString()}, {DevicePathRole, QString()},
                                   {SpecialFlagsRole, QString()}},
                                  nullptr));
    delete old;
    updateModelStructure(AbstractDatabaseModelCallbackData());
    endResetModel();
}
