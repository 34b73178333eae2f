#include "Orvane/OrvaneGUI.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Configuration.h"
#include "Orvane/Decks.h"
#include "Orvane/OrvaneImageProviders.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneQuickView.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/OrvaneSkin.h"
#include "Orvane/OrvaneViews.h"
#include "Orvane/PowerStatusControl.h"
#include "Orvane/QmlContextVocabulary.h"
#include "Orvane/QuickWindowRenderInfo.h"
#include "Orvane/SplashScreenController.h"
#include "Orvane/StateTextFile.h"

#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/Models/UnideckModel.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

OrvaneGUI::Options OrvaneGUI::Options::fromCommandLine()
{
    Options options;
    options.accessAllAreas = CommandLineArgumentParser::isSetGlobal(QStringLiteral("aaa"));
    options.renderInfo = CommandLineArgumentParser::isSetGlobal(QStringLiteral("renderInfo"));
    options.ecoMode = CommandLineArgumentParser::isSetGlobal(QStringLiteral("ecoMode"));
    options.forceEnableShortcuts = CommandLineArgumentParser::isSetGlobal(QStringLiteral("forceEnableShortcuts"));
    return options;
}

OrvaneGUI::OrvaneGUI(kiv::refptr<StateMap> map, kiv::refptr<LibrarianTrackDataFactory> trackDataFactory,
                     const Options& options)
    : StateNode(nullptr, "GUI", map)
    , m_options(options)
{
    setStateMap(map);
    StateMap* m = map.get();
    // What the user set up in the window last time; the application drops
    // what nobody claimed once the window is built.
    loadApplicationStateFile(*m, kStateFileName);

    m_view = new OrvaneQuickView;
    m_view->setTitle(QCoreApplication::instance()->property("ApplicationDisplayName").toString());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setColor(Qt::black);
    // Close requests and the reload keys reach the GUI before the view.
    m_view->installEventFilter(this);
    QQmlEngine* engine = m_view->engine();
    connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) { onQmlError(warnings); });
    connect(this, &OrvaneGUI::toggleFullScreen, m_view.data(), &OrvaneQuickView::toggleFullScreenMode);
    engine->addImageProvider(QStringLiteral("orvane"), new OrvaneImageProvider(nullptr));
    engine->addImageProvider(QStringLiteral("icon"), new OrvaneFileIconProvider);

    m_scriptRoot = kiv::makeRef<OrvaneScriptRoot>(m, m_view.data(), std::move(trackDataFactory));
    m_scriptRoot->setAllowedFileRoots({OrvanePaths::internalDrive()});
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("Orvane"), m_scriptRoot.get());
    context->setContextProperty(QStringLiteral("OrvaneGUI"), this);
    context->setContextProperty(QStringLiteral("OrvaneSettings"), new OrvaneSettings(m_view.data()));
    QmlContextVocabulary::publish(context);
    context->setContextProperty(QStringLiteral("ENABLE_CRAYLIST"), 0);
    // The skins turn their root item by this many degrees (a panel mounted
    // sideways); anything but a decimal number leaves it upright.
    bool rotationOk = false;
    const int rotation = qEnvironmentVariable("KIV_SCREEN_ROTATION").toInt(&rotationOk, 10);
    context->setContextProperty(QStringLiteral("ScreenRotation"), rotationOk ? rotation : 0);
    context->setContextProperty(QStringLiteral("LibraryFolders"), libraryFolders());

    m_localization = kiv::makeRef<OrvaneLocalization>(this);
    m_skin = kiv::makeRef<OrvaneSkin>(this);
    m_powerStatus = new PowerStatusControl(m_view.data(), Configuration::boolFromText(
                                                              StateMap::getPropertyString(m, "/Configuration/HasSuperCap")));
    m_scriptRoot->setPowerStatusControl(m_powerStatus);

    m_views = kiv::makeRef<OrvaneViews>(this, map);
    const bool playerOrConsole = Configuration::isPlayerOrConsole(m);
    const unsigned decks = Configuration::numberOfDecks(m);
    if (playerOrConsole) {
        m_decks = kiv::makeRef<Decks>(this, map);
        m_decks->createDeckNodes();
        m_decks->fillLists();
        const QStringList styles{QStringLiteral("Default"), QStringLiteral("Comfortable")};
        const int style = std::max<int>(0, styles.indexOf(
                                               StateMap::getPropertyString(m, "/Configuration/DefaultSongListLayoutStyle")
                                                   .toString()));
        createProperty("SongListLayoutStyle", State::fromQStringListWithIndex(styles, style, style, 0), Listed);
    }
    m_scriptedNode = kiv::makeRef<StateNode>(this, "Scripted", map);
    m_scriptRoot->setScriptedNode(m_scriptedNode);
    for (unsigned deck = 1; deck <= decks; ++deck) {
        m_trackData.push_back(m->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/Track/TrackData"));
        m_trackData.back()->addObserver(this);
        // A finished load changes the deck's track data as well.
        m_songLoaded.push_back(m->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/Track/SongLoaded"));
        m_songLoaded.back()->addObserver(this);
    }
    createGuiProperties();
    createDeckEditProperties(decks);
    if (playerOrConsole) {
        m_guiProperties["CloseDialogs"] = createProperty("CloseDialogs", State::makeAction("", ""), Observe | ForceDefault);
        createFlag("HasOpenDialogs", "No", "Yes", false, ForceDefault);
    }
    m_viewsController = std::make_unique<ViewsController>();
    if (playerOrConsole)
        m_viewsController->setSplashScreenController(
            std::make_unique<SplashScreenController>(m, m_powerStatus, m_scriptRoot.get()));

    if (m_options.renderInfo)
        m_renderInfo = new QuickWindowRenderInfo(m_view.data());
}

OrvaneGUI::~OrvaneGUI()
{
    writeApplicationStateFile(stateMap(), kStateFileName, QStringLiteral("/GUI/"));
    if (m_quit)
        m_quit->removeObserver(this);
    if (m_midiDevices)
        m_midiDevices->removeObserver(this);
    for (const kiv::refptr<Property>& trackData : m_trackData)
        trackData->removeObserver(this);
    for (const kiv::refptr<Property>& loaded : m_songLoaded)
        loaded->removeObserver(this);
    if (m_view) {
        m_view->removeEventFilter(this);
        m_view->setSource(QUrl());
    }
    m_viewsController.reset();
    m_decks.reset();
    m_views.reset();
    m_skin.reset();
    m_localization.reset();
    m_unideckModel.reset();
    // The script root's hook is cleared before the window that QML runs in goes.
    m_scriptRoot.reset();
    delete m_view.data();
    m_quit.reset();
    m_midiDevices.reset();
    m_trackData.clear();
    m_songLoaded.clear();
    m_guiProperties.clear();
    m_qmlWarnings.reset();
    m_scriptedNode.reset();
}

ViewsControllerInterface* OrvaneGUI::views() const
{
    return m_viewsController.get();
}

void OrvaneGUI::setUnideckModel(std::unique_ptr<UnideckModel> model)
{
    m_unideckModel = std::move(model);
    m_view->engine()->rootContext()->setContextProperty(QStringLiteral("UnideckModel"), m_unideckModel.get());
}

QUrl OrvaneGUI::mainQmlUrl() const
{
    const QString path = QDir::cleanPath(m_skin->skinDirectory().filePath(QStringLiteral("main.qml")));
    if (!QFileInfo::exists(path))
        qFatal("%s", qPrintable(QCoreApplication::translate("FatalWarning",
                                                            "The Application was not able to find any skin!!!")));
    return path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

QStringList OrvaneGUI::libraryFolders()
{
    // The music folder first (the internal drive's, or the user's off the
    // unit), then the whole internal drive.
    QStringList folders{OrvanePaths::musicFolder()};
    if (!folders.contains(OrvanePaths::internalDrive()))
        folders << OrvanePaths::internalDrive();
    return folders;
}

QQuickView* OrvaneGUI::view() const
{
    return m_view.data();
}

bool OrvaneGUI::loadOrvaneUI()
{
    return loadQml(mainQmlUrl());
}

bool OrvaneGUI::loadQml(const QUrl& url)
{
    if (m_options.accessAllAreas && m_view->source() == QUrl(QString::fromLatin1(kErrorPage)))
        m_qmlErrorString.clear();
    if (auto* text = m_qmlWarnings->getTranslator<StringTranslator>().get())
        text->setString(QString());
    if (!m_view->source().isEmpty()) {
        // Tearing the QML down from inside one of its own handlers (a key,
        // a warning) would pull the ground from under it: the reload runs
        // once the event loop is back.
        if (!m_reloadQueued) {
            m_reloadQueued = true;
            QTimer::singleShot(1, this, &OrvaneGUI::reloadQml);
        }
        return true;
    }
    setTooltipItem(nullptr);
    m_view->setSource(url);
    bool shown = m_view->status() == QQuickView::Ready;
    if (!shown) {
        const QList<QQmlError> errors = m_view->errors();
        for (const QQmlError& error : errors)
            qCCritical(lcOrvaneGui()) << error.toString();
        if (m_options.accessAllAreas && url != QUrl(QString::fromLatin1(kErrorPage))) {
            onQmlError(errors, true);
            shown = true;
        }
    }
    m_view->setTitle(QCoreApplication::instance()->property("ApplicationDisplayName").toString());
    m_view->show();
    return shown;
}

void OrvaneGUI::reloadQml()
{
    m_reloadQueued = false;
    if (!m_view)
        return;
    m_view->setSource(QUrl());
    m_view->engine()->clearComponentCache();
    if (m_options.accessAllAreas && !m_qmlErrorString.isEmpty())
        loadQml(QUrl(QString::fromLatin1(kErrorPage)));
    else
        loadQml(mainQmlUrl());
}

void OrvaneGUI::onQmlError(const QList<QQmlError>& errors, bool fromLoad)
{
    // Noise of the platform, not of the skin.
    static const char* const kIgnored[] = {"Unsupported image format", "TLS initialization failed",
                                           "- server replied: Not Found", "Image: Network access is disabled"};
    const auto text = m_qmlWarnings->getTranslator<StringTranslator>();
    QString warnings = text ? text->string() : QString();
    QString collected;
    m_qmlErrorString.clear();
    for (const QQmlError& error : errors) {
        const QString line = error.toString();
        bool ignored = false;
        for (const char* phrase : kIgnored)
            ignored = ignored || line.contains(QLatin1String(phrase), Qt::CaseSensitive);
        if (ignored)
            continue;
        if (fromLoad || error.messageType() > QtWarningMsg || error.messageType() == QtInfoMsg)
            collected += line + QLatin1Char('\n');
        else
            warnings += line + QLatin1Char('\n');
    }
    if (!collected.isEmpty()) {
        collected.chop(1);
        m_qmlErrorString = warnings + collected;
        loadQml(QUrl(QString::fromLatin1(kErrorPage)));
    } else if (text) {
        if (!warnings.isEmpty() && m_options.accessAllAreas) {
            warnings.chop(1);
            text->setString(warnings);
        } else {
            text->setString(QString());
        }
    }
}

void OrvaneGUI::setTooltipItem(QQuickItem* item)
{
    if (m_tooltipItem == item)
        return;
    m_tooltipItem = item;
    emit tooltipItemChanged();
}

bool OrvaneGUI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view.data())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        const auto quit = m_quit ? m_quit->getTranslator<TwoStateTranslator>() : nullptr;
        if (quit && !quit->state()) {
            // The quit request runs the QML's own quit handling; the
            // window goes with the application 250 ms later.
            event->ignore();
            quit->sendTrue();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F5 && m_options.accessAllAreas) {
        loadOrvaneUI();
        key->accept();
        return true;
    }
    if (key->key() == Qt::Key_R && (key->modifiers() & Qt::ControlModifier) && (key->modifiers() & Qt::ShiftModifier)) {
        m_view->engine()->clearComponentCache();
        key->accept();
        return true;
    }
    return false;
}

