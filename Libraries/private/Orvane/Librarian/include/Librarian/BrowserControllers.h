#pragma once

#include "kivUtils/Refcounted.h"
#include <QObject>
#include <QSortFilterProxyModel>

// Library browser controllers as QML sees them. Main thread; owned by the client.

// The library facade for the UI. Counted; the script root holds a reference.
class LibrarianController : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit LibrarianController(QObject* parent = nullptr) : QObject(parent) {}
};

// Browses one collection of tracks.
class LibrarianCollectionController : public QObject
{
    Q_OBJECT

public:
    explicit LibrarianCollectionController(QObject* parent = nullptr) : QObject(parent) {}
};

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
