// A profile preference set: what a fresh unit shows, the two defaults that
// depend on the product, the warning-time buttons, the reset, and profile
// files that load, save and are refused whole.
#include "Rovuve/Pads/ProfilePreferencesControl.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"

#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace profile_preferences_test {

using padstest::Client;

const std::string kApplication = "/Client/Preferences/Profile/Application/";
const std::string kUser = "/Client/Preferences/Profile/User/";

struct Sets
{
    explicit Sets(const std::map<std::string, std::string>& configuration = {})
        : unit(configuration)
    {
        preferences = kiv::makeRef<StateNode>(unit.client.get(), "Preferences", unit.map);
        profile = kiv::makeRef<StateNode>(preferences.get(), "Profile", unit.map);
        application = ProfilePreferencesControl::create("Application", profile.get(), unit.map, unit.timer);
        user = ProfilePreferencesControl::create("User", profile.get(), unit.map, unit.timer);
        application->setUserSet(user.get());
        application->setFileVersion(QStringLiteral("2.0"));
        user->setFileVersion(QStringLiteral("2.0"));
    }

    Client unit;
    kiv::refptr<StateNode> preferences, profile;
    kiv::refptr<ProfilePreferencesControl> application, user;
};

TEST(ProfilePreferences, AFreshUnitShowsTheDefaults)
{
    Sets sets;
    struct Row
    {
        const char* name;
        const char* shown;
    };
    const Row rows[] = {{"Name", ""},
                        {"DefaultPlayBackPosition", "Cue Position"},
                        {"TrackEndWarningTime", "30s"},
                        {"OnAirMode", "Off"},
                        {"LockPlayingDeck", "Off"},
                        {"KeyDisplayMode", "Camelot"},
                        {"QuantizeToGrid", "1"},
                        {"SyncMode", "Beat"},
                        {"AutoPlay", "Off"},
                        {"BpmTolerance", "\u00b13"},
                        {"KeyCompatibility", "Compatible"},
                        {"DefaultSpeedRange", "\u00b18"},
                        {"DefaultLoopSize", "4"},
                        {"BPMRange", "78-155"},
                        {"TimeDisplayMode", "Dynamic"},
                        {"DisplayFileName", "Metadata"},
                        {"PausedHotCueBehaviour", "Momentary"},
                        {"PlatterMode", "Normal"},
                        {"CollectionBrowseBehavior", "Open"},
                        {"Product", "RL2200/M | RL3300/M"}};
    for (const Row& row : rows)
        EXPECT_EQ(sets.unit.text(kApplication + row.name), QString::fromUtf8(row.shown)) << row.name;
    EXPECT_EQ(sets.unit.entries(kApplication + "BPMRange").value(0), QString());
    EXPECT_EQ(sets.unit.entries(kApplication + "BpmTolerance").size(), 7);
    auto color = [&](const std::string& name) {
        return sets.unit.map->getProperty(kUser + name)->getTranslator<ColorTranslator>()->color();
    };
    EXPECT_EQ(color("PlayerColor3A"), QColor(QStringLiteral("#2b84ef")));
    EXPECT_EQ(color("PlayerColor4B"), QColor(QStringLiteral("#02c63e")));
    EXPECT_EQ(color("PlayerColor2"), QColor(QStringLiteral("#2b84ef")));
    EXPECT_EQ(color("PlayerColor3"), QColor(QStringLiteral("#02c63e")));
    EXPECT_EQ(color("PlayerColor1").alpha(), 255);
}

