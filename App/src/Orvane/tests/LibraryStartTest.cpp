// The internal library at start: an old library is upgraded on a worker
// while the main thread keeps serving its events (a timer on it never waits
// long) and the start-up progress tells the upgrade's steps in order; a
// library of a newer program is refused, left byte for byte as it was, and
// the start-up ends with the reason instead of running half-open.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/tests/TestApplication.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"
#include "Librarian/src/Device.h"

#include "kivUtils/testing/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{
// Enough old tracks that the upgrade takes a good part of a second even on
// a fast machine: a blocked main thread would miss many timer ticks.
constexpr int kBulkTracks = 20000;
// Far above a timer tick, far below what a blocking upgrade stalls for.
constexpr qint64 kLongestGapMs = 100;

QString libraryFolder()
{
    return QDir(OrvanePaths::musicFolder()).filePath(QString::fromLatin1(librarian::Librarian::libraryFolderName));
}

// Runs SQL on a database file through Python's sqlite3 (the fixture script's
// own tool), not through the library under test.
bool runSql(const QString& file, const QString& sql)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]); "
                                 "c.commit()"),
                  file, sql});
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Progress lines and when they were logged, from any thread.
struct ProgressLog
{
    struct Line
    {
        qint64 atMs;
        QString text;
    };
    static ProgressLog*& current()
    {
        static ProgressLog* log = nullptr;
        return log;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler previous = nullptr;
        if (ProgressLog* log = current()) {
            std::lock_guard<std::mutex> lock(log->mutex);
            if (text.startsWith(QLatin1String("Progress:")))
                log->lines.push_back({log->clock.elapsed(), text});
            previous = log->previous;
        }
        if (previous)
            previous(type, context, text);
    }
    ProgressLog()
    {
        clock.start();
        current() = this;
        previous = qInstallMessageHandler(&ProgressLog::handler);
        QLoggingCategory::setFilterRules(QStringLiteral("kiv.orvane.info=true"));
    }
    ~ProgressLog()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    std::vector<Line> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    QElapsedTimer clock;
    std::mutex mutex;
    std::vector<Line> lines;
    QtMessageHandler previous = nullptr;
};

kiv::refptr<OrvaneApp> desktopApp()
{
    OrvaneApp::Options options;
    options.configuration = QStringLiteral("Desktop");
    options.noSplashScreen = true;
    return kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
}
} // namespace

