#include "Orvane/OrvaneApp.h"

#include "Devices/alsa/AlsaMidiDevices.h"
#include "Rovuve/Audio/Host/KnownDeviceList.h"
#include "Rovuve/Audio/Host/kivCombinedDevice.h"

#include "Orvane/ApplicationLifetime.h"
#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Configuration.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/DebugController.h"
#include "Orvane/LibrarySources.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/ProgressManager.h"
#include "Orvane/QmlTypeRegistration.h"
#include "Orvane/StateTextFile.h"

#include "Librarian/src/Controllers/LibrarianController.h"
#include "Network/Network.h"
#include "Files/kivFile.h"
#include "Orvane/PlayerControllers.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Models/UnideckModel.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/HandOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <system_error>

const char* const kProductFamilyName = "Solvar Zelto";

namespace
{
constexpr int kVersionMajor = ORVANE_VERSION_MAJOR;
constexpr int kVersionMinor = ORVANE_VERSION_MINOR;
constexpr int kVersionSub = ORVANE_VERSION_PATCH;
const char* const kRepositoryRevision = ORVANE_REPOSITORY_REVISION;
const char* const kQuitPath = "/Client/Quit";
const char* const kNetworkUuidKey = "NetworkUuid";
// The disambiguation of the start-up texts in the translation context "OrvaneApp".
const char* const kProgressDisambiguation = "Splash screen progress message";
const quint16 kDefaultDiscoveryPort = 51337;
const char* const kBigLogWord = "tutae";
const int kBigLogWords = 1024;
const int kBigLogRounds = 16;
const int kBigLogBytesPerRound = 1048576;
} // namespace

void registerOrvaneResources()
{
    Q_INIT_RESOURCE(Orvane);
}

void setApplicationIdentity()
{
    auto* app = QCoreApplication::instance();
    QCoreApplication::setOrganizationName(QStringLiteral("Kivtone Audio"));
    QFile productCodeFile(OrvanePaths::productCodeFile());
    app->setProperty("ProductCode", productCodeFile.open(QIODevice::ReadOnly)
                                        ? QVariant(productCodePropertyFromDeviceTree(productCodeFile.readAll()))
                                        : QVariant());
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductFamilyName));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kProductFamilyName));
    const QString version = QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionSub);
    const QString fullVersion = version + QLatin1Char('.') + QString::fromLatin1(kRepositoryRevision);
    QCoreApplication::setApplicationVersion(fullVersion);

    app->setProperty("ApplicationDisplayName", QString::fromLatin1(kProductFamilyName));
    app->setProperty("VersionMajor", QString::number(kVersionMajor));
    app->setProperty("VersionMinor", QString::number(kVersionMinor));
    app->setProperty("VersionSub", QString::number(kVersionSub));
    app->setProperty("VersionRevision", fullVersion);
    app->setProperty("Version", version);
    app->setProperty("UserFileFolder", OrvanePaths::internalDrive());
    app->setProperty("Kestrune", QStringLiteral("Kestrune"));
    app->setProperty("GoogleAnalyticsToken", QString());
    app->setProperty("GoogleAnalytivsVersionSuffix", QStringLiteral("Local"));
    app->setProperty("RepositoryVersion", QString::fromLatin1(kRepositoryRevision));
    // The update feed's server is a setting; its path is fixed.
    const QString updateServer =
        QSettings().value(QStringLiteral("Updates/Server"), QStringLiteral("https://localhost")).toString();
    app->setProperty("UpdateServerUrl", updateServer + QStringLiteral("/ZeltoUpdates.xml"));
    app->setProperty("CrashReportUploadingProjectUrl", QString());
    app->setProperty("CrashReportRelease", QLatin1Char('@') + fullVersion);
}