void OrvaneGUI::setQuitProperty(kiv::refptr<Property> quit)
{
    if (m_quit)
        m_quit->removeObserver(this);
    m_quit = std::move(quit);
    if (m_quit)
        m_quit->addObserver(this);
}

void OrvaneGUI::idle()
{
    if (m_powerStatus)
        m_powerStatus->idle();
    if (m_viewsController)
        m_viewsController->idle();
}

bool OrvaneGUI::isGuiProperty(Property* property, const char* name) const
{
    const auto found = m_guiProperties.find(name);
    return found != m_guiProperties.end() && found->second.get() == property;
}

void OrvaneGUI::stateChanged(Property* property)
{
    if (!property)
        return;
    if (m_quit && property == m_quit.get()) {
        scheduleQuit(property);
        return;
    }
    for (std::size_t i = 0; i < m_trackData.size(); ++i) {
        if (property == m_trackData[i].get() || property == m_songLoaded[i].get()) {
            const unsigned deck = unsigned(i + 1);
            // The skins bind to the script root on the main thread.
            if (QThread::currentThread() == thread())
                handOverTrackData(deck);
            else
                QMetaObject::invokeMethod(this, [this, deck] { handOverTrackData(deck); }, Qt::QueuedConnection);
            return;
        }
    }
    const auto flag = property->getTranslator<TwoStateTranslator>();
    if (isGuiProperty(property, "EcoMode")) {
        m_frameIntervalMs = (m_options.ecoMode || (flag && flag->state())) ? kEcoFrameIntervalMs : -1;
    } else if (isGuiProperty(property, "CloseDialogs")) {
        if (flag && flag->state())
            flag->sendFalse();
    } else if (isGuiProperty(property, "TooltipMode") || isGuiProperty(property, "ForceTooltips")) {
        m_tooltipsEnabled = flagState("TooltipMode") || flagState("ForceTooltips");
        if (!m_tooltipsEnabled)
            setTooltipItem(nullptr);
    } else if (isGuiProperty(property, "FullScreenActive")) {
        emit toggleFullScreen(flag && flag->state());
    } else if (m_midiDevices && property == m_midiDevices.get()) {
        const auto devices = property->getTranslator<StringListTranslator>();
        const int count = devices ? devices->numEntries() : 0;
        const auto learn = m_guiProperties.count("LearnMode")
                               ? m_guiProperties.at("LearnMode")->getTranslator<TwoStateTranslator>()
                               : nullptr;
        if (learn) {
            learn->setEditable(count > 0);
            if (count < 1)
                learn->sendFalse();
        }
    }
}

