// The plug-in host's placeholders in sample and loop paths, replaced by the
// location folders before a file is opened or a path handed back.
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Core/Q7OrvanePathHandler.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace {

TEST(Q7OrvanePathHandler, PlaceholdersBecomeTheLocationFolders)
{
    auto map = coretest::makeMap({});
    map->getProperty("/Client/Locations/ImportedAudioPath")->set(State::makeStringLiteral("/data/ImportedAudio"), true);
    map->getProperty("/Client/Locations/SampleMetaDataPath")->set(State::makeStringLiteral("/data/Meta"), true);
    map->getProperty("/Client/Locations/RenderedDrumLoopsPath")->set(State::makeStringLiteral("/data/Loops"), true);
    std::vector<std::pair<std::string, int>> opened;
    Q7OrvanePathHandler handler(map, [&](const char* path, int mode) -> Q7File* {
        opened.emplace_back(path, mode);
        return nullptr;
    });

    const struct
    {
        bool write;
        const char* given;
        const char* opened;
    } opens[] = {
        {false, "$ImportedAudio/kick.wav", "/data/ImportedAudio/kick.wav"},
        {false, "$ImportedAudiokick.wav", "$ImportedAudiokick.wav"}, // no "/": the literal text
        {false, "$SampleMetaData/kick.json", "/data/Meta/kick.json"},
        {false, "$importedaudio/kick.wav", "$importedaudio/kick.wav"}, // case matters
        {true, "$SampleMetaData/kick.json", "/data/Meta/kick.json"},
        {true, "$ImportedAudio/kick.wav", "$ImportedAudio/kick.wav"}, // never rewritten for writing
        {false, "/abs/file.wav", "/abs/file.wav"},
    };
    for (const auto& row : opens) {
        opened.clear();
        if (row.write)
            handler.openForWriting(row.given);
        else
            handler.openForReading(row.given);
        ASSERT_EQ(opened.size(), 1u) << row.given;
        EXPECT_EQ(opened[0].first, row.opened) << row.given;
        EXPECT_EQ(opened[0].second, row.write ? Q7PathHandler::Write : Q7PathHandler::Read) << row.given;
    }

    const std::unique_ptr<char[]> loops(handler.resolvePath("$RenderedDrumLoops"));
    ASSERT_TRUE(loops);
    EXPECT_STREQ(loops.get(), "/data/Loops");
    const std::unique_ptr<char[]> inside(handler.resolvePath("$RenderedDrumLoops/a/b.wav"));
    EXPECT_STREQ(inside.get(), "/data/Loops/a/b.wav");
    EXPECT_EQ(handler.resolvePath("/data/Loops/b.wav"), nullptr);

    // An unset location is the current folder.
    auto bare = coretest::makeMap({});
    Q7OrvanePathHandler unset(bare);
    const std::unique_ptr<char[]> current(unset.resolvePath("$RenderedDrumLoops"));
    EXPECT_EQ(QString::fromUtf8(current.get()), QDir::currentPath());
}

// The engine puts its handler in the host's place while it lives: the
// host's handlers then find the engine's locations.
TEST(Q7OrvanePathHandler, TheEngineRegistersItForItsLifetime)
{
    auto map = coretest::makeMap({{"NumberOfDecks", "1"}, {"HasMixer", "true"}});
    map->getProperty("/Client/Locations/RenderedDrumLoopsPath")->set(State::makeStringLiteral("/data/Loops"), true);
    auto resolved = [] {
        const std::unique_ptr<Q7PathHandler> handler = Q7PathHandler::make();
        const std::unique_ptr<char[]> path(handler->resolvePath("$RenderedDrumLoops/x.wav"));
        return path ? QString::fromUtf8(path.get()) : QString();
    };
    EXPECT_EQ(resolved(), QString());
    {
        auto timer = kiv::makeRef<OrvaneTimer>(map);
        auto engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->setupControls();
        EXPECT_EQ(resolved(), "/data/Loops/x.wav");
    }
    EXPECT_EQ(resolved(), QString());
}

} // namespace
