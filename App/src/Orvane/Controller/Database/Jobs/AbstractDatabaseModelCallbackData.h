#pragma once

#include <QMetaType>
#include <QStringList>

#include <memory>

class ModelItem;

// What travels from a list job to the list panel's model when the list tree
// is to be rebuilt: the new tree (when the record brings one) and the lists
// the model selects and offers for renaming once the tree is installed.
// A value; copies share the tree.
struct AbstractDatabaseModelCallbackData
{
    // The number of the request this record answers; assigned once, by the
    // model that receives the request.
    int generation = -1;
    bool hasGeneration = false;
    // Passed through untouched by the structure job.
    int listId = -1;
    bool listFlag = false;
    // The invisible root of a new tree; empty: the record brings none.
    std::shared_ptr<ModelItem> rootItem;
    // Names from the top-level row down; empty: none.
    QStringList selectPath;
    QStringList renamePath;
};

Q_DECLARE_METATYPE(AbstractDatabaseModelCallbackData)
