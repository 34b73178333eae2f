#pragma once

#include <QObject>
#include <QSortFilterProxyModel>

// The browser's filter box and proxy models as QML sees them. Main thread.
// The library root and the collection controllers are LibraryBrowser's
// (Librarian/src/Controllers).

// The search and filter box of the browser.
class FilterBoxController : public QObject
{
    Q_OBJECT

public:
    explicit FilterBoxController(QObject* parent = nullptr) : QObject(parent) {}
};

// Filters a tree model down to one branch.
class HierarchyFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit HierarchyFilterModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
};

// Sorts texts the way people read them (numbers by value). QML sees it as a
// QSortFilterProxyModel.
class HumanizedSortModel : public QSortFilterProxyModel
{
public:
    explicit HumanizedSortModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
};
