#include "Librarian/src/Models/DeviceModel.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace
{
using Role = DeviceModelRoles::Role;
using DeviceType = kivDeviceHotPlugger::DeviceType;

constexpr int kNetworkType = int(DeviceType::NETWORK);

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

// Private-use characters that file hosts of other systems put in names
// stand for characters such systems refuse; shown as themselves again.
QString normalizeSfmFileName(QString name)
{
    static const struct
    {
        char16_t privateUse;
        char16_t shown;
    } kMap[] = {{0xF022, u'*'}, {0xF025, u'?'}, {0xF026, u':'}, {0xF027, u'<'}, {0xF028, u'>'},
                {0xF029, u'|'}, {0xF020, u'"'}, {0xF021, u'\\'}, {0xF02A, u'/'}};
    for (const auto& entry : kMap)
        name.replace(QChar(entry.privateUse), QChar(entry.shown));
    return name;
}
} // namespace

DeviceModel::DeviceModel(std::weak_ptr<librarian::Librarian> librarian, DeviceModelSource* source)
    : QAbstractItemModel(nullptr)
    , m_librarian(std::move(librarian))
    , m_source(source)
    , m_rootItem(new ModelItem(
          {{Role::ShortName, QStringLiteral("root")}, {Role::Path, QStringLiteral("root")}, {Role::Type, QStringLiteral("/")}},
          nullptr))
{
    qRegisterMetaType<DeviceModel*>("DeviceModel*");
    if (const auto library = m_librarian.lock(); library && library->notifier())
        library->notifier()->registerHandler(this, &DeviceModel::onMigrationProgress);
}

DeviceModel::~DeviceModel()
{
    // First: a running notice must end before the rows go.
    disconnectAll();
    delete m_rootItem;
}

void DeviceModel::onMigrationProgress(const librarian::DeviceMigrationNotification::Progress& progress)
{
    setMigrationProgress(QString::fromStdString(progress.rootPath), progress.progress);
}

ModelItem* DeviceModel::itemOf(const QModelIndex& index) const
{
    auto* item = static_cast<ModelItem*>(index.internalPointer());
    if (!item)
        qCritical() << "Invalid model item !!";
    return item;
}

QModelIndex DeviceModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const ModelItem* parentItem = parent.isValid() ? itemOf(parent) : m_rootItem;
    ModelItem* child = parentItem ? parentItem->childOrNull(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DeviceModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const ModelItem* item = itemOf(index);
    if (!item || !item->parent || item->parent == m_rootItem)
        return QModelIndex();
    return createIndex(std::max(0, item->parent->row()), 0, item->parent);
}

int DeviceModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_rootItem->childCount();
    const ModelItem* item = itemOf(parent);
    return item ? item->childCount() : 0;
}

int DeviceModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool DeviceModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return false;
    const ModelItem* item = itemOf(parent);
    return item && item->childCount() > 0;
}

QVariant DeviceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role >= Role::Last)
        return QVariant(QString());
    const ModelItem* item = itemOf(index);
    return item ? item->data(role) : QVariant(QString());
}

bool DeviceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role >= Role::Last)
        return false;
    ModelItem* item = itemOf(index);
    if (!item)
        return false;
    if (item->data(role) != value) {
        item->setData(role, value);
        emit dataChanged(index, index, {role});
    }
    return true;
}

QHash<int, QByteArray> DeviceModel::roleNames() const
{
    static const QHash<int, QByteArray> kNames = {
        {Role::ShortName, "shortName"},
        {Role::Path, "path"},
        {Role::Type, "type"},
        {Role::Identifier, "identifier"},
        {Role::ReadOnly, "readOnly"},
        {Role::HasModifiedTracks, "hasModifiedTracks"},
        {Role::IsMountable, "isMountable"},
        {Role::FileSystemType, "fileSystemType"},
        {Role::IsMigrating, "isMigrating"},
        {Role::IsCheckingUnanalyzedTracks, "isCheckingUnanalyzedTracks"},
        {Role::IsMigrated, "isMigrated"},
        {Role::MigrationProgress, "migrationProgress"},
        {Role::FileSizeLimit, "FileSizeLimit"},
        {Role::IsEjectable, "isEjectable"},
        {Role::IsLocal, "isLocal"},
        {Role::DeviceSlot, "deviceSlot"},
        {Role::IsSupported, "isSupported"},
        {Role::IsQRLCompatible, "isQRLCompatible"},
        {Role::IsCorrupted, "isCorrupted"},
        {Role::IsStructureCreated, "isStructureCreated"},
        {Role::IsFolderDrive, "isFolderDrive"},
        {Role::IsIncompatible, "isIncompatible"},
    };
    return kNames;
}

