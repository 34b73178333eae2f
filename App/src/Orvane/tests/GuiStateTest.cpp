// The window's own state below "/GUI": what each run starts from, what
// "OrvaneGuiState.json" carries over and what it must never carry over (a
// file of a newer or foreign version), the error page of a broken skin, the
// F5 reload and the quit that closing the window asks for.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneGUI.h"
#include "Orvane/OrvaneSkin.h"
#include "Orvane/StateTextFile.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <mutex>

namespace
{
// Sets or unsets an environment variable for a scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_previous) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_had;
};

// Collects the log lines that mention a text, for one scope.
class LogLines
{
public:
    explicit LogLines(QString needle)
    {
        std::lock_guard lock(mutex());
        s_needle = std::move(needle);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogLines::handle);
        s_previous = m_previous;
    }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return s_lines;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            std::lock_guard lock(mutex());
            if (text.contains(s_needle))
                s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QString s_needle;
    static inline QStringList s_lines;
};

kiv::refptr<OrvaneApp> startApp(const char* configuration, bool accessAllAreas = false)
{
    OrvaneApp::Options options;
    options.configuration = QString::fromLatin1(configuration);
    options.noSplashScreen = true;
    options.gui.accessAllAreas = accessAllAreas;
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
    if (!app->initialize())
        return {};
    return app;
}

bool flag(StateMap* map, const std::string& path)
{
    const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
    return t && t->state();
}

void setFlag(StateMap* map, const std::string& path, bool on)
{
    map->getProperty(path)->getTranslator<TwoStateTranslator>()->toggle(on);
}

QString guiStateFile(StateMap* map)
{
    return applicationStateFile(map, OrvaneGUI::kStateFileName);
}

// Rewrites the version stamp of a state file.
bool restamp(const QString& path, const QJsonValue& version)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject info = root.value("info").toObject();
    info.insert("version", version);
    root.insert("info", info);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(root).toJson()) > 0;
}

