// Which skin folder the GUI loads: the product's skin, else the fallback,
// from the compiled-in skins or a skins folder on disk; a selection is kept
// in the settings and announced.
#include "Orvane/OrvaneSkin.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Sets an environment variable for a scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_previous) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_had;
};

kiv::refptr<OrvaneSkin> makeSkin(const kiv::refptr<StateMap>& map, const char* configuredSkin,
                                 kiv::refptr<StateNode>& gui)
{
    if (configuredSkin)
        map->getProperty("/Configuration/Skin")->set(State::makeStringLiteral(configuredSkin), true);
    gui = kiv::makeRef<StateNode>(nullptr, "GUI", map);
    gui->setStateMap(map);
    return kiv::makeRef<OrvaneSkin>(gui.get());
}
} // namespace

TEST(Skin, FolderOfACommandLinePath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/Skins/Mine/main.qml", "/home/u/Skins/Mine"},
        {"/home/u/Skins/Mine/Items/Deck.qml", "/home/u/Skins/Mine"},
        {"/Skins/Mine/main.qml", "/Skins/Mine/main.qml"}, // "/Skins/" at position 0 is not cut
        {"/home/u/Skins/Mine", "/home/u/Skins/Mine"},     // a folder stays
        {"/home/u/Skins/main.qml", "/home/u/Skins/main.qml"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(OrvaneSkin::skinFolderOfPath(path), QString(folder)) << path;
}

TEST(Skin, TheProductsSkinElseTheFallbackFromTheChosenSkinsFolder)
{
    QSettings().remove(OrvaneSkin::kSettingKey);
    QTemporaryDir skins;
    for (const char* name : {"TB31", "KIVDJ"})
        QDir(skins.path()).mkpath(name);
    struct Case
    {
        const char* name;
        QByteArray skinsFolder; // null: the compiled-in skins
        const char* configured;
        QString expected;
    } cases[] = {
        {"the product's skin on disk", skins.path().toUtf8(), "TB31", skins.path() + "/TB31"},
        {"a skin the folder lacks", skins.path().toUtf8(), "TF27", skins.path() + "/KIVDJ"},
        {"no product skin: the settings' default", skins.path().toUtf8(), nullptr, skins.path() + "/KIVDJ"},
        {"compiled in", QByteArray(), "TF27", ":/Skins/TF27"},
        {"compiled in, a skin we do not ship", QByteArray(), "EmbeddedCommon", ":/Skins/KIVDJ"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment folder(OrvaneSkin::kSkinsEnvironmentVariable, c.skinsFolder);
        auto map = kiv::testing::makeTestStateMap();
        kiv::refptr<StateNode> gui;
        const auto skin = makeSkin(map, c.configured, gui);
        EXPECT_EQ(skin->skinDirectory().path(), c.expected) << c.name;
    }
}

TEST(Skin, SelectionIsStoredAndAnnouncedEvenWhenUnchanged)
{
    QSettings().remove(OrvaneSkin::kSettingKey);
    auto map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> gui;
    const auto skin = makeSkin(map, "TF27", gui);
    const auto select = map->getProperty("/GUI/Skin/Select")->getTranslator<StringListTranslator>();
    ASSERT_TRUE(select);
    QStringList compiled = select->entries();
    compiled.sort();
    EXPECT_EQ(compiled, (QStringList{"KIVDJ", "TB31", "TF27"})) << "the compiled-in skins";
    ASSERT_GE(select->index(), 0);
    EXPECT_EQ(select->entries().at(select->index()), "KIVDJ") << "the settings' default skin";
    QSignalSpy changed(skin.get(), &OrvaneSkin::skinChanged);
    select->setIndex(select->entries().indexOf("KIVDJ"));
    map->getProperty("/GUI/Skin/Select")->notifyStateChanged();
    EXPECT_EQ(changed.count(), 1) << "the first selection counts as new";
    EXPECT_EQ(QSettings().value(OrvaneSkin::kSettingKey).toString(), "KIVDJ");
    map->getProperty("/GUI/Skin/Select")->notifyStateChanged();
    EXPECT_EQ(changed.count(), 1) << "the same skin again is no change";
}
