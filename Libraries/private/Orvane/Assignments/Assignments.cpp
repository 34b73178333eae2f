#include "Assignments/Assignments.h"

#include "Assignments/PositionItem.h"
#include "Assignments/ScriptFileHelpers.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QQmlEngine>
#include <QSaveFile>
#include <QStandardPaths>

#include <QtGlobal>

#include <thread>

Q_LOGGING_CATEGORY(lcScriptRoot, "kiv.assignments.scriptroot", QtWarningMsg)

namespace
{
const char* const kClientQuitPath = "/Client/Quit";
const QString kDefaultBootEnvironmentTool = QStringLiteral("fw_setenv");
const QString kSerialVariable = QStringLiteral("serial#");
constexpr int kBootToolStartMs = 5000;
constexpr int kBootToolFinishMs = 10000;
const QString kMissingFilePrefix = QStringLiteral("Couldn't find ");
const QString kVfsScheme = QStringLiteral("vfs:");

void registerScriptRootMetaTypes()
{
    // QML resolves the slots' result types by name.
    static const bool registered = [] {
        qRegisterMetaType<QThreadAwareProperty*>("QThreadAwareProperty*");
        qRegisterMetaType<QObjProperty*>("QObjProperty*");
        qRegisterMetaType<QuitReasons::Reason>("QuitReasons::Reason");
        return true;
    }();
    Q_UNUSED(registered);
}

// The real location of a path: through its links when it exists, else its
// folder's real location and its name. Empty when the folder does not exist
// either, so ".." or a link can never lead out of a folder unnoticed.
QString realLocation(const QString& path)
{
    const QFileInfo info(path);
    const QString existing = info.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String(".."))
        return QString();
    return folder + QLatin1Char('/') + info.fileName();
}
} // namespace

