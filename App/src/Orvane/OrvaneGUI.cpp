#include "Orvane/OrvaneGUI.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Configuration.h"
#include "Orvane/Decks.h"
#include "Orvane/OrvaneImageProviders.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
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
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

OrvaneGUI::Options OrvaneGUI::Options::fromCommandLine()
{
    Options options;
    options.accessAllAreas = CommandLineArgumentParser::isSetGlobal(QStringLiteral("aaa"));
    options.renderInfo = CommandLineArgumentParser::isSetGlobal(QStringLiteral("renderInfo"));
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

    m_scriptedNode = kiv::makeRef<StateNode>(this, "Scripted", map);
    m_qmlWarnings = createProperty("QmlWarnings", State::makeString(), 0);

    m_view = new QQuickView;
    m_view->setTitle(QCoreApplication::instance()->property("ApplicationDisplayName").toString());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlEngine* engine = m_view->engine();
    engine->addImageProvider(QStringLiteral("orvane"), new OrvaneImageProvider(nullptr));
    engine->addImageProvider(QStringLiteral("icon"), new OrvaneFileIconProvider);

    m_scriptRoot = kiv::makeRef<OrvaneScriptRoot>(m, m_view.data(), std::move(trackDataFactory));
    m_scriptRoot->setScriptedNode(m_scriptedNode);
    m_scriptRoot->setAllowedFileRoots({OrvanePaths::internalDrive()});
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("Orvane"), m_scriptRoot.get());
    context->setContextProperty(QStringLiteral("OrvaneGUI"), this);
    context->setContextProperty(QStringLiteral("OrvaneSettings"), new OrvaneSettings(m_view.data()));
    QmlContextVocabulary::publish(context);

    m_localization = kiv::makeRef<OrvaneLocalization>(this);
    m_skin = kiv::makeRef<OrvaneSkin>(this);
    m_powerStatus = new PowerStatusControl(m_view.data(), Configuration::boolFromText(
                                                              StateMap::getPropertyString(m, "/Configuration/HasSuperCap")));
    m_scriptRoot->setPowerStatusControl(m_powerStatus);

    m_views = kiv::makeRef<OrvaneViews>(this, map);
    const bool playerOrConsole = Configuration::isPlayerOrConsole(m);
    if (playerOrConsole) {
        m_decks = kiv::makeRef<Decks>(this, map);
        m_decks->createDeckNodes();
        m_decks->fillLists();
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
    if (m_view)
        m_view->setSource(QUrl());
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

bool OrvaneGUI::loadOrvaneUI()
{
    if (auto* text = m_qmlWarnings->getTranslator<StringTranslator>().get())
        text->setString(QString());
    m_view->setSource(mainQmlUrl());
    if (m_view->status() != QQuickView::Ready) {
        QString errors;
        for (const QQmlError& error : m_view->errors()) {
            qCCritical(lcOrvaneGui()) << error.toString();
            errors += error.toString() + QLatin1Char('\n');
        }
        if (!m_options.accessAllAreas)
            return false;
        m_qmlErrorString = errors.trimmed();
        m_view->setSource(QUrl(QString::fromLatin1(kErrorPage)));
    }
    m_view->show();
    return m_view->status() == QQuickView::Ready;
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

void OrvaneGUI::stateChanged(Property* property)
{
    if (!m_quit || property != m_quit.get())
        return;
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
    QTimer::singleShot(kQuitDelayMs, qApp, [] { QCoreApplication::quit(); });
}
