#include "Orvane/OrvaneClient.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/Controller/Database/Jobs/TrackDataLibraryHost.h"
#include "Orvane/Controller/Drives/DevicesController.h"
#include "Orvane/Configuration.h"
#include "Orvane/LibraryOpening.h"
#include "Orvane/MidiDeviceControl.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneControllers.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/ProgressManager.h"
#include "Orvane/SafeFile.h"
#include "Orvane/StateTextFile.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Controllers/LibrarianController.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Device.h"
#include "Network/Network.h"
#include "Rovuve/Core/LocationControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Pads/PreferencesControl.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace
{
const char* const kZoneOutActivePath = "/Client/Librarian/ZoneOut/Active";
// Where a library upgrade sits on the start-up progress: between the
// client's set-up (0.5) and the engine (0.6).
constexpr float kUpgradeProgressStart = 0.5f;
constexpr float kUpgradeProgressSpan = 0.1f;

QString propertyText(const kiv::refptr<Property>& property)
{
    if (!property)
        return QString();
    if (const auto list = property->getTranslator<StringListTranslator>())
        return list->string();
    if (const auto text = property->getTranslator<StringTranslator>())
        return text->string();
    return QString();
}

unsigned propertyNumber(const kiv::refptr<Property>& property)
{
    return Configuration::unsignedFromText(propertyText(property));
}

// The library's date format from the system's short date format: month
// first when the locale writes the month before the day.
std::string libraryDateFormat()
{
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    const int day = int(format.indexOf(QLatin1Char('d')));
    const int month = int(format.indexOf(QLatin1Char('M')));
    return day >= 0 && month >= 0 && month < day ? "%m/%d/%Y" : "%d/%m/%Y";
}
} // namespace

OrvaneClient::OrvaneClient(kivHost* host, kiv::refptr<StateMap> map, kiv::refptr<kivDeviceManager> deviceManager,
                           kiv::refptr<kivNetworkExchange::Network> network, kiv::refptr<JobController> jobController)
    : RefcountedStateNode(nullptr, "Client", map)
    , m_host(host)
    , m_deviceManager(std::move(deviceManager))
    , m_audioInfo(std::make_unique<OrvaneAudioInfo>())
    , m_network(std::move(network))
{
    if (jobController)
        m_jobController = kiv::WeakLink(jobController);
    StateMap* m = map.get();
    m_hasCueChannel = Configuration::hasCueChannel(m);
    m_hasZoneOut = Configuration::hasZoneOut(m);
    m_hasSpeakers = Configuration::hasSpeakers(m);
    m_hasRecorder = Configuration::hasRecorder(m);
    m_numberOfDecks = Configuration::numberOfDecks(m);
    // Drive hot-plug through UDisks, the USB slot functions and the folder
    // drives belong to the drives layer; this client gives it the slot
    // readers once it takes them (usbSlotLabel, usbSlotType).
    writeVersionFile();
}

OrvaneClient::~OrvaneClient()
{
    qCDebug(lcOrvane()) << "Waiting for Thread Pools to clear ...";
    for (QThreadPool* pool : {serialDatabaseThreadPool(), QThreadPool::globalInstance()}) {
        pool->clear();
        pool->waitForDone();
    }
    qCDebug(lcOrvane()) << "Done.";
    writeApplicationStateFile(stateMap(), kStateFileName, QStringLiteral("/Client/"));
    if (m_zoneOutActive)
        m_zoneOutActive->removeObserver(this);
    for (const kiv::refptr<Property>& observed : {m_audioDevices, m_bufferSizes, m_sampleRates})
        if (observed)
            observed->removeObserver(this);
    // The engine goes first: nothing of the client may be reached from it.
    m_engine.reset();
    m_audioProbeForCallback.store(nullptr);
    m_audioProbe.reset();
    m_controllers.reset();
    m_midiDeviceControl.reset();
    m_midiIdentifier.reset();
    setDefaultTrackDataFactory(nullptr);
    m_trackDataFactory.reset();
    m_trackDataHost.reset();
    if (const auto plugger = m_deviceManager ? m_deviceManager->hotPlugger() : nullptr) {
        // The resolvers read this client.
        plugger->setSlotLabelResolver({});
        plugger->setSlotTypeResolver({});
    }
    m_devicesController.reset();
    m_librarianController.reset();
    m_drives.clear();
    m_librarian.reset();
    m_preferences.reset();
    m_locations.reset();
    m_fileFactory.reset();
    m_timer.reset();
    m_deviceManager.reset();
}

