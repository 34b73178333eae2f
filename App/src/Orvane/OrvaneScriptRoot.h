#pragma once

#include "Orvane/QuitReasons.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <atomic>

class StateMap;
class StateNode;
class ITrackData;
class LibrarianController;
class JobController;
class NetworkApplicationVersionObserver;
class RecordingViewStateController;
class PowerStatusControlInterface;
class QmlMidiDeviceObject;
class QObjProperty;
class QObjColorProperty;
class TrackRenderer;
class DrumPatternRenderer;
class OrvaneWindowHandler;

// The one object through which the GUI's QML reaches the application (context
// property "Orvane"): state-map properties, build and product questions, track
// data of the decks, models and renderers, quitting, and file, URL and text
// helpers.
//
// GUI thread only, except the quit-reason recording, which controller script
// threads call too. Created once by the GUI and destroyed with it; it holds the
// state map weakly and answers neutrally once the map is gone. Its slots never
// throw: failures are returned texts or log lines.
class OrvaneScriptRoot : public QObject, public Property::Observer, public kiv::refcounted, public ShutdownInterface
{
    Q_OBJECT
    Q_PROPERTY(QmlMidiDeviceObject* qmlMidiDeviceObject READ qmlMidiDeviceObject NOTIFY qmlMidiDeviceObjectChanged)
    Q_PROPERTY(ITrackData* trackDataDeck1 READ trackDataDeck1 NOTIFY trackDataDeck1Changed)
    Q_PROPERTY(ITrackData* trackDataDeck2 READ trackDataDeck2 NOTIFY trackDataDeck2Changed)
    Q_PROPERTY(ITrackData* trackDataDeck3 READ trackDataDeck3 NOTIFY trackDataDeck3Changed)
    Q_PROPERTY(ITrackData* trackDataDeck4 READ trackDataDeck4 NOTIFY trackDataDeck4Changed)
    Q_PROPERTY(LibrarianController* librarianController READ librarianController NOTIFY librarianControllerChanged)
    Q_PROPERTY(JobController* jobController READ jobController NOTIFY jobControllerChanged)
    Q_PROPERTY(NetworkApplicationVersionObserver* networkApplicationVersionObserver READ
                   networkApplicationVersionObserver NOTIFY networkApplicationVersionObserverChanged)
    Q_PROPERTY(RecordingViewStateController* recordingViewController READ recordingViewController NOTIFY
                   recordingViewControllerChanged)
    Q_PROPERTY(PowerStatusControlInterface* powerStatusControl READ powerStatusControl NOTIFY powerStatusControlChanged)
    Q_PROPERTY(bool bypassQuitFilter READ bypassQuitFilter WRITE setBypassQuitFilter NOTIFY bypassQuitFilterChanged)
    Q_PROPERTY(bool trackPreviewsFeature READ getTrackPreviewsFeature CONSTANT)

public:
    // Upper bound of executeCommand: well below the freeze watchdog's timeout of
    // the GUI thread, so a hanging command is ended before the program is.
    static constexpr int kExecuteCommandTimeoutMs = 10000;
    static constexpr int kFreezeSleepMs = 100000000;

    OrvaneScriptRoot(StateMap* stateMap, QWindow* window, kiv::refptr<LibrarianTrackDataFactory> trackDataFactory);
    ~OrvaneScriptRoot() override;

    // Set by the GUI; none is visible to QML.
    void setTrackDataDeck1(kiv::refptr<ITrackData> data);
    void setTrackDataDeck2(kiv::refptr<ITrackData> data);
    void setTrackDataDeck3(kiv::refptr<ITrackData> data);
    void setTrackDataDeck4(kiv::refptr<ITrackData> data);
    void setLibrarianController(kiv::refptr<LibrarianController> controller);
    void setJobController(kiv::refptr<JobController> controller);
    void setNetworkApplicationVersionObserver(kiv::refptr<NetworkApplicationVersionObserver> observer);
    void setRecordingViewController(kiv::refptr<RecordingViewStateController> controller);
    void setPowerStatusControl(PowerStatusControlInterface* control);
    // The GUI's node "/GUI/Scripted", where createProperty puts QML's own properties.
    void setScriptedNode(kiv::refptr<StateNode> node);

    // Folders the file slots may touch (the skins' and the user data's). Paths
    // outside them are refused. Empty: every file slot refuses.
    void setAllowedFileRoots(const QStringList& folders);
    bool isAllowedFilePath(const QString& path) const;
    // executeCommand's limit; tests shorten it.
    void setCommandTimeoutMs(int timeoutMs) { m_commandTimeoutMs = timeoutMs; }

    QmlMidiDeviceObject* qmlMidiDeviceObject() const;
    ITrackData* trackDataDeck1() const;
    ITrackData* trackDataDeck2() const;
    ITrackData* trackDataDeck3() const;
    ITrackData* trackDataDeck4() const;
    LibrarianController* librarianController() const;
    JobController* jobController() const;
    NetworkApplicationVersionObserver* networkApplicationVersionObserver() const;
    RecordingViewStateController* recordingViewController() const;
    PowerStatusControlInterface* powerStatusControl() const;
    bool bypassQuitFilter() const { return m_bypassQuitFilter; }
    void setBypassQuitFilter(bool bypass);
    bool getTrackPreviewsFeature() const;

    void stateChanged(Property* property) override;

