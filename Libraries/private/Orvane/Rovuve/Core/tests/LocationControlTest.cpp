// "/Client/Locations": the music folder check and the folder-resolution rule.
#include "Rovuve/Core/LocationControl.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <QDir>
#include <QFileInfo>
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


// The set-up creates the locations of the product and fills their folders:
// user folders are made under the data folder, content folders are looked up
// under the content root; a restored choice of recording folder survives,
// a restored sampler-sets folder does not.
TEST(LocationControl, SetupFillsTheFoldersOfTheProduct)
{
    const struct
    {
        const char* product;
        std::vector<const char*> present, absent;
    } rows[] = {
        {"KIVDJ", {"SessionRecordingPath", "SamplerSetsPath", "TransitionsPath", "FirmwarePath"}, {}},
        {"TB36", {"FirmwarePath", "AssignmentPath", "UserProfilesLocation"},
         {"SessionRecordingPath", "SamplerSetsPath", "ImportedAudioPath"}},
    };
    for (const auto& row : rows) {
        QTemporaryDir data, content;
        auto map = coretest::makeMap({{"Name", row.product}});
        for (const char* restored : {"SessionRecordingPath", "SamplerSetsPath"})
            map->getProperty(std::string("/Client/Locations/") + restored)
                ->set(State::makeStringLiteral("/restored"), true);
        auto client = kiv::makeRef<StateNode>(nullptr, "Client", map);
        auto locations = kiv::makeRef<LocationControl>(client.get(), map, data.path());
        client->addChild(locations.get());
        locations->setDataPath(data.path());
        locations->setupLocations(content.path());
        auto text = [&](const char* name) {
            const auto p = locations->location(name);
            return p ? p->getTranslator<StringTranslator>()->text() : QStringLiteral("<none>");
        };
        for (const char* name : row.present)
            EXPECT_TRUE(locations->location(name)) << row.product << " " << name;
        for (const char* name : row.absent)
            EXPECT_FALSE(locations->location(name)) << row.product << " " << name;
        EXPECT_EQ(text("FirmwarePath"), QDir(content.path()).filePath("Firmware")) << row.product;
        EXPECT_EQ(text("AssignmentPath"), QDir(content.path()).filePath("AssignmentFiles")) << row.product;
        EXPECT_EQ(text("UserProfilesLocation"), QDir(data.path()).filePath("UserProfiles")) << row.product;
        EXPECT_TRUE(QFileInfo(QDir(data.path()).filePath("UserProfiles")).isDir()) << row.product;
        EXPECT_EQ(text("DatabasePath"), "") << row.product;
        if (QLatin1String(row.product) == QLatin1String("KIVDJ")) {
            EXPECT_EQ(text("SessionRecordingPath"), "/restored");
            EXPECT_EQ(text("SamplerSetsPath"), QDir(data.path()).filePath("SamplerSets"));
            EXPECT_EQ(text("UserAssignmentPath"), QDir(data.path()).filePath("UserAssignmentFiles"));
            EXPECT_EQ(text("TransitionsPath"), QDir(content.path()).filePath("Transitions"));
            EXPECT_TRUE(QFileInfo(QDir(data.path()).filePath("ImportedAudio")).isDir());
        } else {
            EXPECT_EQ(text("UserAssignmentPath"), "");
        }
    }
}

} // namespace