const QQuickItem* findItem(const QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (const QQuickItem* child : item->childItems()) {
        if (const QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

TEST(GuiState, EachPropertyStartsAsTheWindowExpectsIt)
{
    TestApplication::ScopedRoot root;
    auto app = startApp("Desktop");
    ASSERT_TRUE(app);
    StateMap* map = app->stateMap().get();
    struct Case
    {
        const char* path;
        bool on;
        const char* text;
    } cases[] = {
        {"/GUI/EcoMode", false, "Off"},
        {"/GUI/ShowDeckAssignment", true, "Yes"},
        {"/GUI/LearnMode", false, "Disabled"},
        {"/GUI/TooltipMode", true, "Enabled"},
        {"/GUI/ForceTooltips", false, "No"},
        {"/GUI/ShowDeviceView", true, "Hidden"},
        {"/GUI/ShowPrepareArea", true, "Hidden"},
        {"/GUI/ShowFilterBoxes", true, "Yes"},
        {"/GUI/ShowBrowseView", false, "Hide"},
        {"/GUI/ShowWifiView", true, "Yes"},
        {"/GUI/SongEditMode", false, "No"},
        {"/GUI/SelectDatabaseSource", true, "Invisible"}, // no drive chosen yet
        {"/GUI/FullScreenActive", false, "No"},
        {"/GUI/TrackDeckEditBPM1", false, "Invisible"},
        {"/GUI/ShowKeyChangeBar2", false, "Invisible"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(map->hasProperty(c.path)) << c.path;
        const auto t = map->getProperty(c.path)->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(t) << c.path;
        EXPECT_EQ(t->state(), c.on) << c.path;
        EXPECT_EQ(t->string(), c.text) << c.path;
    }
    const auto migration = map->getProperty("/GUI/ShowDriveMigrationDialog")->getTranslator<IntegerTranslator>();
    ASSERT_TRUE(migration);
    EXPECT_EQ(migration->minimum(), 0);
    EXPECT_EQ(migration->maximum(), 2);
    // Neither a third deck's overlays nor a main menu on this product; the
    // layout list only on the products with two waveform layouts.
    EXPECT_FALSE(map->hasProperty("/GUI/TrackDeckEditBPM3"));
    EXPECT_FALSE(map->hasProperty("/GUI/ShowMainMenu"));
    EXPECT_FALSE(map->hasProperty("/GUI/MainViewLayouts"));
    EXPECT_EQ(app->gui()->frameIntervalMs(), -1);
    setFlag(map, "/GUI/EcoMode", true);
    EXPECT_EQ(app->gui()->frameIntervalMs(), OrvaneGUI::kEcoFrameIntervalMs);
    // Tooltips stay on while either switch is on.
    setFlag(map, "/GUI/TooltipMode", false);
    setFlag(map, "/GUI/ForceTooltips", true);
    EXPECT_TRUE(app->gui()->tooltipsEnabled());
    setFlag(map, "/GUI/ForceTooltips", false);
    EXPECT_FALSE(app->gui()->tooltipsEnabled());
    app.reset();
}

TEST(GuiState, LayoutListOnTheWaveformProducts)
{
    TestApplication::ScopedRoot root;
    auto app = startApp("TB31");
    ASSERT_TRUE(app);
    StateMap* map = app->stateMap().get();
    const auto layouts = map->getProperty("/GUI/MainViewLayouts")->getTranslator<StringListTranslator>();
    ASSERT_TRUE(layouts);
    EXPECT_EQ(layouts->entries(), QStringList({"VerticalWaveforms", "HorizontalWaveforms"}));
    EXPECT_TRUE(map->hasProperty("/GUI/ShowCueEdit4")) << "TB31 has four decks";
    app.reset();
}

TEST(GuiState, TheStateFileCarriesOverWhatIsKeptAndOnlyFromOurOwnVersions)
{
    TestApplication::ScopedRoot root;
    QString file;
    {
        auto app = startApp("Desktop");
        ASSERT_TRUE(app);
        StateMap* map = app->stateMap().get();
        setFlag(map, "/GUI/ShowDeviceView", false); // kept
        setFlag(map, "/GUI/EcoMode", true);         // kept
        setFlag(map, "/GUI/ShowBrowseView", true);  // this run only
        setFlag(map, "/GUI/ShowTrackInfo", true);   // this run only
        file = guiStateFile(map);
        app.reset();
    }
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    {
        auto app = startApp("Desktop");
        ASSERT_TRUE(app);
        StateMap* map = app->stateMap().get();
        EXPECT_FALSE(flag(map, "/GUI/ShowDeviceView"));
        EXPECT_TRUE(flag(map, "/GUI/EcoMode"));
        EXPECT_EQ(app->gui()->frameIntervalMs(), OrvaneGUI::kEcoFrameIntervalMs) << "a stored eco mode acts at once";
        EXPECT_FALSE(flag(map, "/GUI/ShowBrowseView"));
        EXPECT_FALSE(flag(map, "/GUI/ShowTrackInfo"));
        app.reset();
    }

    // A file that is not ours to read: one line says so, every default stays.
    struct Case
    {
        const char* name;
        QJsonValue version;
        const char* logged;
    } refused[] = {
        {"newer", QJsonValue("9.0.0.0000abcd"), "newer application"},
        {"foreign numbering", QJsonValue("Wavecraft 2024 R2"), "foreign version"},
        {"foreign kind", QJsonValue(7), "foreign version"},
        {"empty", QJsonValue(""), "foreign version"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(restamp(file, c.version));
        LogLines log(QString::fromLatin1(OrvaneGUI::kStateFileName));
        auto app = startApp("Desktop");
        ASSERT_TRUE(app);
        StateMap* map = app->stateMap().get();
        EXPECT_TRUE(flag(map, "/GUI/ShowDeviceView")) << "the default, not the stored Visible";
        EXPECT_FALSE(flag(map, "/GUI/EcoMode"));
        EXPECT_EQ(app->gui()->frameIntervalMs(), -1);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
        EXPECT_TRUE(lines.first().contains(c.logged)) << lines.first().toStdString();
        // The refused file is not left behind as it was, nor lost: the run
        // writes its own state over it when it ends.
        app.reset();
    }
    // An older version of ours is still read: settings survive an update.
    ASSERT_TRUE(restamp(file, QJsonValue("1.0.0.0000abcd")));
    {
        auto app = startApp("Desktop");
        ASSERT_TRUE(app);
        setFlag(app->stateMap().get(), "/GUI/ShowDeviceView", false);
        app.reset();
    }
    ASSERT_TRUE(restamp(file, QJsonValue("1.0.0.0000abcd")));
    auto app = startApp("Desktop");
    ASSERT_TRUE(app);
    EXPECT_FALSE(flag(app->stateMap().get(), "/GUI/ShowDeviceView"));
    app.reset();
}

TEST(GuiState, OurVersionNumbering)
{
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3", true}, {"1.2.3.0123abcd", true}, {"10.0", true}, {"1.2.3.00000000", true},
        {"", false}, {"1", false}, {"v1.2.3", false}, {"1.2.3-beta", false}, {"1..3", false},
        {"Wavecraft 2024", false}, {"1.2.3.xyz", false}, {" 1.2.3", false},
    };
    for (const auto& [text, ours] : cases)
        EXPECT_EQ(isOurVersionText(QString::fromLatin1(text)), ours) << text;
}

TEST(GuiWindow, ABrokenSkinShowsItsErrorsAndF5LoadsItAgainOnceMended)
{
    TestApplication::ScopedRoot root;
    QTemporaryDir skins;
    QDir(skins.path()).mkpath("KIVDJ");
    const QString mainQml = skins.path() + "/KIVDJ/main.qml";
    auto write = [&](const QByteArray& text) {
        QFile file(mainQml);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    ASSERT_TRUE(write("import QtQuick 2.15\nRectangle {\n    width: 1280; height: 800\n    colour: \"red\"\n}\n"));
    ScopedEnvironment folder(OrvaneSkin::kSkinsEnvironmentVariable, skins.path().toUtf8());
    QSettings().remove(OrvaneSkin::kSettingKey);

    auto app = startApp("Desktop", true);
    ASSERT_TRUE(app) << "with Access All Areas a broken skin still brings up the window";
    QQuickView* view = app->view();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return view->source() == QUrl(OrvaneGUI::kErrorPage); }));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return view->status() == QQuickView::Ready && view->rootObject(); }));
    const QString errors = app->gui()->qmlErrorString();
    EXPECT_TRUE(errors.contains("main.qml:4")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("colour")) << errors.toStdString();
    const QQuickItem* page = findItem(view->rootObject(), "qmlErrors");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("text").toString(), errors) << "the page shows the collected text";

    // Mended on disk, F5 brings the skin back.
    ASSERT_TRUE(write("import QtQuick 2.15\nRectangle {\n    objectName: \"mended\"\n    width: 1280; height: 800\n}\n"));
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(kiv::testing::waitFor(
        [&] { return view->rootObject() && view->rootObject()->objectName() == "mended"; }));
    EXPECT_EQ(view->source(), QUrl::fromLocalFile(mainQml));
    EXPECT_TRUE(app->gui()->qmlErrorString().isEmpty());
    app.reset();
}

