#include "Assignments/Assignments.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/OrvaneWindowHandler.h"
#include "Orvane/QmlMidiDeviceObject.h"
#include "Orvane/tests/TestApplication.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString kQuitReasonFile = "/run/solvar/solvar-quit-reason";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

// QML reaches the protected slots through the meta-object; the test through this.
class ExposedScriptRoot : public OrvaneScriptRoot
{
public:
    using OrvaneScriptRoot::OrvaneScriptRoot;
    using OrvaneScriptRoot::getTextFromFile;
    using OrvaneScriptRoot::removeFile;
    using OrvaneScriptRoot::writeTextToFile;
};

class ScriptRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(root.path() + "/tmp");
        QDir().mkpath(root.path() + "/media/tr52-internal/Skins/Mine");
        map = kiv::testing::makeTestStateMap();
        guiNode = kiv::makeRef<StateNode>(nullptr, "GUI", map);
        guiNode->setStateMap(map);
        scriptedNode = kiv::makeRef<StateNode>(guiNode.get(), "Scripted", map);
        scriptRoot = kiv::makeRef<ExposedScriptRoot>(map.get(), nullptr, nullptr);
        scriptRoot->setScriptedNode(scriptedNode);
        scriptRoot->setAllowedFileRoots({root.path() + "/media/tr52-internal"});
    }
    void TearDown() override { OrvaneScriptRoot::setCurrentQuitReason(QuitReasons::Poweroff); }

    QString quitReasonPath() const { return root.path() + kQuitReasonFile; }
    QString userData() const { return root.path() + "/media/tr52-internal"; }

    TestApplication::ScopedRoot root;
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> guiNode;
    kiv::refptr<StateNode> scriptedNode;
    kiv::refptr<ExposedScriptRoot> scriptRoot;
};

TEST_F(ScriptRootTest, PropertyHandles)
{
    const size_t before = map->propertyCount();
    EXPECT_EQ(scriptRoot->getProperty("GUI/Views"), nullptr);
    EXPECT_EQ(scriptRoot->getProperty(""), nullptr);
    EXPECT_EQ(map->propertyCount(), before) << "a refused path creates nothing";

    QObjProperty* handle = scriptRoot->getProperty("/GUI/Views");
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(map->hasProperty("/GUI/Views"));
    EXPECT_EQ(handle->translatorType(), StateType::NoValue) << "created empty";
    EXPECT_EQ(scriptRoot->getProperty("/GUI/Views"), handle) << "one handle per property";

    QObjColorProperty* colour = scriptRoot->getColorProperty("Scheme/Colour");
    ASSERT_NE(colour, nullptr) << "colour handles take any non-empty path";
    EXPECT_TRUE(map->hasProperty("Scheme/Colour"));
    EXPECT_EQ(scriptRoot->getColorProperty("Scheme/Colour"), colour);
}

TEST_F(ScriptRootTest, CreatePropertyUnderScripted)
{
    EXPECT_FALSE(scriptRoot->createProperty("a/b", false, StateType::String));
    EXPECT_FALSE(map->hasProperty("/GUI/Scripted/a/b"));
    EXPECT_TRUE(scriptRoot->createProperty("Level", false, StateType::String));
    EXPECT_EQ(map->getProperty("/GUI/Scripted/Level")->translatorType(), StateType::String);
    EXPECT_FALSE(scriptRoot->createProperty("Level", false, StateType::String)) << "exists already";
    EXPECT_FALSE(scriptRoot->createProperty("Odd", false, 999));
    EXPECT_TRUE(scriptRoot->createProperty("Kept", true, StateType::TwoState));
}