void OrvaneClient::writeVersionFile()
{
    StateMap* m = stateMap().get();
    QJsonObject record;
    record.insert(QStringLiteral("ProductName"), Configuration::productName(m));
    record.insert(QStringLiteral("ProductCode"), Configuration::name(m));
    record.insert(QStringLiteral("Version"), QCoreApplication::applicationVersion());
    record.insert(QStringLiteral("Commit"), QCoreApplication::instance()->property("RepositoryVersion").toString());
    const QString path = OrvanePaths::versionFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!SafeFile::replaceContents(path, QJsonDocument(record).toJson(QJsonDocument::Indented), &error))
        qCWarning(lcOrvane()) << "Version file not written:" << path << error;
}

void OrvaneClient::init(IProgressInterface* progress)
{
    kiv::refptr<StateMap> map = stateMap();
    StateMap* m = map.get();
    setupLocations();

    // The client state file: what the user set under "/Client" last time.
    loadApplicationStateFile(*m, kStateFileName);

    m_timer = kiv::makeRef<OrvaneTimer>(map);
    m_preferences = kiv::makeRef<PreferencesControl>(this, map, m_timer);
    addChild(m_preferences.get());
    m_preferences->setCrashOnFreezeSwitch([](bool on) { kivFreezeDetector::setTerminateOnFreeze(on); });

    setupFileServices();
    m_librarian = std::make_shared<librarian::Librarian>();
    setupLibrary(progress);

    m_quit = createProperty("Quit", State::makeTwoState("", "", 0), 0);

    m_audioDevices = m->getProperty("/Host/AudioDevices");
    m_bufferSizes = m->getProperty("/Host/AudioDeviceBufferSizes");
    m_sampleRates = m->getProperty("/Host/AudioDeviceSampleRates");
    m_upSampleRates = m->getProperty("/Host/AudioDeviceUpSampleRates");
    const unsigned rate = propertyNumber(m_sampleRates);
    m_audioInfo->sampleRate.store(int32_t(rate == 0 ? kFallbackSampleRate : rate));
    const unsigned block = std::min<unsigned>(propertyNumber(m_bufferSizes), unsigned(m_host ? m_host->maxBlockFrames() : kivHost::kMaxBlockFrames));
    m_audioInfo->blockSize.store(int32_t(block));
    createOutputProperties();
    for (const kiv::refptr<Property>& observed : {m_audioDevices, m_bufferSizes, m_sampleRates})
        observed->addObserver(this);

    m_memoryUsed = createProperty("MemoryUsed", State::makeInteger(0, -16777216, 16777216), 0);
    m_memoryPeak = createProperty("MemoryPeak", State::makeInteger(0, -16777216, 16777216), 0);
    createProperty("Shift", State::makeTwoState("NotPressed", "Pressed", 0), ForceDefault);

    m_trackDataFactory = kiv::makeRef<LibrarianTrackDataFactory>(LibrarianTrackDataFactory::kDefaultAnalyzerCount,
                                                                 m_fileFactory);
    // The decks' track data are bound to the library's rows and save
    // through the job queue; the decks take the factory at their next load.
    m_trackDataFactory->setLibrarian(m_librarian);
    if (const auto jobs = m_jobController.lock<JobController>()) {
        m_trackDataHost = kiv::makeRef<TrackDataLibraryHost>(jobs, m_librarian, m_fileFactory);
        m_trackDataFactory->setLibrarianController(m_trackDataHost);
    }
    setDefaultTrackDataFactory(m_trackDataFactory);

    // The attached controllers' firmware: checked at once, so that an update
    // can start before anything else of the start-up.
    if (m_host) {
        m_midiIdentifier = OrvaneControllers::makeIdentifier(*m_host);
        const QString firmware = QFileInfo(StateMap::getPropertyString(m, "/Client/Locations/FirmwarePath").toString())
                                     .absoluteFilePath();
        m_midiDeviceControl = kiv::makeRef<MidiDeviceControl>(this, m_midiIdentifier.get(),
                                                              OrvaneControllers::knownDevices(*m_host), firmware);
    }
    if (m_hasZoneOut) {
        m_zoneOutActive = m->getProperty(kZoneOutActivePath);
        m_zoneOutActive->addObserver(this);
    }
}

