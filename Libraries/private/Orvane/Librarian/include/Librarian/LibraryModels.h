#pragma once

#include <QAbstractListModel>
#include <QObject>

// Library models and outside-library controllers as QML sees them. Main thread.

// The playlists, crates and history lists of the library.
class ListsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ListsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
};

// Imports the Serato library of a drive.
class SeratoController : public QObject
{
    Q_OBJECT

public:
    explicit SeratoController(QObject* parent = nullptr) : QObject(parent) {}
};

// Imports the iTunes library of a drive.
class ITunesController : public QObject
{
    Q_OBJECT

public:
    explicit ITunesController(QObject* parent = nullptr) : QObject(parent) {}
};

namespace BrowserSource
{
// A source the browser can show (library, drive, streaming service).
class ControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit ControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace BrowserSource