TEST_F(ScriptRootTest, DebugValues)
{
    QSignalSpy spy(scriptRoot.get(), &OrvaneScriptRoot::debugValueChanged);
    EXPECT_EQ(scriptRoot->debugValue("fps"), "not set");
    EXPECT_EQ(scriptRoot->debugValue("fps"), "not set") << "reading does not insert";
    scriptRoot->setDebugValue("fps", "60");
    scriptRoot->setDebugValue("fps", "60");
    EXPECT_EQ(scriptRoot->debugValue("fps"), "60");
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ScriptRootTest, QuitRecordsEveryReasonAndCancelRemovesIt)
{
    scriptRoot->quit(QuitReasons::Reboot, false);
    EXPECT_EQ(readFile(quitReasonPath()), "Reboot");
    EXPECT_TRUE(map->getProperty("/Client/Quit")->getTranslator<TwoStateTranslator>()->state());
    scriptRoot->quit(QuitReasons::Reboot, false);
    EXPECT_EQ(readFile(quitReasonPath()), "Reboot");
    scriptRoot->quitCancelled();
    EXPECT_FALSE(QFile::exists(quitReasonPath()));
    EXPECT_EQ(scriptRoot->quitReason(), QuitReasons::Poweroff);

    // A Poweroff quit replaces whatever an earlier quit left.
    scriptRoot->quit(QuitReasons::TestApp, false);
    scriptRoot->quit(QuitReasons::Poweroff, false);
    EXPECT_EQ(readFile(quitReasonPath()), "Poweroff");
}

TEST_F(ScriptRootTest, ControllerScriptsQuitThroughTheApplicationRoot)
{
    kivAssignments::Midi::ScriptRoot controllerRoot(map, "/Client/Assignments/Pad");
    controllerRoot.quit(QuitReasons::Reboot, false);
    EXPECT_EQ(readFile(quitReasonPath()), "Reboot");
    EXPECT_TRUE(map->getProperty("/Client/Quit")->getTranslator<TwoStateTranslator>()->state());
}

TEST_F(ScriptRootTest, ForcedQuitAlwaysSignalsTheBypass)
{
    QSignalSpy spy(scriptRoot.get(), &OrvaneScriptRoot::bypassQuitFilterChanged);
    scriptRoot->setBypassQuitFilter(true);
    scriptRoot->quit(QuitReasons::TestApp, true);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(scriptRoot->bypassQuitFilter());
    EXPECT_EQ(readFile(quitReasonPath()), "TestApp");
}

TEST_F(ScriptRootTest, QuitReasonFileIsNotWrittenThroughALink)
{
    const QString victim = root.path() + "/victim";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    ASSERT_FALSE(OrvanePaths::runtimeFolder().isEmpty());
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(quitReasonPath()).constData()), 0);
    scriptRoot->quit(QuitReasons::Reboot, false);
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(readFile(quitReasonPath()), "Reboot");
}

// The runtime folder is the program's own: a folder planted in its place
// (a link to elsewhere, one open to others) is refused and nothing is
// written into it.
TEST_F(ScriptRootTest, QuitReasonIsNotWrittenIntoAPlantedRuntimeFolder)
{
    const QString runFolder = root.path() + "/run/solvar";
    const QString elsewhere = root.path() + "/elsewhere";
    struct Case
    {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] {
             QDir().mkpath(elsewhere);
             QDir().mkpath(root.path() + "/run");
             ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(runFolder).constData()), 0);
         }},
        {"open folder", [&] {
             QDir().mkpath(runFolder);
             ASSERT_EQ(chmod(QFile::encodeName(runFolder).constData(), 0777), 0);
         }},
    };
    for (const Case& c : cases) {
        QFile::remove(runFolder);
        QDir(runFolder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        c.plant();
        QString error;
        EXPECT_TRUE(OrvanePaths::runtimeFolder(&error).isEmpty()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        scriptRoot->quit(QuitReasons::Reboot, false);
        EXPECT_FALSE(QFile::exists(elsewhere + "/solvar-quit-reason")) << c.name;
        EXPECT_FALSE(QFile::exists(runFolder + "/solvar-quit-reason")) << c.name;
    }
}

TEST_F(ScriptRootTest, StaleReasonOfAnEarlierRunIsRemovedAtStart)
{
    root.write(kQuitReasonFile, "UpdateFromUrl");
    auto fresh = kiv::makeRef<OrvaneScriptRoot>(map.get(), nullptr, nullptr);
    EXPECT_FALSE(QFile::exists(quitReasonPath()));
}

TEST_F(ScriptRootTest, MidiDeviceObjectsFollowTheDeviceList)
{
    QSignalSpy spy(scriptRoot.get(), &OrvaneScriptRoot::qmlMidiDeviceObjectChanged);
    const kiv::refptr<Property> devices = map->getProperty("/Client/Assignments/MidiDevices");
    devices->set(State::fromQStringListWithIndex({"S4", "X1"}, -1, -1, 0), true);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return spy.count() >= 1; }));
    EXPECT_EQ(scriptRoot->qmlMidiDeviceObject(), nullptr) << "no selected entry";
    EXPECT_TRUE(map->hasProperty("/Client/Assignments/X1/Assignment/SimpleAssignments"));

    const auto list = devices->getTranslator<StringListTranslator>();
    ASSERT_TRUE(list);
    list->setIndex(1);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return spy.count() >= 2; }));
    ASSERT_NE(scriptRoot->qmlMidiDeviceObject(), nullptr);
    EXPECT_EQ(scriptRoot->qmlMidiDeviceObject()->name(), "X1");
}

