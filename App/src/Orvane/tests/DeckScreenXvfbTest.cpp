// A person at the deck screen: Orvane's own window on a virtual X server
// (Xvfb, Mesa's llvmpipe), driven only by xdotool's pointer and keyboard.
// Browse the library pane (a drive, a crate, a sorted column), search it for
// a track, load it onto deck 2, play it, move the tempo fader and the
// crossfader; after each step the state map and the
// sound written to the output device (a logging stand-in for the null
// device, paced like a card) must show the step. Screenshots of every step
// stay in deck-screen-screenshots/ of this build folder.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/tests/TestApplication.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Track.h"

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kivAlsa::FakeAlsaApi;
using kivAlsa::FakeStream;

constexpr int kOutputRate = 44100; // the null device's rate

// Where the sound goes: one card with one stereo device, paced in real time
// like the desktop's null device, that keeps what is written.
std::shared_ptr<FakeAlsaApi> makeLoggingNullDevice()
{
    FakeAlsaApi::Options options;
    options.pace = 1.0;
    options.logOps = 1 << 20;
    options.logSamples = std::size_t(1) << 24; // about three minutes of stereo
    auto api = std::make_shared<FakeAlsaApi>(options);
    kivAlsa::FakePcmDevice pcm;
    pcm.device = 0;
    pcm.name = "Null Audio";
    pcm.playback = kivAlsa::FakePcmCaps{};
    pcm.capture = kivAlsa::FakePcmCaps{};
    api->setCards({kivAlsa::FakeCard{"Null", {pcm}, false}});
    return api;
}

// The output between two marks: frames written and the loudest sample.
struct OutputWindow
{
    std::size_t frames = 0;
    double peak = 0; // full scale 1.0
};

class Output
{
public:
    explicit Output(FakeStream* stream)
        : m_stream(stream)
    {
    }
    std::size_t mark() const { return m_stream->samplesLogged(); }
    OutputWindow since(std::size_t mark) const
    {
        OutputWindow window;
        const std::size_t end = m_stream->samplesLogged();
        const unsigned channels = std::max(1u, m_stream->channels());
        window.frames = (end - mark) / channels;
        std::int64_t peak = 0;
        for (std::size_t i = mark; i < end; ++i)
            peak = std::max<std::int64_t>(peak, std::llabs(std::int64_t(m_stream->samples()[i])));
        window.peak = double(peak) / 2147483648.0;
        return window;
    }
    // Lets about `ms` of sound be written and measures it.
    OutputWindow listen(int ms) const
    {
        const std::size_t start = mark();
        const std::size_t wanted = std::size_t(ms) * kOutputRate / 1000 * std::max(1u, m_stream->channels());
        kiv::testing::waitFor([&] { return mark() - start >= wanted; }, ms * 10 + 5000);
        return since(start);
    }

private:
    FakeStream* m_stream;
};

struct LibraryTrack
{
    const char* title;
    const char* artist;
    int bpm;
    int key;
};

// Puts the tracks (copies of the demo track named by their titles) into the
// library of the drive at `root`, and the crate holding the named tracks.
bool fillLibrary(const QString& root, const LibraryTrack* begin, const LibraryTrack* end,
                 const std::pair<std::vector<std::string>, std::vector<std::string>>& crate)
{
    auto library = std::make_shared<librarian::Librarian>();
    const auto drive = library->openDrive(QFile::encodeName(root).toStdString(), true);
    if (!drive)
        return false;
    std::vector<librarian::TrackRow> rows;
    for (const LibraryTrack* track = begin; track != end; ++track) {
        const QString file = root + "/" + track->title + ".flac";
        if (!QFile::copy(QStringLiteral(DEMO_TRACK_FILE), file))
            return false;
        librarian::TrackRow row;
        row.path.set(QFile::encodeName(file).toStdString());
        row.filename.set(std::string(track->title) + ".flac");
        row.setText("title", track->title);
        row.setText("artist", track->artist);
        row.bpm.set(track->bpm);
        row.category("key").set(track->key);
        row.trackType.set(1);
        row.length.set(30);
        rows.push_back(row);
    }
    std::vector<int64_t> ids;
    if (library->addTracks(*drive->getDatabases().front(), rows, &ids) != 0)
        return false;
    librarian::List list;
    if (library->createList(librarian::LIST_TYPE_CRATE, drive->getDatabases().front(), crate.first, false, list, false)
        != 0)
        return false;
    std::vector<std::shared_ptr<librarian::Track>> members;
    for (size_t i = 0; i < rows.size(); ++i)
        for (const std::string& title : crate.second)
            if (title == begin[i].title)
                members.push_back(library->getTrack(ids[i]));
    return list.addTracks(members, -1, false) == 0;
}

