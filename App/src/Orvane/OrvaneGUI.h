#pragma once

#include "Orvane/ViewControllerInterfaces.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QString>

#include <memory>

class Decks;
class LibrarianTrackDataFactory;
class OrvaneLocalization;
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
// on, recording the quit reason.
//
// Main thread only; kiv::refcounted, owned by the application object.
class OrvaneGUI : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(ViewsControllerInterface* views READ views NOTIFY viewsControllerChanged)

public:
    struct Options
    {
        bool accessAllAreas = false;
        bool renderInfo = false;
        // From the command line ("aaa", "renderInfo").
        static Options fromCommandLine();
    };
    static constexpr int kQuitDelayMs = 250;
    static constexpr const char* kStateFileName = "OrvaneGuiState.json";
    static constexpr const char* kErrorPage = "qrc:/QmlError.qml";

    OrvaneGUI(kiv::refptr<StateMap> map, kiv::refptr<LibrarianTrackDataFactory> trackDataFactory,
              const Options& options);
    ~OrvaneGUI() override;

    // Loads the skin's "main.qml"; false (with the errors logged) when it
    // cannot be shown. In Access All Areas mode the error page shows instead.
    bool loadOrvaneUI();
    // The "/Client/Quit" the window follows.
    void setQuitProperty(kiv::refptr<Property> quit);
    void setUnideckModel(std::unique_ptr<UnideckModel> model);

    // Every application idle tick: the power status and the view controllers.
    void idle();

    void stateChanged(Property* property) override;

    QQuickView* view() const { return m_view.data(); }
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

signals:
    void viewsControllerChanged();

private:
    QUrl mainQmlUrl() const;

    const Options m_options;
    QPointer<QQuickView> m_view;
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
    QString m_qmlErrorString;
    bool m_quitScheduled = false;
};
