#include "Orvane/Controller/Lists/ModelItem.h"

Q_LOGGING_CATEGORY(lcDatabaseModelCategory, "kiv.orvane.database.model")

const QLoggingCategory& lcDatabaseModel()
{
    return lcDatabaseModelCategory();
}

ModelItem::~ModelItem()
{
    qDeleteAll(children);
}

void ModelItem::appendChild(ModelItem* child)
{
    if (!child)
        return;
    child->parent = this;
    children.append(child);
}

ModelItem* ModelItem::child(int row) const
{
    if (row >= 0 && row < children.size())
        return children.at(row);
    qCWarning(lcDatabaseModel()).nospace().noquote()
        << "Unable to provide ModelItem::child for index " << row << " child items size is only " << children.size();
    return nullptr;
}

ModelItem* ModelItem::childOrNull(int row) const
{
    return row >= 0 && row < children.size() ? children.at(row) : nullptr;
}

int ModelItem::row() const
{
    return parent ? parent->children.indexOf(const_cast<ModelItem*>(this)) : -1;
}

bool ModelItem::dataEquals(int role, const QString& text) const
{
    const auto it = roles.constFind(role);
    return it != roles.constEnd() && it->toString() == text;
}
