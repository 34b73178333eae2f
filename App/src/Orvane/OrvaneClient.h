#pragma once

#include "Orvane/FreezeDetector.h"

#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class IProgressInterface;
class JobController;
class LibrarianController;
class LibrarianTrackDataFactory;
class LocationControl;
class MidiDeviceControl;
class MidiDeviceIdentifier;
class OrvaneControllers;
class OrvaneEngine;
class OrvaneTimer;
class PreferencesControl;
class QIODevice;
class TrackDataLibraryHost;
class kivFileFactory;
namespace kivNetworkExchange
{
class Network;
}
namespace librarian
{
class Device;
class Librarian;
}

// The sample rate and block size the engine is told about.
struct OrvaneAudioInfo
{
    virtual ~OrvaneAudioInfo() = default;
    std::atomic<int32_t> sampleRate{44100};
    std::atomic<int32_t> blockSize{1024};
};

// The client: owner of the library side of the program (the library and its
// drives, the locations, the preferences, the file layer, the attached
// controllers' firmware and assignments, the client state file under
// "/Client") and the audio host's client, which hands every audio block to
// the engine on the channels the user chose for the master, cue and speaker
// outputs.
//
// Threads: made, set up, idled and destroyed on the main thread. The audio
// callbacks (processAudio, processMidi, setSampleRate) run on the host's
// audio threads: they read only relaxed atomics and the engine, and never
// allocate, lock or log. Ownership: kiv::refcounted, held by the application
// object; it owns what it creates and releases it in its destructor, after it
// has drained the thread pools and written "OrvaneClientState.json".
class DevicesController;

class OrvaneClient : public QObject, public kivClient, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kMetricsEveryIdleCalls = 101;
    static constexpr int kFirstMemoryWarningMb = 1500;
    static constexpr int kMemoryWarningStepMb = 100;
    // The rate the engine starts from when the host reports none.
    static constexpr int kFallbackSampleRate = 44666;
    static constexpr const char* kStateFileName = "OrvaneClientState.json";

    OrvaneClient(kivHost* host, kiv::refptr<StateMap> map, kiv::refptr<kivDeviceManager> deviceManager,
                 kiv::refptr<kivNetworkExchange::Network> network, kiv::refptr<JobController> jobController);
    ~OrvaneClient() override;

    // The client's set-up, the engine and the controller assignments, in the
    // order the bring-up calls them.
    void init(IProgressInterface* progress);
    void createEngine();
    void setupAssignments();

    // kivClient: AUDIO THREAD.
    void processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels, float** outputs,
                      int32_t frames) override;
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message) override;
    bool setSampleRate(uint32_t rate) override;

    void stateChanged(Property* property) override;

    // "Audio Output 1/2" … for the current output device; see the table in
    // outputChannelNamesFor.
    QStringList outputChannelNames() const;
    // An empty list below zero channels (no device), "No Output channels
    // available" for none, "Audio Output 1" for one, one pair name per full
    // pair otherwise.
    static QStringList outputChannelNamesFor(int channelCount);

    // The product's USB slot table ("/Configuration/USBSlot/<n>/…"): the value
    // of a key for the first slot whose "Id" occurs in the device path.
    static QString usbSlotValue(const QString& key, const QString& devicePath, StateMap* map);
    QString usbSlotLabel(const QString& devicePath) const;
    // The slot's drive type; 0 (unknown) when it has none or not a number.
    int usbSlotType(const QString& devicePath) const;
    // Whether the path is a registered folder drive, and its kind ("Demo",
    // "Dropbox", else empty). No folder drives are registered yet.
    std::pair<bool, std::string> folderDriveInfo(const std::string& path) const;

    // The megabytes of "VmSize:" in a /proc/<pid>/status text; 0 without a
    // line in kB.
    static int memoryFigureFromStatus(QIODevice& status);

    OrvaneEngine* engine() const { return m_engine.get(); }
    const kiv::refptr<OrvaneEngine>& engineReference() const { return m_engine; }
    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    const kiv::refptr<LibrarianTrackDataFactory>& trackDataFactory() const { return m_trackDataFactory; }
    MidiDeviceControl* midiDeviceControl() const { return m_midiDeviceControl.get(); }
    OrvaneControllers* controllers() const { return m_controllers.get(); }
    PreferencesControl* preferences() const { return m_preferences.get(); }
    const OrvaneAudioInfo& audioInfo() const { return *m_audioInfo; }
    int idleCounter() const { return m_idleCounter; }
    int memoryWarningThresholdMb() const { return m_memoryWarningThresholdMb; }
    bool firstAudioPending() const { return m_firstAudioPending; }
    int masterPairIndex() const { return m_masterPair.load(std::memory_order_relaxed); }
    int cuePairIndex() const { return m_cuePair.load(std::memory_order_relaxed); }
    int speakerPairIndex() const { return m_speakerPair.load(std::memory_order_relaxed); }
    // The drives the library opened at start: the internal library and an
    // extra folder drive ("extraDriveDir").
    const std::vector<std::shared_ptr<librarian::Device>>& drives() const { return m_drives; }
    // The drives as the library and the user interface see them; null without
    // a job controller or hot-plug service.
    DevicesController* devicesController() const { return m_devicesController.get(); }
    // The library browser's root ("/Client/Librarian"); null without a job
    // controller or hot-plug service.
    const kiv::refptr<LibrarianController>& librarianController() const { return m_librarianController; }

    // The status text read by updateMemoryMetrics; a test gives its own.
    void setStatusFile(const QString& path) { m_statusFile = path; }

