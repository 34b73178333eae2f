#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/QmlTypeRegistration.h"
#include "Orvane/StateTextFile.h"
#include "Orvane/tests/TestApplication.h"
#include "Rovuve/Models/UnideckModel.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QTemporaryDir>

namespace
{
// The test executable's main registered the modules, as program entry and the
// lifetime run do.
void registerOnce() {}

struct Row
{
    const char* module;
    const char* qmlName;
    const char* reason; // nullptr: creatable
};

// Creatable for the meta-type system only: creating one from QML ends the
// program, so the row is checked by naming the type, never by creating it.
const char* const kEndsProgramWhenCreated = "ends the program";

// Every row that names a QML type (interfaces and the unnameable
// "BrowserSource::ControllerInterface" cannot be declared in a document).
const Row kRows[] = {
    {"kivAssignments", "MidiAssignment", nullptr},
    {"kivAssignments", "OutputAssignment", nullptr},
    {"kivAssignments", "QObjProperty", kEndsProgramWhenCreated},
    {"kivAssignments", "HighSpeedMotorAssignment", nullptr},
    {"kivAssignments", "HighSpeedJogWheelAssignment", nullptr},
    {"kivAssignments", "MidiDevice", "Provided by the context"},
    {"kivAssignments", "ControlModel", "Provided via application script root"},
    {"kivAssignments", "AssignmentModel", "Provided via application script root"},
    {"kivAssignments", "Painter", nullptr},
    {"StateMap", "Translator", "Translators cannot be created"},
    {"StateMap", "QObjProperty", nullptr},
    {"StateMap", "QObjColorProperty", nullptr},
    {"StateMap", "QmlPropertyFilter", nullptr},
    {"StateMap", "QmlSimplePropertyFilter", nullptr},
    {"StateMap", "QmlPropertyObserver", nullptr},
    {"StateMap", "StateNode", nullptr},
    {"StateMap", "RedirectStateNode", nullptr},
    {"StateMap", "StateProperty", nullptr},
    {"StateMap", "StringListTranslatorPropertyModel", nullptr},
    {"StateMap", "SelectableStringListTranslatorPropertyModel", nullptr},
    {"Network", "ServiceFilteredHostModel", nullptr},
    {"Orvane", "WaveFormItem", nullptr},
    {"Orvane", "WaveFormPosition", nullptr},
    {"Orvane", "WaveFormZoom", nullptr},
    {"Orvane", "WaveFormSubItem", nullptr},
    {"Orvane", "RiserCurve", nullptr},
    {"Orvane", "WaveformOverviewView", nullptr},
    {"Orvane", "ITrackData", "ITrackData can't be created as it's a pure virtual class!"},
    {"Orvane", "QmlRefHolder", ""},
    {"Orvane", "Step", "Step can't be created as it's a pure virtual class!"},
    {"Orvane", "QAbstractItemModel", "QAbstractItemModel can't be created as it's a pure virtual class!"},
    {"Orvane", "OrvaneWindowHandler", ""},
    {"Orvane", "TrackRenderer", ""},
    {"Orvane", "DrumPatternRenderer", ""},
    {"Orvane", "HierarchyFilterModel", nullptr},
    {"Orvane", "FolderModel", nullptr},
    {"Orvane", "HumanizedSortModel", nullptr},
    {"Orvane", "LibrarianCollectionModel", ""},
    {"Orvane", "QItemSelectionModel", "QItemSelectionModel can't be created as it's a pure virtual class!"},
    {"Orvane", "ListsModel", ""},
    {"Orvane", "DeviceModel", ""},
    {"Orvane", "LibrarianCollectionController", ""},
    {"Orvane", "PreparelistController", ""},
    {"Orvane", "LibrarianController", ""},
    {"Orvane", "FileBrowserController", ""},
    {"Orvane", "RekordBoxImportJobController", ""},
    {"Orvane", "ListsController", ""},
    {"Orvane", "WifiController", ""},
    {"Orvane", "ITunesController", ""},
    {"Orvane", "SeratoController", ""},
    {"Orvane", "TraktorController", ""},
    {"Orvane", "RekordBoxController", ""},
    {"Orvane", "ZoneOutController", ""},
    {"Orvane", "DevicesController", ""},
    {"Orvane", "FilterBoxController", ""},
    {"Orvane", "TrackDeckControlLoadWorker", ""},
    {"Orvane", "InsertListOptions", ""},
    {"Orvane", "RemoteDeckPickerContext", ""},
    {"Orvane", "SpecialTrackFlags", ""},
    {"Orvane", "SpecialCategoryFlags", ""},
    {"Orvane", "TrackLoadSource", ""},
    {"Orvane", "JobController", ""},
    {"Orvane", "HotPlugger", ""},
    {"Orvane", "Qrl5400Controller", ""},
    {"Orvane", "AbstractCollectionController", ""},
    {"Orvane", "AbstractCollectionModel", ""},
    {"Orvane", "AbstractDatabaseModel", ""},
    {"Orvane", "DeviceModelRoles", ""},
    {"Orvane", "StreamingCollectionController", ""},
    {"Orvane", "StreamingPlaylistsController", ""},
    {"Orvane", "StreamingFilterController", ""},
    {"Orvane", "StreamingProvider", ""},
    {"Orvane", "StreamingProviderModel", ""},
    {"Orvane", "PreviewController", ""},
    {"Orvane", "NetworkApplicationVersionObserver", ""},
    {"Orvane", "QmlMidiDeviceObject", nullptr},
    {"Orvane", "QmlMidiDeviceObjectObserver", nullptr},
    {"Orvane", "HostModel", nullptr},
    {"Orvane", "ViewsControllerInterface", ""},
    {"Orvane", "IUnifiedUpdater", ""},
    {"Orvane", "IUpdater", ""},
    {"Orvane", "NavigationInterface", ""},
    {"Orvane", "QuickBrowserSourceMenuViewControllerInterface", ""},
    {"Orvane", "EmbeddedDJFxViewControllerInterface", ""},
    {"Orvane", "EmbeddedDJFxParameterInterface", ""},
    {"Orvane", "EmbeddedDJFxViewInterface", ""},
    {"Orvane", "SplashScreenControllerInterface", ""},
    {"Orvane", "SplashScreenViewModelInterface", ""},
    {"Orvane", "OrvaneHasSubDirTester", nullptr},
    {"Orvane", "RecordingViewStateController", ""},
    {"Orvane", "NetworkTechnology", ""},
    {"Orvane", "NetworkService", ""},
};

// The single-deck module, registered only when its root model is built.
const Row kUnideckRows[] = {
    {"Unideck", "ButtonState", "Not creatable"},
    {"Unideck", "PadButtonModel", "Not creatable"},
    {"Unideck", "PadsControlModel", "Not creatable"},
    {"Unideck", "AnalyzerModel", "Not creatable"},
    {"Unideck", "CrossfaderControlModel", "Not creatable"},
    {"Unideck", "DeckModel", "Not creatable"},
    {"Unideck", "LibraryControlModel", "Not creatable"},
    {"Unideck", "MixerControlModel", "Not creatable"},
    {"Unideck", "ToolbarModel", "Not creatable"},
    {"Unideck", "TrackInfoModel", "Not creatable"},
    {"Unideck", "PreferencesModel", "Not creatable"},
    {"Unideck", "TransportControlsModel", "Not creatable"},
};

const char* const kUnideckInterfaces[] = {"UpfaderModel", "FilterControlModel"};

QString declare(const Row& row)
{
    return QStringLiteral("import QtQml 2.15\nimport %1 1.0\n%2 {}\n").arg(row.module, row.qmlName);
}
} // namespace