void OrvaneClient::setupLocations()
{
    kiv::refptr<StateMap> map = stateMap();
    const QString appDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    m_locations = kiv::makeRef<LocationControl>(this, map, OrvanePaths::musicFolder());
    addChild(m_locations.get());
    const QString userData = OrvanePaths::appDataUserPath(QCoreApplication::applicationName(),
                                                          QCoreApplication::organizationName());
    m_locations->setDataPath(userData);
    const kiv::refptr<Property> statePathProperty = m_locations->createProperty("StatePath", State::makeString(), 0);
    const QString stateFolder = QDir(userData).filePath(QStringLiteral("State"));
    if (!QDir().mkpath(stateFolder))
        qCWarning(lcOrvane()) << "Could not create path" << stateFolder;
    if (const auto text = statePathProperty->getTranslator<StringTranslator>())
        text->setString(stateFolder);
    m_locations->setupLocations(appDir);
}

void OrvaneClient::setupFileServices()
{
    // Network file sharing between units and its page cache come with the
    // file-sharing layer; until then every product reads its own files.
    m_fileFactory = std::make_shared<kivFileFactory>();
    QStringList types;
    std::vector<std::string> extensions;
    for (const std::string& extension : supportedAudioFileExtensions())
        extensions.push_back(extension);
    std::sort(extensions.begin(), extensions.end());
    for (const std::string& extension : extensions)
        types << QLatin1Char('.') + QString::fromStdString(extension);
    m_supportedFileTypes = createProperty("SupportedFileTypes", State::fromQStringList(types, 0), 0);
    m_pageCacheStatisticsSwitch = createProperty("EnablePageCacheStatistics", State::makeTwoState("OFF", "ON", 0), Listed);
    m_pageCacheStatistics = createProperty("PageCacheStatistics", State::makeString(), 0);
}

void OrvaneClient::setupLibrary(IProgressInterface* progress)
{
    StateMap* m = stateMap().get();
    const std::string date = libraryDateFormat();
    m_librarian->setDateFormats(date, date + " %H:%M:%S");
    // The oldest libraries keep their cues, loops and grids in forms only
    // these steps read: without them such a drive stops at its old version.
    for (auto& step : librarian::performanceDataMigrationSteps())
        m_librarian->addMigration(std::move(step));

    // The internal library: on players and consoles in the user data folder,
    // elsewhere in the user's music folder. An old library is upgraded here,
    // which can take minutes: the work runs on a worker while this thread
    // keeps the splash screen painting its progress.
    const QString userData = OrvanePaths::appDataUserPath(QCoreApplication::applicationName(),
                                                          QCoreApplication::organizationName());
    const QString internalRoot = Configuration::isPlayerOrConsole(m) ? userData : OrvanePaths::musicFolder();
    QDir().mkpath(internalRoot);
    std::vector<DriveToOpen> wanted{{QFile::encodeName(internalRoot).toStdString(), true}};
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("extraDriveDir"))) {
        const QFileInfo extra(CommandLineArgumentParser::valueGlobal(QStringLiteral("extraDriveDir")));
        if (extra.isDir())
            wanted.push_back({QFile::encodeName(extra.absoluteFilePath()).toStdString(), false});
    }
    const auto opened = openDrivesAwayFromThisThread(m_librarian, wanted, [progress](float fraction) {
        if (progress)
            progress->updateProgress(QStringLiteral("Upgrading Library"),
                                     kUpgradeProgressStart + kUpgradeProgressSpan * std::clamp(fraction, 0.0f, 1.0f));
    });
    for (size_t i = 0; i < opened.size(); ++i) {
        if (opened[i].device) {
            m_drives.push_back(opened[i].device);
            continue;
        }
        const QString root = QFile::decodeName(QByteArray::fromStdString(wanted[i].rootPath));
        const QString reason = QString::fromStdString(opened[i].error.message());
        qCCritical(lcOrvane()).noquote() << "The library in" << root << "could not be opened:" << reason;
        // Without its internal library the program would run half-open, with
        // nowhere to keep what the user does: start-up ends with the reason.
        if (wanted[i].mainDrive) {
            if (progress)
                progress->updateProgress(reason, progress->progress());
            throw std::system_error(opened[i].error);
        }
    }
    if (!m_drives.empty() && wanted.front().mainDrive && opened.front().device)
        m_librarian->setCurrentDevice(opened.front().device);
    setupDrives();
}