public slots:
    void idle();

private:
    void writeVersionFile();
    void setupLocations();
    void setupFileServices();
    void setupLibrary(IProgressInterface* progress);
    void setupDrives();
    void createOutputProperties();
    void updateMemoryMetrics();
    void purgeLibraryCaches();
    // Writes a string list over names with one selected index.
    static void selectOutput(const kiv::refptr<Property>& output, const QStringList& names, int index);

    kivHost* m_host;
    kiv::refptr<OrvaneEngine> m_engine;
    kiv::refptr<kivDeviceManager> m_deviceManager;
    std::atomic<bool> m_audioProcessed{false};
    bool m_firstAudioPending = true;
    kiv::refptr<Property> m_quit;
    kiv::refptr<Property> m_memoryUsed, m_memoryPeak;
    kiv::refptr<Property> m_pageCacheStatisticsSwitch, m_pageCacheStatistics;
    kiv::refptr<OrvaneTimer> m_timer;
    int m_idleCounter = 0;
    int m_memoryWarningThresholdMb = kFirstMemoryWarningMb;
    kiv::refptr<Property> m_audioDevices;
    kiv::refptr<Property> m_masterOutput, m_cueOutput, m_speakerOutput;
    kiv::refptr<Property> m_sampleRates, m_upSampleRates, m_bufferSizes;
    kiv::refptr<Property> m_supportedFileTypes;
    kiv::refptr<Property> m_zoneOutActive;
    std::unique_ptr<OrvaneAudioInfo> m_audioInfo;
    std::atomic<int> m_masterPair{0}, m_cuePair{0}, m_speakerPair{0};
    std::shared_ptr<kivFileFactory> m_fileFactory;
    QString m_currentAudioDevice;
    kiv::refptr<LocationControl> m_locations;
    kiv::refptr<PreferencesControl> m_preferences;
    kiv::refptr<LibrarianTrackDataFactory> m_trackDataFactory;
    kiv::refptr<TrackDataLibraryHost> m_trackDataHost;
    kiv::refptr<kivNetworkExchange::Network> m_network;
    kiv::WeakLink m_jobController;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::vector<std::shared_ptr<librarian::Device>> m_drives;
    kiv::refptr<LibrarianController> m_librarianController;
    kiv::refptr<DevicesController> m_devicesController;
    bool m_hasCueChannel = false, m_hasZoneOut = false, m_hasSpeakers = false, m_hasRecorder = false;
    std::atomic<bool> m_zoneOutPlayerActive{false};
    unsigned m_numberOfDecks = 0;
    std::unique_ptr<MidiDeviceIdentifier> m_midiIdentifier;
    kiv::refptr<MidiDeviceControl> m_midiDeviceControl;
    std::unique_ptr<OrvaneControllers> m_controllers;
    // The freeze watchdog's "Audio" probe, made once the first audio block
    // ran (a machine without any audio device has no audio thread to watch);
    // the audio callback reads it through the atomic.
    kivFreezeDetector::ProbePtr m_audioProbe;
    std::atomic<kivFreezeDetector::Probe*> m_audioProbeForCallback{nullptr};
    QString m_statusFile = QStringLiteral("/proc/self/status");
};