// Declares an object of each row: creatable rows instantiate, the others fail
// with their reason (and not because the name is unknown).
template <size_t N>
void expectRowsRegistered(const Row (&rows)[N])
{
    QQmlEngine engine;
    for (const Row& row : rows) {
        QQmlComponent component(&engine);
        if (row.reason == kEndsProgramWhenCreated) {
            component.setData(QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property %2 handle: null }\n")
                                  .arg(row.module, row.qmlName)
                                  .toUtf8(),
                              QUrl("qrc:/test/Named" + QString(row.qmlName) + ".qml"));
            std::unique_ptr<QObject> object(component.create());
            EXPECT_TRUE(object) << row.module << "." << row.qmlName << ": " << component.errorString().toStdString();
            continue;
        }
        component.setData(declare(row).toUtf8(), QUrl("qrc:/test/" + QString(row.qmlName) + ".qml"));
        std::unique_ptr<QObject> object(component.create());
        const std::string name = std::string(row.module) + "." + row.qmlName;
        if (!row.reason) {
            EXPECT_TRUE(object) << name << ": " << component.errorString().toStdString();
        } else {
            EXPECT_FALSE(object) << name;
            const QString errors = component.errorString();
            EXPECT_FALSE(errors.contains("is not a type")) << name << ": " << errors.toStdString();
            EXPECT_TRUE(errors.contains(QString::fromUtf8(row.reason))) << name << ": " << errors.toStdString();
        }
    }
}

