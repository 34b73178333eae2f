// The desktop window with the demo track playing on deck 1, then on both
// decks with the mixer's knobs and meters, driven through the state map and
// grabbed on the offscreen platform. The pictures are kept in the build tree
// as the test's artefacts.
#include "Orvane/OrvaneApp.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>

#include <cstdio>
#include <set>

namespace {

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

// Repeater delegates are items of the visual tree, not QObject children.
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

QString shownText(QQuickView* view, const char* name)
{
    const QQuickItem* item = findItem(view->rootObject(), QLatin1String(name));
    return item ? item->property("text").toString() : QString();
}

QString text(StateMap* map, const std::string& path)
{
    return StateMap::getPropertyString(map, path).toString();
}

// Grabs the window and keeps the picture under name in the working folder
// (the test's folder of the build tree); an empty path when the grab failed.
QString grabAndKeep(QQuickView* view, const QString& name)
{
    // The software back-end grabs the content item (the window grab is empty
    // on the offscreen platform).
    const QSharedPointer<QQuickItemGrabResult> grab = view->contentItem()->grabToImage();
    if (!grab)
        return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    if (!kiv::testing::waitFor([&] { return ready; }))
        return {};
    const QImage image = grab->image();
    EXPECT_EQ(image.size(), QSize(1280, 800));
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << name.toStdString(); // text and rings, not a blank window
    const QString artefact = QDir::current().absoluteFilePath(name);
    if (image.isNull() || !image.save(artefact, "PNG"))
        return {};
    std::printf("Window screenshot: %s\n", qPrintable(artefact));
    return artefact;
}

double itemReal(QQuickView* view, const QString& name, const char* property)
{
    const QQuickItem* item = findItem(view->rootObject(), name);
    return item ? item->property(property).toDouble() : -1.0;
}

TEST(OrvaneWindow, ShowsTheTrackPlayingOnDeckOneThenBothDecksAndTheMixer)
{
    TestApplication::ScopedRoot root;
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(DEMO_TRACK_FILE)));
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr());
    ASSERT_TRUE(app->initialize());
    StateMap* map = app->stateMap().get();

    map->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(DEMO_TRACK_FILE);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck1/Track/SongLoaded"); }, 20000));
    map->getProperty("/Rovuve/Deck1/Play")->getTranslator<TwoStateTranslator>()->setIndex(1);
    ASSERT_TRUE(kiv::testing::waitFor(
        [&] { return on(map, "/Rovuve/Deck1/PlayState") && integer(map, "/Rovuve/Deck1/Track/TrackPosition") > 1500; },
        20000));

    QQuickView* view = app->view();
    ASSERT_TRUE(view && view->rootObject());
    // The title when the track has one, else its file name.
    const QString title = text(map, "/Rovuve/Deck1/Track/SongName");
    const QString name = title.isEmpty() ? text(map, "/Rovuve/Deck1/Track/FileName") : title;
    EXPECT_TRUE(name.contains("Orvane")) << name.toStdString();
    EXPECT_EQ(shownText(view, "trackName1"), name);
    EXPECT_TRUE(shownText(view, "position1").startsWith("0:0")) << shownText(view, "position1").toStdString();
    EXPECT_TRUE(shownText(view, "position1").endsWith("playing"));
    EXPECT_EQ(shownText(view, "tempo1"), text(map, "/Rovuve/Deck1/CurrentBPM") + " BPM  +0.0 %");
    EXPECT_EQ(shownText(view, "trackName2"), "No track");

    EXPECT_FALSE(grabAndKeep(view, QStringLiteral("orvane-window-playing.png")).isEmpty());

    // Both decks play: each shows its own time display, tempo and key, and
    // the mixer shows both channels with their knobs and moving meters.
    map->getProperty("/Rovuve/Deck2/LoadToDeck")->getTranslator<StringTranslator>()->setString(DEMO_TRACK_FILE);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return on(map, "/Rovuve/Deck2/Track/SongLoaded"); }, 20000));
    map->getProperty("/Rovuve/Deck2/Play")->getTranslator<TwoStateTranslator>()->setIndex(1);
    ASSERT_TRUE(kiv::testing::waitFor(
        [&] { return on(map, "/Rovuve/Deck2/PlayState") && integer(map, "/Rovuve/Deck2/Track/TrackPosition") > 1000; },
        20000));
    // The window's meters take the level the channels publish.
    ASSERT_TRUE(kiv::testing::waitFor(
        [&] {
            return itemReal(view, "meter1", "level") > 0.05 && itemReal(view, "meter2", "level") > 0.05;
        },
        10000))
        << itemReal(view, "meter1", "level") << " " << itemReal(view, "meter2", "level");
    for (const char* n : {"1", "2"}) {
        const std::string track = std::string("/Rovuve/Deck") + n + "/Track/";
        const QString deck = QLatin1String(n);
        EXPECT_EQ(shownText(view, qPrintable("trackName" + deck)), name) << n;
        EXPECT_TRUE(shownText(view, qPrintable("position" + deck)).endsWith("playing")) << n;
        EXPECT_EQ(shownText(view, qPrintable("elapsed" + deck)), text(map, track + "ElapsedTime")) << n;
        EXPECT_EQ(shownText(view, qPrintable("remaining" + deck)), text(map, track + "RemainingTime")) << n;
        EXPECT_FALSE(shownText(view, qPrintable("elapsed" + deck)).isEmpty()) << n;
        EXPECT_TRUE(shownText(view, qPrintable("key" + deck)).startsWith("Key ")) << n;
        EXPECT_TRUE(shownText(view, qPrintable("tempo" + deck)).contains(" BPM ")) << n;
        for (const char* knob : {"trim", "eqHigh", "eqMid", "eqLow", "sweep"})
            EXPECT_TRUE(findItem(view->rootObject(), QLatin1String(knob) + deck)) << knob << n;
    }
    EXPECT_TRUE(findItem(view->rootObject(), QStringLiteral("mixer")));
    EXPECT_FALSE(grabAndKeep(view, QStringLiteral("orvane-window-two-decks.png")).isEmpty());
    app.reset();
}

} // namespace
