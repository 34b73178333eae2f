// The browser pane in QML over a library of two temporary drives, offscreen:
// a drive, a crate, a playlist and a search fill the pane; the selection
// stays on its track when the library changes the shown collection; and the
// load action of deck 1 loads the selected track into the engine, which
// plays it.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

using browsertest::BrowserLibrary;
using browsertest::waitUntil;

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 256;

QVariant call(QObject* item, const char* function, const QVariant& a = QVariant(), const QVariant& b = QVariant())
{
    QVariant result;
    if (!b.isNull())
        QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b));
    else if (!a.isNull())
        QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result));
    return result;
}

TEST(BrowserQml, BrowsesDrivesCratesPlaylistsAndSearchesAndLoadsTheSelectedTrackOnDeck1)
{
    // The engine of a two-deck product and the library beside it.
    const auto map = coretest::makeMap(coretest::consoleConfiguration(2, true));
    const auto timer = kiv::makeRef<OrvaneTimer>(map);
    auto engine = kiv::makeRef<OrvaneEngine>(map, timer);
    engine->setupControls();
    engine->setAudioFormat(kRate, kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    const auto pump = [&] { coretest::pumpBlock(*engine, left, right); };

    {
        BrowserLibrary lib(map);
        lib.fill();
        const QString click = lib.driveA.filePath(QStringLiteral("click.flac"));
        ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                    {click, "--seconds", "8", "--bpm", "120", "--title", "Click"}),
                  0);
        lib.add(lib.deviceA, {{"Click", "Metronome"}}, {{"Click", "click.flac"}});
        lib.makeRoot();

        QQmlEngine qml;
        qml.rootContext()->setContextProperty(QStringLiteral("librarian"), lib.root.get());
        QQmlComponent component(&qml, QUrl::fromLocalFile(QStringLiteral(BROWSER_PANE_QML)));
        std::unique_ptr<QObject> pane(component.create());
        ASSERT_TRUE(pane) << component.errorString().toStdString();
        const auto shows = [&](const char* expected) {
            const bool ok = waitUntil([&] {
                return pane->property("complete").toBool() && call(pane.get(), "songs").toString() == expected;
            });
            EXPECT_TRUE(ok) << "shown: " << call(pane.get(), "songs").toString().toStdString() << " wanted "
                            << expected;
            return ok;
        };

        ASSERT_TRUE(call(pane.get(), "browseDrive", lib.rootA()).toBool());
        ASSERT_TRUE(shows("Alpha|Bravo|Charlie|Click|Delta|Tango"));
        ASSERT_TRUE(call(pane.get(), "browseCrate", lib.rootA(), QStringList{"House"}).toBool());
        ASSERT_TRUE(shows("Alpha|Charlie|Tango"));
        ASSERT_TRUE(call(pane.get(), "browsePlaylist", qlonglong(lib.playlistId)).toBool());
        ASSERT_TRUE(shows("Golf|Echo"));
        ASSERT_TRUE(call(pane.get(), "browseDrive", lib.rootA()).toBool());
        ASSERT_TRUE(shows("Alpha|Bravo|Charlie|Click|Delta|Tango"));
        call(pane.get(), "search", QStringLiteral("c"));
        ASSERT_TRUE(shows("Charlie|Click"));
        call(pane.get(), "search", QStringLiteral("cli"));
        ASSERT_TRUE(shows("Click"));
        call(pane.get(), "search", QStringLiteral(""));
        ASSERT_TRUE(shows("Alpha|Bravo|Charlie|Click|Delta|Tango"));

        // "Click" selected; "Bravo" becomes "Ace" and moves in front of it.
        call(pane.get(), "select", 3);
        const QString clickId = QString::number(lib.ids["Click"]);
        ASSERT_EQ(call(pane.get(), "selectedIds").toString(), clickId);
        lib.rename("Bravo", "Ace");
        ASSERT_TRUE(shows("Ace|Alpha|Charlie|Click|Delta|Tango"));
        EXPECT_EQ(call(pane.get(), "selectedIds").toString(), clickId) << "the selection followed its track";
        EXPECT_EQ(call(pane.get(), "current").toInt(), 3);

        // The load action of deck 1, as the control surface presses it.
        const auto load = map->getProperty("/Client/Librarian/LoadToDeck1")->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(load);
        load->sendTrue();
        ASSERT_TRUE(waitUntil([&] { return !load->state(); }));
        EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck1/LoadToDeck").toString(), click);
        const auto on = [&](const char* path) {
            const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
            return t && t->state();
        };
        ASSERT_TRUE(coretest::pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }, pump, 30000));
        map->getProperty("/Rovuve/Deck1/Play")->getTranslator<TwoStateTranslator>()->setIndex(1);
        ASSERT_TRUE(coretest::pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }, pump, 5000));
        const auto position = map->getProperty("/Rovuve/Deck1/Track/TrackPosition")->getTranslator<IntegerTranslator>();
        ASSERT_TRUE(position);
        const int before = position->getUnnormalizedInt();
        float peak = 0.0f;
        for (int i = 0; i < kRate / kBlock; ++i) {
            pump();
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(position->getUnnormalizedInt() - before, 500) << "a second of output moves the track on";
        EXPECT_GT(peak, 0.01f) << "the deck is heard";
        map->getProperty("/Rovuve/Deck1/Play")->getTranslator<TwoStateTranslator>()->setIndex(0);
        pane.reset();
    }
    engine.reset();
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