    // The process-wide quit state.
    static QuitReasons::Reason currentQuitReason();
    static void setCurrentQuitReason(QuitReasons::Reason reason);

signals:
    void bypassQuitFilterChanged();
    void debugValueChanged();
    void orvaneReadyChanged();
    void trackDataDeck1Changed();
    void trackDataDeck2Changed();
    void trackDataDeck3Changed();
    void trackDataDeck4Changed();
    void librarianControllerChanged();
    void jobControllerChanged();
    void networkApplicationVersionObserverChanged();
    void recordingViewControllerChanged();
    void powerStatusControlChanged();
    void qmlMidiDeviceObjectChanged();
    void syncManagerFeatureChanged();

public slots:
    bool isBetaBuild() const { return true; }
    bool isInternalBuild() const { return false; }
    bool isQmlAutoTestingEnabled() const { return false; }
    QString getBuildByline() const { return QString(); }
    void raise();
    StateMap* stateMap() const;
    bool createProperty(const QString& name, bool persistent, int type);
    QObjProperty* getProperty(const QString& path);
    QObjColorProperty* getColorProperty(const QString& path);
    QString localMusicFolder() const;
    bool isFeatureDropboxOn() const;
    bool isDropboxInstalled() const;
    QString version() const;
    QString applicationId() const;
    QString productCode() const;
    void setDebugValue(const QString& name, const QString& value);
    QString debugValue(const QString& name) const;
    QString abbreviate(const QString& str, int availableSpace, const QFont& font) const;
    void sleepFor(int msecs) const;
    QString getOperatingSystem() const { return QStringLiteral("Linux"); }
    bool isRadxa() const { return true; }
    bool isKIVDJ() const;
    bool isKS41() const;
    bool isUnideck() const;
    bool isTB31() const;
    bool isTB36() const;
    bool isTF31() const;
    bool isWM58() const;
    bool isPlayer() const;
    bool motorizedPlatters() const;
    bool masterlessSync() const;
    QString micAttenuation() const;
    QString configurationName() const;
    uint numberOfDecks() const;
    void fullscreenWindowOnScreen(QWindow* window, int location, int visibility);
    void showOnScreenKeyboard() {}
    void hideOnScreenKeyboard() {}
    TrackRenderer* createTrackRenderer();
    DrumPatternRenderer* createDrumPatternRenderer();
    void setGeometry(int width, int height);
    QAbstractItemModel* getMidiDeviceControlModel(const QString& devicePath);
    QAbstractItemModel* getMidiAssignmentModel(const QString& devicePath);
    QAbstractItemModel* getStateMapModel(const QString& rootPath, int filter);
    bool urlExists(const QUrl& url) const;
    QStringList entryList(const QUrl& url, const QStringList& nameFilters, bool recursive) const;
    QString localFileFromUrl(const QUrl& url) const;
    QUrl urlFromLocalFile(const QString& localFile) const;
    QStringList removeFileTypesFromList(const QStringList& fileTypes, const QStringList& list) const;
    QString roundNumber(double number, int decimals) const;
    QString hostName() const;
    bool isDirectory(const QUrl& url) const;
    QString executeCommand(const QString& command) const;
    void shutdownOS() {}
    int getKeyIndex(const QString& key) const;
    uint getHardwareCheckRegisterValue() const;
    QuitReasons::Reason quitReason() override;
    void quit(QuitReasons::Reason reason, bool force) override;
    void quit(QuitReasons::Reason reason);
    void quit();
    void quitStarted();
    void quitCancelled();
    void crash();
    void freeze();
    bool contains(const QStringList& list, const QString& value) const;
    void writeToFile(const QString& filename, const QString& content);

protected slots:
    QString getTextFromFile(const QUrl& url) const;
    QString writeTextToFile(const QUrl& url, const QString& text, bool append);
    QString writeTextToFile(const QUrl& url, const QString& text);
    QString removeFile(const QUrl& url);
    bool hasCommandLineArgument(const QString& argument) const;
    void revealPathInFileManager(const QString& path) const;
    QString resolvePath(const QString& path) const;

private:
    kiv::refptr<StateMap> lockedMap() const;
    void rebuildMidiDeviceObjects();

    kiv::WeakLink m_stateMap;
    QWindow* m_window;
    OrvaneWindowHandler* m_windowHandler = nullptr;
    bool m_bypassQuitFilter = false;
    QHash<Property*, QObjColorProperty*> m_colorPropertyCache;
    QHash<Property*, QObjProperty*> m_propertyCache;
    QMap<QString, QString> m_debugValues;
    kiv::refptr<ITrackData> m_trackData[4];
    kiv::refptr<LibrarianTrackDataFactory> m_trackDataFactory;
    kiv::refptr<LibrarianController> m_librarianController;
    kiv::WeakLink m_jobController;
    kiv::WeakLink m_networkApplicationVersionObserver;
    kiv::refptr<RecordingViewStateController> m_recordingViewController;
    PowerStatusControlInterface* m_powerStatusControl = nullptr;
    kiv::refptr<Property> m_midiDevicesProperty;
    QMap<QString, kiv::refptr<QmlMidiDeviceObject>> m_midiDeviceObjects;
    QString m_currentMidiDevice;
    kiv::refptr<StateNode> m_scriptedNode;
    QStringList m_allowedFileRoots;
    int m_commandTimeoutMs = kExecuteCommandTimeoutMs;
};

// Writes the reason into the quit-reason file of the runtime folder for the
// unit's start-up scripts; a failure is logged and the quit goes on.
bool recordQuitReason(QuitReasons::Reason reason);

// URL helpers the script root uses.
QString localPathFromUrl(const QUrl& url);
QString writeTextToUrl(const QUrl& url, const QString& text, bool append);
// Index of a musical key named by text ("Am", "C#m", "F major" ...); -1 when none.
int keyFromText(const QString& text);