TEST(GuiWindow, ClosingTheWindowAsksToQuitAndTheApplicationGoes250MsLater)
{
    TestApplication::ScopedRoot root;
    auto app = startApp("Desktop");
    ASSERT_TRUE(app);
    StateMap* map = app->stateMap().get();
    QQuickView* view = app->view();
    ASSERT_FALSE(flag(map, "/Client/Quit"));

    QElapsedTimer clock;
    qint64 quitAfterMs = -1;
    app->gui()->setQuitHandler([&] { quitAfterMs = clock.elapsed(); });
    clock.start();
    view->close();
    EXPECT_TRUE(flag(map, "/Client/Quit")) << "the close only switches \"/Client/Quit\" on";
    EXPECT_TRUE(view->isVisible()) << "the window stays until the application goes";
    EXPECT_EQ(quitAfterMs, -1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return quitAfterMs >= 0; }, 3000));
    EXPECT_GE(quitAfterMs, OrvaneGUI::kQuitDelayMs - 10);
    EXPECT_LT(quitAfterMs, 2000);
    // A second close while quitting does not start another countdown.
    quitAfterMs = -1;
    view->close();
    kiv::testing::waitFor([] { return false; }, 2 * OrvaneGUI::kQuitDelayMs);
    EXPECT_EQ(quitAfterMs, -1);
    app.reset();
}