template <size_t N>
bool fillLibrary(const QString& root, const LibraryTrack (&tracks)[N],
                 const std::pair<std::vector<std::string>, std::vector<std::string>>& crate)
{
    return fillLibrary(root, tracks, tracks + N, crate);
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

bool on(StateMap* map, const std::string& path)
{
    const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
    return t && t->state();
}

int integer(StateMap* map, const std::string& path)
{
    const auto t = map->getProperty(path)->getTranslator<IntegerTranslator>();
    return t ? t->getUnnormalizedInt() : 0;
}

float value(StateMap* map, const std::string& path)
{
    const auto translator = map->getProperty(path)->getTranslator();
    auto* control = dynamic_cast<ExternalControllerTranslator*>(translator.get());
    return control ? control->value() : -1.0f;
}

QString text(StateMap* map, const std::string& path)
{
    return StateMap::getPropertyString(map, path).toString();
}

class Screen
{
public:
    explicit Screen(QQuickView* view)
        : m_view(view)
        , m_folder(QDir::current().absoluteFilePath(QStringLiteral("deck-screen-screenshots")))
    {
        QDir().mkpath(m_folder);
    }

    // The screen point of a fraction of an item (0.5, 0.5: its centre).
    QPoint point(const char* name, double fx = 0.5, double fy = 0.5) const
    {
        const QQuickItem* item = findItem(m_view->rootObject(), QLatin1String(name));
        EXPECT_TRUE(item) << name;
        if (!item)
            return {};
        const QPointF scene = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
        return m_view->mapToGlobal(scene.toPoint());
    }

    // Runs xdotool while this thread keeps serving the window.
    bool xdotool(const QStringList& arguments) const
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForStarted(5000)) {
            ADD_FAILURE() << "xdotool (package xdotool, installed by scripts/install-deps.sh) did not start";
            return false;
        }
        const bool finished =
            kiv::testing::waitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
        // Let the window take the events xdotool made.
        kiv::testing::waitFor([] { return false; }, 150);
        EXPECT_TRUE(finished && process.exitCode() == 0)
            << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
        return finished && process.exitCode() == 0;
    }
    bool click(const char* name, double fx = 0.5, double fy = 0.5) const
    {
        const QPoint p = point(name, fx, fy);
        std::printf("click %s at %d,%d (window %d,%d %dx%d)\n", name, p.x(), p.y(), m_view->x(), m_view->y(),
                    m_view->width(), m_view->height());
        return xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }
    bool drag(const char* name, double fromX, double fromY, double toX, double toY) const
    {
        const QPoint a = point(name, fromX, fromY);
        const QPoint b = point(name, toX, toY);
        return xdotool({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                        "mousemove", "--sync", QString::number((a.x() + b.x()) / 2), QString::number((a.y() + b.y()) / 2),
                        "mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"});
    }
    // Keys go to the X server's focus window: without a window manager
    // nobody gives the window the focus but the test.
    bool focusWindow() const
    {
        return xdotool({"windowfocus", "--sync", QString::number(quintptr(m_view->winId()))});
    }
    bool type(const QString& text) const { return focusWindow() && xdotool({"type", "--delay", "40", text}); }
    bool key(const QString& key) const { return focusWindow() && xdotool({"key", key}); }

    QString shoot(const QString& name) const
    {
        const QImage image = m_view->grabWindow();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 9)
            for (int x = 0; x < image.width(); x += 9)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 40u) << name.toStdString() << ": a drawn screen, not a blank window";
        const QString path = QDir(m_folder).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        std::printf("Screenshot: %s\n", qPrintable(path));
        return path;
    }

