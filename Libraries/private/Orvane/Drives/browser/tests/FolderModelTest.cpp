#include "Drives/browser/FileSystemModel.h"
#include "Drives/browser/FolderModel.h"

#include "kivUtils/testing/WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Folders : ::testing::Test {
    QTemporaryDir dir;
    FolderModel model;

    QString make(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    bool waitDone()
    {
        return kiv::testing::waitFor([&] { return !model.isFetching() && !model.canFetchMore(QModelIndex()); });
    }
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 0).data(Qt::DisplayRole).toString();
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(Folders, ListsSubfoldersOnlyAndLeavesSystemFoldersOut)
{
    for (const char* name : {"Music", "Sets", "System Volume Information", "$RECYCLE.BIN", "FOUND.000",
                             "found.000", "$recycle.bin", ".hidden"})
        make(QString::fromUtf8(name));
    QFile file(dir.filePath(QStringLiteral("track.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QSignalSpy rootChanged(&model, &FolderModel::rootPathChanged);
    model.setRootPath(dir.path());
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("$recycle.bin"), QStringLiteral("Music"), QStringLiteral("Sets"),
                                    QStringLiteral("found.000")}));
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(rootChanged.count(), 1);
    EXPECT_EQ(model.roleNames().value(257), QByteArray("fullPath"));
    EXPECT_EQ(model.roleNames().value(0), QByteArray("display"));
    const QModelIndex first = model.index(0, 0);
    EXPECT_TRUE(model.data(first, 257).toString().startsWith(dir.path() + QLatin1Char('/')));
    EXPECT_FALSE(model.data(first, 300).isValid());
    EXPECT_FALSE(model.parent(first).isValid());

    // The same root again neither resets nor reads.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRootPath(dir.path());
    EXPECT_EQ(reset.count(), 0);
    EXPECT_FALSE(model.isFetching());
}

TEST_F(Folders, AnEmptyFolderEndsEmptyWithoutAnnouncingIt)
{
    EXPECT_FALSE(model.canFetchMore(QModelIndex())) << "no root, nothing to fetch";
    QSignalSpy empty(&model, &FolderModel::isEmptyChanged);
    QSignalSpy fetching(&model, &FolderModel::isFetchingChanged);
    model.setRootPath(make(QStringLiteral("empty")));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(empty.count(), 0) << "it was empty already";
    EXPECT_EQ(fetching.count(), 2) << "on, then off";
}

TEST_F(Folders, ANewRootDropsTheEntriesOfTheOldOne)
{
    const QString big = make(QStringLiteral("big"));
    for (int i = 0; i < 3000; ++i)
        QDir().mkdir(big + QStringLiteral("/f%1").arg(i));
    const QString small = make(QStringLiteral("small"));
    make(QStringLiteral("small/only"));
    model.setRootPath(big);
    model.setRootPath(small);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(names(), QStringList{QStringLiteral("only")});
}

TEST_F(Folders, RefreshMergesTheDifference)
{
    const QString root = make(QStringLiteral("root"));
    for (const char* name : {"a", "b", "c"})
        make(QStringLiteral("root/") + QString::fromUtf8(name));
    model.setRootPath(root);
    ASSERT_TRUE(waitDone());
    ASSERT_EQ(model.rowCount(), 3);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    make(QStringLiteral("root/d"));
    model.refresh();
    ASSERT_TRUE(waitDone());
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3) << "one row at the end";
    EXPECT_EQ(model.index(3, 0).data().toString(), QStringLiteral("d"));

    ASSERT_TRUE(QDir(root).rmdir(QStringLiteral("b")));
    model.refresh();
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));

    // A rename keeps the count: nothing changes.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("c"), QStringLiteral("e")));
    model.refresh();
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(Folders, AGatherStopsAtItsSliceAndContinuesWhereItLeft)
{
    const QString root = make(QStringLiteral("many"));
    for (int i = 0; i < 500; ++i)
        QDir().mkdir(root + QStringLiteral("/f%1").arg(i));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // A cancelled gather takes nothing and keeps its place.
    cancel->store(true);
    auto first = FolderModel::gather(nullptr, root, {}, cancel);
    EXPECT_TRUE(first.files.isEmpty());
    ASSERT_TRUE(first.iterator);
    cancel->store(false);
    // Each gather ends at its time slice, so a slow machine needs several:
    // together they read every folder exactly once.
    QSet<QString> seen;
    int gathered = 0;
    std::shared_ptr<QDirIterator> iterator = first.iterator;
    for (int call = 0; iterator && call < 10000; ++call) {
        auto rest = FolderModel::gather(iterator, root, {}, cancel);
        for (const QFileInfo& info : rest.files)
            seen.insert(info.fileName());
        gathered += rest.files.size();
        iterator = rest.iterator;
    }
    EXPECT_FALSE(iterator) << "read to the end";
    EXPECT_EQ(gathered, 500);
    EXPECT_EQ(seen.size(), 500);
}

TEST(FileSystemModels, DriveRootsShowTheLibraryName)
{
    QTemporaryDir dir;
    // Only a path of exactly two components is a drive's root.
    FileSystemModel model([](const QString& path) { return path == QLatin1String("/tmp") ? QString() : QStringLiteral("NAMED"); });
    OrvaneFakeIconProvider icons;
    model.setIconProvider(&icons);
    const QString sub = dir.filePath(QStringLiteral("Sub"));
    QDir().mkpath(sub);
    model.setRootPath(dir.path());
    const QModelIndex root = model.index(dir.path());
    ASSERT_TRUE(root.isValid());
    const int depth = dir.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
    EXPECT_EQ(root.data().toString(), depth == 2 ? QStringLiteral("NAMED") : dir.path().section(QLatin1Char('/'), -1));
    const QModelIndex subIndex = model.index(sub);
    EXPECT_EQ(subIndex.data().toString(), QStringLiteral("Sub"));

    EXPECT_TRUE(icons.icon(QFileIconProvider::Folder).isNull());
    EXPECT_TRUE(icons.icon(QFileInfo(sub)).isNull());
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/net:/unit/drive/a.mp3"))), QStringLiteral("Unknown"));
}

TEST(FileNames, SfmCharactersAreShown)
{
    EXPECT_EQ(normalizeSfmFileName(QString::fromUtf16(u"a\uF025b\uF021")), QStringLiteral("a?b*"));
    EXPECT_EQ(normalizeSfmFileName(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_TRUE(isNetworkPath(QStringLiteral("net://unit/x")));
    EXPECT_TRUE(isNetworkPath(QStringLiteral("/net:/unit/x")));
    EXPECT_FALSE(isNetworkPath(QStringLiteral("/media/net:/x")));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