int DeviceModel::rowForValue(const QString& path) const
{
    for (int row = 0; row < m_rootItem->childCount(); ++row)
        if (data(index(row, 0), Role::Path).toString() == path)
            return row;
    return -1;
}

bool DeviceModel::containsPath(const QString& path) const
{
    return rowForValue(path) >= 0;
}

QString DeviceModel::shortNameForPath(const QString& path) const
{
    const int row = rowForValue(path);
    return row < 0 ? QString() : data(index(row, 0), Role::ShortName).toString();
}

bool DeviceModel::isMigrated(const QString& path) const
{
    const int row = rowForValue(path);
    return row >= 0 && data(index(row, 0), Role::IsMigrated).toBool();
}

bool DeviceModel::isEjectable(const QString& path) const
{
    const int row = rowForValue(path);
    return row >= 0 && (data(index(row, 0), Role::IsEjectable).toBool() || isFolderDrive(path));
}

bool DeviceModel::isFolderDrive(const QString& path) const
{
    return m_source && m_source->isHotPluggerReachable() && m_source->isFolderDrive(path);
}

QString DeviceModel::playerName() const
{
    return m_source ? m_source->playerName() : QStringLiteral("unknown");
}

bool DeviceModel::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void DeviceModel::setRole(const QString& path, int role, const QVariant& value)
{
    const int row = rowForValue(path);
    if (row >= 0)
        setData(index(row, 0), value, role);
}

void DeviceModel::setIsCheckingUnanalyzedTracks(const QString& path, bool checking)
{
    setRole(path, Role::IsCheckingUnanalyzedTracks, checking);
}

void DeviceModel::setIsMigrated(QString devicePath, bool isMigrated)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, "setIsMigrated", Qt::AutoConnection, Q_ARG(QString, devicePath),
                                  Q_ARG(bool, isMigrated));
        return;
    }
    setRole(devicePath, Role::IsMigrated, isMigrated);
}

void DeviceModel::setCorrupted(QString devicePath, bool isCorrupted)
{
    if (!onOwnThread()) {
        QTimer::singleShot(0, this, [this, devicePath, isCorrupted] { setCorrupted(devicePath, isCorrupted); });
        return;
    }
    setRole(devicePath, Role::IsCorrupted, isCorrupted);
}

void DeviceModel::setIsStructureCreated(QString devicePath, bool isStructureCreated)
{
    if (!onOwnThread()) {
        if (!QMetaObject::invokeMethod(this, "setIsStructureCreated", Qt::AutoConnection, Q_ARG(QString, devicePath),
                                       Q_ARG(bool, isStructureCreated)))
            qWarning() << "Fail to set DeviceModelRoles::Role::IsStructureCreated";
        return;
    }
    setRole(devicePath, Role::IsStructureCreated, isStructureCreated);
}

void DeviceModel::setIncompatible(QString devicePath, bool incompatible)
{
    if (!onOwnThread()) {
        if (!QMetaObject::invokeMethod(this, [this, devicePath, incompatible] { setIncompatible(devicePath, incompatible); }))
            qCWarning(lcDatabaseModel()) << "Fail to set DeviceModelRoles::Role::IsIncompatible";
        return;
    }
    setRole(devicePath, Role::IsIncompatible, incompatible);
}

void DeviceModel::setMigrationProgress(QString devicePath, float progress)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, "setMigrationProgress", Qt::AutoConnection, Q_ARG(QString, devicePath),
                                  Q_ARG(float, progress));
        return;
    }
    setRole(devicePath, Role::MigrationProgress, static_cast<int>(double(progress) * 100.0 + 0.5));
}

int DeviceModel::insertionRow(ModelItem* parent, const QString& name, int type) const
{
    const QString upper = name.toUpper();
    const bool newIsNetwork = type == kNetworkType;
    for (int row = 0; row < parent->childCount(); ++row) {
        const ModelItem* child = parent->children.at(row);
        if (!child)
            continue;
        const QVariant childName = child->data(Role::ShortName);
        const bool childIsNetwork = child->data(Role::Type).toInt() == kNetworkType;
        if (!newIsNetwork && childIsNetwork)
            return row;
        if (newIsNetwork && !childIsNetwork)
            continue;
        if (childName.isValid() && childName.canConvert<QString>() && upper < childName.toString().toUpper())
            return row;
    }
    return parent->childCount();
}

bool DeviceModel::isDatabaseMigrated(const QString& path) const
{
    const auto library = m_librarian.lock();
    if (!library)
        return false;
    const auto device = library->getDeviceForPath(path.toStdString());
    return device && !device->getDatabases().empty();
}