namespace kivAssignments::Midi
{
ScriptRoot::ScriptRoot(kiv::refptr<StateMap> map, QString nodePath, QObject* parent)
    : QObject(parent)
    , m_map(std::move(map))
    , m_nodePath(std::move(nodePath))
    , m_bootEnvironmentTool(kDefaultBootEnvironmentTool)
    , m_crcTable(makeCrc32Table())
{
    registerScriptRootMetaTypes();
}

ScriptRoot::~ScriptRoot()
{
    qDeleteAll(m_handles);
    qDeleteAll(m_plainHandles);
}

// --- Files ------------------------------------------------------------------------

bool ScriptRoot::insideFolders(const QString& resolved) const
{
    for (const QString& folder : m_fileFolders) {
        if (folder.isEmpty())
            continue;
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        if (resolved == root || resolved.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString ScriptRoot::confinedPath(const QString& fileName, FileAccess access) const
{
    if (fileName.isEmpty())
        return QString();
    // The compiled-in resources cannot be changed and hold nothing private.
    if (fileName.startsWith(QLatin1Char(':'))) {
        if (access == FileAccess::Read)
            return fileName;
    } else {
        const QString resolved = realLocation(fileName);
        if (!resolved.isEmpty() && insideFolders(resolved))
            return resolved;
    }
    qCWarning(lcScriptRoot) << "Refusing a file outside the controller's folders:" << fileName;
    return QString();
}

void ScriptRoot::writeToFile(const QString& filename, const QString& content)
{
    const QString path = confinedPath(filename, FileAccess::Write);
    if (path.isEmpty())
        return;
    // Written aside and renamed into place, so a full drive or a pulled
    // stick never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(content.toUtf8());
    file.commit();
}

QString ScriptRoot::readFromFile(const QString& fileName)
{
    const QString path = confinedPath(fileName, FileAccess::Read);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return kMissingFilePrefix + fileName;
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

void ScriptRoot::setDeviceSerialNumber(const QString& serial)
{
    if (!isPlainSerial(serial)) {
        qCWarning(lcScriptRoot) << "Refusing a serial number that is not plain letters and digits:" << serial;
        return;
    }
    // Two arguments and no shell: the serial is never read as a command.
    QProcess tool;
    tool.setProgram(m_bootEnvironmentTool);
    tool.setArguments({kSerialVariable, serial});
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QIODevice::ReadOnly);
    if (!tool.waitForStarted(kBootToolStartMs)) {
        qCWarning(lcScriptRoot) << "Could not start" << m_bootEnvironmentTool;
        return;
    }
    if (!tool.waitForFinished(kBootToolFinishMs)) {
        qCWarning(lcScriptRoot) << m_bootEnvironmentTool << "did not finish in" << kBootToolFinishMs << "ms, ended";
        tool.kill();
        tool.waitForFinished(kBootToolStartMs);
    }
}

uint ScriptRoot::getCrcFromFile(const QString& fileName)
{
    const QString path = confinedPath(fileName, FileAccess::Read);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    return crc32Of(file, m_crcTable);
}

bool ScriptRoot::fileExists(const QString& fileName)
{
    const QString path = confinedPath(fileName, FileAccess::Read);
    return !path.isEmpty() && QFileInfo::exists(path);
}

int ScriptRoot::fileSize(const QString& fileName)
{
    const QString path = confinedPath(fileName, FileAccess::Read);
    if (path.isEmpty())
        return 0;
    return int(uint32_t(QFileInfo(path).size()));
}

QString ScriptRoot::get7BitDataFromFile(const QString& fileName, int position, int length)
{
    if (length <= 0 || position < 0 || length % kSevenBitSectionBytes != 0)
        return QString();
    const QString path = confinedPath(fileName, FileAccess::Read);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(position))
        return QString();
    // Never more than the file holds: the length comes from the script.
    const qint64 available = qMax<qint64>(0, file.size() - position);
    const QByteArray bytes = file.read(qMin<qint64>(length, available));
    return bytes.isEmpty() ? QString() : sevenBitText(bytes);
}

void ScriptRoot::listEntries(const QString& path, const QStringList& nameFilters, bool recursive,
                             QStringList& result, QSet<QString>& visited) const
{
    const QDir dir(path);
    if (!dir.exists())
        return;
    const bool resource = path.startsWith(QLatin1Char(':'));
    if (recursive) {
        const QStringList subFolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& sub : subFolders) {
            const QString subPath = dir.absoluteFilePath(sub);
            if (!resource) {
                // A link may lead out of the folders, or back up into a
                // folder being listed.
                const QString real = QFileInfo(subPath).canonicalFilePath();
                if (real.isEmpty() || !insideFolders(real) || visited.contains(real))
                    continue;
                visited.insert(real);
                listEntries(subPath, nameFilters, true, result, visited);
                visited.remove(real);
            } else {
                listEntries(subPath, nameFilters, true, result, visited);
            }
        }
    }
    const QStringList own = dir.entryList(nameFilters, QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : own)
        result << dir.absoluteFilePath(name);
}

QStringList ScriptRoot::entryList(const QUrl& url, const QStringList& nameFilters, bool recursive)
{
    QString path;
    bool virtualFiles = false;
    if (url.scheme() == QLatin1String("qrc")) {
        path = QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    } else if (url.scheme() == QLatin1String("vfs")) {
        // The unit's virtual files ship in the program's resources here, at
        // the same path; the listing keeps the scheme.
        path = QLatin1Char(':') + url.path(QUrl::FullyDecoded);
        virtualFiles = true;
    } else {
        path = url.toLocalFile();
    }
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    qCDebug(lcScriptRoot) << "HOMEPATH:" << (homes.isEmpty() ? QString() : homes.first());
    qCDebug(lcScriptRoot) << "Enumerating:" << (virtualFiles ? kVfsScheme + path.mid(1) : path);

    QStringList result;
    if (!QFileInfo(path).isDir())
        return result;
    QString start = path;
    QSet<QString> visited;
    if (!path.startsWith(QLatin1Char(':'))) {
        start = confinedPath(path, FileAccess::Read);
        if (start.isEmpty())
            return result;
        visited.insert(start);
    }
    listEntries(start, nameFilters, recursive, result, visited);
    if (virtualFiles) {
        for (QString& entry : result)
            entry = kVfsScheme + entry.mid(1);
    }
    return result;
}

// --- Quitting -----------------------------------------------------------------------

void ScriptRoot::setExitCode(int exitCode)
{
    QuitReasons::setExitCode(exitCode);
}

int ScriptRoot::exitCode()
{
    return QuitReasons::exitCode();
}

QuitReasons::Reason ScriptRoot::quitReason()
{
    return QuitReasons::current();
}

void ScriptRoot::quit(QuitReasons::Reason reason, bool force)
{
    if (reason != QuitReasons::current()) {
        QuitReasons::setCurrent(reason);
        QuitReasons::runQuitStartedHook();
    }
    const kiv::refptr<Property> quitProperty = m_map ? m_map->getProperty(kClientQuitPath) : nullptr;
    if (force) {
        // This is the script thread: the application's loop is left from its own.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    if (!quitProperty)
        return;
    if (const auto translator = quitProperty->getTranslator<TwoStateTranslator>()) {
        translator->sendTrue();
        return;
    }
    if (quitProperty->translatorType() != -1) {
        // Someone made the property something else; the application would
        // not read it as a quit, and overwriting it would break whoever did.
        qCWarning(lcScriptRoot) << kClientQuitPath << "is not a two-state property; the quit is not passed on";
        return;
    }
    // The application has not made the property yet. Translators are made
    // only on the state map's idle thread, the application's main thread.
    auto requestQuit = [quitProperty] {
        if (quitProperty->translatorType() == -1)
            quitProperty->set(State::makeTwoState("False", "True", 0), true);
        if (const auto translator = quitProperty->getTranslator<TwoStateTranslator>())
            translator->sendTrue();
    };
    const std::thread::id idle = m_map->idleThread();
    if (idle == std::thread::id() || idle == std::this_thread::get_id())
        requestQuit();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), requestQuit, Qt::QueuedConnection);
}

// --- Properties ---------------------------------------------------------------------

QThreadAwareProperty* ScriptRoot::getProperty(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || !m_map)
        return nullptr;
    const kiv::refptr<Property> property = m_map->findProperty(path.toStdString());
    return property ? threadAwareProperty(property.get()) : nullptr;
}