private:
    QQuickView* m_view;
    QString m_folder;
};

} // namespace

TEST(DeckScreen, SearchLoadPlayTempoAndCrossfaderWithPointerAndKeys)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is installed by scripts/install-deps.sh";
    ASSERT_TRUE(QFile::exists(QStringLiteral(DEMO_TRACK_FILE)));
    TestApplication::ScopedRoot root;
    // The internal library (the music folder off the unit) holds the demo
    // track under a name to search for, beside tracks the search must not
    // find; "Quiet Field" also sits in the crate "Warm-up".
    const QString music = OrvanePaths::musicFolder();
    ASSERT_TRUE(QDir().mkpath(music));
    const LibraryTrack tracks[] = {{"Harbour Lights Demo", "Solvar Demo", 124, 9},
                                   {"Quiet Field", "Lena Ash", 98, 2},
                                   {"Night Ferry", "Okra Lane", 126, 4},
                                   {"Copper Sky", "Mira Vale", 122, 11}};
    ASSERT_TRUE(fillLibrary(music, tracks, {{"Warm-up"}, {"Quiet Field"}}));
    const auto api = makeLoggingNullDevice();
    kivAlsa::setCurrentApi(api);
    struct Restore
    {
        ~Restore() { kivAlsa::setCurrentApi(nullptr); }
    } restore;

    OrvaneApp::Options options;
    options.configuration = QStringLiteral("Desktop");
    options.noSplashScreen = true;
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
    ASSERT_TRUE(app->initialize());
    StateMap* map = app->stateMap().get();
    QQuickView* view = app->view();
    ASSERT_TRUE(view && view->rootObject());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return view->isExposed(); }));
    view->requestActivate();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return view->isActive(); }));
    FakeStream* stream = api->stream(0, 0, kivAlsa::kStreamPlayback);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return stream->samplesLogged() > 0; }, 20000)) << "the output runs";
    const Output output(stream);
    Screen screen(view);
    screen.shoot("1-start.png");

    // The pane shows the internal library first, every track of it.
    const QQuickItem* list = findItem(view->rootObject(), "trackList");
    ASSERT_TRUE(list);
    const QQuickItem* pane = findItem(view->rootObject(), "libraryPane");
    ASSERT_TRUE(pane);
    auto rows = [&] { return list->property("count").toInt(); };
    const int all = int(std::size(tracks));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return rows() == all; })) << rows();
    screen.shoot("1b-library.png");

    // A crate of the sources shows only its tracks; the drive brings all back.
    ASSERT_TRUE(screen.click("source1"));
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        return rows() == 1 && pane->property("selectedPath").toString().endsWith("/Quiet Field.flac");
    })) << rows() << " " << pane->property("selectedPath").toString().toStdString();
    screen.shoot("1c-crate.png");
    ASSERT_TRUE(screen.click("source0"));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return rows() == all; })) << rows();

    // A click on a column head sorts by it: by title "Copper Sky" comes
    // first, by artist "Lena Ash"'s "Quiet Field", and a second click turns
    // the order round.
    auto firstRow = [&] {
        QVariant path;
        QMetaObject::invokeMethod(const_cast<QQuickItem*>(pane), "pathAt", Q_RETURN_ARG(QVariant, path),
                                  Q_ARG(QVariant, 0));
        return QFileInfo(path.toString()).completeBaseName().toStdString();
    };
    EXPECT_EQ(firstRow(), "Copper Sky");
    EXPECT_TRUE(kiv::testing::waitFor(
        [&] { return pane->property("selectedPath").toString().endsWith("/Copper Sky.flac"); }));
    ASSERT_TRUE(screen.click("sort_artist"));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return firstRow() == "Quiet Field"; })) << firstRow();
    ASSERT_TRUE(screen.click("sort_artist"));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return firstRow() == "Harbour Lights Demo"; })) << firstRow();
    screen.shoot("1d-sorted.png");
    ASSERT_TRUE(screen.click("sort_song"));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return firstRow() == "Copper Sky"; })) << firstRow();

    // Search: type into the library pane's search field.
    ASSERT_TRUE(screen.click("searchField"));
    EXPECT_TRUE(findItem(view->rootObject(), "searchField")->hasActiveFocus());
    ASSERT_TRUE(screen.type("harbour"));
    const bool found = kiv::testing::waitFor([&] { return rows() == 1; });
    if (!found)
        screen.shoot("failed-search.png");
    ASSERT_TRUE(found) << rows() << " rows for \""
                       << pane->property("searchText").toString().toStdString() << "\"";
    EXPECT_TRUE(kiv::testing::waitFor(
        [&] { return pane->property("selectedPath").toString().endsWith("/Harbour Lights Demo.flac"); }))
        << pane->property("selectedPath").toString().toStdString();
    screen.shoot("2-search.png");

    // Load to deck 2: the pane presses the browser's load action, as a
    // controller's load button does.
    ASSERT_TRUE(screen.click("loadToDeck2"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck2/Track/SongLoaded"); }, 30000));
    EXPECT_TRUE(text(map, "/Rovuve/Deck2/Track/TrackUri").contains("Harbour Lights Demo")
                || text(map, "/Rovuve/Deck2/Track/FileName").contains("Harbour Lights Demo"))
        << text(map, "/Rovuve/Deck2/Track/FileName").toStdString();
    EXPECT_FALSE(on(map, "/Rovuve/Deck1/Track/SongLoaded")) << "deck 1 is left alone";
    // The deck's track data reached the skin: the whole-track waveform view
    // is up over the position bar (it draws once the analysis is in).
    EXPECT_TRUE(kiv::testing::waitFor([&] { return findItem(view->rootObject(), "overview2") != nullptr; }));
    EXPECT_FALSE(findItem(view->rootObject(), "overview1")) << "deck 1 has no track";
    EXPECT_FALSE(on(map, "/Rovuve/Deck2/PlayState"));
    EXPECT_LT(output.listen(300).peak, 1e-4) << "loaded, not yet playing: silence";
    screen.shoot("3-loaded-deck2.png");

    // Play.
    ASSERT_TRUE(screen.click("play2"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck2/PlayState"); }));
    const OutputWindow playing = output.listen(1000);
    EXPECT_GT(playing.peak, 0.01) << "deck 2 is heard";
    EXPECT_GE(playing.frames, std::size_t(kOutputRate) * 9 / 10);
    screen.shoot("4-playing.png");

    // Tempo: the deck runs faster or slower against the output's own clock
    // (the frames the device took), by the ratio its tempo display shows.
    ASSERT_EQ(stream->rate(), unsigned(kOutputRate));
    // The position is published on the idle tick, so each reading may lag
    // by a tick: three seconds keep that under 2 %.
    // The position is published through the state map, whose readings can lag
    // by a good part of a second on a loaded machine: a long window keeps that
    // lag a small part of what is measured.
    auto rateAgainstOutput = [&] {
        const int startMs = integer(map, "/Rovuve/Deck2/Track/TrackPosition");
        const std::size_t mark = output.mark();
        output.listen(6000);
        const int endMs = integer(map, "/Rovuve/Deck2/Track/TrackPosition");
        const double outputMs = double(output.since(mark).frames) * 1000.0 / kOutputRate;
        return (endMs - startMs) / outputMs;
    };
    // The first seconds after the start run ahead of the output (the
    // device's start-up): measured from the steady state on.
    output.listen(2000);
    const double neutralRate = rateAgainstOutput();
    EXPECT_NEAR(neutralRate, 1.0, 0.05);
    const float speedBefore = value(map, "/Rovuve/Deck2/Speed");
    ASSERT_TRUE(screen.drag("tempoFader2", 0.5, 0.5, 0.5, 0.95));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return std::fabs(value(map, "/Rovuve/Deck2/Speed") - speedBefore) > 0.1f; }))
        << value(map, "/Rovuve/Deck2/Speed");
    const QString speedText = text(map, "/Rovuve/Deck2/SpeedState");
    bool parsed = false;
    const double percent = QString(speedText).remove('%').remove('+').trimmed().toDouble(&parsed);
    ASSERT_TRUE(parsed) << speedText.toStdString();
    EXPECT_GT(std::fabs(percent), 2.0) << speedText.toStdString();
    output.listen(2000); // the new tempo settles
    const double movedRate = rateAgainstOutput();
    std::printf("tempo: speed %.3f -> %.3f, shown %s, rate %.4f -> %.4f, BPM %s\n", speedBefore,
                value(map, "/Rovuve/Deck2/Speed"), qPrintable(speedText), neutralRate, movedRate,
                qPrintable(text(map, "/Rovuve/Deck2/CurrentBPM")));
    EXPECT_NEAR(movedRate, 1.0 + percent / 100.0, 0.05) << speedText.toStdString();
    // Under load each reading wobbles by a few per cent; the change itself
    // must still show.
    EXPECT_GT((movedRate - neutralRate) * (percent > 0 ? 1 : -1), std::fabs(percent) / 400.0)
        << neutralRate << " -> " << movedRate;
    screen.shoot("5-tempo.png");

    // Crossfader: switched on (it starts bypassed), all the way to deck 1's
    // side silences deck 2, back to deck 2's side brings it back.
    ASSERT_FALSE(on(map, "/Rovuve/Mixer/EnableXfader"));
    ASSERT_TRUE(on(map, "/Rovuve/Mixer/Channel2/Crossfader/SendRight")) << "deck 2 sits on the right side";
    ASSERT_TRUE(screen.click("crossfaderOn"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Mixer/EnableXfader"); }));
    const float fadeBefore = value(map, "/Rovuve/Mixer/CrossfaderPosition");
    ASSERT_TRUE(screen.click("crossfader", 0.02, 0.5));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return value(map, "/Rovuve/Mixer/CrossfaderPosition") < 0.05f; }))
        << fadeBefore << " -> " << value(map, "/Rovuve/Mixer/CrossfaderPosition");
    output.listen(200); // the fade's ramp
    EXPECT_LT(output.listen(500).peak, 1e-3) << "deck 2 faded out";
    screen.shoot("6-crossfader-left.png");
    ASSERT_TRUE(screen.click("crossfader", 0.98, 0.5));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return value(map, "/Rovuve/Mixer/CrossfaderPosition") > 0.95f; }));
    output.listen(200);
    EXPECT_GT(output.listen(500).peak, 0.01) << "deck 2 back";
    screen.shoot("7-crossfader-right.png");

    // The keyboard: L pauses the right-hand deck; the pane gives the field
    // back first so letters are shortcuts again.
    ASSERT_TRUE(screen.click("deckScreen", 0.5, 0.02));
    ASSERT_TRUE(screen.key("l"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !on(map, "/Rovuve/Deck2/PlayState"); }));
    output.listen(200);
    EXPECT_LT(output.listen(500).peak, 1e-3) << "paused from the keyboard";
    screen.shoot("8-paused-by-key.png");
    app.reset();
}