int runApplication(ApplicationLifetime& lifetime)
{
    using namespace kivFreezeDetector;
    QThread::currentThread()->setObjectName(QStringLiteral("Main Thread"));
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

OrvaneApp::Options OrvaneApp::Options::fromCommandLine()
{
    Options options;
    options.noSplashScreen = CommandLineArgumentParser::isSetGlobal(QStringLiteral("noSplashScreen"));
    options.dumpBigLog = CommandLineArgumentParser::isSetGlobal(QStringLiteral("dumpBigLog"));
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("simulateMixer"))) {
        bool ok = false;
        options.simulateMixerChannels =
            CommandLineArgumentParser::valueGlobal(QStringLiteral("simulateMixer")).toInt(&ok);
        options.simulateMixerInvalid = !ok || options.simulateMixerChannels < 1 || options.simulateMixerChannels > 4;
    }
    options.gui = OrvaneGUI::Options::fromCommandLine();
    return options;
}

OrvaneApp::OrvaneApp(kivFreezeDetector::ProbePtr mainProbe)
    : OrvaneApp(std::move(mainProbe), Options::fromCommandLine())
{
}

OrvaneApp::OrvaneApp(kivFreezeDetector::ProbePtr mainProbe, Options options)
    : m_options(std::move(options))
    , m_mainProbe(std::move(mainProbe))
{
}

OrvaneApp::~OrvaneApp()
{
    // Running jobs hold the library's drives: they end before the client
    // that owns the library goes.
    if (m_jobController)
        m_jobController->stop();
    m_jobController.reset();
    if (m_client && m_host)
        m_host->setClient(nullptr);
    // The engine writes its state file when "SaveState" is pressed, then
    // stops; the client's assignments stop with it.
    if (engine()) {
        if (const auto save = m_stateMap->getProperty("/Rovuve/SaveState")->getTranslator<TwoStateTranslator>()) {
            save->toggle(true);
            save->toggle(false);
        }
    }
    m_idleTimer.stop();
    if (m_songLoaded)
        m_songLoaded->removeObserver(this);
    m_songLoaded.reset();
    if (m_gui && m_gui->view())
        m_gui->view()->hide();
    m_gui.reset();
    m_preview.reset();
    m_zonePlayer.reset();
    m_client.reset();
    m_host.reset();
    if (m_network) {
        // The unit's network identity stays the same across starts.
        QSettings().setValue(QString::fromLatin1(kNetworkUuidKey), m_network->uuid().toString());
        const kiv::WeakLink network(m_network);
        m_network.reset();
        for (int round = 0; round < 10 && network.lock<kivNetworkExchange::Network>(); ++round) {
            qCDebug(lcOrvane()) << "Waiting for end of network operations ...";
            QThread::msleep(500);
        }
    }
    m_mixerSimulator.reset();
    m_directorySockets.reset();
    m_networkId.reset();
    m_debugController.reset();
    m_stateMap.reset();
}

