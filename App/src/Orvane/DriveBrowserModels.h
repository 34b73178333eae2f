#pragma once

#include <QObject>

// Drives, sources and the file browser of a drive. Main thread. QML sees them as
// uncreatable types; their objects are made by the drive views.

// The drives and sources shown in the browser.
class DeviceModel : public QObject
{
    Q_OBJECT

public:
    explicit DeviceModel(QObject* parent = nullptr) : QObject(parent) {}
};

// The roles of DeviceModel (QML reads DeviceModelRoles.NameRole and so on).
class DeviceModelRoles
{
    Q_GADGET

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        TypeRole,
    };
    Q_ENUM(Role)
};

// Connected drives and their state.
class DevicesController : public QObject
{
    Q_OBJECT

public:
    explicit DevicesController(QObject* parent = nullptr) : QObject(parent) {}
};

// The file browser of a drive.
class FileBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit FileBrowserController(QObject* parent = nullptr) : QObject(parent) {}
};

// The folders of a path, for the file browser.
class FolderModel : public QObject
{
    Q_OBJECT

public:
    explicit FolderModel(QObject* parent = nullptr) : QObject(parent) {}
};
