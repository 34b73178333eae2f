#include "Orvane/SafeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

TEST(SafeFile, ReplaceWritesAndOverwrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("reason");
    ASSERT_TRUE(SafeFile::replaceContents(path, "Reboot"));
    ASSERT_TRUE(SafeFile::replaceContents(path, "TestApp"));
    QByteArray contents;
    ASSERT_TRUE(SafeFile::readContents(path, &contents));
    EXPECT_EQ(contents, "TestApp");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"reason"}) << "no temporary file is left";
}

TEST(SafeFile, PlantedLinkIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    const QString path = dir.filePath("reason");
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()), 0);

    QByteArray contents;
    EXPECT_FALSE(SafeFile::readContents(path, &contents)) << "reading never goes through the link";
    ASSERT_TRUE(SafeFile::replaceContents(path, "Poweroff"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    ASSERT_TRUE(SafeFile::readContents(path, &contents));
    EXPECT_EQ(contents, "Poweroff");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "precious");
}

TEST(SafeFile, ErrorsLeaveNothingBehind)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(SafeFile::replaceContents(dir.filePath("missing/folder/file"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(SafeFile::remove(dir.filePath("never-there")));
    QByteArray contents;
    EXPECT_FALSE(SafeFile::readContents(dir.path(), &contents)) << "a folder is not a file";
}