TEST_F(ScriptRootTest, ExecuteCommandRunsWithoutShellAndWithinItsLimit)
{
    EXPECT_EQ(scriptRoot->executeCommand("echo hello"), "hello");
    EXPECT_EQ(scriptRoot->executeCommand("echo \"$(id)\" ; touch x"), "$(id) ; touch x") << "no shell";
    EXPECT_EQ(scriptRoot->executeCommand("/nonexistent/tool"), "");
    EXPECT_EQ(scriptRoot->executeCommand(""), "");
    scriptRoot->setCommandTimeoutMs(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(scriptRoot->executeCommand("sleep 30"), "");
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_LT(OrvaneScriptRoot::kExecuteCommandTimeoutMs, 60000 / 2) << "well below the freeze watchdog's timeout";
}

TEST_F(ScriptRootTest, FileSlotsStayInsideTheirFolders)
{
    const QString inside = userData() + "/notes.txt";
    const QString outside = root.path() + "/outside.txt";
    EXPECT_EQ(scriptRoot->writeTextToFile(QUrl::fromLocalFile(inside), "one", false), "");
    EXPECT_EQ(scriptRoot->writeTextToFile(QUrl::fromLocalFile(inside), "+two", true), "");
    EXPECT_EQ(scriptRoot->getTextFromFile(QUrl::fromLocalFile(inside)), "one+two");

    struct Refused
    {
        const char* name;
        QString path;
    } refused[] = {
        {"outside", outside},
        {"dot-dot", userData() + "/../outside.txt"},
        {"link out", userData() + "/link/outside.txt"},
    };
    ASSERT_EQ(symlink(QFile::encodeName(root.path()).constData(), QFile::encodeName(userData() + "/link").constData()),
              0);
    for (const Refused& r : refused) {
        EXPECT_FALSE(scriptRoot->writeTextToFile(QUrl::fromLocalFile(r.path), "x", false).isEmpty()) << r.name;
        scriptRoot->writeToFile(r.path, "x");
        EXPECT_FALSE(QFile::exists(outside)) << r.name;
    }
    root.write("/outside.txt", "secret");
    EXPECT_EQ(scriptRoot->getTextFromFile(QUrl::fromLocalFile(outside)), "Couldn't find " + outside);
    EXPECT_FALSE(scriptRoot->removeFile(QUrl::fromLocalFile(outside)).isEmpty());
    EXPECT_TRUE(QFile::exists(outside));

    EXPECT_EQ(scriptRoot->removeFile(QUrl("http://x/y")), "Unable to remove file: http://x/y does not match file scheme");
    EXPECT_EQ(scriptRoot->removeFile(QUrl::fromLocalFile(userData() + "/none")),
              "Unable to remove file: " + userData() + "/none does not exist");
    EXPECT_EQ(scriptRoot->removeFile(QUrl::fromLocalFile(inside)), "");
    EXPECT_EQ(scriptRoot->writeTextToFile(QUrl("qrc:/x"), "x", false),
              "Unable to write to file: qrc:/x does not match file scheme");
    EXPECT_TRUE(scriptRoot->getTextFromFile(QUrl("qrc:/Skins/KIVDJ/main.qml")).contains("import QtQuick"));
    EXPECT_EQ(scriptRoot->getTextFromFile(QUrl("http://x/y")), "Couldn't find http://x/y");
}

TEST_F(ScriptRootTest, TextAndListHelpers)
{
    EXPECT_EQ(scriptRoot->roundNumber(1.23456, 2), "1.23");
    EXPECT_EQ(scriptRoot->roundNumber(7.6, 0), "8");
    EXPECT_EQ(scriptRoot->removeFileTypesFromList({".mp3"}, {"A.MP3", "b.wav"}), QStringList{"b.wav"});
    EXPECT_EQ(scriptRoot->removeFileTypesFromList({}, {"A.MP3"}), QStringList{"A.MP3"});
    EXPECT_FALSE(scriptRoot->contains({""}, ""));
    EXPECT_TRUE(scriptRoot->contains({"a", "b"}, "b"));
    EXPECT_FALSE(scriptRoot->contains({"a"}, "A"));
    EXPECT_EQ(scriptRoot->abbreviate("  new   drum loop", 100000, QFont()), "  new   drum loop") << "fits: unchanged";
    EXPECT_EQ(scriptRoot->getKeyIndex(""), -1);
    EXPECT_EQ(scriptRoot->getKeyIndex("Xq"), -1);
    EXPECT_NE(scriptRoot->getKeyIndex("Am"), scriptRoot->getKeyIndex("A"));
    EXPECT_EQ(scriptRoot->getHardwareCheckRegisterValue(), 0xFFFFFFFFu) << "no /dev/mem under the root";
}

TEST_F(ScriptRootTest, EntryListPutsSubFoldersFirst)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/b");
    for (const char* file : {"a/x.mp3", "a/b/x.mp3"}) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QUrl a = QUrl::fromLocalFile(dir.filePath("a"));
    EXPECT_EQ(scriptRoot->entryList(a, {"*.mp3"}, true),
              (QStringList{dir.filePath("a/b/x.mp3"), dir.filePath("a/x.mp3")}));
    EXPECT_TRUE(scriptRoot->entryList(a, {"*"}, false).contains(dir.filePath("a/.")));
    EXPECT_TRUE(scriptRoot->entryList(QUrl::fromLocalFile(dir.filePath("none")), {"*"}, false).isEmpty());
    EXPECT_TRUE(scriptRoot->isDirectory(a));
    EXPECT_FALSE(scriptRoot->isDirectory(QUrl("qrc:/qml")));
    EXPECT_TRUE(scriptRoot->urlExists(QUrl("qrc:/Skins/KIVDJ/main.qml")));
}

