#include "Orvane/OrvaneApp.h"

#include "Devices/alsa/AlsaMidiDevices.h"
#include "Rovuve/Audio/Host/kivCombinedDevice.h"
#include "Rovuve/Audio/Host/KnownDeviceList.h"

#include "Orvane/ApplicationLifetime.h"
#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Configuration.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneControllers.h"
#include "Orvane/OrvaneImageProviders.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/QmlTypeRegistration.h"
#include "Orvane/SafeFile.h"
#include "Orvane/StateTextFile.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/Models/UnideckModel.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/HandOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QThreadPool>

const char* const kProductFamilyName = "Solvar Zelto";

namespace
{
constexpr int kVersionMajor = ORVANE_VERSION_MAJOR;
constexpr int kVersionMinor = ORVANE_VERSION_MINOR;
constexpr int kVersionSub = ORVANE_VERSION_PATCH;
const char* const kRepositoryRevision = ORVANE_REPOSITORY_REVISION;
const char* const kMainQml = "qrc:/qml/Main.qml";
const char* const kQuitPath = "/Client/Quit";
} // namespace

void registerOrvaneResources()
{
    Q_INIT_RESOURCE(Orvane);
}

void setApplicationIdentity()
{
    auto* app = QCoreApplication::instance();
    QCoreApplication::setOrganizationName(QStringLiteral("Kivtone Audio"));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductFamilyName));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kProductFamilyName));
    const QString version = QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionSub);
    const QString fullVersion = version + QLatin1Char('.') + QString::fromLatin1(kRepositoryRevision);
    QCoreApplication::setApplicationVersion(fullVersion);

    QFile productCodeFile(OrvanePaths::productCodeFile());
    app->setProperty("ProductCode", productCodeFile.open(QIODevice::ReadOnly)
                                        ? QVariant(productCodePropertyFromDeviceTree(productCodeFile.readAll()))
                                        : QVariant());
    app->setProperty("ApplicationDisplayName", QString::fromLatin1(kProductFamilyName));
    app->setProperty("VersionMajor", kVersionMajor);
    app->setProperty("VersionMinor", kVersionMinor);
    app->setProperty("VersionSub", kVersionSub);
    app->setProperty("VersionRevision", fullVersion);
    app->setProperty("Version", version);
    app->setProperty("UserFileFolder", OrvanePaths::internalDrive());
    app->setProperty("Kestrune", QStringLiteral("Kestrune"));
    app->setProperty("RepositoryVersion", QString::fromLatin1(kRepositoryRevision));
}

int runApplication(ApplicationLifetime& lifetime)
{
    using namespace kivFreezeDetector;
    Controller* controller = Controller::instance();
    const ProbePtr mainProbe = createProbe(controller, QStringLiteral("Main"));
    ProbePtr asyncProbe;
    ProbePtr poolProbe;
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("freezeCheckThreadPools"))) {
        asyncProbe = createThreadPoolProbe(controller, QStringLiteral("AsyncSingleProbe"), serialDatabaseThreadPool());
        poolProbe = createThreadPoolProbe(controller, QStringLiteral("MainThreadPoolProbe"),
                                          QThreadPool::globalInstance());
    }
    registerQmlTypes();

    auto app = kiv::makeRef<OrvaneApp>(mainProbe);
    int result = 1;
    if (app->initialize()) {
        lifetime.application->setQuitProperty(app->stateMap()->getProperty(kQuitPath));
        result = lifetime.application->exec();
    }
    qInfo() << "Orvane shutting down...";
    auto* collector = static_cast<kiv::GarbageCollection*>(
        lifetime.application->property("kiv::GarbageCollection").value<void*>());
    if (collector)
        collector->interruptAndJoin();
    qInfo() << "Orvane shut down.";
    qInfo().noquote() << QStringLiteral("Return code %1").arg(result);
    app.reset();
    return result;
}

OrvaneApp::OrvaneApp(kivFreezeDetector::ProbePtr mainProbe)
    : m_mainProbe(std::move(mainProbe))
{
    m_idleTimer.setInterval(kIdleIntervalMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &OrvaneApp::idle);
}

OrvaneApp::~OrvaneApp()
{
    m_idleTimer.stop();
    delete m_view.data();
    m_unideckModel.reset();
    m_scriptRoot.reset();
    if (m_quitProperty)
        m_quitProperty->removeObserver(this);
    m_quitProperty.reset();
    if (m_songLoaded)
        m_songLoaded->removeObserver(this);
    m_songLoaded.reset();
    // The host lets go of the engine before the engine goes.
    if (m_host)
        m_host->setClient(nullptr);
    m_engine.reset();
    m_timer.reset();
    m_controllers.reset();
    m_host.reset();
    m_scriptedNode.reset();
    m_guiNode.reset();
    m_stateMap.reset();
}

