// Runs orvane-library as people do: create a library on a drive, add tagged
// files made by ffmpeg, then list and search across two drives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{
struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

ToolRun tool(const QStringList& arguments)
{
    QProcess process;
    process.start(ORVANE_LIBRARY_TOOL, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A second of silence with tags.
bool makeAudio(const QString& path, const QString& title, const QString& artist, const QString& key)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "anullsrc=r=44100:cl=stereo", "-t", "1", "-metadata", "title=" + title, "-metadata",
                            "artist=" + artist, "-metadata", "TKEY=" + key, "-metadata", "KEY=" + key, path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class LibraryToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            GTEST_SKIP() << "ffmpeg is needed to make the audio files";
        ASSERT_TRUE(m_main.isValid());
        ASSERT_TRUE(m_usb.isValid());
    }

    QString mainDrive() const { return m_main.path(); }
    QString usb() const { return m_usb.path(); }

    QTemporaryDir m_main;
    QTemporaryDir m_usb;
};

TEST_F(LibraryToolTest, CreateAddListAndSearchTwoDrives)
{
    const ToolRun created = tool({"create", mainDrive()});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    EXPECT_EQ(created.out.trimmed(), mainDrive() + "/Solvar Library");
    EXPECT_TRUE(QFile::exists(mainDrive() + "/Solvar Library/m.db"));
    EXPECT_TRUE(QFile::exists(mainDrive() + "/Solvar Library/p.db"));

    ASSERT_TRUE(makeAudio(mainDrive() + "/Music/House/one.flac", "Déjà Vu", "Beyoncé", "Am"));
    ASSERT_TRUE(makeAudio(mainDrive() + "/Music/two.mp3", "Strobe", "deadmau5", "C"));
    QFile notAudio(mainDrive() + "/Music/notes.txt");
    ASSERT_TRUE(notAudio.open(QIODevice::WriteOnly));
    notAudio.write("not audio");
    notAudio.close();
    ASSERT_TRUE(makeAudio(usb() + "/Music/two.mp3", "Crazy In Love", "Beyoncé", "F#m"));

    const ToolRun added = tool({"add", mainDrive(), mainDrive() + "/Music"});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.out.trimmed(), "added 2 tracks");
    ASSERT_EQ(tool({"add", usb(), usb()}).code, 0);
    // Adding again finds the files in the library.
    const ToolRun again = tool({"add", mainDrive(), mainDrive()});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), "added 0 tracks, 2 already in the library");

    const QStringList drives = {mainDrive(), usb()};
    const ToolRun listed = tool(QStringList{"list"} + drives);
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    // One relative path on two drives: two files.
    EXPECT_EQ(listed.out.toStdString(),
              (usb() + "/Music/two.mp3\tBeyoncé\tCrazy In Love\tF#m\n" + mainDrive() +
               "/Music/House/one.flac\tBeyoncé\tDéjà Vu\tAm\n" + mainDrive() + "/Music/two.mp3\tdeadmau5\tStrobe\tC\n")
                  .toStdString());

    const struct
    {
        const char* text;
        QStringList titles;
    } searches[] = {
        {"beyoncé", {"Crazy In Love", "Déjà Vu"}},
        {"LOVE crazy", {"Crazy In Love"}},
        {"am", {"Déjà Vu"}},
        {"flac", {"Déjà Vu"}},
        {"nothing", {}},
    };
    for (const auto& s : searches) {
        const ToolRun found = tool(QStringList{"search", QString::fromUtf8(s.text)} + drives);
        ASSERT_EQ(found.code, 0) << s.text << found.err.toStdString();
        QStringList titles;
        for (const QString& line : found.out.split('\n', Qt::SkipEmptyParts))
            titles << line.section('\t', 2, 2);
        EXPECT_EQ(titles.join('|').toStdString(), s.titles.join('|').toStdString()) << s.text;
    }

    EXPECT_EQ(tool({"list", mainDrive() + "/missing"}).code, 1);
    EXPECT_EQ(tool({"frobnicate", mainDrive()}).code, 2);
}
} // namespace
