#pragma once

#include "Drives/browser/FolderModel.h"
#include "Orvane/Controller/Drives/DevicesController.h"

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

// The file browser of a drive.
class FileBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit FileBrowserController(QObject* parent = nullptr) : QObject(parent) {}
};