QThreadAwareProperty* ScriptRoot::threadAwareProperty(Property* property)
{
    QThreadAwareProperty*& handle = m_handles[property];
    if (!handle) {
        handle = new QThreadAwareProperty(kiv::refptr<Property>(property));
        handle->moveToThread(thread());
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    }
    return handle;
}

QThreadAwareProperty* ScriptRoot::createProperty(const QString& name, int type)
{
    if (!m_propertyFactory)
        return nullptr;
    kiv::refptr<Property> property = m_propertyFactory(name, type);
    return property ? threadAwareProperty(property.get()) : nullptr;
}

QObjProperty* ScriptRoot::getThreadUnawareProperty(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || !m_map)
        return nullptr;
    const kiv::refptr<Property> property = m_map->findProperty(path.toStdString());
    if (!property)
        return nullptr;
    QObjProperty*& handle = m_plainHandles[property.get()];
    if (!handle) {
        handle = new QObjProperty(property, nullptr);
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    }
    return handle;
}

// --- Helpers ------------------------------------------------------------------------

QVector3D ScriptRoot::colorToVector(const QColor& color)
{
    return QVector3D(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

QObject* ScriptRoot::createPositionItem(const QString& path)
{
    if (path.isEmpty() || !m_map)
        return nullptr;
    auto* item = new PositionItem(m_map->getProperty(path.toStdString()), this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

void ScriptRoot::destroyPositionItem(QObject* positionItem)
{
    if (!positionItem)
        return;
    // Only what this root made: a script could hand in any object it can
    // reach, this root or its device object included.
    auto* item = qobject_cast<PositionItem*>(positionItem);
    if (!item || item->parent() != this) {
        qCWarning(lcScriptRoot) << "destroyPositionItem ignores an object that is not one of its position items";
        return;
    }
    item->deleteLater();
}
} // namespace kivAssignments::Midi

// Q_INIT_RESOURCE must be used outside any namespace.
void registerAssignmentResources()
{
    Q_INIT_RESOURCE(kivAssignments);
}

void registerControlSurfaceResources()
{
    Q_INIT_RESOURCE(ControlSurfaceModules);
}
