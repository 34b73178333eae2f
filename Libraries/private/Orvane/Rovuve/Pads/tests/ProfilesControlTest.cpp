// The profile node over a temporary user-profile folder and drive: new,
// copy, select, rename, delete, the drive's own profile, device names that
// look like patterns, and the name of the profile in force.
#include "Rovuve/Pads/ProfilesControl.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace profiles_test {

using padstest::Client;

const std::string kProfile = "/Client/Preferences/Profile/";
const std::string kUser = kProfile + "User/";
const std::string kDevices = "/Client/Librarian/DevicesController/";

struct Profiles
{
    explicit Profiles(const QString& device = QStringLiteral("MyDrive"))
    {
        EXPECT_TRUE(folder.isValid());
        unit.setText("/Client/Locations/UserProfilesLocation", folder.filePath(QStringLiteral("profiles")));
        unit.setText(kDevices + "CurrentDeviceName", device);
        unit.setText(kDevices + "CurrentDevice", folder.filePath(QStringLiteral("drive")));
        preferences = kiv::makeRef<StateNode>(unit.client.get(), "Preferences", unit.map);
        control = kiv::makeRef<ProfilesControl>(preferences.get(), unit.map, unit.timer);
    }

    void trigger(const char* action) { unit.setTwoState(kProfile + action, true); }
    QStringList list() const { return unit.entries(kProfile + "ProfileList"); }
    int selected() const { return unit.index(kProfile + "ProfileList"); }
    void select(int index) { unit.setIndex(kProfile + "ProfileList", index); }
    void rename(const QString& name) { unit.setText(kProfile + "EditProfileName", name); }
    bool exists(const QString& name) const
    {
        return QFile::exists(
            folder.filePath(QStringLiteral("profiles/") + name + QStringLiteral(".profile")));
    }
    QStringList files() const
    {
        return QDir(folder.filePath(QStringLiteral("profiles"))).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir folder;
    Client unit;
    kiv::refptr<StateNode> preferences;
    kiv::refptr<ProfilesControl> control;
};

TEST(Profiles, NewTwiceMakesNumberedProfilesShownWithTheDeviceSuffix)
{
    Profiles p;
    EXPECT_EQ(p.list(), QStringList{QStringLiteral("MyDrive")});
    EXPECT_EQ(p.selected(), 0);

    p.trigger("New");
    EXPECT_FALSE(p.unit.twoState(kProfile + "New")); // switched back off
    EXPECT_TRUE(p.unit.twoState(kProfile + "Rename"));
    EXPECT_TRUE(p.exists(QStringLiteral("My Profile")));
    EXPECT_EQ(p.list(), (QStringList{QStringLiteral("MyDrive"), QStringLiteral("My Profile (MyDrive)")}));
    EXPECT_EQ(p.selected(), 1);
    EXPECT_EQ(p.unit.text(kUser + "Name"), QStringLiteral("My Profile"));

    p.trigger("New");
    EXPECT_EQ(p.files(),
              (QStringList{QStringLiteral("My Profile 1.profile"), QStringLiteral("My Profile.profile")}));
    EXPECT_EQ(p.list().value(p.selected()), QStringLiteral("My Profile 1 (MyDrive)"));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("My Profile 1"));
}

TEST(Profiles, SelectingAnotherProfileStoresTheOneLeftAndLoadsTheChosenOne)
{
    Profiles p;
    p.trigger("New");                       // "My Profile", defaults
    p.trigger("New");                       // "My Profile 1"
    p.unit.setIndex(kUser + "SyncMode", 2); // edited while "My Profile 1" is current

    p.select(int(p.list().indexOf(QStringLiteral("My Profile"))));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("My Profile"));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Beat"));

    p.select(int(p.list().indexOf(QStringLiteral("My Profile 1"))));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));
    EXPECT_EQ(p.unit.text(kUser + "Name"), QStringLiteral("My Profile 1"));
}

