// The library's players over the engine's audio nodes: the preview starts,
// stops on a second press of the same track, reports a file it cannot read,
// and on a product with preview safety is refused or stopped when it could
// be heard on the main output.
#include "Orvane/OrvaneApp.h"
#include "Orvane/PlayerControllers.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace
{
kiv::refptr<OrvaneApp> startApp(const char* configuration)
{
    OrvaneApp::Options options;
    options.configuration = QString::fromLatin1(configuration);
    options.noSplashScreen = true;
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
    return app->initialize() ? app : kiv::refptr<OrvaneApp>();
}

void setFlag(StateMap* map, const std::string& path, bool on)
{
    map->getProperty(path)->getTranslator<TwoStateTranslator>()->toggle(on);
}
} // namespace

TEST(Players, OnlyWhereTheEngineHasThem)
{
    TestApplication::ScopedRoot root;
    auto app = startApp("Desktop"); // no preview, no zone output
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->previewController());
    EXPECT_FALSE(app->zonePlayerController());
    app.reset();
}

TEST(Players, PreviewStartsStopsAndReportsAnUnreadableFile)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(DEMO_TRACK_FILE)));
    TestApplication::ScopedRoot root;
    auto app = startApp("TB31");
    ASSERT_TRUE(app);
    StateMap* map = app->stateMap().get();
    PreviewController* preview = app->previewController();
    ASSERT_TRUE(preview);
    SimplePlayer* player = app->engine()->previewPlayer().get();
    ASSERT_TRUE(player);
    QSignalSpy rejected(preview, &PreviewController::rejected);

    // TB31 previews only a deck whose headphone cue is on.
    preview->previewTrack(QStringLiteral(DEMO_TRACK_FILE));
    ASSERT_EQ(rejected.count(), 1);
    EXPECT_EQ(rejected.at(0).at(0).toInt(), int(PreviewController::PFLDisabled)) << rejected.at(0).at(0).typeName();
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_TRUE(preview->currentPath().isEmpty());

    ASSERT_TRUE(map->getProperty("/Rovuve/Deck1/PFL")->getTranslator<TwoStateTranslator>());
    setFlag(map, "/Rovuve/Deck1/PFL", true);
    QSignalSpy playing(preview, &PreviewController::isPlayingChanged);
    preview->previewTrack(QStringLiteral(DEMO_TRACK_FILE));
    EXPECT_EQ(rejected.count(), 1) << "accepted this time";
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(preview->currentPath(), QStringLiteral(DEMO_TRACK_FILE));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return player->playing() && player->track().hasTrack(); }))
        << "the engine's preview player took the track and plays";

    // The same track again stops it.
    preview->previewTrack(QStringLiteral(DEMO_TRACK_FILE));
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_TRUE(preview->currentPath().isEmpty());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !player->playing(); }));
    EXPECT_GE(playing.count(), 2);

    // A file no reader takes: the failure is pulsed, nothing plays.
    TestApplication::ScopedRoot files;
    const QString broken = files.write("/broken.mp3", QByteArray(4096, 'x'));
    const auto failed = map->getProperty("/Client/Librarian/Preview/FailedToLoad")->getTranslator<TwoStateTranslator>();
    ASSERT_TRUE(failed);
    QSignalSpy failures(failed.get(), &TwoStateTranslator::toggled);
    preview->previewTrack(broken);
    EXPECT_GE(failures.count(), 2) << "on, then off again";
    EXPECT_FALSE(failed->state());
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(preview->currentPath(), broken) << "a second press clears it";

    // A deck starting to play on the preview deck stops a running preview.
    preview->previewTrack(QString()); // clears
    preview->previewTrack(QStringLiteral(DEMO_TRACK_FILE));
    ASSERT_TRUE(preview->isPlaying());
    setFlag(map, "/Rovuve/Deck1/PFL", false);
    EXPECT_FALSE(preview->isPlaying()) << "the preview deck's cue went off";
    app.reset();
}
