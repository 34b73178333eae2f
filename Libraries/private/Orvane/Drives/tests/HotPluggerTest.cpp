#include "Drives/kivDeviceHotPlugger.h"
#include "Drives/udev/UdevMonitor.h"

#include "kivUtils/testing/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Notice = kivDeviceHotPluggerObserver::NotificationType;

struct Recorder : kivDeviceHotPluggerObserver {
    std::mutex m;
    std::vector<std::pair<int, QString>> seen;
    bool agree = true;
    int asked = 0;
    std::function<void()> whenAsked;
    void notifyDeviceChanged(NotificationType type, const QString& path) override
    {
        std::lock_guard l(m);
        seen.emplace_back(int(type), path);
    }
    bool notifyDeviceEjectionRequested(const QString&) override
    {
        ++asked;
        if (whenAsked)
            whenAsked();
        return agree;
    }
    std::size_t count()
    {
        std::lock_guard l(m);
        return seen.size();
    }
};

} // namespace

struct SocketFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override { ::close(fds[0]); }
    void send(const std::string& line) { ASSERT_EQ(::write(fds[0], line.data(), line.size()), ssize_t(line.size())); }
    bool waitFor(Recorder& r, std::size_t n)
    {
        return kiv::testing::waitFor([&] { return r.count() >= n; });
    }
    int fds[2];
};

TEST_F(SocketFixture, AnAddedSoundCardSendsUsbThenAudioAdded)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(kivUdev::makeSocketUdevMonitor(fds[1]));
    Recorder r;
    EXPECT_TRUE(plugger->addObserver(&r));
    EXPECT_FALSE(plugger->addObserver(&r)) << "no duplicates";
    EXPECT_EQ(r.count(), 0u) << "adding does not call";

    send("add block sdb1 /dev/sdb1\nadd sound pcmC1D0p /dev/snd/pcmC1D0p\n");
    send("add sound controlC1 /dev/snd/controlC1\n");
    // A second card, handled in order after the first: once its two calls are
    // in, every call the first card's lines caused is in too.
    send("add sound controlC2 /dev/snd/controlC2\n");
    ASSERT_TRUE(waitFor(r, 4));
    std::lock_guard l(r.m);
    ASSERT_EQ(r.seen.size(), 4u) << "only a card's control device announces it";
    for (std::size_t card = 0; card < 2; ++card) {
        EXPECT_EQ(r.seen[2 * card].first, kivDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_ADDED);
        EXPECT_EQ(r.seen[2 * card + 1].first, kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED);
        EXPECT_TRUE(r.seen[2 * card + 1].second.isEmpty());
    }
}

TEST_F(SocketFixture, EveryRemovalOfTheSoundSubsystemSendsUsbThenAudioRemoved)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(kivUdev::makeSocketUdevMonitor(fds[1]));
    Recorder r;
    plugger->addObserver(&r);
    // Split across writes: the monitor must join the parts of one line.
    send("remove block sdb1 /dev/sdb1\nremove sound pcmC1D0p\nremove sound controlC1 /dev/snd/controlC1\nadd sou");
    send("nd controlC2\n");
    ASSERT_TRUE(waitFor(r, 6));
    std::lock_guard l(r.m);
    ASSERT_EQ(r.seen.size(), 6u) << "block devices never reach the sound watch";
    const int expected[] = {Notice::NOTIFY_USB_DEVICE_REMOVED, Notice::NOTIFY_AUDIO_DEVICE_REMOVED,
                            Notice::NOTIFY_USB_DEVICE_REMOVED, Notice::NOTIFY_AUDIO_DEVICE_REMOVED,
                            Notice::NOTIFY_USB_DEVICE_ADDED,   Notice::NOTIFY_AUDIO_DEVICE_ADDED};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.seen[i].first, expected[i]) << i;
        EXPECT_TRUE(r.seen[i].second.isEmpty());
    }
    EXPECT_NE(QMetaType::type("kivDeviceHotPluggerObserver::NotificationType"), 0);
}

TEST(HotPlugger, WithoutMonitorItStillTakesObservers)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    Recorder r;
    EXPECT_TRUE(plugger->addObserver(&r));
    plugger->notifyObserversAudioDeviceAdded();
    plugger->notifyObserversStorageDeviceRemoved(QStringLiteral("/media/x"));
    ASSERT_EQ(r.count(), 2u);
    EXPECT_EQ(r.seen[1], std::make_pair(int(Notice::NOTIFY_STORAGE_DEVICE_REMOVED), QStringLiteral("/media/x")));
    plugger->removeObserver(&r);
    plugger->removeObserver(&r);
    plugger->notifyObserversUSBDeviceAdded();
    EXPECT_EQ(r.count(), 2u);
}

