// "/Client/Locations": the music folder check and the folder-resolution rule.
#include "Rovuve/Core/LocationControl.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Counter : Property::Observer, kiv::refcounted
{
    void stateChanged(Property*) override { ++writes; }
    int writes = 0;
};

TEST(LocationControl, MusicFolderFoundFollowsMusicPath)
{
    QTemporaryDir music;
    auto map = coretest::makeMap({});
    auto client = kiv::makeRef<StateNode>(nullptr, "Client", map);
    auto locations = kiv::makeRef<LocationControl>(client.get(), map, music.path());
    auto found = map->getProperty("/Client/Locations/MusicFolderFound");
    auto path = map->getProperty("/Client/Locations/MusicPath")->getTranslator<StringTranslator>();
    EXPECT_TRUE(found->getTranslator<TwoStateTranslator>()->state());
    auto counter = kiv::makeRef<Counter>();
    found->addObserver(counter.get());
    path->setString(music.path() + "/missing");
    const int afterFirst = counter->writes;
    EXPECT_GT(afterFirst, 0);
    path->setString(music.path() + "/missing");
    EXPECT_FALSE(found->getTranslator<TwoStateTranslator>()->state());
    EXPECT_EQ(counter->writes, afterFirst);
    path->setString(music.path());
    EXPECT_TRUE(found->getTranslator<TwoStateTranslator>()->state());
    found->removeObserver(counter.get());
}

TEST(LocationControl, LocationPathsCreateOrFindTheirReplacement)
{
    QTemporaryDir root;
    auto map = coretest::makeMap({});
    auto client = kiv::makeRef<StateNode>(nullptr, "Client", map);
    auto locations = kiv::makeRef<LocationControl>(client.get(), map, root.path());
    locations->setDataPath(root.filePath("data"));
    QDir().mkpath(root.filePath("data"));
    EXPECT_EQ(locations->locationPath(true, QDir(), "States"), root.filePath("data/States"));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("data/States")));

    // base is four folders below the root; the replacement sits under the user file folder.
    const QDir base(root.filePath("a/b/c/d"));
    QDir().mkpath(base.path());
    locations->setUserFileFolder("User/");
    QDir().mkpath(root.filePath("User/Apps/Orvane/AdditionalFiles/Presets"));
    kiv::testing::LogCapture log;
    EXPECT_EQ(locations->locationPath(false, base, "Presets"), root.filePath("User/Apps/Orvane/AdditionalFiles/Presets"));
    EXPECT_TRUE(log.contains("Remapped:"));
    EXPECT_EQ(locations->locationPath(false, base, "Nowhere"), base.filePath("Nowhere"));
    QDir().mkpath(base.filePath("Presets"));
    EXPECT_EQ(locations->locationPath(false, base, "Presets"), base.filePath("Presets"));
}

} // namespace
