#include "Orvane/OrvaneScheme.h"
#include "Orvane/tests/TestApplication.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace
{
const QByteArray kDefaultScheme = "/Scheme/ActionPanel/PadPalette/Color1 #eac532\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color2 #ea8f32\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color3 #b855bf\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color4 #ba2a41\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color5 #86c64b\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color6 #20c67c\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color7 #00a8b1\r\n"
                                  "/Scheme/ActionPanel/PadPalette/Color8 #158EE2\r\n";

QStringList padKeys()
{
    QStringList keys;
    for (int i = 1; i <= 8; ++i)
        keys << QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i);
    return keys;
}
} // namespace

class SchemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting lives in this test's own settings folder.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().remove(OrvaneScheme::kSettingKey);
        QDir().mkpath(schemes());
        write("Default.scheme", kDefaultScheme);
        write("Night.scheme", "# night\n/Scheme/ActionPanel/PadPalette/Color1 #000000\n"
                              "  /Scheme/ActionPanel/PadPalette/Color2 #111111\n"
                              "/Scheme/OnlyKey\n"
                              "/Client/Quit #ffffff\n");
        map = kiv::testing::makeTestStateMap();
        skinNode = kiv::makeRef<StateNode>(nullptr, "Skin", map);
        skinNode->setStateMap(map);
    }

    QString schemes() const { return skin.path() + "/Schemes"; }
    void write(const QString& name, const QByteArray& contents) const
    {
        QFile file(schemes() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    kiv::refptr<OrvaneScheme> makeScheme()
    {
        return kiv::makeRef<OrvaneScheme>(skinNode.get(), map, skin.path());
    }
    QString colour(const QString& path) { return StateMap::getPropertyString(map.get(), path.toStdString()).toString(); }
    QStringList listOf(const char* path)
    {
        const auto list = map->getProperty(path)->getTranslator<StringListTranslator>();
        return list ? list->entries() : QStringList();
    }
    QStringList childrenOf(const char* path)
    {
        const auto list = map->getProperty(path)->getTranslator<ChildListTranslator>();
        return list ? list->childNames() : QStringList();
    }
    QString selected() { return map->getProperty("/Skin/Scheme/Select")->getTranslator<StringListTranslator>()->string(); }
    void setString(const char* path, const QString& text)
    {
        map->getProperty(path)->getTranslator<StringTranslator>()->setString(text);
    }

    QTemporaryDir settingsDir;
    QTemporaryDir skin;
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> skinNode;
};

TEST_F(SchemeTest, RescanSelectsAndLoadsDefault)
{
    auto scheme = makeScheme();
    EXPECT_EQ(scheme->schemeNames(), (QStringList{"Default", "Night"}));
    EXPECT_EQ(selected(), "Default");
    EXPECT_EQ(listOf("/Skin/Scheme/ColorList").join(","), padKeys().join(","));
    EXPECT_EQ(childrenOf("/Scheme/children").join(","), padKeys().join(","));
    EXPECT_FALSE(map->getProperty("/Skin/Scheme/Delete")->getTranslator<TwoStateTranslator>()->editable());
}

TEST_F(SchemeTest, SettingNamingAGoneSchemeFallsBackToDefault)
{
    QSettings().setValue(OrvaneScheme::kSettingKey, "Gone");
    auto scheme = makeScheme();
    EXPECT_EQ(selected(), "Default");
}

TEST_F(SchemeTest, LinesOutsideTheSchemeRootAreSkipped)
{
    QSettings().setValue(OrvaneScheme::kSettingKey, "Night");
    auto scheme = makeScheme();
    EXPECT_EQ(selected(), "Night");
    EXPECT_EQ(listOf("/Skin/Scheme/ColorList"),
              (QStringList{"/Scheme/ActionPanel/PadPalette/Color1", "/Scheme/ActionPanel/PadPalette/Color2"}));
    EXPECT_TRUE(childrenOf("/Scheme/children").contains("/Scheme/OnlyKey")) << "a key alone still counts for \".*\"";
    EXPECT_NE(map->getProperty("/Client/Quit")->translatorType(), StateType::Color) << "never outside /Scheme/";
    EXPECT_TRUE(map->getProperty("/Skin/Scheme/Delete")->getTranslator<TwoStateTranslator>()->editable());
}

TEST_F(SchemeTest, NewWritesTheDefaultColoursAndSelectsIt)
{
    auto scheme = makeScheme();
    setString("/Skin/Scheme/New", "Mine");
    QFile written(schemes() + "/Mine.scheme");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    EXPECT_TRUE(lines.first().startsWith("/Scheme/ActionPanel/PadPalette/Color1\t")) << lines.first().constData();
    EXPECT_EQ(selected(), "Mine");
    EXPECT_EQ(QSettings().value(OrvaneScheme::kSettingKey).toString(), "Mine");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Skin/Scheme/New").toString(), "");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Skin/Scheme/Duplicate").toString(), "");

    // Delete removes it and falls back to Default.
    map->getProperty("/Skin/Scheme/Delete")->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_FALSE(QFile::exists(schemes() + "/Mine.scheme"));
    EXPECT_EQ(selected(), "Default");
    map->getProperty("/Skin/Scheme/Delete")->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_TRUE(QFile::exists(schemes() + "/Default.scheme")) << "Default cannot be deleted";
}

TEST_F(SchemeTest, DuplicateWithSuffixAndRefusedNames)
{
    auto scheme = makeScheme();
    setString("/Skin/Scheme/Duplicate", "Copy.scheme");
    EXPECT_TRUE(QFile::exists(schemes() + "/Copy.scheme"));
    EXPECT_EQ(QSettings().value(OrvaneScheme::kSettingKey).toString(), "Copy");

    for (const char* bad : {"../Escape", "sub/Escape"}) {
        setString("/Skin/Scheme/Duplicate", bad);
        EXPECT_FALSE(QFile::exists(skin.path() + "/Escape.scheme")) << bad;
        EXPECT_FALSE(QFile::exists(schemes() + "/sub/Escape.scheme")) << bad;
    }
    QTemporaryDir elsewhere;
    setString("/Skin/Scheme/Save", elsewhere.filePath("stolen.scheme"));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("stolen.scheme"))) << "Save only writes into Schemes";
    setString("/Skin/Scheme/Save", schemes() + "/Saved.scheme");
    EXPECT_TRUE(QFile::exists(schemes() + "/Saved.scheme"));
}