QString OrvaneApp::configurationName()
{
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("configuration")))
        return CommandLineArgumentParser::valueGlobal(QStringLiteral("configuration"));
    const QString productCode =
        QCoreApplication::instance() ? QCoreApplication::instance()->property("ProductCode").toString() : QString();
    return productCode.isEmpty() ? QString::fromLatin1(kDesktopConfiguration) : productCode;
}

QString OrvaneApp::configurationResource(const QString& name)
{
    const QString exact = QStringLiteral(":/Configurations/%1/Configuration.txt").arg(name);
    if (QFile::exists(exact))
        return exact;
    // Device trees give the code in either case; the configurations are named upper-case.
    const QString upper = QStringLiteral(":/Configurations/%1/Configuration.txt").arg(name.toUpper());
    return QFile::exists(upper) ? upper : exact;
}

QStringList OrvaneApp::knownConfigurations()
{
    return QDir(QStringLiteral(":/Configurations")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool OrvaneApp::loadConfiguration(StateMap* map, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    return loadStateFromTextFile(configurationResource(name), map, QString());
}

bool OrvaneApp::initialize()
{
    m_stateMap = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());

    const QString name = configurationName();
    if (!loadConfiguration(m_stateMap.get(), name)) {
        // A mistyped name on the command line is the usual cause: say which names
        // exist and end with a failure code instead of aborting.
        qCritical().noquote() << QStringLiteral("No configuration \"%1\"; known configurations: %2.")
                                     .arg(name, knownConfigurations().join(QStringLiteral(", ")));
        qCritical().noquote() << "Load application with configuration argument (f.e. '-configuration TF27')";
        return false;
    }

    m_quitProperty = m_stateMap->getProperty(kQuitPath);
    if (m_quitProperty->translatorType() == -1)
        m_quitProperty->set(State::makeTwoState("False", "True", 0), true);
    m_quitProperty->addObserver(this);

    writeVersionFile();
    createHost();
    createEngine();
    m_controllers = std::make_unique<OrvaneControllers>(*m_host, m_stateMap);
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("loadTrack")))
        loadAndPlay(CommandLineArgumentParser::valueGlobal(QStringLiteral("loadTrack")));

    if (!createGui())
        return false;

    auto* controller = kivFreezeDetector::Controller::instance();
    controller->setFreezeHandler(&kivFreezeDetector::applicationFreezeHandler);
    controller->startChecking();
    m_idleTimer.start();
    qInfo().noquote() << readyMessage();
    return true;
}

QString OrvaneApp::readyMessage() const
{
    QString device = QStringLiteral("none");
    const kivCombinedDevice* combined = m_host ? m_host->currentAudioDevice() : nullptr;
    if (const kiv::refptr<kivDevice> current = combined ? combined->currentDevice() : kiv::refptr<kivDevice>())
        device = QStringLiteral("\"%1\" (%2 Hz, %3 frames)")
                     .arg(QString::fromStdString(current->getName()))
                     .arg(combined->getSampleRate())
                     .arg(combined->getBufferSize());
    return QStringLiteral("Orvane ready: configuration %1, audio device %2, %3 decks")
        .arg(Configuration::name(m_stateMap.get()), device)
        .arg(Configuration::numberOfDecks(m_stateMap.get()));
}

void OrvaneApp::writeVersionFile()
{
    QJsonObject record;
    record.insert(QStringLiteral("ProductName"), Configuration::productName(m_stateMap.get()));
    record.insert(QStringLiteral("ProductCode"), Configuration::name(m_stateMap.get()));
    record.insert(QStringLiteral("Version"), QCoreApplication::applicationVersion());
    record.insert(QStringLiteral("Commit"), QString::fromLatin1(kRepositoryRevision));
    const QString path = OrvanePaths::versionFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!SafeFile::replaceContents(path, QJsonDocument(record).toJson(QJsonDocument::Compact), &error))
        qCWarning(lcOrvane()) << "Version file not written:" << path << error;
}