bool DeviceModel::updateDevices()
{
    if (!m_source)
        return false;
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    if (!m_librarian.lock())
        return false;
    const int before = m_rootItem->childCount();
    const QStringList paths = m_source->drivePathList();
    bool changed = false;
    for (int row = 0; row < m_rootItem->childCount();) {
        const ModelItem* item = m_rootItem->children.at(row);
        if (item->data(Role::Type).toInt() == kNetworkType || paths.contains(item->data(Role::Path).toString())) {
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        delete m_rootItem->children.takeAt(row);
        endRemoveRows();
        changed = true;
    }
    changed = addDevices(paths) || changed;
    emit delayStartNetworkDriveUpdate();
    if (m_rootItem->childCount() != before)
        emit numberOfDevicesChanged();
    return changed;
}

bool DeviceModel::addDevices(const QStringList& paths)
{
    const QString player = playerName();
    const bool reachable = m_source->isHotPluggerReachable();
    bool added = false;
    for (const QString& path : paths) {
        if (containsPath(path))
            continue;
        const QString shortName = normalizeSfmFileName(m_source->deviceName(path));
        const bool folder = reachable && m_source->isFolderDrive(path);
        int type = int(DeviceType::Unknown);
        if (isNetworkPath(path))
            type = kNetworkType;
        else if (reachable)
            type = folder ? int(DeviceType::FOLDER) : m_source->deviceTypeForPath(path);
        int fileSystem = 0;
        if (reachable)
            fileSystem = folder ? m_source->folderDriveFileSystem(path) : m_source->fileSystemTypeForPath(path);
        const int supported = reachable ? m_source->supportedFileSystems() : 0;
        const int row = insertionRow(m_rootItem, shortName, type);

        const QMap<int, QVariant> roles = {
            {Role::ShortName, shortName},
            {Role::Path, path},
            {Role::Type, type},
            {Role::Identifier, player},
            {Role::ReadOnly, m_source->isReadOnly(path)},
            {Role::HasModifiedTracks, false},
            {Role::IsMountable, true},
            {Role::FileSystemType, fileSystem},
            {Role::IsMigrating, false},
            {Role::IsCheckingUnanalyzedTracks, false},
            {Role::IsMigrated, isDatabaseMigrated(path)},
            {Role::MigrationProgress, -1},
            {Role::FileSizeLimit,
             qint64(fileSystem == kivDeviceHotPlugger::FAT32 ? kFat32FileSizeLimitBytes : kUnlimitedFileSizeBytes)},
            {Role::IsEjectable, reachable && !folder && type != int(DeviceType::SATA)},
            {Role::IsLocal, true},
            {Role::DeviceSlot, folder || !reachable ? QString() : m_source->slotLabelForPath(path)},
            {Role::IsSupported, reachable && (supported == 0 || (supported & fileSystem) != 0)},
            {Role::IsQRLCompatible, m_source->isDeviceQRL5400Compatible(path)},
            {Role::IsCorrupted, false},
            {Role::IsStructureCreated, false},
            {Role::IsFolderDrive, folder},
            {Role::IsIncompatible, false},
        };
        beginInsertRows(QModelIndex(), row, row);
        m_rootItem->children.insert(row, new ModelItem(roles, m_rootItem));
        endInsertRows();
        added = true;
    }
    return added;
}

void DeviceModel::addNetworkDrive(const QString& path, const QString& name, const QString& unitName)
{
    if (containsPath(path))
        return;
    const QMap<int, QVariant> roles = {
        {Role::ShortName, name},          {Role::Path, path},
        {Role::Type, kNetworkType},       {Role::Identifier, unitName},
        {Role::ReadOnly, true},           {Role::HasModifiedTracks, false},
        {Role::IsMountable, true},        {Role::FileSystemType, 0},
        {Role::IsMigrating, false},       {Role::IsCheckingUnanalyzedTracks, false},
        {Role::IsMigrated, true},         {Role::MigrationProgress, 1},
        {Role::FileSizeLimit, 0},         {Role::IsEjectable, false},
        {Role::IsLocal, false},           {Role::DeviceSlot, QString()},
        {Role::IsSupported, false},       {Role::IsQRLCompatible, false},
        {Role::IsCorrupted, false},       {Role::IsStructureCreated, false},
        {Role::IsFolderDrive, false},     {Role::IsIncompatible, false},
    };
    const int row = insertionRow(m_rootItem, name, kNetworkType);
    beginInsertRows(QModelIndex(), row, row);
    m_rootItem->children.insert(row, new ModelItem(roles, m_rootItem));
    endInsertRows();
    emit numberOfDevicesChanged();
    emit networkDrivesChanged();
}

void DeviceModel::removeNetworkDrive(const QString& path)
{
    const int row = rowForValue(path);
    if (row < 0 || m_rootItem->children.at(row)->data(Role::Type).toInt() != kNetworkType)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    delete m_rootItem->children.takeAt(row);
    endRemoveRows();
    emit numberOfDevicesChanged();
    emit networkDrivesChanged();
}