TEST(ProfilePreferences, DeckLockAndQuantizeOffFollowTheProductAndTheSet)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> configuration;
        const char* applicationLock;
        const char* userLock;
        int applicationQuantizeEntries;
        int applicationQuantizeIndex;
    };
    const Case cases[] = {
        {"plain unit", {}, "Off", "Off", 5, 3},
        {"deck protection", {{"DeckProtectEnabled", "true"}}, "On", "On", 5, 3},
        {"KS41 without protection", {{"Name", "KS41"}}, "Off", "On", 5, 3},
        {"Unideck without protection", {{"Name", "Unideck"}}, "Off", "On", 5, 3},
        {"quantize off state", {{"QuantizeIncludesOffState", "true"}}, "Off", "Off", 6, 4},
    };
    for (const Case& c : cases) {
        Sets sets(c.configuration);
        EXPECT_EQ(sets.unit.text(kApplication + "LockPlayingDeck"), QLatin1String(c.applicationLock))
            << c.what;
        EXPECT_EQ(sets.unit.text(kUser + "LockPlayingDeck"), QLatin1String(c.userLock)) << c.what;
        EXPECT_EQ(sets.unit.entries(kApplication + "QuantizeToGrid").size(), c.applicationQuantizeEntries)
            << c.what;
        EXPECT_EQ(sets.unit.index(kApplication + "QuantizeToGrid"), c.applicationQuantizeIndex) << c.what;
        // The user set never offers "Off".
        EXPECT_EQ(sets.unit.entries(kUser + "QuantizeToGrid").size(), 5) << c.what;
        EXPECT_EQ(sets.unit.text(kUser + "QuantizeToGrid"), QStringLiteral("1")) << c.what;
    }
}

TEST(ProfilePreferences, WarningTimeButtonsStepAndRepeatWithinTheirRange)
{
    Sets sets;
    const std::string time = kUser + "TrackEndWarningTime";
    sets.unit.setTwoState(kUser + "IncrementTrackEndWarningTime", true);
    EXPECT_EQ(sets.unit.text(time), QStringLiteral("31s"));
    sets.unit.setTwoState(kUser + "IncrementTrackEndWarningTime", false);
    sets.unit.tick(2.0);
    EXPECT_EQ(sets.unit.text(time), QStringLiteral("31s")); // released: no more steps

    sets.unit.setTwoState(kUser + "IncrementTrackEndWarningTime", true);
    for (int pass = 0; pass < 200; ++pass)
        sets.unit.tick(0.05);
    EXPECT_EQ(sets.unit.text(time), QStringLiteral("90s"));
    sets.unit.setTwoState(kUser + "IncrementTrackEndWarningTime", false);

    sets.unit.setTwoState(kUser + "DecrementTrackEndWarningTime", true);
    EXPECT_EQ(sets.unit.text(time), QStringLiteral("89s"));
    for (int pass = 0; pass < 200; ++pass)
        sets.unit.tick(0.05);
    EXPECT_EQ(sets.unit.text(time), QStringLiteral("0s"));
    sets.unit.setTwoState(kUser + "DecrementTrackEndWarningTime", false);
    // The other set was never touched.
    EXPECT_EQ(sets.unit.text(kApplication + "TrackEndWarningTime"), QStringLiteral("30s"));
}

TEST(ProfilePreferences, ResetRestoresDefaultsButKeepsKeyColourRemoteStartAndProduct)
{
    Sets sets;
    sets.application->setName(QStringLiteral("Club"));
    sets.unit.setIndex(kApplication + "SyncMode", 2);
    sets.unit.setIndex(kApplication + "KeyDisplayMode", 0);
    sets.unit.setTwoState(kApplication + "PadLock", true);
    sets.unit.setTwoState(kApplication + "ColorizeKey", true);
    sets.unit.setTwoState(kApplication + "RemoteStartStop", true);
    sets.unit.setIndex(kApplication + "Product", 2);
    sets.unit.map->getProperty(kApplication + "PlayerColor2B")
        ->getTranslator<ColorTranslator>()
        ->setColor(Qt::red);

    sets.application->resetToDefaults();
    EXPECT_EQ(sets.unit.text(kApplication + "Name"), QString());
    EXPECT_EQ(sets.unit.text(kApplication + "SyncMode"), QStringLiteral("Beat"));
    EXPECT_EQ(sets.unit.text(kApplication + "KeyDisplayMode"), QStringLiteral("Camelot"));
    EXPECT_FALSE(sets.unit.twoState(kApplication + "PadLock"));
    EXPECT_EQ(
        sets.unit.map->getProperty(kApplication + "PlayerColor2B")->getTranslator<ColorTranslator>()->color(),
        QColor(QStringLiteral("#02c63e")));
    EXPECT_TRUE(sets.unit.twoState(kApplication + "ColorizeKey"));
    EXPECT_TRUE(sets.unit.twoState(kApplication + "RemoteStartStop"));
    EXPECT_EQ(sets.unit.index(kApplication + "Product"), 2);
}