OrvaneEngine* OrvaneApp::engine() const
{
    return m_client ? m_client->engine() : nullptr;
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

void OrvaneApp::report(const char* text, float value)
{
    if (m_progress)
        m_progress->updateProgress(QCoreApplication::translate("OrvaneApp", text, kProgressDisambiguation), value);
}

kiv::refptr<JobController> OrvaneApp::createJobController(const kiv::refptr<StateMap>& map, kivHost& host)
{
    auto controller = kiv::makeRef<JobController>(map, host.deviceManager());
    controller->start();
    return controller;
}

bool OrvaneApp::initialize()
{
    // 1. The state map; this thread is its idle thread.
    m_stateMap = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    m_stateMap->processDeferredNotifications();

    // 2. The product configuration.
    const QString name = m_options.configuration.isEmpty() ? configurationName() : m_options.configuration;
    if (!loadConfiguration(m_stateMap.get(), name)) {
        // A mistyped name on the command line is the usual cause: say which names
        // exist and end with a failure code instead of aborting.
        qCritical().noquote() << QStringLiteral("No configuration \"%1\"; known configurations: %2.")
                                     .arg(name, knownConfigurations().join(QStringLiteral(", ")));
        qCritical().noquote() << "Load application with configuration argument (f.e. '-configuration TF27')";
        return false;
    }
    StateMap* m = m_stateMap.get();

    // 3. Access All Areas: every logging category switchable under "/Debug".
    if (m_options.gui.accessAllAreas)
        m_debugController = kiv::makeRef<DebugController>(m_stateMap);

    // 4. A large log, to see how the unit copes with one.
    if (m_options.dumpBigLog) {
        qCritical() << "Dumping big 16 MB log file";
        const QString line = QString::fromLatin1(kBigLogWord).repeated(kBigLogWords);
        const int perRound = kBigLogBytesPerRound / int(line.size());
        for (int round = 0; round < kBigLogRounds; ++round)
            for (int i = 0; i < perRound; ++i)
                qCritical().noquote() << line;
    }

    // 5. The device link.
    if (Configuration::boolFromText(StateMap::getPropertyString(m, "/Configuration/Network")))
        createNetwork();

    // 6. The progress display.
    createProgress();
    struct ProgressGuard
    {
        OrvaneApp* app;
        ~ProgressGuard() { app->disposeProgress(); }
    } progressGuard{this};

    // 7. The network properties.
    if (m_network) {
        m_directorySockets = m_stateMap->getProperty("/Network/NumberOfDirectorySockets");
        m_directorySockets->set(State::makeInteger(0, -16777216, 16777216), true);
        m_networkId = m_stateMap->getProperty("/Network/NetworkId");
        const QString uuid = m_network->uuid().toString();
        m_networkId->set(State::makeStringLiteral(uuid.toUtf8().constData()), true);
        qInfo() << "Local UUID:" << uuid;
    }

    // 8-11. The file system: locations and the known-device list.
    report("Initializing File System", 0.1f);
    const QString settingsFolder = QFileInfo(OrvanePaths::userSettingsFile(Configuration::name(m))).absolutePath();
    QDir().mkpath(settingsFolder);
    std::map<std::string, std::string> locations;
    locations["UserDataDir"] = settingsFolder.toStdString();
    locations["StateDirectory"] = QDir(settingsFolder).filePath(QStringLiteral("State")).toStdString();
    locations["KnownDeviceList"] = KnownDeviceList::locate(Configuration::name(m)).toStdString();

    // 12, 13. The device host.
    report("Creating Host", 0.2f);
    m_host = kiv::makeRef<kivHost>(locations, m_stateMap);
    report("Initializing Host", 0.3f);
    kivHost::Platform platform;
    // Away from the unit there are no sound-card hot-plug events to listen to.
    platform.udev = OrvanePaths::rootPrefix().isEmpty();
    // Without a sequencer (a container, say) there are no MIDI ports to list.
    if (AlsaMidiEnumerator::sequencerAvailable())
        platform.midi = kiv::makeRef<AlsaMidiEnumerator>();
    m_host->initialize(QCoreApplication::applicationVersion(), platform);

    // 14. The job controller.
    m_jobController = createJobController(m_stateMap, *m_host);

    // 15, 16. The client.
    report("Creating Client", 0.4f);
    m_client = kiv::makeRef<OrvaneClient>(m_host.get(), m_stateMap, m_host->deviceManager(), m_network,
                                          m_jobController);
    report("Initializing Client", 0.5f);
    QString failure;
    try {
        m_client->init(m_progress);
    } catch (const std::system_error& error) {
        failure = QStringLiteral("Solvar Zelto failed to start:\n") + QString::fromStdString(error.code().message());
    } catch (const std::error_code& error) {
        failure = QStringLiteral("Solvar Zelto failed to start:\n") + QString::fromStdString(error.message());
    }
    if (!failure.isEmpty()) {
        qCCritical(lcOrvane()).noquote() << failure << "\n";
        // Without a screen nobody could close the box: the log says it all.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox(QMessageBox::Critical, QString::fromLatin1(kProductFamilyName), failure).exec();
        return false;
    }

    // 17. The engine.
    report("Initializing Rovuve", 0.6f);
    m_client->createEngine();

    // 18-20. The GUI; stored state that nothing claimed while the client,
    // the engine and the GUI were built is dropped.
    report("Creating Graphical User Interface", 0.7f);
    m_gui = kiv::makeRef<OrvaneGUI>(m_stateMap, m_client->trackDataFactory(), m_options.gui);
    m_stateMap->releaseDeSerializer();
    m_gui->setQuitProperty(m_stateMap->getProperty(kQuitPath));
    // The skin's library pane: the browser's root and the names of what it
    // can show.
    m_gui->scriptRoot()->setLibrarianController(m_client->librarianController());
    m_gui->scriptRoot()->setJobController(m_jobController);
    {
        const QString userData = OrvanePaths::appDataUserPath(QCoreApplication::applicationName(),
                                                              QCoreApplication::organizationName());
        auto* sources = new LibrarySources(
            m_client->librarian(), Configuration::isPlayerOrConsole(m) ? userData : OrvanePaths::musicFolder(),
            m_gui->view());
        if (const auto& librarian = m_client->librarianController())
            connect(librarian.get(), &LibrarianController::devicesChanged, sources, &LibrarySources::refresh);
        m_gui->view()->engine()->rootContext()->setContextProperty(QStringLiteral("LibrarySources"), sources);
    }
    if (Configuration::isUnideck(m))
        m_gui->setUnideckModel(std::make_unique<UnideckModel>(m_stateMap));

    createPlayers();
    m_gui->setTrackDataSource([this](unsigned deck) -> kiv::refptr<ITrackData> {
        const OrvaneEngine* audio = engine();
        DeckControl* control = audio && deck > 0 ? audio->deckControl(deck - 1) : nullptr;
        const kiv::refptr<TrackDeckControl> track = control ? control->trackDeckControl() : nullptr;
        return track ? track->trackData() : nullptr;
    });

    // 21, 22.
    report("Initializing Graphical User Interface", 0.8f);
    if (!m_gui->loadOrvaneUI())
        return false;
    QCoreApplication::processEvents();
    report("Complete", 1.0f);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_gui->view()->raise();

    // 24. The splash window goes (the guard disposes of it).
    disposeProgress();

    // 25. Controller assignments, the audio callback and the idle tick.
    m_client->setupAssignments();
    m_host->setClient(m_client.get());
    m_idleTimer.setInterval(kIdleIntervalMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &OrvaneApp::idle, Qt::UniqueConnection);
    m_idleTimer.start();

    // 26. A simulated network mixer.
    if (m_options.simulateMixerInvalid)
        qFatal("Wrong number of simulated mixer channels specified ( must be between 1 and 4 )");
    if (m_options.simulateMixerChannels > 0)
        createMixerSimulator(m_options.simulateMixerChannels);

    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("loadTrack")))
        loadAndPlay(CommandLineArgumentParser::valueGlobal(QStringLiteral("loadTrack")));

    // 28. Freeze detection.
    auto* controller = kivFreezeDetector::Controller::instance();
    controller->setFreezeHandler(&kivFreezeDetector::applicationFreezeHandler);
    controller->startChecking();
    qInfo().noquote() << readyMessage();
    return true;
}