TEST(GuiWindow, EachOfOurSkinsLoadsCleanAndTurnsWithTheScreen)
{
    // Every skin of ours on its product, upright and turned for a panel
    // mounted sideways; the pictures stay in skin-screenshots/.
    struct Case
    {
        const char* configuration;
        const char* rotation; // KIV_SCREEN_ROTATION, null: unset
        const char* skin;
        QSize size;
        int decks;
    } cases[] = {
        {"Desktop", nullptr, "KIVDJ", {1280, 800}, 2},
        {"TB31", nullptr, "TB31", {1280, 800}, 4},
        {"TF27", nullptr, "TF27", {1280, 800}, 2},
        {"Desktop", "90", "KIVDJ", {800, 1280}, 2},
        {"Desktop", "upside", "KIVDJ", {1280, 800}, 2},
    };
    QDir().mkpath("skin-screenshots");
    for (const Case& c : cases) {
        const std::string name = std::string(c.configuration) + " rotation " + (c.rotation ? c.rotation : "unset");
        SCOPED_TRACE(name);
        TestApplication::ScopedRoot root;
        QSettings().remove(OrvaneSkin::kSettingKey);
        ScopedEnvironment rotation("KIV_SCREEN_ROTATION", c.rotation ? QByteArray(c.rotation) : QByteArray());
        // Access All Areas: the skin's warnings are published.
        auto app = startApp(c.configuration, true);
        ASSERT_TRUE(app);
        QQuickView* view = app->view();
        ASSERT_TRUE(view->rootObject());
        EXPECT_TRUE(view->source().toString().endsWith(QString("/Skins/%1/main.qml").arg(c.skin)))
            << view->source().toString().toStdString();
        EXPECT_TRUE(view->errors().isEmpty());
        const QQuickItem* screen = findItem(view->rootObject(), "screen");
        ASSERT_TRUE(screen);
        const int degrees = c.rotation ? QByteArray(c.rotation).toInt() : 0;
        EXPECT_EQ(screen->rotation(), degrees);
        EXPECT_EQ(QSize(int(view->rootObject()->width()), int(view->rootObject()->height())), c.size);
        // The layer buttons reach decks 3 and 4 where there are four.
        EXPECT_EQ(findItem(view->rootObject(), "layer1") != nullptr, c.decks == 4);
        EXPECT_TRUE(findItem(view->rootObject(), "trackName2"));
        const auto grab = view->contentItem()->grabToImage();
        ASSERT_TRUE(grab);
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
        ASSERT_TRUE(kiv::testing::waitFor([&] { return ready; }));
        EXPECT_TRUE(grab->image().save(QString("skin-screenshots/%1-%2.png").arg(c.configuration).arg(degrees)));
        // Nothing the skin did was worth a warning.
        kiv::testing::waitFor([] { return false; }, 200);
        EXPECT_EQ(StateMap::getPropertyString(app->stateMap().get(), "/GUI/QmlWarnings").toString(), QString());
        app.reset();
    }
}