TEST(LibraryStart, AnOldInternalLibraryUpgradesOnAWorkerWhileTheMainThreadRuns)
{
    TestApplication::ScopedRoot root;
    ASSERT_FALSE(librarian::testing::fixtureLibraries().empty()) << "the fixture script (python3) failed";
    librarian::testing::placeFixtureAt("1.0.0", libraryFolder().toStdString());
    ASSERT_TRUE(runSql(QDir(libraryFolder()).filePath("m.db"),
                       QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                      "INSERT INTO Track SELECT 1000 + k, 1000 + k, length, lengthCalculated, bpm, "
                                      "year, 'Music/Bulk/' || k || '.mp3', k || '.mp3', bitrate, bpmAnalyzed, "
                                      "trackType, 0, NULL, NULL, NULL FROM n, Track WHERE Track.id = 4; "
                                      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                      "INSERT INTO MetaData SELECT 1000 + k, 1, 'Bulk ' || k FROM n;")
                           .arg(kBulkTracks)));

    // The main thread's timer: every tick's time.
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(clock.elapsed()); });

    // A request to quit that came before (a nested QEventLoop would return
    // at once after it) must not turn the wait into a blocked main thread.
    QCoreApplication::exit(0);
    ProgressLog progress;
    clock.start();
    const qint64 offset = progress.clock.elapsed() - clock.elapsed();
    timer.start();
    auto app = desktopApp();
    ASSERT_TRUE(app->initialize());
    timer.stop();

    // The upgrade's lines, in order, between the client's set-up and the engine.
    std::vector<ProgressLog::Line> upgrade;
    QStringList order;
    for (const auto& line : progress.snapshot()) {
        if (line.text.endsWith(QLatin1String(": Upgrading Library")))
            upgrade.push_back(line);
        if (order.isEmpty() || order.back() != line.text.section(QLatin1Char(':'), 2).trimmed())
            order << line.text.section(QLatin1Char(':'), 2).trimmed();
    }
    ASSERT_GE(upgrade.size(), 2u) << order.join(" | ").toStdString();
    EXPECT_LT(order.indexOf("Initializing Client"), order.indexOf("Upgrading Library"));
    EXPECT_LT(order.indexOf("Upgrading Library"), order.indexOf("Initializing Rovuve"));
    double last = -1;
    for (const auto& line : upgrade) {
        const double percent = line.text.section(QLatin1Char(':'), 1, 1).remove('%').trimmed().toDouble();
        // The log writes six digits.
        EXPECT_GE(percent, last - 1e-3) << line.text.toStdString();
        EXPECT_GE(percent, 50.0);
        EXPECT_LE(percent, 60.0);
        last = percent;
    }
    EXPECT_NEAR(last, 60.0, 0.01) << "the upgrade reports its end";

    // While it ran the main thread kept ticking.
    const qint64 from = upgrade.front().atMs - offset;
    const qint64 to = upgrade.back().atMs - offset;
    std::printf("upgrade shown from %lld to %lld ms, %zu progress lines\n", static_cast<long long>(from),
                static_cast<long long>(to), upgrade.size());
    EXPECT_GT(to - from, 3 * kLongestGapMs) << "the upgrade is long enough to see a blocked main thread";
    qint64 previous = from;
    qint64 longest = 0;
    for (qint64 tick : ticks) {
        if (tick <= from || tick > to)
            continue;
        longest = std::max(longest, tick - previous);
        previous = tick;
    }
    longest = std::max(longest, to - previous);
    EXPECT_LT(longest, kLongestGapMs) << "the main thread waited that long during the upgrade";

    // The library is whole: the migrated internal drive with its tracks.
    ASSERT_FALSE(app->client()->drives().empty());
    EXPECT_TRUE(app->client()->drives().front()->flag());
    EXPECT_TRUE(app->client()->librarian()->getTrack(
        app->client()->drives().front()->getDatabases().front()->getUniversalTrackId(1000 + kBulkTracks)));
    app.reset();
}

TEST(LibraryStart, ALibraryOfANewerProgramIsRefusedUntouchedAndTheStartEndsWithTheReason)
{
    struct Case
    {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"newer minor", "UPDATE Information SET schemaVersionMinor = 19"},
        {"newer major", "UPDATE Information SET schemaVersionMajor = 2, schemaVersionMinor = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApplication::ScopedRoot root;
        ASSERT_FALSE(librarian::testing::fixtureLibraries().empty());
        librarian::testing::placeFixtureAt("1.0.0", libraryFolder().toStdString());
        const QString metadata = QDir(libraryFolder()).filePath("m.db");
        const QString performance = QDir(libraryFolder()).filePath("p.db");
        ASSERT_TRUE(runSql(metadata, QString::fromLatin1(c.sql)));
        const QByteArray metadataBefore = contents(metadata);
        const QByteArray performanceBefore = contents(performance);
        ASSERT_FALSE(metadataBefore.isEmpty());

        kiv::testing::LogCapture log;
        auto app = desktopApp();
        EXPECT_FALSE(app->initialize());
        app.reset();

        EXPECT_EQ(contents(metadata), metadataBefore) << "the newer library is left as it was";
        EXPECT_EQ(contents(performance), performanceBefore);
        EXPECT_FALSE(QFile::exists(metadata + "-journal"));
        EXPECT_TRUE(log.contains(QStringLiteral("newer version"))) << log.texts().join("\n").toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("failed to start"))) << log.texts().join("\n").toStdString();
    }
}