void OrvaneApp::createNetwork()
{
    // The unit keeps its network identity across starts; an unusable stored
    // value gets a fresh one.
    QUuid uuid(QSettings().value(QString::fromLatin1(kNetworkUuidKey)).toString());
    if (uuid.isNull())
        uuid = QUuid::createUuid();
    quint16 port = kDefaultDiscoveryPort;
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("discoPort"))) {
        bool ok = false;
        const uint value = CommandLineArgumentParser::valueGlobal(QStringLiteral("discoPort")).toUInt(&ok);
        if (ok && value <= 0xFFFF)
            port = quint16(value);
    }
    m_networkServices = QStringList{QStringLiteral("StateMap"), QStringLiteral("Broadcast")};
    if (Configuration::boolFromText(StateMap::getPropertyString(m_stateMap.get(), "/Configuration/NetworkSyncing"))) {
        qCInfo(lcOrvane()) << "Syncing Over Network enabled!";
        m_networkServices << QStringLiteral("Syncing");
    }
    m_networkServices << QStringLiteral("TimeSynchronization") << QStringLiteral("BeatInfo");
    if (Configuration::hasNetworkFileTransfer(m_stateMap.get())) {
        qCInfo(lcOrvane()) << "Network File Transfer enabled!";
        m_networkServices << QStringLiteral("FileTransfer");
    }
    // The link's discovery broadcasts come with the discovery layer; until
    // then linked units join through the network's own links, and nothing is
    // sent on the machine's interfaces.
    qCDebug(lcOrvane()) << "Device link services" << m_networkServices << "discovery port" << port;
    m_network = kiv::makeRef<kivNetworkExchange::Network>(uuid);
}