TEST(Profiles, CopyOfTheDeviceEntryIsNamedAfterTheDevice)
{
    Profiles p;
    p.select(0); // the device entry becomes the profile in force
    ASSERT_EQ(p.control->currentProfileName(), QStringLiteral("MyDrive"));
    p.unit.setIndex(kUser + "SyncMode", 0);
    p.trigger("Copy");
    EXPECT_TRUE(p.exists(QStringLiteral("MyDrive 1")));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("MyDrive 1"));
    EXPECT_EQ(p.list().value(p.selected()), QStringLiteral("MyDrive 1 (MyDrive)"));
    p.select(0);
    p.trigger("Copy");
    EXPECT_TRUE(p.exists(QStringLiteral("MyDrive 2")));
    // The copies carry the values the device entry had.
    p.select(int(p.list().indexOf(QStringLiteral("MyDrive 1"))));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Bar"));
}

TEST(Profiles, RenameMovesTheFileAndIsRefusedOntoAnExistingProfile)
{
    Profiles p;
    p.trigger("New"); // "My Profile"
    p.unit.setIndex(kUser + "SyncMode", 2);
    p.trigger("New"); // "My Profile 1"

    p.rename(QStringLiteral("Gig"));
    EXPECT_TRUE(p.exists(QStringLiteral("Gig")));
    EXPECT_FALSE(p.exists(QStringLiteral("My Profile 1")));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("Gig"));
    EXPECT_EQ(p.list().value(p.selected()), QStringLiteral("Gig (MyDrive)"));

    // Onto the other profile: refused, both files stay, the name shown goes back.
    kiv::testing::LogCapture log;
    p.rename(QStringLiteral("My Profile"));
    EXPECT_TRUE(log.contains(QStringLiteral("already exists: the rename is refused")));
    EXPECT_TRUE(p.exists(QStringLiteral("Gig")));
    EXPECT_TRUE(p.exists(QStringLiteral("My Profile")));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("Gig"));
    EXPECT_EQ(p.unit.text(kProfile + "EditProfileName"), QStringLiteral("Gig"));
    p.select(int(p.list().indexOf(QStringLiteral("My Profile"))));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo")); // its own values, untouched

    // Onto the device name: the next free number instead.
    p.rename(QStringLiteral("MyDrive"));
    EXPECT_TRUE(p.exists(QStringLiteral("MyDrive 1")));
    EXPECT_FALSE(p.exists(QStringLiteral("My Profile")));

    // A name that would leave the folder is refused.
    p.rename(QStringLiteral("../outside"));
    EXPECT_TRUE(p.exists(QStringLiteral("MyDrive 1")));
    EXPECT_FALSE(QFile::exists(p.folder.filePath(QStringLiteral("outside.profile"))));

    // With the device entry selected nothing is renamed.
    p.select(0);
    const QStringList before = p.files();
    p.rename(QStringLiteral("Other"));
    EXPECT_EQ(p.files(), before);
}

TEST(Profiles, DeleteRemovesTheFileAndSelectsANeighbour)
{
    Profiles p;
    p.trigger("Delete"); // the device entry: nothing
    EXPECT_EQ(p.list().size(), 1);
    p.trigger("New");
    p.trigger("New");
    p.trigger("New");
    // Listed by file name: "My Profile 1", "My Profile 2", "My Profile".
    ASSERT_EQ(p.list().size(), 4);
    p.select(2);
    ASSERT_EQ(p.control->currentProfileName(), QStringLiteral("My Profile 2"));
    p.trigger("Delete");
    EXPECT_FALSE(p.exists(QStringLiteral("My Profile 2")));
    EXPECT_EQ(p.list().size(), 3);
    EXPECT_EQ(p.selected(), 1);
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("My Profile 1"));
    EXPECT_TRUE(
        p.unit.map->getProperty(kProfile + "Delete")->getTranslator<TwoStateTranslator>()->editable());

    p.trigger("Delete");
    p.trigger("Delete");
    EXPECT_TRUE(p.files().isEmpty());
    EXPECT_EQ(p.selected(), 0); // the only user profile gone: the device entry
    EXPECT_FALSE(
        p.unit.map->getProperty(kProfile + "Delete")->getTranslator<TwoStateTranslator>()->editable());
}