TEST(ProfilePreferences, SavingTheApplicationSetWritesItThroughTheUserSet)
{
    QTemporaryDir folder;
    Sets sets;
    sets.unit.setIndex(kApplication + "SyncMode", 0);
    sets.unit.setTwoState(kApplication + "AutoPlay", true);
    const QString path = folder.filePath(QStringLiteral("drive/Solvar Library/user.profile"));
    ASSERT_TRUE(sets.application->saveToFile(path));
    // The user set now holds the application set's values.
    EXPECT_EQ(sets.unit.text(kUser + "SyncMode"), QStringLiteral("Bar"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject data = QJsonDocument::fromJson(file.readAll()).object().value("data").toObject();
    EXPECT_EQ(data.keys(), QStringList{QStringLiteral("User")});
    // Transient preferences stay out of the file.
    const QJsonArray order = data.value("User").toObject().value("childorder").toArray();
    EXPECT_FALSE(order.contains(QStringLiteral("AutoPlay")));
    EXPECT_FALSE(order.contains(QStringLiteral("IncrementTrackEndWarningTime")));
    EXPECT_TRUE(order.contains(QStringLiteral("SyncMode")));

    // Loading it into a fresh unit's user set restores the values.
    Sets other;
    EXPECT_TRUE(other.user->loadFromFile(path));
    EXPECT_EQ(other.unit.text(kUser + "SyncMode"), QStringLiteral("Bar"));
    EXPECT_FALSE(other.unit.twoState(kUser + "AutoPlay"));
}

TEST(ProfilePreferences, ASaveThatCannotBeWrittenIsReportedAndKeepsThePreviousFile)
{
    QTemporaryDir folder;
    Sets sets;
    const QString path = folder.filePath(QStringLiteral("p.profile"));
    sets.unit.setIndex(kUser + "SyncMode", 2);
    ASSERT_TRUE(sets.user->saveToFile(path));

    // A folder that cannot be made: a file stands where it would go.
    QFile blocker(folder.filePath(QStringLiteral("drive")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kiv::testing::LogCapture log;
    EXPECT_FALSE(sets.user->saveToFile(folder.filePath(QStringLiteral("drive/Solvar Library/user.profile"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot create the profile folder")));

    // A target that cannot be replaced (a folder of that name) leaves no
    // half-written file behind and is reported.
    const QString occupied = folder.filePath(QStringLiteral("occupied.profile"));
    ASSERT_TRUE(QDir().mkpath(occupied));
    EXPECT_FALSE(sets.user->saveToFile(occupied));
    EXPECT_TRUE(log.contains(QStringLiteral("is not saved")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("drive"), QStringLiteral("p.profile")}));

    // The earlier file still loads whole.
    Sets other;
    EXPECT_TRUE(other.user->loadFromFile(path));
    EXPECT_EQ(other.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));
}

// A valid profile of this unit with SyncMode "Tempo" (index 2) and the name
// "Stored"; `change` spoils it.
QByteArray profileBytes(const std::function<void(QJsonObject& root, QJsonObject& user)>& change)
{
    Sets sets;
    sets.unit.setIndex(kUser + "SyncMode", 2);
    sets.user->setName(QStringLiteral("Stored"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.profile"));
    EXPECT_TRUE(sets.user->saveToFile(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject data = root.value("data").toObject();
    QJsonObject user = data.value("User").toObject();
    change(root, user);
    if (!user.isEmpty()) {
        data.insert("User", user);
        root.insert("data", data);
    }
    return QJsonDocument(root).toJson();
}

QJsonObject withChild(QJsonObject user, const QString& name, const QJsonObject& child)
{
    QJsonObject children = user.value("children").toObject();
    children.insert(name, child);
    user.insert("children", children);
    return user;
}

TEST(ProfilePreferences, ACutShortOrForeignProfileIsRefusedWholeWithALogLine)
{
    const QByteArray valid = profileBytes([](QJsonObject&, QJsonObject&) {});
    struct Bad
    {
        const char* what;
        QByteArray bytes;
        const char* logged;
    };
    const Bad cases[] = {
        {"cut short", valid.left(valid.size() / 2), "is not a JSON object"},
        {"empty", QByteArray(), "is not a JSON object"},
        {"JSON array", "[]", "is not a JSON object"},
        {"no User entry", profileBytes([](QJsonObject& root, QJsonObject& user) {
             root.insert("data", QJsonObject{{"Deck1", user}});
             user = QJsonObject();
         }),
         "holds no profile"},
        {"User is a property", profileBytes([](QJsonObject&, QJsonObject& user) {
             user = QJsonObject{{"type", 8}, {"string", "x"}};
         }),
         "holds no profile"},
        {"a preference of another kind", profileBytes([](QJsonObject&, QJsonObject& user) {
             user = withChild(user, "SyncMode", QJsonObject{{"type", 8}, {"string", "Tempo"}});
         }),
         "has type 8"},
        {"a node among the preferences", profileBytes([](QJsonObject&, QJsonObject& user) {
             user = withChild(user, "SyncMode", QJsonObject{{"childorder", QJsonArray{}}});
         }),
         "is not a preference"},
        {"written by a newer application", profileBytes([](QJsonObject& root, QJsonObject&) {
             root.insert("info", QJsonObject{{"version", "9.0"}});
         }),
         "was written by a newer application"},
        {"no version", profileBytes([](QJsonObject& root, QJsonObject&) { root.remove("info"); }),
         "has no \"info\" object"},
    };
    for (const Bad& bad : cases) {
        Sets sets;
        sets.unit.setIndex(kUser + "SyncMode", 0);
        sets.user->setName(QStringLiteral("Before"));
        kiv::testing::LogCapture log;
        EXPECT_FALSE(sets.user->loadFromBytes(bad.bytes, QStringLiteral("bad.profile"))) << bad.what;
        EXPECT_EQ(log.count(QStringLiteral("bad.profile")), 1) << bad.what;
        EXPECT_TRUE(log.contains(QString::fromUtf8(bad.logged))) << bad.what;
        EXPECT_TRUE(log.contains(QStringLiteral("the profile is unchanged"))) << bad.what;
        EXPECT_EQ(sets.unit.text(kUser + "SyncMode"), QStringLiteral("Bar")) << bad.what;
        EXPECT_EQ(sets.unit.text(kUser + "Name"), QStringLiteral("Before")) << bad.what;
    }

    // The same set takes the intact file, so the cases failed for their
    // content only; a preference this version does not know is left out.
    Sets sets;
    const QByteArray unknown = profileBytes([](QJsonObject&, QJsonObject& user) {
        user = withChild(user, "FutureOption", QJsonObject{{"type", 8}, {"string", "x"}});
        QJsonArray order = user.value("childorder").toArray();
        order.append("FutureOption");
        user.insert("childorder", order);
    });
    for (const QByteArray& bytes : {valid, unknown}) {
        EXPECT_TRUE(sets.user->loadFromBytes(bytes, QStringLiteral("good.profile")));
        EXPECT_EQ(sets.unit.text(kUser + "SyncMode"), QStringLiteral("Tempo"));
        EXPECT_EQ(sets.unit.text(kUser + "Name"), QStringLiteral("Stored"));
        EXPECT_FALSE(sets.unit.map->hasProperty(kUser + "FutureOption"));
    }
}

} // namespace profile_preferences_test
