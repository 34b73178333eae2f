#pragma once

#include "Orvane/ViewControllerInterfaces.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Decks;
class ITrackData;
class LibrarianTrackDataFactory;
class OrvaneLocalization;
class OrvaneQuickView;
class OrvaneScriptRoot;
class OrvaneSettings;
class OrvaneSkin;
class OrvaneViews;
class PowerStatusControl;
class QuickWindowRenderInfo;
class UnideckModel;
class ViewsController;

// The application's one window and the root of its user interface, the state
// node "GUI" (path "/GUI"): the QML view with the script root ("Orvane") and
// the window ("OrvaneGUI") in its context, the skin, the settings and
// localisation objects, the power status, the layouts of the main screen
// ("/GUI/Views"), on players and consoles the deck areas ("/GUI/Decks") and
// the start-up unlock countdown, and with "renderInfo" the render timing
// statistics. It reads "OrvaneGuiState.json" when it is made and writes it
// when it goes, and it quits the program 250 ms after "/Client/Quit" turned
// on, recording the quit reason; closing the window only asks for that quit.
// In Access All Areas mode a skin that fails shows the error page with the
// collected errors, and F5 loads the skin again.
//
// Main thread only; kiv::refcounted, owned by the application object.
class OrvaneGUI : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(ViewsControllerInterface* views READ views NOTIFY viewsControllerChanged)
    Q_PROPERTY(QQuickItem* tooltipItem READ getTooltipItem NOTIFY tooltipItemChanged)

public:
    struct Options
    {
        bool accessAllAreas = false;
        bool renderInfo = false;
        bool ecoMode = false;
        bool forceEnableShortcuts = false;
        // From the command line ("aaa", "renderInfo", "ecoMode",
        // "forceEnableShortcuts").
        static Options fromCommandLine();
    };
    static constexpr int kQuitDelayMs = 250;
    static constexpr const char* kStateFileName = "OrvaneGuiState.json";
    static constexpr const char* kErrorPage = "qrc:/QmlError.qml";
    static constexpr int kEcoFrameIntervalMs = 33;

    OrvaneGUI(kiv::refptr<StateMap> map, kiv::refptr<LibrarianTrackDataFactory> trackDataFactory,
              const Options& options);
    ~OrvaneGUI() override;

    // Loads the skin's "main.qml"; false (with the errors logged) when it
    // cannot be shown. In Access All Areas mode the error page shows instead.
    // On a window that shows QML already the reload follows 1 ms later.
    Q_INVOKABLE bool loadOrvaneUI();
    // The frame interval the scene graph is held to: 33 ms in eco mode,
    // -1 (unlimited) otherwise.
    int frameIntervalMs() const { return m_frameIntervalMs; }
    bool tooltipsEnabled() const { return m_tooltipsEnabled; }
    // The "/Client/Quit" the window follows.
    void setQuitProperty(kiv::refptr<Property> quit);
    void setUnideckModel(std::unique_ptr<UnideckModel> model);
    // Where the track data of a deck (1-based) comes from; the script root
    // hands it to the skins' waveform views whenever a deck loads.
    using TrackDataSource = std::function<kiv::refptr<ITrackData>(unsigned deck)>;
    void setTrackDataSource(TrackDataSource source);
    // What ends the program once the quit delay has passed (the
    // application's quit; tests watch it instead).
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }

    // Every application idle tick: the power status and the view controllers.
    void idle();

    void stateChanged(Property* property) override;

    QQuickView* view() const;
    // The folders the library pane lists as sources.
    static QStringList libraryFolders();
    OrvaneScriptRoot* scriptRoot() const { return m_scriptRoot.get(); }
    ViewsControllerInterface* views() const;
    ViewsController* viewsController() const { return m_viewsController.get(); }
    PowerStatusControl* powerStatus() const { return m_powerStatus; }
    OrvaneSkin* skin() const { return m_skin.get(); }
    Decks* decks() const { return m_decks.get(); }
    OrvaneViews* orvaneViews() const { return m_views.get(); }
    QuickWindowRenderInfo* renderInfo() const { return m_renderInfo; }
    UnideckModel* unideckModel() const { return m_unideckModel.get(); }

public slots:
    QString qmlErrorString() const { return m_qmlErrorString; }
    QQuickItem* getTooltipItem() const { return m_tooltipItem; }
    void setTooltipItem(QQuickItem* item);
    void updateTooltipUnderCursor() {}

signals:
    void viewsControllerChanged();
    void tooltipItemChanged();
    void trackListForceActiveFocus();
    void activeFocusAreaForceActiveFocus();
    void toggleFullScreen(bool fullScreen);

protected slots:
    void reloadQml();
    void onQmlError(const QList<QQmlError>& errors, bool fromLoad = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QUrl mainQmlUrl() const;
    bool loadQml(const QUrl& url);
    kiv::refptr<Property> createFlag(const char* name, const char* offText, const char* onText, bool on, int flags);
    void createGuiProperties();
    void createDeckEditProperties(unsigned decks);
    bool flagState(const char* name) const;
    bool isGuiProperty(Property* property, const char* name) const;
    void scheduleQuit(Property* property);
    void handOverTrackData(unsigned deck);

    const Options m_options;
    QPointer<OrvaneQuickView> m_view;
    kiv::refptr<StateNode> m_scriptedNode;
    kiv::refptr<OrvaneScriptRoot> m_scriptRoot;
    kiv::refptr<Property> m_qmlWarnings;
    kiv::refptr<Property> m_quit;
    kiv::refptr<OrvaneLocalization> m_localization;
    kiv::refptr<OrvaneSkin> m_skin;
    PowerStatusControl* m_powerStatus = nullptr; // child of the window
    kiv::refptr<OrvaneViews> m_views;
    kiv::refptr<Decks> m_decks;
    std::unique_ptr<ViewsController> m_viewsController;
    QuickWindowRenderInfo* m_renderInfo = nullptr; // child of the window
    std::unique_ptr<UnideckModel> m_unideckModel;
    kiv::refptr<Property> m_midiDevices;
    std::vector<kiv::refptr<Property>> m_trackData;
    std::vector<kiv::refptr<Property>> m_songLoaded;
    TrackDataSource m_trackDataSource;
    std::function<void()> m_quitHandler;
    std::map<std::string, kiv::refptr<Property>> m_guiProperties;
    QString m_qmlErrorString;
    QPointer<QQuickItem> m_tooltipItem;
    int m_frameIntervalMs = -1;
    bool m_tooltipsEnabled = true;
    bool m_quitScheduled = false;
    bool m_reloadQueued = false;
};