void OrvaneApp::createProgress()
{
    const bool splash =
        !m_options.noSplashScreen
        && Configuration::boolFromText(StateMap::getPropertyString(m_stateMap.get(), "/Configuration/SplashScreen"));
    if (!splash) {
        auto* progress = new ProgressManager;
        m_progress = progress;
        m_deleteProgress = [progress] { delete progress; };
        return;
    }
    auto* window = new OrvaneSplashScreen;
    window->show();
    window->raise();
    m_progress = window;
    m_deleteProgress = [window] { window->deleteLater(); };
}

void OrvaneApp::disposeProgress()
{
    m_progress = nullptr;
    if (m_deleteProgress) {
        auto dispose = std::move(m_deleteProgress);
        m_deleteProgress = nullptr;
        dispose();
    }
}

void OrvaneApp::createMixerSimulator(int channels)
{
    qInfo() << "Mixer Simulator started with" << channels << "channels";
    m_mixerSimulator = kiv::makeRef<RefcountedStateNode>(nullptr, "Mixer", m_stateMap);
    m_mixerSimulator->createProperty("NumberOfChannels", State::makeInteger(channels, channels, channels), 0);
    for (int channel = 1; channel <= channels; ++channel)
        m_mixerSimulator->createProperty("ChannelAssignment" + std::to_string(channel), State::makeString(), 0);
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

void OrvaneApp::idle()
{
    if (m_mainProbe)
        m_mainProbe->answer();
    if (m_host)
        m_host->idle();
    // The state map's idle tick: properties written off the main thread that
    // notify only here.
    m_stateMap->processDeferredNotifications();
    if (m_client)
        m_client->idle();
    if (m_gui)
        m_gui->idle();
    if (m_zonePlayer)
        m_zonePlayer->idle();
}

void OrvaneApp::createPlayers()
{
    // The library's players under "/Client/Librarian", over the engine's
    // audio nodes; the skin reaches them as "previewController" and
    // "zoneOutController" where the product has them.
    OrvaneEngine* audio = engine();
    if (!audio || !m_client || !m_gui)
        return;
    QQmlContext* context = m_gui->view()->engine()->rootContext();
    if (audio->previewPlayer()) {
        m_preview = kiv::makeRef<PreviewController>(m_client.get(), "Librarian/Preview", m_stateMap,
                                                    audio->previewPlayer(), std::make_shared<kivFileFactory>());
        context->setContextProperty(QStringLiteral("previewController"), m_preview.get());
    }
    if (audio->zonePlayer() && audio->zonePlayerList()) {
        m_zonePlayer = kiv::makeRef<ZonePlayerController>(m_client.get(), "Librarian/ZoneOut", m_stateMap,
                                                          audio->zonePlayer(), audio->zonePlayerList());
        context->setContextProperty(QStringLiteral("zoneOutController"), m_zonePlayer.get());
    }
}

void OrvaneApp::onNumberOfDirectorySocketsChanged(int count)
{
    static int maximum = 0;
    if (count > maximum) {
        maximum = count;
        qCInfo(lcOrvaneNetwork()) << "Number of directory sockets changed:" << maximum;
    }
    if (const auto sockets = m_directorySockets ? m_directorySockets->getTranslator<IntegerTranslator>() : nullptr)
        sockets->setUnnormalized(count);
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
    if (!m_songLoaded || property != m_songLoaded.get())
        return;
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
}
