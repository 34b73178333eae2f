#pragma once

#include <QObject>

// UI controllers and models as QML sees them. Main thread; owned by the GUI or the
// client. Until the views exist they carry only their QML type.

// The drives and sources shown in the browser.
class DeviceModel : public QObject
{
    Q_OBJECT

public:
    explicit DeviceModel(QObject* parent = nullptr) : QObject(parent) {}
};

// The prepare list.
class PreparelistController : public QObject
{
    Q_OBJECT

public:
    explicit PreparelistController(QObject* parent = nullptr) : QObject(parent) {}
};

// The file browser of a drive.
class FileBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit FileBrowserController(QObject* parent = nullptr) : QObject(parent) {}
};

// Progress of a rekordbox import.
class RekordBoxImportJobController : public QObject
{
    Q_OBJECT

public:
    explicit RekordBoxImportJobController(QObject* parent = nullptr) : QObject(parent) {}
};

// Playlists and crates in the browser.
class ListsController : public QObject
{
    Q_OBJECT

public:
    explicit ListsController(QObject* parent = nullptr) : QObject(parent) {}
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

// Connected drives and their state.
class DevicesController : public QObject
{
    Q_OBJECT

public:
    explicit DevicesController(QObject* parent = nullptr) : QObject(parent) {}
};

// The QRL5400 link.
class Qrl5400Controller : public QObject
{
    Q_OBJECT

public:
    explicit Qrl5400Controller(QObject* parent = nullptr) : QObject(parent) {}
};

// Base of the collection controllers.
class AbstractCollectionController : public QObject
{
    Q_OBJECT

public:
    explicit AbstractCollectionController(QObject* parent = nullptr) : QObject(parent) {}
};

// Base of the collection models.
class AbstractCollectionModel : public QObject
{
    Q_OBJECT

public:
    explicit AbstractCollectionModel(QObject* parent = nullptr) : QObject(parent) {}
};

// Base of the database-backed models.
class AbstractDatabaseModel : public QObject
{
    Q_OBJECT

public:
    explicit AbstractDatabaseModel(QObject* parent = nullptr) : QObject(parent) {}
};

// A streaming service's collection in the browser.
class StreamingCollectionController : public QObject
{
    Q_OBJECT

public:
    explicit StreamingCollectionController(QObject* parent = nullptr) : QObject(parent) {}
};

// One streaming provider.
class StreamingProvider : public QObject
{
    Q_OBJECT

public:
    explicit StreamingProvider(QObject* parent = nullptr) : QObject(parent) {}
};

// The streaming providers.
class StreamingProviderModel : public QObject
{
    Q_OBJECT

public:
    explicit StreamingProviderModel(QObject* parent = nullptr) : QObject(parent) {}
};

// A library collection as a list model.
class LibrarianCollectionModel : public QObject
{
    Q_OBJECT

public:
    explicit LibrarianCollectionModel(QObject* parent = nullptr) : QObject(parent) {}
};

// The unified updater.
class IUnifiedUpdater : public QObject
{
    Q_OBJECT

public:
    explicit IUnifiedUpdater(QObject* parent = nullptr) : QObject(parent) {}
};

// One updater (USB, web, computer).
class IUpdater : public QObject
{
    Q_OBJECT

public:
    explicit IUpdater(QObject* parent = nullptr) : QObject(parent) {}
};

// The folders of a path, for the file browser.
class FolderModel : public QObject
{
    Q_OBJECT

public:
    explicit FolderModel(QObject* parent = nullptr) : QObject(parent) {}
};

// Value classes whose enumerations QML reads (DeviceModelRoles.NameRole and so on).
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

class InsertListOptions
{
    Q_GADGET

public:
    enum Option {
        Append,
        InsertAfterCurrent,
        Replace,
    };
    Q_ENUM(Option)
};

class RemoteDeckPickerContext
{
    Q_GADGET

public:
    enum Context {
        Load,
        Browse,
    };
    Q_ENUM(Context)
};

class SpecialTrackFlags
{
    Q_GADGET

public:
    enum Flags {
        NoFlags = 0,
        Missing = 1,
        Played = 2,
    };
    Q_ENUM(Flags)
};

class SpecialCategoryFlags
{
    Q_GADGET

public:
    enum Flags {
        NoCategory = 0,
        Streaming = 1,
        Remote = 2,
    };
    Q_ENUM(Flags)
};

class TrackLoadSource
{
    Q_GADGET

public:
    enum SourceType {
        Library,
        File,
        StreamingService,
        Network,
    };
    Q_ENUM(SourceType)
};

// Holds an object for QML that must not be garbage-collected by the engine.
class QmlRefHolder
{
    Q_GADGET
    Q_PROPERTY(QObject* ptr MEMBER ptr)

public:
    QObject* ptr = nullptr;
};