void OrvaneClient::setupDrives()
{
    StateMap* m = stateMap().get();
    const kiv::refptr<JobController> jobs = m_jobController.lock<JobController>();
    // The library browser's root is the "/Client/Librarian" node; the drives'
    // controller lives below it.
    if (jobs)
        m_librarianController = kiv::makeRef<LibrarianController>(this, stateMap(), m_librarian, jobs);
    const kiv::refptr<kivDeviceHotPlugger> plugger = m_deviceManager ? m_deviceManager->hotPlugger() : nullptr;
    if (!plugger)
        return;
    // In place before the storage side starts: the mount flow reads them on
    // pool threads.
    plugger->setSlotLabelResolver([this](const QString& nativePath) { return usbSlotLabel(nativePath); });
    plugger->setSlotTypeResolver(
        [this](const QString& nativePath) { return kivDeviceHotPlugger::DeviceType(usbSlotType(nativePath)); });
    if (jobs) {
        m_devicesController = kiv::makeRef<DevicesController>(m_librarianController.get(), stateMap(), m_librarian,
                                                              plugger, jobs.get());
        // The browser's drive list follows the drives as they come and go.
        QObject::connect(m_devicesController.get(), &DevicesController::deviceAdded, m_librarianController.get(),
                         &LibrarianController::devicesChanged);
        QObject::connect(m_devicesController.get(), &DevicesController::deviceRemoved, m_librarianController.get(),
                         &LibrarianController::devicesChanged);
        m_devicesController->setNumberOfDecks(int(m_numberOfDecks));
        m_devicesController->setAutoSelectSingleSource(
            PropertyValues::twoState(m->getProperty("/Configuration/AutoSelectSingleSource").get())
            || CommandLineArgumentParser::isSetGlobal(QStringLiteral("enableAutoSelectSingleSource")));
    }
    // UDisks is the unit's: away from it (a root prefix is set) the machine's
    // own drives are never mounted.
    if (Configuration::isPlayerOrConsole(m) && OrvanePaths::rootPrefix().isEmpty()) {
        plugger->setSupportedFileSystems(kivDeviceHotPlugger::FAT32 | kivDeviceHotPlugger::ExFat
                                         | kivDeviceHotPlugger::FOLDER_FS);
        plugger->startUDisks();
    }
    if (m_devicesController)
        m_devicesController->start();
    // A folder offered as a drive on the command line (the desktop's drive).
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("extraDriveDir"))) {
        const QFileInfo extra(CommandLineArgumentParser::valueGlobal(QStringLiteral("extraDriveDir")));
        if (extra.isDir())
            plugger->registerFolderDrive(extra.absoluteFilePath(), kivDeviceHotPlugger::FolderDriveType::DEMO, QString(),
                                         QStringLiteral("SolvarZelto"), false, false);
    }
}

QStringList OrvaneClient::outputChannelNamesFor(int channelCount)
{
    if (channelCount < 0)
        return {};
    if (channelCount == 0)
        return {QStringLiteral("No Output channels available")};
    if (channelCount == 1)
        return {QStringLiteral("Audio Output 1")};
    QStringList names;
    for (int pair = 0; pair < channelCount / 2; ++pair)
        names << QStringLiteral("Audio Output %1/%2").arg(2 * pair + 1).arg(2 * pair + 2);
    return names;
}