TEST(WindowPlacement, ScreensAreComparedWithThePrimary)
{
    struct Case
    {
        int location;
        int primaryLeft;
        QList<int> edges;
        int chosen;
    } cases[] = {
        {1, 0, {0}, -1},
        {2, 0, {0}, -1},
        {1, 0, {-1920, 0, 1920}, 0},
        {2, 0, {-1920, 0, 1920}, 2},
        {1, 0, {-3840, -1920, 0}, 1},
        {1, 0, {-1920, -3840, 0}, 1},
        {0, 0, {-1920, 0, 1920}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrvaneWindowHandler::indexForLocation(c.location, c.primaryLeft, c.edges), c.chosen);
}

TEST_F(ScriptRootTest, WindowIsPlacedOnce)
{
    QWindow window;
    scriptRoot->fullscreenWindowOnScreen(&window, 0, QWindow::Hidden);
    scriptRoot->fullscreenWindowOnScreen(&window, 2, QWindow::FullScreen);
    EXPECT_EQ(window.visibility(), QWindow::Hidden);
    scriptRoot->fullscreenWindowOnScreen(nullptr, 1, QWindow::FullScreen);
}

TEST_F(ScriptRootTest, QmlReachesTheScriptRoot)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("Orvane", scriptRoot.get());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        QtObject {
            property bool relativeRefused: Orvane.getProperty("GUI/Views") === null
            property bool sameHandle: Orvane.getProperty("/GUI/Views") === Orvane.getProperty("/GUI/Views")
            property string notSet: Orvane.debugValue("nothing")
            property var created: [Orvane.createProperty("FromQml", false, 8), Orvane.createProperty("FromQml", false, 8)]
            property string rounded: Orvane.roundNumber(1.23456, 2)
            property string os: Orvane.getOperatingSystem()
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_TRUE(object->property("relativeRefused").toBool());
    EXPECT_TRUE(object->property("sameHandle").toBool());
    EXPECT_EQ(object->property("notSet").toString(), "not set");
    EXPECT_EQ(object->property("created").toList(), (QVariantList{true, false}));
    EXPECT_EQ(object->property("rounded").toString(), "1.23");
    EXPECT_EQ(object->property("os").toString(), "Linux");
    EXPECT_TRUE(map->hasProperty("/GUI/Scripted/FromQml"));
}

#include "Rovuve/Translators/StringMapTranslator.h"

namespace
{
// The user interface asks whether an assignment is recorded for one of its
// objects: one observer per path, following the controller's map.
TEST(QmlMidiDeviceObject, ObserversFollowTheAssignmentMapOfTheirPath)
{
    auto map = kiv::testing::makeTestStateMap();
    const std::string path = "/Client/Assignments/Pad/Assignment/SimpleAssignments";
    map->createProperty(path, StringMapTranslator::makeState(8), true);
    const auto assignments = map->getProperty(path);
    const auto translator = assignments->getTranslator<StringMapTranslator>();
    ASSERT_TRUE(translator);
    translator->addEntry();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return translator->numEntries() == 1; }));
    translator->setKey(0, "/Deck1/Play");
    translator->setValueString(0, "/Client/Decks/Deck1/Play");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return translator->valueString(0) == "/Client/Decks/Deck1/Play"; }));

    // Counted, as the script root keeps it: the map's observer list holds it too.
    const auto device = kiv::makeRef<QmlMidiDeviceObject>("Pad");
    device->setAssignmentsProperty(assignments);
    QmlMidiDeviceObjectObserver* play = device->getObjectObserver("/Deck1/Play");
    QmlMidiDeviceObjectObserver* cue = device->getObjectObserver("/Deck1/Cue");
    EXPECT_EQ(device->getObjectObserver("/Deck1/Play"), play);
    EXPECT_EQ(play->parent(), device.get());
    EXPECT_TRUE(play->isAssigned());
    EXPECT_EQ(play->assignmentPath(), "/Client/Decks/Deck1/Play");
    EXPECT_FALSE(cue->isAssigned());

    // A change of the map reaches the observers, and only those it changes signal.
    QSignalSpy playSpy(play, &QmlMidiDeviceObjectObserver::assignmentPathChanged);
    QSignalSpy cueSpy(cue, &QmlMidiDeviceObjectObserver::assignmentPathChanged);
    translator->setKey(0, "/Deck1/Cue");
    EXPECT_TRUE(kiv::testing::waitFor([&] { return cue->isAssigned(); }));
    EXPECT_FALSE(play->isAssigned());
    EXPECT_EQ(cue->assignmentPath(), "/Client/Decks/Deck1/Play");
    EXPECT_EQ(playSpy.count(), 1);
    EXPECT_EQ(cueSpy.count(), 1);
}
} // namespace