TEST(Profiles, TheDriveCarriesItsOwnProfile)
{
    Profiles p;
    const QString driveProfile = p.folder.filePath(QStringLiteral("drive/Solvar Library/user.profile"));
    EXPECT_EQ(p.control->applicationProfilePath(), driveProfile);
    p.trigger("New");
    p.unit.setIndex(kUser + "SyncMode", 0);
    // No file on the drive yet: the device entry resets the user set.
    p.select(0);
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Beat"));

    p.unit.setIndex(kProfile + "Application/SyncMode", 2);
    p.trigger("SaveApplicationProfile");
    EXPECT_TRUE(QFile::exists(driveProfile));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));

    p.unit.setIndex(kProfile + "Application/SyncMode", 0);
    p.trigger("LoadApplicationProfile");
    EXPECT_EQ(p.unit.text(kProfile + "Application/SyncMode"), QStringLiteral("Tempo"));

    // A drive-less unit has no drive profile: saving it writes nothing.
    p.unit.setText(kDevices + "CurrentDevice", QString());
    EXPECT_TRUE(p.control->applicationProfilePath().isEmpty());
    p.unit.setText(kProfile + "EditDevicePath", p.folder.filePath(QStringLiteral("edited")));
    EXPECT_EQ(p.control->applicationProfilePath(),
              p.folder.filePath(QStringLiteral("edited/Solvar Library/user.profile")));
}

TEST(Profiles, TheFirstEntryFollowsTheDriveOrAFixedDevice)
{
    Profiles p;
    p.trigger("New");
    p.unit.setText(kDevices + "CurrentDeviceName", QStringLiteral("OtherDrive"));
    EXPECT_EQ(p.list().value(0), QStringLiteral("OtherDrive"));
    EXPECT_EQ(p.selected(), 0);
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("OtherDrive"));

    p.unit.setText(kProfile + "FixedDevice", QStringLiteral("Booth"));
    EXPECT_EQ(p.control->deviceName(), QStringLiteral("Booth"));
    EXPECT_EQ(p.list().value(0), QStringLiteral("Booth"));
    EXPECT_EQ(p.selected(), 0);
    // The drive changes, the fixed device stays first.
    p.unit.setText(kDevices + "CurrentDeviceName", QStringLiteral("ThirdDrive"));
    EXPECT_EQ(p.list().value(0), QStringLiteral("Booth"));
}

TEST(Profiles, TheMapsReplayOfEveryValueChangesNothing)
{
    Profiles p;
    p.unit.setIndex(kUser + "SyncMode", 2);
    p.unit.map->announceAll();
    EXPECT_FALSE(p.unit.map->isAnnouncing());
    // Without the guard the device entry would have become current and
    // reset the user set.
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));
    EXPECT_EQ(p.unit.text(kUser + "Name"), QString());
    // A real selection afterwards does.
    p.select(0);
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Beat"));
    EXPECT_EQ(p.unit.text(kProfile + "EditProfileName"), QStringLiteral("MyDrive"));
}

TEST(Profiles, AskingToLoadAProfileOffersTheDrivesOwnProfileWhenThereIsOne)
{
    Profiles p;
    p.unit.map->getProperty("/GUI/AskToLoadProfile")->set(State::makeTwoState("Off", "On", 0), true);
    p.unit.map->getProperty("/GUI/FinshedLoadingProfile")->set(State::makeTwoState("Off", "On", 0), true);
    p.unit.setTwoState("/GUI/AskToLoadProfile", true);
    EXPECT_FALSE(p.unit.twoState("/GUI/AskToLoadProfile"));
    EXPECT_TRUE(p.unit.twoState("/GUI/FinshedLoadingProfile")); // nothing to offer
    EXPECT_FALSE(p.unit.twoState(kProfile + "ShowLoadDialog"));

    p.trigger("SaveApplicationProfile");
    p.unit.setTwoState("/GUI/AskToLoadProfile", true);
    EXPECT_TRUE(p.unit.twoState(kProfile + "ShowLoadDialog"));
    EXPECT_FALSE(p.unit.twoState("/GUI/AskToLoadProfile"));
}