QStringList OrvaneClient::outputChannelNames() const
{
    kivCombinedDevice* device = m_host ? m_host->currentAudioDevice() : nullptr;
    if (!device)
        return {};
    const kiv::refptr<kivDevice> current = device->currentDevice();
    const auto* audio = dynamic_cast<kivAudioDevice*>(current.get());
    return outputChannelNamesFor(audio ? int(audio->getNumChannels()) : -1);
}

void OrvaneClient::selectOutput(const kiv::refptr<Property>& output, const QStringList& names, int index)
{
    output->set(State::fromQStringListWithIndex(names, index, index, 0), true);
}

void OrvaneClient::createOutputProperties()
{
    const QStringList names = outputChannelNames();
    const State initial = State::fromQStringListWithIndex(names, 0, 0, 0);
    m_masterOutput = createProperty("MasterOutput", initial, Observe | Listed);
    m_cueOutput = createProperty("CueOutput", initial, Observe | Listed);
    m_speakerOutput = createProperty("SpeakerOutput", initial, Observe | Listed);
    for (const kiv::refptr<Property>& output : {m_masterOutput, m_cueOutput, m_speakerOutput})
        stateChanged(output.get());
}

void OrvaneClient::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_audioDevices.get()) {
        const QString device = propertyText(m_audioDevices);
        if (device == m_currentAudioDevice)
            return;
        m_currentAudioDevice = device;
        kivCombinedDevice* combined = m_host ? m_host->currentAudioDevice() : nullptr;
        const kiv::refptr<kivDevice> current = combined ? combined->currentDevice() : kiv::refptr<kivDevice>();
        const auto* audio = dynamic_cast<kivAudioDevice*>(current.get());
        if (!audio)
            return;
        const int channels = int(audio->getNumChannels());
        const int pairs = std::max(1, channels / 2);
        const QStringList names = outputChannelNamesFor(channels);
        const int master = std::max(0, int(names.indexOf(propertyText(m_masterOutput))));
        int cue = int(names.indexOf(propertyText(m_cueOutput)));
        if (channels > 1 && m_hasCueChannel)
            cue = 1 % pairs;
        int speaker = int(names.indexOf(propertyText(m_speakerOutput)));
        if (channels > 3 && m_hasSpeakers)
            speaker = 2 % pairs;
        selectOutput(m_masterOutput, names, master);
        selectOutput(m_cueOutput, names, cue);
        selectOutput(m_speakerOutput, names, speaker);
        return;
    }
    auto indexOf = [property] {
        const auto list = property->getTranslator<StringListTranslator>();
        return list ? list->index() : -1;
    };
    if (property == m_masterOutput.get()) {
        m_masterPair.store(indexOf(), std::memory_order_relaxed);
    } else if (property == m_cueOutput.get()) {
        m_cuePair.store(indexOf(), std::memory_order_relaxed);
    } else if (property == m_speakerOutput.get()) {
        m_speakerPair.store(indexOf(), std::memory_order_relaxed);
    } else if (property == m_sampleRates.get()) {
        if (m_engine) {
            const unsigned rate = propertyNumber(m_sampleRates);
            m_audioInfo->sampleRate.store(int32_t(rate == 0 ? kFallbackSampleRate : rate));
        }
    } else if (property == m_zoneOutActive.get()) {
        const auto active = property->getTranslator<TwoStateTranslator>();
        m_zoneOutPlayerActive.store(active && active->state(), std::memory_order_relaxed);
    }
}

// AUDIO THREAD
void OrvaneClient::processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels,
                                float** outputs, int32_t frames)
{
    if (kivFreezeDetector::Probe* probe = m_audioProbeForCallback.load(std::memory_order_acquire))
        probe->answer();
    OrvaneEngine* engine = m_engine.get();
    if (engine && outputs && outputChannels > 0) {
        // The engine plays its main mix on the card's first pair: the pair
        // the user chose for the master output takes its place. Deck, cue and
        // zone routing beyond that is the engine's.
        constexpr int32_t kMaxChannels = kivHost::kPointerCapacity;
        float* routed[kMaxChannels];
        const int32_t count = std::min(outputChannels, kMaxChannels);
        std::memcpy(routed, outputs, sizeof(float*) * size_t(count));
        const int32_t pairs = count / 2;
        const int master = m_masterPair.load(std::memory_order_relaxed);
        if (pairs > 1 && master > 0) {
            const int32_t pair = master % pairs;
            std::swap(routed[0], routed[2 * pair]);
            std::swap(routed[1], routed[2 * pair + 1]);
        }
        engine->processAudio(context, inputChannels, inputs, count, routed, frames);
    } else if (engine) {
        engine->processAudio(context, inputChannels, inputs, outputChannels, outputs, frames);
    }
    m_audioProcessed.store(true, std::memory_order_relaxed);
}

