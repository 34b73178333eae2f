#pragma once

#include "Librarian/src/Models/AbstractCollectionModel.h"
#include "Librarian/src/Models/AbstractDatabaseModel.h"

#include <QObject>

// The library browser's controllers and models: lists, the prepare list, the
// imported libraries of other DJ software and the collections. Main thread. QML
// sees them as uncreatable types; their objects are made by the library views.
// The model bases are the library's (Librarian/src/Models).

// The prepare list is LibraryBrowser's (Librarian/src/Controllers).

// Playlists and crates in the browser.
class ListsController : public QObject
{
    Q_OBJECT

public:
    explicit ListsController(QObject* parent = nullptr) : QObject(parent) {}
};

// Progress of a rekordbox import.
class RekordBoxImportJobController : public QObject
{
    Q_OBJECT

public:
    explicit RekordBoxImportJobController(QObject* parent = nullptr) : QObject(parent) {}
};

// The Traktor library of a drive.
class TraktorController : public QObject
{
    Q_OBJECT

public:
    explicit TraktorController(QObject* parent = nullptr) : QObject(parent) {}
};

// The rekordbox library of a drive.
class RekordBoxController : public QObject
{
    Q_OBJECT

public:
    explicit RekordBoxController(QObject* parent = nullptr) : QObject(parent) {}
};


