#include "Orvane/OrvaneScriptRoot.h"

#include "Assignments/Assignments.h"

#include "Assignments/AssignmentModels.h"
#include "Librarian/BrowserControllers.h"
#include "Librarian/src/Controllers/LibrarianController.h"
#include "Network/NetworkExchange.h"
#include "Orvane/PowerStatusControlInterface.h"
#include "Orvane/ViewControllerInterfaces.h"
#include "Orvane/Configuration.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneWindowHandler.h"
#include "Orvane/QmlMidiDeviceObject.h"
#include "Orvane/ClipRenderers.h"
#include "Orvane/SafeFile.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QThread>

#include <csignal>
#include <stdexcept>

namespace
{
std::atomic<bool> gScriptRootPresent{false};

const char* const kMidiDevicesPath = "/Client/Assignments/MidiDevices";
const char* const kQuitPath = "/Client/Quit";
const QString kScriptedPrefix = QStringLiteral("/GUI/Scripted/");
} // namespace

QuitReasons::Reason OrvaneScriptRoot::currentQuitReason()
{
    return QuitReasons::current();
}

void OrvaneScriptRoot::setCurrentQuitReason(QuitReasons::Reason reason)
{
    QuitReasons::setCurrent(reason);
}

OrvaneScriptRoot::OrvaneScriptRoot(StateMap* stateMap, QWindow* window,
                                   kiv::refptr<LibrarianTrackDataFactory> trackDataFactory)
    : m_window(window)
    , m_trackDataFactory(std::move(trackDataFactory))
{
    if (stateMap) {
        m_stateMap = kiv::WeakLink(static_cast<kiv::Irefcounted*>(stateMap));
        m_midiDevicesProperty = stateMap->getProperty(kMidiDevicesPath);
        if (m_midiDevicesProperty)
            m_midiDevicesProperty->addObserver(this);
    }
    gScriptRootPresent.store(true);
    // Controller scripts quit through their own roots; a new reason is
    // recorded here, as for this root's own quits.
    QuitReasons::setQuitStartedHook([](void* context) { static_cast<OrvaneScriptRoot*>(context)->quitStarted(); },
                                    this);
    // A reason recorded before the root existed is written now; otherwise a file
    // left by an earlier run is removed, so no stale reason outlives this start.
    if (currentQuitReason() != QuitReasons::Poweroff)
        quitStarted();
    else
        quitCancelled();
}

OrvaneScriptRoot::~OrvaneScriptRoot()
{
    QuitReasons::setQuitStartedHook(nullptr, nullptr);
    delete m_windowHandler;
    m_windowHandler = nullptr;
    m_midiDeviceObjects.clear();
    if (m_midiDevicesProperty)
        m_midiDevicesProperty->removeObserver(this);
}

kiv::refptr<StateMap> OrvaneScriptRoot::lockedMap() const
{
    return m_stateMap.lock<StateMap>();
}

void OrvaneScriptRoot::setScriptedNode(kiv::refptr<StateNode> node)
{
    m_scriptedNode = std::move(node);
}

void OrvaneScriptRoot::setAllowedFileRoots(const QStringList& folders)
{
    m_allowedFileRoots.clear();
    for (const QString& folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            m_allowedFileRoots << canonical;
    }
}