// Every row registers without a word: a name QML refuses would warn at each
// start. The row whose name is no QML identifier still gives its class the
// pointer and list meta types.
TEST(QmlRegistration, RegistersWithoutAWarning)
{
    EXPECT_EQ(TestApplication::registrationMessages(), QStringList());
    EXPECT_NE(QMetaType::type("BrowserSource::ControllerInterface*"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("QQmlListProperty<BrowserSource::ControllerInterface>"), int(QMetaType::UnknownType));
}

TEST(QmlRegistration, EveryRowRegisters)
{
    registerOnce();
    expectRowsRegistered(kRows);
}

// The class behind a QML name, read from the type of a property declared with
// it: two modules may give one name to different classes.
TEST(QmlRegistration, NamesStandForTheirClasses)
{
    registerOnce();
    struct ClassRow
    {
        const char* module;
        const char* qmlName;
        const char* className;
    };
    const ClassRow rows[] = {
        {"kivAssignments", "QObjProperty", "QThreadAwareProperty"},
        {"StateMap", "QObjProperty", "QObjProperty"},
        {"StateMap", "QObjColorProperty", "QObjColorProperty"},
        {"kivAssignments", "MidiAssignment", "kivAssignments::Midi::MidiAssignmentItem"},
        {"kivAssignments", "OutputAssignment", "kivAssignments::Midi::OutputAssignment"},
        {"kivAssignments", "HighSpeedMotorAssignment", "kivAssignments::Midi::HighSpeedMotorAssignment"},
        {"kivAssignments", "HighSpeedJogWheelAssignment", "kivAssignments::Midi::HighSpeedJogWheelAssignment"},
        {"kivAssignments", "MidiDevice", "kivAssignments::Midi::QmlMidiDevice"},
        {"kivAssignments", "Painter", "kivAssignments::Graphics::ImagePainter"},
    };
    QQmlEngine engine;
    for (const ClassRow& row : rows) {
        const std::string name = std::string(row.module) + "." + row.qmlName;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property %2 handle: null }\n")
                              .arg(row.module, row.qmlName)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Class%1.qml").arg(row.qmlName)));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << name << ": " << component.errorString().toStdString();
        const QMetaObject* meta = object->metaObject();
        const int index = meta->indexOfProperty("handle");
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(std::string(meta->property(index).typeName()), std::string(row.className) + "*") << name;
    }
}

TEST(QmlRegistration, EnumerationsAndModulesThatDoNotExist)
{
    registerOnce();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import Orvane 1.0
        QtObject {
            property int reboot: QuitReasons.Reboot
            property int testApp: QuitReasons.TestApp
            property int ready: UIState.Ready
            property int echo: DJFxInterface.Echo
        })",
                      QUrl("qrc:/test/Enums.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("reboot").toInt(), 1);
    EXPECT_EQ(object->property("testApp").toInt(), 6);
    EXPECT_EQ(object->property("echo").toInt(), 1);

    QQmlComponent unideck(&engine);
    unideck.setData("import QtQml 2.15\nimport Unideck 1.0\nQtObject {}\n", QUrl("qrc:/test/Unideck.qml"));
    EXPECT_TRUE(unideck.isError()) << "Unideck exists only on its own configuration";
    QQmlComponent streaming(&engine);
    streaming.setData("import QtQml 2.15\nimport Orvane 1.0\nQtObject { property int r: Streaming.Ready }\n",
                      QUrl("qrc:/test/Streaming.qml"));
    std::unique_ptr<QObject> s(streaming.create());
    EXPECT_TRUE(!s || s->property("r").toInt() == 0) << "\"Streaming\" is no QML name";
}

