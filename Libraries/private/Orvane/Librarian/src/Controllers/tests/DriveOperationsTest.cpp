// Drives as QML reaches them through the library root: names, release and
// return of a drive, and a drive pulled while the browser shows it.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include <QProcess>
#include <QSignalSpy>

namespace
{
using browsertest::settled;
using browsertest::waitUntil;

class DriveOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        lib.makeRoot();
    }

    browsertest::BrowserLibrary lib;
};

TEST_F(DriveOperations, DrivesAreNamedByTheirFolderOnALinkedUnitOrByTheHotPlugService)
{
    struct Case
    {
        const char* path;
        bool provider;
        const char* name;
    };
    const Case cases[] = {
        {"net://unit2/Music/Set 1", false, "Music"},
        {"net://unit2/Music", false, "Music"},
        {"/media/usb1", false, "/media/usb1"},
        {"/media/usb1", true, "STICK"},
        {"/media/usb2", true, "/media/usb2"},
    };
    for (const Case& c : cases) {
        lib.root->setDeviceNameProvider(c.provider ? std::function<QString(const QString&)>([](const QString& path) {
            return path == QLatin1String("/media/usb1") ? QStringLiteral("STICK") : QString();
        })
                                                   : nullptr);
        EXPECT_EQ(lib.root->deviceName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
    }
    EXPECT_TRUE(lib.root->isDeviceReadOnly(QStringLiteral("net://unit2/Music")));
}

TEST_F(DriveOperations, AReleasedDriveLeavesTheLibraryAndCanComeBack)
{
    QSignalSpy changed(lib.root.get(), &LibrarianController::devicesChanged);
    EXPECT_TRUE(lib.root->isDeviceRegistered(lib.rootB()));
    EXPECT_TRUE(lib.root->releaseDevice(lib.rootB()));
    EXPECT_EQ(lib.root->getDeviceList(), QStringList{lib.rootA()});
    EXPECT_FALSE(lib.root->isDeviceRegistered(lib.rootB()));
    EXPECT_FALSE(lib.root->releaseDevice(lib.rootB()));
    EXPECT_TRUE(lib.root->addDevice(lib.rootB()));
    EXPECT_EQ(lib.root->getDeviceList(), (QStringList{lib.rootA(), lib.rootB()}));
    // A folder without a library is no drive of the library.
    QTemporaryDir plain;
    EXPECT_FALSE(lib.root->addDevice(plain.path()));
    EXPECT_EQ(changed.count(), 2);
    // The returned drive shows its tracks again.
    ASSERT_TRUE(lib.root->browseDevice(lib.rootB()));
    ASSERT_TRUE(waitUntil([&] { return settled(*lib.root->collectionController()); }));
    EXPECT_EQ(lib.root->collectionController()->model()->rowCount(), 3);
}

TEST_F(DriveOperations, ADrivePulledWhileShownEmptiesTheListAndCountsAsEjectedImproperly)
{
    auto* controller = lib.root->collectionController();
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    ASSERT_TRUE(waitUntil([&] { return settled(*controller); }));
    ASSERT_EQ(controller->model()->rowCount(), 5);
    QSignalSpy improper(lib.root.get(), &LibrarianController::deviceEjectedImproperlyChanged);

    lib.root->notifyDeviceChanged(LibrarianController::kStorageDeviceRemoved, lib.rootA());
    EXPECT_EQ(controller->model()->rowCount(), 0);
    EXPECT_FALSE(lib.root->isDeviceRegistered(lib.rootA()));
    EXPECT_TRUE(lib.root->deviceEjectedImproperly());
    ASSERT_EQ(improper.count(), 1);
    EXPECT_EQ(improper.front().front().toString(), lib.rootA());
    // QML acknowledges.
    EXPECT_TRUE(lib.root->setProperty("deviceEjectedImproperly", false));
    EXPECT_FALSE(lib.root->deviceEjectedImproperly());
    // A drive the library never held is not ejected improperly.
    lib.root->notifyDeviceChanged(LibrarianController::kStorageDeviceRemoved, QStringLiteral("/media/other"));
    EXPECT_FALSE(lib.root->deviceEjectedImproperly());
}
} // namespace

namespace
{
TEST_F(DriveOperations, AFileDroppedOnADeckIsAddedToTheLibraryAndLoaded)
{
    const QString path = lib.rootA() + "/dropped.wav";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=500:sample_rate=44100:duration=1", "-metadata", "title=Dropped", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    const auto deckPath = [&](int deck) {
        const auto p = lib.map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck");
        return p->getTranslator<StringTranslator>()->string();
    };
    const auto drop = [&](int deck, const QString& file) {
        lib.map->getProperty("/Client/Librarian/AddToDatabaseAndLoadToDeck" + std::to_string(deck))
            ->getTranslator<UrlTranslator>()
            ->setUrl(QUrl::fromLocalFile(file));
    };
    struct Case
    {
        const char* name;
        QStringList supported;
        int deck;
        bool loads;
    };
    const Case cases[] = {
        // A type the unit does not take is neither added nor loaded.
        {"wrong type", {"mp3"}, 2, false},
        {"accepted", {"mp3", "wav"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib.map->getProperty("/Client/SupportedFileTypes")
            ->set(State::fromQStringListWithIndex(c.supported, 0, 0, 0), true);
        drop(c.deck, path);
        if (c.loads) {
            ASSERT_TRUE(waitUntil([&] { return deckPath(c.deck) == path; }));
            EXPECT_TRUE(lib.library->getLibraryTrackByPath(path.toStdString()));
        } else {
            browsertest::pumpFor(1500);
            EXPECT_TRUE(deckPath(c.deck).isEmpty());
            EXPECT_FALSE(lib.library->getLibraryTrackByPath(path.toStdString()));
        }
        // The request is taken: the property is empty again.
        const auto request =
            lib.map->getProperty("/Client/Librarian/AddToDatabaseAndLoadToDeck" + std::to_string(c.deck));
        EXPECT_TRUE(request->getTranslator<UrlTranslator>()->url().isEmpty());
    }
}
} // namespace
