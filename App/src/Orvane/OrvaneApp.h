#pragma once

#include "Orvane/FreezeDetector.h"
#include "Orvane/OrvaneGUI.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"

#include "Rovuve/Audio/Host/kivHost.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class DebugController;
class IProgressInterface;
class JobController;
class OrvaneClient;
class OrvaneEngine;
class OrvaneScriptRoot;
class PreviewController;
class ZonePlayerController;
class ProgressManager;
class RefcountedStateNode;
class UnideckModel;
namespace kivNetworkExchange
{
class Network;
}

// The application object: brings the program up in a fixed order, each step
// reported on the start-up progress (the splash window or, without one, the
// log): the state map, the product configuration, the debug switchboard
// ("aaa"), the device link, the progress display, the file system, the host,
// the job controller, the client, the engine and the GUI; then the controller
// assignments, the client as the host's client, the 40 ms idle timer and the
// freeze checker. Its destructor takes everything down in the reverse order.
//
// Main thread only; created and deleted by the lifetime run.
class OrvaneApp : public QObject, public Property::Observer, public kiv::refcounted
{
    Q_OBJECT

public:
    // The idle step's period; it answers the "Main" probe.
    static constexpr int kIdleIntervalMs = 40;
    static constexpr const char* kDesktopConfiguration = "Desktop";

    // What the command line decides; tests set their own.
    struct Options
    {
        QString configuration; // empty: the option "configuration", else the product code
        bool noSplashScreen = false;
        bool dumpBigLog = false;
        int simulateMixerChannels = 0; // 0: no mixer simulation
        bool simulateMixerInvalid = false;
        OrvaneGUI::Options gui;
        static Options fromCommandLine();
    };

    explicit OrvaneApp(kivFreezeDetector::ProbePtr mainProbe);
    OrvaneApp(kivFreezeDetector::ProbePtr mainProbe, Options options);
    ~OrvaneApp() override;

    bool initialize();

    kiv::refptr<StateMap> stateMap() const { return m_stateMap; }
    QQuickView* view() const { return m_gui ? m_gui->view() : nullptr; }
    OrvaneScriptRoot* scriptRoot() const { return m_gui ? m_gui->scriptRoot() : nullptr; }
    OrvaneGUI* gui() const { return m_gui.get(); }
    OrvaneClient* client() const { return m_client.get(); }
    OrvaneEngine* engine() const;
    kivHost* host() const { return m_host.get(); }
    // Only on the "Unideck" configuration; null on every other.
    UnideckModel* unideckModel() const { return m_gui ? m_gui->unideckModel() : nullptr; }
    // The library's players, where the engine has them (null otherwise).
    PreviewController* previewController() const { return m_preview.get(); }
    ZonePlayerController* zonePlayerController() const { return m_zonePlayer.get(); }
    // The services the device link runs (empty without "/Configuration/Network").
    const QStringList& networkServices() const { return m_networkServices; }
    const kiv::refptr<kivNetworkExchange::Network>& network() const { return m_network; }

    // The configuration name: the option "configuration", else the product code,
    // else (a machine without a device tree) the desktop configuration.
    static QString configurationName();
    static QString configurationResource(const QString& name);
    // The names of the built-in configurations, sorted.
    static QStringList knownConfigurations();
    // Loads the configuration of that name into "/Configuration"; false when none exists.
    static bool loadConfiguration(StateMap* map, const QString& name);

    // The one line that tells a user the program is up: configuration, audio
    // device and number of decks.
    QString readyMessage() const;

    // The step the job controller is made in: the job controller is not part
    // of this build yet, so it makes none and says so once.
    static kiv::refptr<JobController> createJobController(const kiv::refptr<StateMap>& map, kivHost& host);

    // The deck-1 track of "loadTrack" starts playing once it has loaded.
    void stateChanged(Property* property) override;

public slots:
    void idle();
    void onNumberOfDirectorySocketsChanged(int count);

private:
    void createNetwork();
    void createProgress();
    void disposeProgress();
    void report(const char* text, float value);
    void createMixerSimulator(int channels);
    // Loads the file onto deck 1 through the state map and plays it once it
    // has loaded.
    void loadAndPlay(const QString& path);
    void createPlayers();

    const Options m_options;
    kiv::refptr<kivHost> m_host;
    kiv::refptr<OrvaneClient> m_client;
    kiv::refptr<OrvaneGUI> m_gui;
    kiv::refptr<PreviewController> m_preview;
    kiv::refptr<ZonePlayerController> m_zonePlayer;
    QTimer m_idleTimer;
    kiv::refptr<Property> m_directorySockets;
    kiv::refptr<Property> m_networkId;
    IProgressInterface* m_progress = nullptr;
    std::function<void()> m_deleteProgress;
    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<kivNetworkExchange::Network> m_network;
    QStringList m_networkServices;
    kiv::refptr<JobController> m_jobController;
    kiv::refptr<DebugController> m_debugController;
    kiv::refptr<RefcountedStateNode> m_mixerSimulator;
    kivFreezeDetector::ProbePtr m_mainProbe;
    kiv::refptr<Property> m_songLoaded;
};