// Runs after the test above, which needs the module absent.
TEST(QmlRegistration, UnideckModuleComesWithItsRootModel)
{
    registerOnce();
    const auto importsUnideck = [](QQmlEngine& engine) {
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nimport Unideck 1.0\nQtObject {}\n", QUrl("qrc:/test/UnideckImport.qml"));
        return !component.isError();
    };
    {
        QQmlEngine engine;
        ASSERT_FALSE(importsUnideck(engine)) << "registered before its root model was built";
    }
    for (const char* name : kUnideckInterfaces)
        EXPECT_EQ(QMetaType::type(QByteArray(name) + "*"), QMetaType::UnknownType) << name;

    QTemporaryDir dir;
    QFile text(dir.filePath("Configuration.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Name Unideck\nNumberOfDecks 2\n");
    text.close();
    auto map = kiv::testing::makeTestStateMap();
    ASSERT_TRUE(loadStateFromTextFile(text.fileName(), map.get(), QStringLiteral("/Configuration/")));
    UnideckModel model(map);
    ASSERT_EQ(model.decks().size(), 2);

    expectRowsRegistered(kUnideckRows);
    for (const char* name : kUnideckInterfaces) {
        EXPECT_NE(QMetaType::type(QByteArray(name) + "*"), QMetaType::UnknownType) << name;
        EXPECT_NE(QMetaType::type("QQmlListProperty<" + QByteArray(name) + ">"), QMetaType::UnknownType) << name;
    }

    // The screens reach the tree through the context property and read the
    // button states by the module's name for them.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("UnideckModel"), &model);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import Unideck 1.0
        QtObject {
            property int decks: UnideckModel.deckList.length
            property int disabled: ButtonState.Disabled
            property bool toolbar: UnideckModel.toolbar !== null
        })",
                      QUrl("qrc:/test/UnideckTree.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("decks").toInt(), 2);
    EXPECT_EQ(object->property("disabled").toInt(), 2);
    EXPECT_TRUE(object->property("toolbar").toBool());
}

TEST(OrvaneWindow, ShellComesUpOnTheDesktopConfigurationAndShowsItsWindow)
{
    registerOnce();
    TestApplication::ScopedRoot root;
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr());
    ASSERT_TRUE(app->initialize());
    ASSERT_TRUE(app->view());
    EXPECT_EQ(app->scriptRoot()->configurationName(), "Desktop");
    EXPECT_EQ(app->scriptRoot()->numberOfDecks(), 2u);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return app->view()->isExposed(); }, 5000));

    QSharedPointer<QQuickItemGrabResult> grab = app->view()->contentItem()->grabToImage();
    ASSERT_TRUE(grab);
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    ASSERT_TRUE(kiv::testing::waitFor([&] { return ready; }, 10000));
    const QImage image = grab->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 800));
    // The background and the deck rings are drawn, not an empty picture.
    EXPECT_EQ(image.pixelColor(5, 5), QColor("#101418"));
    QSet<QRgb> colours;
    for (int x = 0; x < image.width(); x += 7)
        colours.insert(image.pixel(x, image.height() / 2));
    EXPECT_GT(colours.size(), 3);

    const QString out = QDir::current().absoluteFilePath("orvane-window.png");
    ASSERT_TRUE(image.save(out, "PNG")) << out.toStdString();
    ASSERT_TRUE(image.save(root.path() + "/orvane-window.png", "PNG"));
    std::cout << "screenshot: " << out.toStdString() << std::endl;

    // The quit request is recorded and the version record names the configuration.
    app->scriptRoot()->quit(QuitReasons::Reboot, false);
    QFile reason(OrvanePaths::quitReasonFile());
    ASSERT_TRUE(reason.open(QIODevice::ReadOnly)) << reason.fileName().toStdString();
    EXPECT_EQ(reason.readAll(), "Reboot") << "recorded in the program's private runtime folder";
}