bool OrvaneScriptRoot::isAllowedFilePath(const QString& path) const
{
    if (path.isEmpty())
        return false;
    // Compiled-in resources cannot be changed and are always readable.
    if (path.startsWith(QLatin1Char(':')))
        return true;
    const QFileInfo info(path);
    // Links and ".." are resolved first, so neither can lead out of a root.
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        const QString folder = info.absoluteDir().canonicalPath();
        if (folder.isEmpty())
            return false;
        resolved = folder + QLatin1Char('/') + info.fileName();
    }
    for (const QString& root : m_allowedFileRoots) {
        if (resolved == root || resolved.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// --- Setters of the GUI -------------------------------------------------------

void OrvaneScriptRoot::setTrackDataDeck1(kiv::refptr<ITrackData> data)
{
    m_trackData[0] = std::move(data);
    emit trackDataDeck1Changed();
}

void OrvaneScriptRoot::setTrackDataDeck2(kiv::refptr<ITrackData> data)
{
    m_trackData[1] = std::move(data);
    emit trackDataDeck2Changed();
}

void OrvaneScriptRoot::setTrackDataDeck3(kiv::refptr<ITrackData> data)
{
    m_trackData[2] = std::move(data);
    emit trackDataDeck3Changed();
}

void OrvaneScriptRoot::setTrackDataDeck4(kiv::refptr<ITrackData> data)
{
    m_trackData[3] = std::move(data);
    emit trackDataDeck4Changed();
}

void OrvaneScriptRoot::setLibrarianController(kiv::refptr<LibrarianController> controller)
{
    if (controller == m_librarianController)
        return;
    m_librarianController = std::move(controller);
    emit librarianControllerChanged();
}

void OrvaneScriptRoot::setJobController(kiv::refptr<JobController> controller)
{
    if (controller == m_jobController.lock<JobController>())
        return;
    m_jobController = kiv::WeakLink(controller);
    emit jobControllerChanged();
}

void OrvaneScriptRoot::setNetworkApplicationVersionObserver(kiv::refptr<NetworkApplicationVersionObserver> observer)
{
    if (observer == m_networkApplicationVersionObserver.lock<NetworkApplicationVersionObserver>())
        return;
    m_networkApplicationVersionObserver = kiv::WeakLink(observer);
    emit networkApplicationVersionObserverChanged();
}

void OrvaneScriptRoot::setRecordingViewController(kiv::refptr<RecordingViewStateController> controller)
{
    m_recordingViewController = std::move(controller);
    emit recordingViewControllerChanged();
}

void OrvaneScriptRoot::setPowerStatusControl(PowerStatusControlInterface* control)
{
    m_powerStatusControl = control;
    emit powerStatusControlChanged();
}

// --- QML properties -------------------------------------------------------------

QmlMidiDeviceObject* OrvaneScriptRoot::qmlMidiDeviceObject() const
{
    const auto found = m_midiDeviceObjects.constFind(m_currentMidiDevice);
    return found == m_midiDeviceObjects.constEnd() ? nullptr : found->get();
}

ITrackData* OrvaneScriptRoot::trackDataDeck1() const
{
    return m_trackData[0].get();
}

ITrackData* OrvaneScriptRoot::trackDataDeck2() const
{
    return m_trackData[1].get();
}

ITrackData* OrvaneScriptRoot::trackDataDeck3() const
{
    return m_trackData[2].get();
}

ITrackData* OrvaneScriptRoot::trackDataDeck4() const
{
    return m_trackData[3].get();
}

LibrarianController* OrvaneScriptRoot::librarianController() const
{
    return m_librarianController.get();
}

JobController* OrvaneScriptRoot::jobController() const
{
    return m_jobController.lock<JobController>().get();
}

NetworkApplicationVersionObserver* OrvaneScriptRoot::networkApplicationVersionObserver() const
{
    return m_networkApplicationVersionObserver.lock<NetworkApplicationVersionObserver>().get();
}

RecordingViewStateController* OrvaneScriptRoot::recordingViewController() const
{
    return m_recordingViewController.get();
}

PowerStatusControlInterface* OrvaneScriptRoot::powerStatusControl() const
{
    return m_powerStatusControl;
}

void OrvaneScriptRoot::setBypassQuitFilter(bool bypass)
{
    if (bypass == m_bypassQuitFilter)
        return;
    m_bypassQuitFilter = bypass;
    emit bypassQuitFilterChanged();
}

bool OrvaneScriptRoot::getTrackPreviewsFeature() const
{
    qCDebug(lcOrvaneGui()) << "bool OrvaneScriptRoot::getTrackPreviewsFeature() const"
                           << ": on";
    return true;
}

// --- MIDI device objects ----------------------------------------------------------

void OrvaneScriptRoot::stateChanged(Property* property)
{
    if (property != m_midiDevicesProperty.get())
        return;
    // The device layer may set the list from its own thread.
    QMetaObject::invokeMethod(this, [this] { rebuildMidiDeviceObjects(); }, Qt::AutoConnection);
}

void OrvaneScriptRoot::rebuildMidiDeviceObjects()
{
    m_midiDeviceObjects.clear();
    QStringList entries;
    QString selected;
    if (m_midiDevicesProperty) {
        if (const auto list = m_midiDevicesProperty->getTranslator<StringListTranslator>()) {
            entries = list->entries();
            selected = list->string();
        }
    }
    const kiv::refptr<StateMap> map = lockedMap();
    for (const QString& name : entries) {
        auto object = kiv::makeRef<QmlMidiDeviceObject>(name);
        QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
        if (map)
            object->setAssignmentsProperty(
                map->getProperty(QStringLiteral("/Client/Assignments/%1/Assignment/SimpleAssignments")
                                     .arg(name)
                                     .toStdString()));
        m_midiDeviceObjects.insert(name, object);
    }
    m_currentMidiDevice = selected;
    emit qmlMidiDeviceObjectChanged();
}

// --- Build and product queries ------------------------------------------------

bool OrvaneScriptRoot::isKIVDJ() const
{
    return lockedMap() && Configuration::isKIVDJ(lockedMap().get());
}

bool OrvaneScriptRoot::isKS41() const
{
    return lockedMap() && Configuration::isKS41(lockedMap().get());
}

bool OrvaneScriptRoot::isUnideck() const
{
    return lockedMap() && Configuration::isUnideck(lockedMap().get());
}

bool OrvaneScriptRoot::isTB31() const
{
    return lockedMap() && Configuration::isTB31(lockedMap().get());
}

bool OrvaneScriptRoot::isTB36() const
{
    return Configuration::isTB36(lockedMap().get());
}

bool OrvaneScriptRoot::isTF31() const
{
    return lockedMap() && Configuration::isTF31(lockedMap().get());
}

bool OrvaneScriptRoot::isWM58() const
{
    return Configuration::isWM58(lockedMap().get());
}

bool OrvaneScriptRoot::isPlayer() const
{
    return Configuration::isPlayer(lockedMap().get());
}

bool OrvaneScriptRoot::motorizedPlatters() const
{
    return Configuration::hasMotorizedPlatters(lockedMap().get());
}

bool OrvaneScriptRoot::masterlessSync() const
{
    return Configuration::masterlessSync(lockedMap().get());
}

QString OrvaneScriptRoot::micAttenuation() const
{
    return Configuration::micAttenuation(lockedMap().get());
}

QString OrvaneScriptRoot::configurationName() const
{
    return Configuration::name(lockedMap().get());
}

uint OrvaneScriptRoot::numberOfDecks() const
{
    return Configuration::numberOfDecks(lockedMap().get());
}

QString OrvaneScriptRoot::version() const
{
    return QCoreApplication::applicationVersion();
}

QString OrvaneScriptRoot::applicationId() const
{
    return Configuration::productName(lockedMap().get());
}

QString OrvaneScriptRoot::productCode() const
{
    return QCoreApplication::instance() ? QCoreApplication::instance()->property("ProductCode").toString() : QString();
}

bool OrvaneScriptRoot::isFeatureDropboxOn() const
{
    qCDebug(lcOrvaneGui()) << "bool OrvaneScriptRoot::isFeatureDropboxOn() const"
                           << ": on";
    return true;
}

bool OrvaneScriptRoot::isDropboxInstalled() const
{
    // The storage client has no install location on this platform.
    const QStringList candidates;
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            qInfo() << "Dropbox application has been found: " << QFileInfo(candidate).fileName();
            return true;
        }
    }
    qWarning() << "Dropbox application has not been found.";
    return false;
}

