#pragma once

#include "Orvane/Controller/Lists/APIAction.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QVariant>

const QLoggingCategory& lcDatabaseModel();

// One node of the library's tree models: its values by role number and its
// children in row order. A node owns its children; the invisible root
// belongs to whoever built the tree (a shared pointer in the callback data,
// then the model). A tree is built on one thread and handed over whole.
class ModelItem
{
public:
    ModelItem() = default;
    // Copies the role map; does not add itself to the parent's children.
    ModelItem(const QMap<int, QVariant>& roleMap, ModelItem* parentItem)
        : roles(roleMap)
        , parent(parentItem)
    {
    }
    virtual ~ModelItem();
    ModelItem(const ModelItem&) = delete;
    ModelItem& operator=(const ModelItem&) = delete;

    // Takes ownership and appends.
    void appendChild(ModelItem* child);

    // The child at `row`; null outside the children, with a warning.
    ModelItem* child(int row) const;
    // The same without the warning.
    ModelItem* childOrNull(int row) const;
    int childCount() const { return children.size(); }
    // The row of this item under its parent; -1 for the root.
    int row() const;

    // An invalid value for a role the item has none for.
    QVariant data(int role) const { return roles.value(role); }
    void setData(int role, const QVariant& value) { roles.insert(role, value); }
    // Whether the item has a value for the role whose text is exactly `text`.
    bool dataEquals(int role, const QString& text) const;

    QList<ModelItem*> children;
    QMap<int, QVariant> roles;
    ModelItem* parent = nullptr;
    // Filled by the collection tree models; the lists model leaves it empty.
    QVariant payload;
    // A load of this item's children is running.
    bool isLazyLoading = false;
    // The request that last loaded this item's children.
    Streaming::APIAction lastLazyLoadAction;
};