void OrvaneGUI::setTrackDataSource(TrackDataSource source)
{
    m_trackDataSource = std::move(source);
    for (unsigned deck = 1; deck <= m_trackData.size(); ++deck)
        handOverTrackData(deck);
}

void OrvaneGUI::handOverTrackData(unsigned deck)
{
    if (!m_scriptRoot)
        return;
    kiv::refptr<ITrackData> data = m_trackDataSource ? m_trackDataSource(deck) : kiv::refptr<ITrackData>();
    switch (deck) {
    case 1: m_scriptRoot->setTrackDataDeck1(std::move(data)); break;
    case 2: m_scriptRoot->setTrackDataDeck2(std::move(data)); break;
    case 3: m_scriptRoot->setTrackDataDeck3(std::move(data)); break;
    case 4: m_scriptRoot->setTrackDataDeck4(std::move(data)); break;
    default: break; // the script root knows four decks
    }
}

void OrvaneGUI::scheduleQuit(Property* property)
{
    const auto quit = property->getTranslator<TwoStateTranslator>();
    if (!quit || !quit->state() || m_quitScheduled)
        return;
    m_quitScheduled = true;
    qCDebug(lcOrvaneGui()) << "Starting quit timer: " << QThread::currentThread() << qApp->thread();
    if (QThread::currentThread() != qApp->thread())
        qWarning() << "Quit was called from thread other then main thread!";
    // The reason the unit's start-up scripts act on: whatever the quit was
    // asked for, else a plain power-off.
    recordQuitReason(QuitReasons::current());
    QTimer::singleShot(kQuitDelayMs, this, [this] {
        if (m_quitHandler)
            m_quitHandler();
        else
            QCoreApplication::quit();
    });
}
