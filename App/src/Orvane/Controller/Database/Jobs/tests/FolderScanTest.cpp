// The folder scans of the add-folder jobs on a folder made here, and the
// import-running flag of the outside-library imports.
#include "Orvane/Controller/Database/Jobs/FolderScan.h"
#include "Orvane/Controller/Database/Jobs/ThirdPartyUpdateJob.h"

#include "Librarian/Librarian.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
class FolderScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* file : {"a.mp3", "b.MP3", "notes.txt", "x.mp3.part", ".hidden.mp3", "sub/c.mp3",
                                 "sub/deeper/d.flac", "sub/deeper/e.txt"}) {
            const QString path = m_dir.filePath(QString::fromUtf8(file));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
    }

    QStringList relative(QStringList files) const
    {
        for (QString& file : files)
            file = QDir(m_dir.path()).relativeFilePath(file);
        std::sort(files.begin(), files.end());
        return files;
    }

    QTemporaryDir m_dir;
    const QRegExp m_playable{QStringLiteral(".*\\.(mp3|flac)"), Qt::CaseInsensitive};
};

TEST_F(FolderScanTest, CountsAndListsTheFilesWholeNamesMatch)
{
    const auto never = [] { return false; };
    const struct
    {
        const char* name;
        bool recursive;
        QStringList expected;
    } cases[] = {
        {"this folder only", false, {"a.mp3", "b.MP3"}},
        {"with every folder below", true, {"a.mp3", "b.MP3", "sub/c.mp3", "sub/deeper/d.flac"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative(listMatchingFiles(QDir(m_dir.path()), m_playable, c.recursive, never)), c.expected)
            << c.name;
        EXPECT_EQ(countMatchingFiles(QDir(m_dir.path()), m_playable, c.recursive, never), c.expected.size()) << c.name;
    }
}

TEST_F(FolderScanTest, AnInterruptStopsTheWholeScan)
{
    EXPECT_EQ(countMatchingFiles(QDir(m_dir.path()), m_playable, true, [] { return true; }), 0);
    EXPECT_TRUE(listMatchingFiles(QDir(m_dir.path()), m_playable, true, [] { return true; }).isEmpty());
    // Asked before every entry: the third answer stops it, below or not.
    int asked = 0;
    const auto count =
        countMatchingFiles(QDir(m_dir.path()), m_playable, true, [&] { return ++asked > 2; });
    EXPECT_EQ(asked, 3);
    EXPECT_LE(count, 2);
    EXPECT_THROW(countMatchingFiles(QDir(m_dir.path()), m_playable, true, {}), std::bad_function_call);
}

TEST(ThirdPartyUpdateJob, TheFlagIsLoweredHoweverTheImportEnds)
{
    auto librarian = std::make_shared<librarian::Librarian>();
    ThirdPartyUpdateJob first(librarian);
    ThirdPartyUpdateJob second(librarian);
    bool seenRaised = false;
    EXPECT_THROW(first.runImport([&] {
        seenRaised = librarian->importRunning;
        throw std::runtime_error("broken file");
    }),
                 std::runtime_error);
    EXPECT_TRUE(seenRaised);
    EXPECT_FALSE(librarian->importRunning);

    // A plain mark: the first import to end lowers it for both.
    second.runImport([&] {
        first.runImport([] {});
        EXPECT_FALSE(librarian->importRunning);
    });
    EXPECT_FALSE(librarian->importRunning);

    // An import that outlives the librarian ends without touching it.
    ThirdPartyUpdateJob orphan(librarian);
    std::weak_ptr<librarian::Librarian> gone = librarian;
    orphan.runImport([&] { librarian.reset(); });
    EXPECT_TRUE(gone.expired());
}
} // namespace