TEST(Profiles, DeviceNamesWithPatternCharactersAreMatchedLiterally)
{
    const QString device = QStringLiteral("USB (A+B) [1].*$");
    Profiles p(device);
    p.trigger("New");
    const QString shown = QStringLiteral("My Profile (") + device + QLatin1Char(')');
    EXPECT_EQ(p.list().value(p.selected()), shown);
    EXPECT_TRUE(p.control->matchDeviceSuffix(shown));
    EXPECT_EQ(p.control->stripDeviceSuffix(shown), QStringLiteral("My Profile"));
    // Texts the unescaped pattern would have taken for the suffix.
    EXPECT_FALSE(p.control->matchDeviceSuffix(QStringLiteral("My Profile (USB AAB  1x)")));
    EXPECT_FALSE(p.control->matchDeviceSuffix(QStringLiteral("My Profile (USB (A+B) [1].*$) tail")));

    p.unit.setIndex(kUser + "SyncMode", 0);
    p.select(0);
    p.select(1);
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("My Profile"));
    EXPECT_EQ(p.unit.text(kUser + "SyncMode"), QStringLiteral("Bar"));
}

TEST(Profiles, CurrentProfileNamePrefersTheEditedNameOverTheListEntry)
{
    Profiles p{QString()};
    // No stored name and an empty device entry: empty.
    EXPECT_TRUE(p.control->currentProfileName().isEmpty());
    p.unit.setText(kDevices + "CurrentDeviceName", QStringLiteral("Stage"));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("Stage"));
    p.control->setCurrentProfileName(QStringLiteral("Edited"));
    EXPECT_EQ(p.control->currentProfileName(), QStringLiteral("Edited"));

    NamedReference<ProfilePreferencesControl> reference(
        kiv::refptr<ProfilePreferencesControl>(p.control->userSet()));
    EXPECT_EQ(reference.object.get(), p.control->userSet());
    EXPECT_TRUE(reference.name.isEmpty());
}

TEST(Profiles, QuittingStoresTheCurrentProfileAndWritesTheDriveProfile)
{
    Profiles p;
    p.control->onAboutToQuit(); // nothing current: nothing written
    EXPECT_TRUE(p.files().isEmpty());
    EXPECT_FALSE(QFile::exists(p.control->applicationProfilePath()));

    p.trigger("New");
    p.unit.setIndex(kUser + "SyncMode", 2);
    p.control->onAboutToQuit();
    EXPECT_TRUE(QFile::exists(p.control->applicationProfilePath()));

    Profiles again;
    QFile::copy(p.folder.filePath(QStringLiteral("profiles/My Profile.profile")),
                again.folder.filePath(QStringLiteral("profiles/My Profile.profile")));
    again.control->updateProfileList(0);
    again.select(1);
    EXPECT_EQ(again.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));
}

TEST(Profiles, AProfileFolderThatCannotBeMadeTurnsProfileFilesOff)
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Client unit;
    unit.setText("/Client/Locations/UserProfilesLocation", folder.filePath(QStringLiteral("file/profiles")));
    unit.setText(kDevices + "CurrentDeviceName", QStringLiteral("MyDrive"));
    auto preferences = kiv::makeRef<StateNode>(unit.client.get(), "Preferences", unit.map);
    kiv::testing::LogCapture log;
    auto control = kiv::makeRef<ProfilesControl>(preferences.get(), unit.map, unit.timer);
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot create the profile folder")));
    EXPECT_TRUE(control->profilePath(QStringLiteral("x")).isEmpty());
    unit.setTwoState(kProfile + "New", true);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
}

} // namespace profiles_test