// AUDIO THREAD
void OrvaneClient::processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message)
{
    if (OrvaneEngine* engine = m_engine.get())
        engine->processMidi(device, count, message);
}

bool OrvaneClient::setSampleRate(uint32_t rate)
{
    m_audioInfo->sampleRate.store(int32_t(rate), std::memory_order_relaxed);
    OrvaneEngine* engine = m_engine.get();
    return engine ? engine->setSampleRate(rate) : false;
}

void OrvaneClient::createEngine()
{
    kiv::refptr<StateMap> map = stateMap();
    StateMap* m = map.get();
    // The engine's state file; one written for another product configuration
    // restores nothing.
    loadApplicationStateFile(*m, OrvaneEngine::kStateFileName);
    const kiv::refptr<Property> storedConfiguration = m->getProperty("/Rovuve/Configuration");
    m->lookupStoredValue("/Rovuve/Configuration", State::makeString());
    if (propertyText(storedConfiguration) != Configuration::name(m))
        m->releaseDeSerializer();

    auto engine = kiv::makeRef<OrvaneEngine>(map, m_timer);
    if (const QVariant rate = StateMap::getPropertyString(m, "/Configuration/SampleRate"); rate.isValid()) {
        const unsigned value = Configuration::unsignedFromText(rate);
        if (const auto list = m_sampleRates->getTranslator<StringListTranslator>())
            list->setString(QString::number(value));
        m_audioInfo->sampleRate.store(int32_t(value));
    }
    if (Configuration::hasDefaultBufferSize(m)) {
        if (const auto list = m_bufferSizes->getTranslator<StringListTranslator>())
            list->setString(QString::number(Configuration::defaultBufferSize(m)));
    }
    if (const QVariant rate = StateMap::getPropertyString(m, "/Configuration/UpsamplingRate"); rate.isValid()) {
        if (const auto list = m_upSampleRates->getTranslator<StringListTranslator>())
            list->setString(QString::number(Configuration::unsignedFromText(rate)));
    }
    const auto upsampling = m_upSampleRates->getTranslator<StringListTranslator>();
    qCInfo(lcOrvane()) << "Sample rate:" << m_audioInfo->sampleRate.load();
    qCInfo(lcOrvane()) << "Upsampling rates:" << (upsampling ? upsampling->entries() : QStringList());
    if (m_audioInfo->sampleRate.load() == 0)
        m_audioInfo->sampleRate.store(kFallbackSampleRate);

    engine->setNetwork(m_network);
    engine->initialize();
    if (kivCombinedDevice* device = m_host ? m_host->currentAudioDevice() : nullptr)
        engine->setAudioFormat(device->getSampleRate(), device->getBufferSize());
    else
        engine->setAudioFormat(unsigned(m_audioInfo->sampleRate.load()), unsigned(m_audioInfo->blockSize.load()));
    m_engine = engine;
}

void OrvaneClient::setupAssignments()
{
    if (!m_host)
        return;
    // Preset assignments wait while a controller still needs a firmware
    // update, so that the update runs first.
    bool firmwareCurrent = true;
    if (m_midiDeviceControl && m_midiIdentifier) {
        for (const kiv::refptr<kivIdentifiedMidiDevice>& device : m_midiIdentifier->identifiedDevices()) {
            if (!device)
                continue;
            const QString name = QString::fromStdString(device->name());
            const QString version = m_midiDeviceControl->deviceVersion(name);
            if (version.isEmpty())
                continue;
            FirmwareInfo info;
            if (readFirmwareInfo(info, m_midiDeviceControl->firmwareRoot() + QDir::separator() + name)
                && info.version != version) {
                firmwareCurrent = false;
                break;
            }
        }
    }
    m_controllers = std::make_unique<OrvaneControllers>(*m_host, stateMap(), this, m_midiIdentifier.get(),
                                                        firmwareCurrent);
}

