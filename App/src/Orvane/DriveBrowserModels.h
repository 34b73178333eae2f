#pragma once

#include "Drives/browser/FolderModel.h"
#include "Librarian/src/Models/DeviceModel.h"
#include "Orvane/Controller/Drives/DevicesController.h"

#include <QObject>

// Drives, sources and the file browser of a drive. Main thread. QML sees them as
// uncreatable types; their objects are made by the drive views. The drives
// model is the library's (Librarian/src/Models).

// The file browser of a drive.
class FileBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit FileBrowserController(QObject* parent = nullptr) : QObject(parent) {}
};
