#pragma once

#include "Orvane/FreezeDetector.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"

#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/OrvaneTimer.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QTimer>

#include <memory>

struct ApplicationLifetime;
class OrvaneControllers;
class UnideckModel;

// The application shell: builds the state map, loads the product configuration,
// writes the version record, brings up the GUI and answers the main thread's
// freeze probe from its idle step.
//
// Main thread only; created and deleted by the lifetime run. The shell creates
// no skin, library or device link: the GUI shows the program's own minimal
// main QML. The engine and its mixer, built from the product configuration,
// are the audio host's client.
class OrvaneApp : public QObject, public Property::Observer, public kiv::refcounted
{
    Q_OBJECT

public:
    OrvaneEngine* engine() const { return m_engine.get(); }
    // The idle step's period; it answers the "Main" probe.
    static constexpr int kIdleIntervalMs = 40;

    explicit OrvaneApp(kivFreezeDetector::ProbePtr mainProbe);
    ~OrvaneApp() override;

    bool initialize();

    kiv::refptr<StateMap> stateMap() const { return m_stateMap; }
    QQuickView* view() const { return m_view; }
    OrvaneScriptRoot* scriptRoot() const { return m_scriptRoot.get(); }
    // Only on the "Unideck" configuration; null on every other.
    UnideckModel* unideckModel() const { return m_unideckModel.get(); }

    // The configuration name: the option "configuration", else the product code,
    // else (a machine without a device tree) the desktop configuration.
    static QString configurationName();
    static QString configurationResource(const QString& name);
    // The names of the built-in configurations, sorted.
    static QStringList knownConfigurations();
    // Loads the configuration of that name into "/Configuration"; false when none exists.
    static bool loadConfiguration(StateMap* map, const QString& name);

    void stateChanged(Property* property) override;

    static constexpr const char* kDesktopConfiguration = "Desktop";

    // The one line that tells a user the program is up: configuration, audio
    // device and number of decks.
    QString readyMessage() const;

public slots:
    void idle();

private:
    void writeVersionFile();
    bool createGui();
    void createHost();
    void createEngine();
    // Loads the file onto deck 1 through the state map and plays it once it
    // has loaded.
    void loadAndPlay(const QString& path);

    kivFreezeDetector::ProbePtr m_mainProbe;
    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<kivHost> m_host;
    std::unique_ptr<OrvaneControllers> m_controllers;
    kiv::refptr<OrvaneTimer> m_timer;
    kiv::refptr<OrvaneEngine> m_engine;
    kiv::refptr<StateNode> m_guiNode;
    kiv::refptr<StateNode> m_scriptedNode;
    kiv::refptr<OrvaneScriptRoot> m_scriptRoot;
    kiv::refptr<Property> m_quitProperty;
    kiv::refptr<Property> m_songLoaded;
    QPointer<QQuickView> m_view;
    std::unique_ptr<UnideckModel> m_unideckModel;
    QTimer m_idleTimer;
};
