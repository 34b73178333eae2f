// The file and data helpers, and the reading of clip and drum set files, on
// files made in a temporary folder.
#include "Orvane/Controller/Database/Jobs/DeckSetFile.h"
#include "Orvane/Controller/Database/Jobs/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace
{
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(WriteTextToUrl, WritesAFreshFileAndNeverFollowsALinkPlantedAtItsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("update-file-path"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString url = QUrl::fromLocalFile(path).toString();

    struct Case
    {
        const char* name;
        // What stands at the name before the call.
        enum { Nothing, LongerFile, LinkToVictim, DanglingLink } before;
    };
    for (const Case& c : {Case{"no file", Case::Nothing}, Case{"a longer old file", Case::LongerFile},
                          Case{"a link to another file", Case::LinkToVictim},
                          Case{"a link to nowhere", Case::DanglingLink}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(write(victim, "keep me"));
        switch (c.before) {
        case Case::Nothing:
            break;
        case Case::LongerFile:
            ASSERT_TRUE(write(path, "an earlier and much longer content"));
            break;
        case Case::LinkToVictim:
            ASSERT_TRUE(QFile::link(victim, path));
            break;
        case Case::DanglingLink:
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("made-by-the-link")), path));
            break;
        }
        ASSERT_TRUE(writeTextToUrl(url, QString::fromUtf8("\xc3\xa9")));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(path), QByteArray("\xc3\xa9"));
        EXPECT_EQ(contents(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("made-by-the-link"))));
    }
}

TEST(WriteTextToUrl, AUrlThatNamesNoLocalFileWritesNothing)
{
    for (const char* url : {"http://example.invalid/update-file-path", "", "update-file-path"})
        EXPECT_FALSE(writeTextToUrl(QString::fromLatin1(url), QStringLiteral("x"))) << url;
}

TEST(UncompressBlob, GivesBackWhatWasPackedAndNothingForOtherBytes)
{
    const QByteArray original = QByteArray("performance data ").repeated(40);
    const QByteArray packed = qCompress(original);
    EXPECT_EQ(uncompressBlob(std::vector<unsigned char>(packed.begin(), packed.end())), original);
    EXPECT_TRUE(uncompressBlob({1, 2, 3}).isEmpty());
    EXPECT_TRUE(uncompressBlob({}).isEmpty());
}

TEST(CloudLibrary, RemovesTheDatabasesInOrderAndStopsAtTheFirstMissingFile)
{
    struct Case
    {
        const char* name;
        QStringList present;
        bool result;
        QStringList left;
    };
    const QStringList all{"m.db", ".m.db.json", "p.db", ".p.db.json"};
    const Case cases[] = {
        {"all four", all, true, {}},
        {"m.db missing", {".m.db.json", "p.db", ".p.db.json"}, false, {".m.db.json", "p.db", ".p.db.json"}},
        {"its companion missing", {"m.db", "p.db", ".p.db.json"}, false, {"p.db", ".p.db.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString library = dir.filePath(QStringLiteral("Solvar Library"));
        ASSERT_TRUE(QDir().mkpath(library));
        for (const QString& name : c.present)
            ASSERT_TRUE(write(QDir(library).filePath(name), "x"));
        EXPECT_EQ(cloudlibrary::removeDownloadedDatabases(dir.path()), c.result);
        QStringList left = QDir(library).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = c.left;
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected);
    }
}

TEST(CloudLibrary, ClearsOnlyPlainFilesWithADotFromTheDownloadFolder)
{
    QTemporaryDir dir;
    const QString downloads = dir.filePath(QStringLiteral("Solvar Library/.dl"));
    ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/x.y")));
    for (const char* name : {"a.mp3", "partial", ".part.json"})
        ASSERT_TRUE(write(QDir(downloads).filePath(QString::fromLatin1(name)), "x"));
    EXPECT_TRUE(cloudlibrary::clearDownloadFolder(dir.path()));
    QStringList left = QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".part.json", "partial", "x.y"}));
    EXPECT_TRUE(cloudlibrary::clearDownloadFolder(dir.filePath(QStringLiteral("nowhere"))));
}

TEST(DeckSetFile, ReadsTypeTempoArtistAndTitleOfAWellFormedSet)
{
    using decksetfile::Kind;
    struct Case
    {
        const char* name;
        Kind kind;
        QByteArray json;
        std::optional<int> trackType;
        std::optional<double> bpm;
        std::optional<QString> artist;
        std::optional<QString> title;
    };
    const QByteArray full = R"({"data":{"Sampler":{"children":{"BaseTempo":{"value":126.5},
        "SetArtist":{"string":"Someone"},"SetName":{"string":"Clips"}}}}})";
    const QByteArray drums = R"({"data":{"BPC":{"children":{"BaseTempo":{"value":98}}}}})";
    const Case cases[] = {
        {"clip set", Kind::ClipSet, full, 3, 126.5, QString("Someone"), QString("Clips")},
        {"drum set", Kind::DrumSet, drums, 2, 98.0, std::nullopt, std::nullopt},
        {"clip set without children", Kind::ClipSet, R"({"data":{"Sampler":{}}})", 3, std::nullopt, std::nullopt,
         std::nullopt},
        {"a clip set read as a drum set", Kind::DrumSet, full, 2, std::nullopt, std::nullopt, std::nullopt},
        {"no data", Kind::ClipSet, R"({"other":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"not JSON", Kind::ClipSet, "\x01\x02{", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"an array", Kind::ClipSet, "[1,2]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"too large", Kind::ClipSet, full + QByteArray(decksetfile::kMaxBytes, ' '), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const decksetfile::Info info = decksetfile::parse(c.json, c.kind);
        EXPECT_EQ(info.trackType, c.trackType);
        EXPECT_EQ(info.bpm, c.bpm);
        EXPECT_EQ(info.artist, c.artist);
        EXPECT_EQ(info.title, c.title);
    }
    EXPECT_EQ(decksetfile::kindOfPath("a.jclipset"), Kind::ClipSet);
    EXPECT_EQ(decksetfile::kindOfPath("a.jdrumset"), Kind::DrumSet);
    EXPECT_EQ(decksetfile::kindOfPath("a.JCLIPSET"), Kind::None) << "the units write the ending in lower case";
}
} // namespace