// --- State-map access ------------------------------------------------------------

StateMap* OrvaneScriptRoot::stateMap() const
{
    return lockedMap().get();
}

QObjProperty* OrvaneScriptRoot::getProperty(const QString& path)
{
    const kiv::refptr<StateMap> map = lockedMap();
    if (!map || path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return nullptr;
    const kiv::refptr<Property> property = map->getProperty(path.toStdString());
    if (!property)
        return nullptr;
    QObjProperty*& handle = m_propertyCache[property.get()];
    if (!handle) {
        handle = new QObjProperty(property, this);
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    }
    return handle;
}

QObjColorProperty* OrvaneScriptRoot::getColorProperty(const QString& path)
{
    const kiv::refptr<StateMap> map = lockedMap();
    if (!map || path.isEmpty())
        return nullptr;
    const kiv::refptr<Property> property = map->getProperty(path.toStdString());
    if (!property)
        return nullptr;
    QObjColorProperty*& handle = m_colorPropertyCache[property.get()];
    if (!handle) {
        handle = new QObjColorProperty(property, this);
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    }
    return handle;
}

bool OrvaneScriptRoot::createProperty(const QString& name, bool persistent, int type)
{
    try {
        if (name.contains(QLatin1Char('/')))
            throw std::runtime_error(
                QStringLiteral("The path %1 could not be created, all properties have to start with /GUI/Scripted/!")
                    .arg(name)
                    .toStdString());
        const QString path = kScriptedPrefix + name;
        const kiv::refptr<StateMap> map = lockedMap();
        if (!map)
            throw std::runtime_error(QStringLiteral("The path %1 could not be created without a state map").arg(path).toStdString());
        const kiv::refptr<Property> property = map->getProperty(path.toStdString());
        if (property && property->translatorType() != -1)
            throw std::runtime_error(
                QStringLiteral("The path %1 could not be created because it already exists").arg(path).toStdString());
        const State state = map->factory() ? map->factory()->defaultState(type) : State();
        if (state.type == StateType::NoValue)
            throw std::runtime_error(
                QStringLiteral("Couldn't create state of type %1 for path %2").arg(type).arg(path).toStdString());
        if (!m_scriptedNode)
            throw std::runtime_error(QStringLiteral("The path %1 could not be created without the GUI's node")
                                         .arg(path)
                                         .toStdString());
        m_scriptedNode->createProperty(name.toStdString(), state, persistent ? StateNode::Listed : 0);
        return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << QString::fromStdString(error.what());
        return false;
    }
}

QAbstractItemModel* OrvaneScriptRoot::getStateMapModel(const QString& rootPath, int filter)
{
    auto* model = new kivAssignments::StateMapModel(lockedMap(), rootPath, filter);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

QAbstractItemModel* OrvaneScriptRoot::getMidiAssignmentModel(const QString& devicePath)
{
    auto* model = new kivAssignments::AssignmentModel(lockedMap(), devicePath);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

QAbstractItemModel* OrvaneScriptRoot::getMidiDeviceControlModel(const QString& devicePath)
{
    auto* model = new kivAssignments::ControlModel(lockedMap(), devicePath);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

TrackRenderer* OrvaneScriptRoot::createTrackRenderer()
{
    const kiv::refptr<StateMap> map = lockedMap();
    if (!map)
        return nullptr;
    auto* renderer = new TrackRenderer(map, m_trackDataFactory);
    QQmlEngine::setObjectOwnership(renderer, QQmlEngine::CppOwnership);
    return renderer;
}

DrumPatternRenderer* OrvaneScriptRoot::createDrumPatternRenderer()
{
    const kiv::refptr<StateMap> map = lockedMap();
    if (!map)
        return nullptr;
    auto* renderer = new DrumPatternRenderer(map);
    QQmlEngine::setObjectOwnership(renderer, QQmlEngine::CppOwnership);
    return renderer;
}

// --- Debug values ------------------------------------------------------------------

void OrvaneScriptRoot::setDebugValue(const QString& name, const QString& value)
{
    m_debugValues[name] = value;
    emit debugValueChanged();
}

QString OrvaneScriptRoot::debugValue(const QString& name) const
{
    const auto found = m_debugValues.constFind(name);
    return found == m_debugValues.constEnd() ? QStringLiteral("not set") : *found;
}

// --- Quitting ----------------------------------------------------------------------

QuitReasons::Reason OrvaneScriptRoot::quitReason()
{
    return currentQuitReason();
}

void OrvaneScriptRoot::quit()
{
    quit(QuitReasons::Poweroff, false);
}

void OrvaneScriptRoot::quit(QuitReasons::Reason reason)
{
    quit(reason, false);
}

void OrvaneScriptRoot::quit(QuitReasons::Reason reason, bool force)
{
    setCurrentQuitReason(reason);
    // Every quit records its reason, Poweroff included, so the file never holds
    // the reason of an earlier, cancelled or interrupted quit.
    quitStarted();
    if (force) {
        m_bypassQuitFilter = true;
        emit bypassQuitFilterChanged();
    }
    const kiv::refptr<StateMap> map = lockedMap();
    if (!map)
        return;
    const kiv::refptr<Property> quitProperty = map->getProperty(kQuitPath);
    if (quitProperty && quitProperty->translatorType() == -1)
        quitProperty->set(State::makeTwoState("False", "True", 0), true);
    if (const auto translator = quitProperty ? quitProperty->getTranslator<TwoStateTranslator>() : nullptr)
        translator->sendTrue();
}

void OrvaneScriptRoot::quitStarted()
{
    if (!gScriptRootPresent.load())
        return;
    recordQuitReason(currentQuitReason());
}

bool recordQuitReason(QuitReasons::Reason reason)
{
    const QString name = QuitReasons::reasonName(reason);
    QString error;
    const QString file = OrvanePaths::quitReasonFile(&error);
    if (file.isEmpty() || !SafeFile::replaceContents(file, name.toUtf8(), &error)) {
        qWarning() << "Unable to write quit reason to file! Error:" << error;
        return false;
    }
    return true;
}

void OrvaneScriptRoot::quitCancelled()
{
    setCurrentQuitReason(QuitReasons::Poweroff);
    QString error;
    const QString file = OrvanePaths::quitReasonFile(&error);
    if (file.isEmpty() || !SafeFile::remove(file, &error))
        qWarning() << "Failed to remove quit reason file! Error:" << error;
}

void OrvaneScriptRoot::crash()
{
    if (lcOrvaneGui().isCriticalEnabled())
        qCCritical(lcOrvaneGui()) << "Crashing on purpose:" << QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { std::raise(SIGSEGV); }, Qt::QueuedConnection);
}

void OrvaneScriptRoot::freeze()
{
    QThread::msleep(kFreezeSleepMs);
}

// --- Hardware check ------------------------------------------------------------

