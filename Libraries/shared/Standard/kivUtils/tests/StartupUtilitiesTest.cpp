#include "kivUtils/testing/LogCapture.h"

#include "kivUtils/MonotonicClock.h"
#include "kivUtils/StartupUtilities.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

namespace startup_test {

TEST(StartupUtilities, ReadJsonObjectFromFileGivesAnObjectOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        const char* content; // null: the file is not written
        int expectedKeys;
    };
    const Case cases[] = {
        {"missing.json", nullptr, 0},
        {"empty.json", "", 0},
        {"array.json", "[1, 2, 3]", 0},
        {"broken.json", "{\"a\": 1,", 0},
        {"object.json", "{\"a\": 1, \"b\": {}}", 2},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(readJsonObjectFromFile(path).size(), c.expectedKeys) << c.name;
    }
    EXPECT_EQ(readJsonObjectFromFile(dir.filePath(QStringLiteral("object.json")))
                  .value(QStringLiteral("a"))
                  .toInt(),
              1);
}

TEST(StartupUtilities, FileNameOfPath)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/media/usb/Music/track.mp3", "track.mp3"},
        {"track.mp3", "track.mp3"},
        {"/media/usb/Music/", ""},
        {"/media/usb/Müsik/träck.flac", "träck.flac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(fileNameOfStdPath(c.path), c.name) << c.path;
    }
}

TEST(StartupUtilities, LocalPathOfUrl)
{
    struct Case
    {
        QUrl url;
        const char* expected;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/media/usb/a b.mp3")), "/media/usb/a b.mp3"},
        {QUrl(QStringLiteral("https://example.invalid/x?y=1")), "https://example.invalid/x?y=1"},
        {QUrl(QStringLiteral("net://host/share/track.mp3")), "net://host/share/track.mp3"},
        {QUrl(QStringLiteral("Music/a%20b%25.mp3")), "Music/a b%.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localPathOfUrl(c.url), QString::fromUtf8(c.expected)) << c.url.toString().toStdString();
}

TEST(StartupUtilities, TimerLogsOneLineOnlyWhenNamed)
{
    kiv::testing::LogCapture capture;
    {
        const HighPerformanceTimerDebug unnamed{QString()};
    }
    EXPECT_EQ(capture.count(QtDebugMsg), 0);
    {
        const HighPerformanceTimerDebug timer(QStringLiteral("Lifetime"));
        EXPECT_GE(timer.elapsedSeconds(), 0.0);
    }
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, QtDebugMsg);
    EXPECT_EQ(messages[0].category, QStringLiteral("default"));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("HighPerformanceTimerDebug() \"Lifetime\" ")))
        << messages[0].text.toStdString();
}

TEST(StartupUtilities, RawClockNeverGoesBack)
{
    double previous = monotonicRawSeconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = monotonicRawSeconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

} // namespace startup_test