int OrvaneClient::memoryFigureFromStatus(QIODevice& status)
{
    static const QRegularExpression pattern(QStringLiteral("VmSize:\\s*([0-9]*)\\s*([a-zA-Z]*)"));
    while (!status.atEnd()) {
        const QString line = QString::fromLatin1(status.readLine());
        if (!line.startsWith(QLatin1String("VmSize:")))
            continue;
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        if (match.captured(2) != QLatin1String("kB"))
            return 0;
        return int(std::lround(match.captured(1).toDouble() / 1024.0));
    }
    return 0;
}

void OrvaneClient::idle()
{
    if (m_audioProcessed.load(std::memory_order_relaxed) && m_firstAudioPending) {
        m_firstAudioPending = false;
        m_audioProbe = kivFreezeDetector::createProbe(kivFreezeDetector::Controller::instance(), QStringLiteral("Audio"));
        m_audioProbeForCallback.store(m_audioProbe.data(), std::memory_order_release);
    }
    if (++m_idleCounter < kMetricsEveryIdleCalls)
        return;
    m_idleCounter = 0;
    // Page-cache figures come with network file sharing, which has the cache.
    updateMemoryMetrics();
    purgeLibraryCaches();
}

void OrvaneClient::updateMemoryMetrics()
{
    QFile status(m_statusFile);
    const int figure = status.open(QIODevice::ReadOnly) ? memoryFigureFromStatus(status) : 0;
    if (const auto used = m_memoryUsed ? m_memoryUsed->getTranslator<IntegerTranslator>() : nullptr)
        used->setUnnormalized(figure);
    const auto peak = m_memoryPeak ? m_memoryPeak->getTranslator<IntegerTranslator>() : nullptr;
    if (!peak || peak->getUnnormalizedInt() >= figure)
        return;
    peak->setUnnormalized(figure);
    if (m_memoryWarningThresholdMb < figure) {
        qWarning() << "void OrvaneClient::updateMemoryMetrics()"
                   << "MEMORY WARNING: Memory exceeded a Threshold; Current:" << figure << "MB";
        m_memoryWarningThresholdMb += kMemoryWarningStepMb;
    }
}

void OrvaneClient::purgeLibraryCaches()
{
    if (!m_librarian)
        return;
    // The database references are copied out first; the caches are then
    // purged under their own short locks.
    std::vector<std::shared_ptr<librarian::Database>> databases;
    for (const std::shared_ptr<librarian::Device>& device : m_librarian->devices())
        for (std::shared_ptr<librarian::Database>& database : device->getDatabases())
            databases.push_back(std::move(database));
    for (const std::shared_ptr<librarian::Database>& database : databases)
        database->purgeCaches();
}

QString OrvaneClient::usbSlotValue(const QString& key, const QString& devicePath, StateMap* map)
{
    for (int slot = 1;; ++slot) {
        const std::string prefix = "/Configuration/USBSlot/" + std::to_string(slot) + "/";
        if (!map || !map->hasProperty(prefix + "Id"))
            return QString();
        const QVariant id = StateMap::getPropertyString(map, prefix + "Id");
        if (!id.isValid())
            return QString();
        if (devicePath.contains(id.toString())) {
            const QVariant value = map->hasProperty(prefix + key.toStdString())
                                       ? StateMap::getPropertyString(map, prefix + key.toStdString())
                                       : QVariant();
            return value.isValid() ? value.toString() : QString();
        }
    }
}

QString OrvaneClient::usbSlotLabel(const QString& devicePath) const
{
    return usbSlotValue(QStringLiteral("Label"), devicePath, stateMap().get());
}

int OrvaneClient::usbSlotType(const QString& devicePath) const
{
    bool ok = false;
    const int type = usbSlotValue(QStringLiteral("Type"), devicePath, stateMap().get()).toInt(&ok);
    return ok ? type : 0;
}

std::pair<bool, std::string> OrvaneClient::folderDriveInfo(const std::string&) const
{
    return {false, std::string()};
}