bool OrvaneApp::createGui()
{
    m_guiNode = kiv::makeRef<StateNode>(nullptr, "GUI", m_stateMap);
    m_guiNode->setStateMap(m_stateMap);
    m_scriptedNode = kiv::makeRef<StateNode>(m_guiNode.get(), "Scripted", m_stateMap);

    m_view = new QQuickView;
    m_view->setTitle(QString::fromLatin1(kProductFamilyName));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlEngine* engine = m_view->engine();
    engine->addImageProvider(QStringLiteral("orvane"), new OrvaneImageProvider(nullptr));
    engine->addImageProvider(QStringLiteral("icon"), new OrvaneFileIconProvider);

    m_scriptRoot = kiv::makeRef<OrvaneScriptRoot>(m_stateMap.get(), m_view.data(),
                                                  kiv::makeRef<LibrarianTrackDataFactory>());
    m_scriptRoot->setScriptedNode(m_scriptedNode);
    m_scriptRoot->setAllowedFileRoots({OrvanePaths::internalDrive()});
    engine->rootContext()->setContextProperty(QStringLiteral("Orvane"), m_scriptRoot.get());
    engine->rootContext()->setContextProperty(QStringLiteral("OrvaneGUI"), m_view.data());
    // The single-deck screens import "Unideck"; no other configuration has the module.
    if (Configuration::isUnideck(m_stateMap.get())) {
        m_unideckModel = std::make_unique<UnideckModel>(m_stateMap);
        engine->rootContext()->setContextProperty(QStringLiteral("UnideckModel"), m_unideckModel.get());
    }

    m_view->setSource(QUrl(QString::fromLatin1(kMainQml)));
    if (m_view->status() != QQuickView::Ready) {
        for (const QQmlError& error : m_view->errors())
            qCCritical(lcOrvaneGui()) << error.toString();
        return false;
    }
    m_view->show();
    return true;
}

void OrvaneApp::createHost()
{
    // The device configuration lives beside the settings files; the known-device
    // descriptions ship with the program, one list per product and a common one.
    const QString settingsFolder =
        QFileInfo(OrvanePaths::userSettingsFile(Configuration::name(m_stateMap.get()))).absolutePath();
    QDir().mkpath(settingsFolder);
    std::map<std::string, std::string> paths;
    paths["UserDataDir"] = settingsFolder.toStdString();
    paths["KnownDeviceList"] = KnownDeviceList::locate(Configuration::name(m_stateMap.get())).toStdString();

    kivHost::Platform platform;
    // Away from the unit there are no sound-card hot-plug events to listen to.
    platform.udev = OrvanePaths::rootPrefix().isEmpty();
    // Without a sequencer (a container, say) there are no MIDI ports to list.
    if (AlsaMidiEnumerator::sequencerAvailable())
        platform.midi = kiv::makeRef<AlsaMidiEnumerator>();
    m_host = kiv::makeRef<kivHost>(std::move(paths), m_stateMap);
    m_host->initialize(QCoreApplication::applicationVersion(), platform);
}

void OrvaneApp::createEngine()
{
    m_timer = kiv::makeRef<OrvaneTimer>(m_stateMap);
    m_engine = kiv::makeRef<OrvaneEngine>(m_stateMap, m_timer);
    m_engine->initialize();
    if (kivCombinedDevice* device = m_host->currentAudioDevice())
        m_engine->setAudioFormat(device->getSampleRate(), device->getBufferSize());
    // Until a deck plays, the mixer streams silence to the device.
    m_host->setClient(m_engine.get());
}

void OrvaneApp::idle()
{
    if (m_host)
        m_host->idle();
    // The state map's idle tick: properties written off the main thread that
    // notify only here.
    m_stateMap->processDeferredNotifications();
    if (m_mainProbe)
        m_mainProbe->answer();
}

void OrvaneApp::loadAndPlay(const QString& path)
{
    m_songLoaded = m_stateMap->getProperty("/Rovuve/Deck1/Track/SongLoaded");
    m_songLoaded->addObserver(this);
    const auto load = m_stateMap->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>();
    if (!load) {
        qCWarning(lcOrvane()) << "No deck 1 to load" << path << "onto";
        return;
    }
    qCInfo(lcOrvane()) << "Loading" << path << "onto deck 1";
    load->setString(QFileInfo(path).absoluteFilePath());
}

void OrvaneApp::stateChanged(Property* property)
{
    if (m_songLoaded && property == m_songLoaded.get()) {
        const auto loaded = property->getTranslator<TwoStateTranslator>();
        if (!loaded || !loaded->state())
            return;
        // Once: a later load onto the deck is the user's to start.
        kiv::invokeQueued(this, [this] {
            if (!m_songLoaded)
                return;
            m_songLoaded->removeObserver(this);
            m_songLoaded.reset();
            if (const auto play = m_stateMap->getProperty("/Rovuve/Deck1/Play")->getTranslator<TwoStateTranslator>())
                play->setIndex(1);
        });
        return;
    }
    if (property != m_quitProperty.get())
        return;
    // The minimal main QML has no quit filter: a quit request ends the event loop.
    kiv::invokeQueued(this, [this] {
        const auto quit = m_quitProperty ? m_quitProperty->getTranslator<TwoStateTranslator>() : nullptr;
        if (quit && quit->state())
            QCoreApplication::exit(0);
    });
}