TEST(HotPlugger, EjectionQuestionAsksEveryoneUnlessTheListChanges)
{
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    EXPECT_TRUE(plugger->notifyObserversDeviceEjectionRequested(QStringLiteral("/media/a"))) << "nobody to refuse";

    Recorder a, b, c;
    b.agree = false;
    for (Recorder* r : {&a, &b, &c})
        plugger->addObserver(r);
    EXPECT_FALSE(plugger->notifyObserversDeviceEjectionRequested(QStringLiteral("/media/a")));
    EXPECT_EQ(a.asked + b.asked + c.asked, 3) << "a refusal does not end the pass";

    // An observer that takes another out while it answers ends the pass.
    b.agree = true;
    b.whenAsked = [&] { plugger->removeObserver(&a); };
    EXPECT_TRUE(plugger->notifyObserversDeviceEjectionRequested(QStringLiteral("/media/a")));
    EXPECT_EQ(c.asked, 1) << "observers after the change are not asked";
}

struct FolderDrives : ::testing::Test {
    QTemporaryDir dir;
    kiv::refptr<kivDeviceHotPlugger> plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    Recorder r;
    void SetUp() override { plugger->addObserver(&r); }
    void TearDown() override { plugger->removeObserver(&r); }
    QString make(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
};

TEST_F(FolderDrives, RegistrationChecksTheFolderAndKeepsTheFirstRecord)
{
    const QString music = make(QStringLiteral("Music"));
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Refused {
        const char* why;
        QString path;
    } refused[] = {
        {"relative", QStringLiteral("Music")},
        {"a file", file.fileName()},
        {"missing", dir.filePath(QStringLiteral("none"))},
        {"empty", QString()},
    };
    for (const auto& c : refused) {
        plugger->registerFolderDrive(c.path, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QString(), false, false);
        EXPECT_FALSE(plugger->isFolderDrive(c.path)) << c.why;
    }
    EXPECT_EQ(r.count(), 0u);

    plugger->registerFolderDrive(music, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QStringLiteral("SolvarZelto"), false, true);
    plugger->registerFolderDrive(music, kivDeviceHotPlugger::FolderDriveType::DROPBOX, QStringLiteral("Other"), QString(), true, false);
    ASSERT_EQ(r.count(), 2u) << "every registration announces the drive";
    EXPECT_EQ(r.seen[1], std::make_pair(int(Notice::NOTIFY_STORAGE_DEVICE_ADDED), music));
    const auto record = plugger->folderDrive(music);
    EXPECT_EQ(record.name, QStringLiteral("Music")) << "named after the folder, first registration kept";
    EXPECT_EQ(record.tag, QStringLiteral("SolvarZelto"));
    EXPECT_EQ(record.type, int(kivDeviceHotPlugger::FolderDriveType::DEMO));
    EXPECT_TRUE(record.fallbackOnly);
    EXPECT_FALSE(record.readOnly);
    EXPECT_EQ(record.fileSystem, int(kivDeviceHotPlugger::FOLDER_FS));

    plugger->unregisterFolderDrive(music);
    plugger->unregisterFolderDrive(dir.filePath(QStringLiteral("none")));
    ASSERT_EQ(r.count(), 3u);
    EXPECT_EQ(r.seen[2], std::make_pair(int(Notice::NOTIFY_STORAGE_DEVICE_REMOVED), music));
    EXPECT_TRUE(plugger->isFolderDrive(music)) << "the record stays";
    EXPECT_EQ(plugger->deviceNameForPath(music), QStringLiteral("Music"));
    EXPECT_FALSE(plugger->folderDrive(music).present);
    EXPECT_EQ(plugger->deviceNameForPath(QStringLiteral("/nowhere")), QStringLiteral("(Unknown)"));
}

TEST_F(FolderDrives, ReadOnlyWhenAskedOrNotWritable)
{
    const QString forced = make(QStringLiteral("Forced"));
    plugger->registerFolderDrive(forced, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QString(), true, false);
    EXPECT_TRUE(plugger->folderDrive(forced).readOnly);
    // Root may write anywhere, so the permission case needs another user.
    if (::geteuid() != 0) {
        const QString locked = make(QStringLiteral("Locked"));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
        plugger->registerFolderDrive(locked, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QString(), false, false);
        EXPECT_TRUE(plugger->folderDrive(locked).readOnly);
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST_F(FolderDrives, NamesThatCannotBeFolderOrNodeNamesAreMadeSafe)
{
    struct Case {
        QString given;
        QString shown;  // empty: refused
    } cases[] = {
        {QStringLiteral("Beats/Live"), QStringLiteral("BeatsLive")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("Bad\nName\x01"), QStringLiteral("BadName")},
        {QStringLiteral("Fine Name"), QStringLiteral("Fine Name")},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = make(QStringLiteral("f%1").arg(n++));
        plugger->registerFolderDrive(path, kivDeviceHotPlugger::FolderDriveType::DEMO, c.given, QString(), false, false);
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(plugger->isFolderDrive(path)) << c.given.toStdString();
        } else {
            EXPECT_EQ(plugger->folderDrive(path).name, c.shown);
            EXPECT_TRUE(isSafeDriveName(plugger->folderDrive(path).name));
        }
    }
}

TEST_F(FolderDrives, MountedPathsListPresentFolderDrivesInKeyOrder)
{
    const QString b = make(QStringLiteral("b"));
    const QString a = make(QStringLiteral("a"));
    const QString c = make(QStringLiteral("c"));
    for (const QString& p : {b, a, c})
        plugger->registerFolderDrive(p, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QString(), false, false);
    plugger->unregisterFolderDrive(c);
    EXPECT_EQ(plugger->mountedDrivePaths(true), (QStringList{a, b}));
    EXPECT_TRUE(plugger->isMountedDevice(a));
    EXPECT_FALSE(plugger->isMountedDevice(c));
    EXPECT_EQ(plugger->driveRootForPath(a + QStringLiteral("/x/y.mp3")), a);
}

TEST_F(FolderDrives, RegistrationsFromSeveralThreadsKeepEveryRecord)
{
    // The map is written by the main thread, a cloud provider's thread and
    // eject jobs at once.
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<QString> paths;
    for (int i = 0; i < kThreads * kEach; ++i)
        paths.push_back(make(QStringLiteral("d%1").arg(i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const QString& p = paths[t * kEach + i];
                plugger->registerFolderDrive(p, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QString(), false, false);
                (void)plugger->mountedDrivePaths(false);
                if (i % 2)
                    plugger->unregisterFolderDrive(p);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plugger->folderDrivePaths().size(), kThreads * kEach);
    EXPECT_EQ(plugger->mountedDrivePaths(false).size(), kThreads * kEach / 2);
}

TEST(DriveRoot, OfPaths)
{
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"/media/sda1/Music/a.mp3", "/media/sda1"},
        {"/media/sda1", "/media/sda1"},
        {"/media", "/media"},
        {"/mediaX/y", "/mediaX"},
        {"net://unit/track.mp3", "net://unit"},
        {"/net:/unit/drive/x", "/net:/unit/drive"},
        {"/tmp/x", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driveRootOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.root)) << c.path;
}

TEST(FileSystems, NamesAndMask)
{
    using P = kivDeviceHotPlugger;
    EXPECT_EQ(P::fileSystemTypeFromName(QStringLiteral("vfat")), P::FAT32);
    EXPECT_EQ(P::fileSystemTypeFromName(QStringLiteral("fat")), P::FAT);
    EXPECT_EQ(P::fileSystemTypeFromName(QStringLiteral("exfat")), P::ExFat);
    EXPECT_EQ(P::fileSystemTypeFromName(QStringLiteral("ntfs")), P::NTFS);
    EXPECT_EQ(P::fileSystemTypeFromName(QStringLiteral("VFAT")), P::Unknown);
    auto plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    EXPECT_TRUE(plugger->isFileSystemSupported(P::Unknown)) << "mask 0 takes everything";
    plugger->setSupportedFileSystems(P::FAT32 | P::ExFat | P::FOLDER_FS);
    EXPECT_EQ(plugger->supportedFileSystems(), 262);
    EXPECT_TRUE(plugger->isFileSystemSupported(P::ExFat));
    EXPECT_FALSE(plugger->isFileSystemSupported(P::NTFS));
    EXPECT_FALSE(plugger->isFileSystemSupported(P::Unknown));
}
