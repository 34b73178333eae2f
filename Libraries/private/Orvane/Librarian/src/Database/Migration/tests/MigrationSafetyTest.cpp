// A migration that fails, dies or is stopped leaves every finished step in
// place and nothing of the unfinished one; the next opening finishes it with
// nothing lost. Files the program must not change are left as they were.
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"

#include "Librarian/src/Database/tests/CrashHarness.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/ResultCodes.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

namespace librarian::testing
{
namespace
{
// The file's SHA-256 in hex; empty for a file that is not there.
std::string digestOf(const std::string& file)
{
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

class MigrationSafety : public MigrationFixture
{
protected:
    void SetUp() override
    {
        MigrationFixture::SetUp();
        placeWithFiles("1.0.0", "reference");
        ASSERT_TRUE(openOnce("reference"));
        m_referenceMetadata = contentsOf(metadataFile("reference"));
        m_referencePerformance = contentsOf(performanceFile("reference"));
    }

    ::testing::AssertionResult finishedWithNothingLost() const
    {
        if (versionOf(metadataFile()) != DatabaseVersion(1, 18, 0)
            || versionOf(performanceFile()) != DatabaseVersion(1, 18, 0))
            return ::testing::AssertionFailure() << "not at 1.18.0";
        const auto metadata = sameEntries(contentsOf(metadataFile()), m_referenceMetadata);
        if (!metadata)
            return metadata;
        return sameEntries(contentsOf(performanceFile()), m_referencePerformance);
    }

    Contents m_referenceMetadata;
    Contents m_referencePerformance;
};

// A step that fails takes all of its changes back, in both files, and leaves
// the steps before it done; once the cause is gone the next opening goes on
// from there.
TEST_F(MigrationSafety, AFailingStepRollsBackAndTheNextOpeningResumesThere)
{
    const struct
    {
        const char* name;
        std::string start;
        bool inPerformanceFile;
        std::string obstacle;
        std::string removal;
        DatabaseVersion stopsAt;
        // A query of the failed step's own work, which must not be there.
        bool queryPerformanceFile;
        std::string leftover;
    } cases[] = {
        {"a category insert refused", "1.9.0", false,
         "CREATE TRIGGER refuse BEFORE INSERT ON MetaDataInteger WHEN NEW.type = 12 BEGIN SELECT RAISE(ABORT, "
         "'refused'); END",
         "DROP TRIGGER refuse", DatabaseVersion(1, 10, 1), false,
         "SELECT COUNT(*) FROM MetaDataInteger WHERE type = 12"},
        {"a loop conversion refused", "1.0.0", true,
         "CREATE TRIGGER refuse BEFORE UPDATE ON PerformanceData WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, "
         "'refused'); END",
         "DROP TRIGGER refuse", DatabaseVersion(1, 0, 0), true,
         // Loops of track 1, converted before track 3 failed.
         "SELECT COUNT(*) FROM PerformanceData WHERE id = 1 AND length(loops) != 201"},
        {"the performance half of the id rebuild refused", "1.16.2", true,
         "CREATE TABLE Information_temp ( x )", "DROP TABLE Information_temp", DatabaseVersion(1, 16, 2), false,
         "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Track' AND sql LIKE '%AUTOINCREMENT%'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placeWithFiles(c.start);
        const std::string obstructed = c.inPerformanceFile ? performanceFile() : metadataFile();
        executeOn(obstructed, c.obstacle);

        EXPECT_FALSE(openOnce());
        EXPECT_EQ(versionOf(metadataFile()), c.stopsAt);
        EXPECT_EQ(versionOf(performanceFile()), c.stopsAt);
        RawFile file(c.queryPerformanceFile ? performanceFile() : metadataFile());
        EXPECT_EQ(query(file.handle(), c.leftover)[0][0], "0");

        executeOn(obstructed, c.removal);
        ASSERT_TRUE(openOnce());
        EXPECT_TRUE(finishedWithNothingLost());
    }
}

// The performance file commits first: a death between the two commits leaves
// it a step ahead. Its part of that step is not done twice.
TEST_F(MigrationSafety, APerformanceFileAStepAheadIsNotConvertedTwice)
{
    for (const auto& [metadata, performance] :
         std::vector<std::pair<std::string, std::string>>{{"1.0.0", "1.1.0"}, {"1.1.0", "1.2.0"}, {"1.16.2", "1.17.0"}}) {
        SCOPED_TRACE("metadata " + metadata + ", performance " + performance);
        placeWithFiles(metadata);
        std::filesystem::copy_file(fixtureLibraries() + "/" + performance + "/p.db", performanceFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(openOnce());
        EXPECT_TRUE(finishedWithNothingLost());
    }
}

// SIGKILL at random points of the chain: every file the kill leaves is sound,
// stands at a version of the chain (the performance file never behind), and
// the next opening finishes the chain with the whole collection.
TEST_F(MigrationSafety, KilledAtRandomPointsOpensAndFinishesWithNothingLost)
{
    constexpr int kCycles = 200;
    constexpr int kReportsToSpread = 140;
    std::mt19937 random(20261218u);
    int stoppedMidway = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        placeWithFiles("1.0.0");
        const long long killAfter = static_cast<long long>(random() % kReportsToSpread);
        const std::string drive = root();
        const WriterRun run = runCrashWriter(random, killAfter, [drive](int ackFd) {
            auto librarian = makeMigratingLibrarian();
            long long reports = 0;
            librarian->addMigrationProgressHandler(
                [&](const DatabaseMigrationNotification::Progress&) { acknowledgeCommit(ackFd, ++reports); });
            DatabaseInterruptor interruptor;
            librarian->openDrive(drive, true, interruptor, nullptr);
            _exit(0);
        });
        ASSERT_TRUE(run.failure.empty()) << run.failure;

        for (const std::string& file : {metadataFile(), performanceFile()}) {
            FileInspection inspection(file);
            inspection.checkIntegrity();
            ASSERT_TRUE(inspection.failure.empty()) << file << ": " << inspection.failure;
        }
        const DatabaseVersion metadata = versionOf(metadataFile());
        const DatabaseVersion performance = versionOf(performanceFile());
        ASSERT_TRUE(metadata.isKnown() && performance.isKnown());
        ASSERT_FALSE(performance < metadata) << "the performance file fell behind";
        ASSERT_FALSE(performance.minorVersion > metadata.minorVersion + 1) << "more than one step apart";
        stoppedMidway += metadata != DatabaseVersion(1, 18, 0) ? 1 : 0;

        ASSERT_TRUE(openOnce());
        ASSERT_TRUE(finishedWithNothingLost());
    }
    // The kills have to land inside the chain, not after it.
    EXPECT_GT(stoppedMidway, kCycles / 2);
}

// What runs the migration as a job: on its own thread, hearing the drive's
// progress and stopping it; the opening after a stop finishes the chain.
class RecordingObserver : public MigrationObserver
{
public:
    explicit RecordingObserver(int stopAfter)
        : m_stopAfter(stopAfter)
    {
    }
    void migrationProgress(float fraction) override
    {
        m_fractions.push_back(fraction);
        m_threads.push_back(std::this_thread::get_id());
    }
    bool abortRequested() override { return m_stopAfter >= 0 && static_cast<int>(m_fractions.size()) >= m_stopAfter; }

    std::vector<float> m_fractions;
    std::vector<std::thread::id> m_threads;

private:
    int m_stopAfter;
};

TEST_F(MigrationSafety, RunsOnAWorkerThreadWithProgressAndStopsWhenAsked)
{
    placeWithFiles("1.0.0");
    RecordingObserver stopping(40);
    std::thread::id worker;
    bool opened = true;
    std::thread([&] {
        worker = std::this_thread::get_id();
        opened = openOnce("drive", &stopping);
    }).join();
    EXPECT_FALSE(opened);
    // The step under way ends at its next statement; the manager still
    // reports the end of that phase.
    EXPECT_GE(stopping.m_fractions.size(), 40u);
    EXPECT_LE(stopping.m_fractions.size(), 41u);
    for (const auto& thread : stopping.m_threads)
        EXPECT_EQ(thread, worker);
    const DatabaseVersion stoppedAt = versionOf(metadataFile());
    EXPECT_TRUE(DatabaseVersion(1, 0, 0) < stoppedAt && stoppedAt < DatabaseVersion(1, 18, 0));

    RecordingObserver watching(-1);
    std::thread([&] { opened = openOnce("drive", &watching); }).join();
    EXPECT_TRUE(opened);
    ASSERT_FALSE(watching.m_fractions.empty());
    EXPECT_TRUE(std::is_sorted(watching.m_fractions.begin(), watching.m_fractions.end()));
    EXPECT_GT(watching.m_fractions.front(), 0.0f);
    EXPECT_EQ(watching.m_fractions.back(), 1.0f);
    EXPECT_TRUE(finishedWithNothingLost());
}

// A library a newer program wrote is refused and never written; a file that
// is no library at all is refused and never given a schema.
TEST_F(MigrationSafety, FilesOfANewerProgramOrNoLibraryAreRefusedAndLeftAsTheyWere)
{
    const struct
    {
        const char* name;
        std::function<void(const MigrationSafety&)> prepare;
        int code;
        bool toldIncompatible;
    } cases[] = {
        {"a newer minor version",
         [](const MigrationSafety& t) {
             t.createFresh("drive");
             for (const auto& file : {t.metadataFile(), t.performanceFile()})
                 executeOn(file, "UPDATE Information SET schemaVersionMinor = 19");
         },
         result::NewerDatabase, false},
        {"a newer major version",
         [](const MigrationSafety& t) {
             t.createFresh("drive");
             for (const auto& file : {t.metadataFile(), t.performanceFile()})
                 executeOn(file, "UPDATE Information SET schemaVersionMajor = 2, schemaVersionMinor = 0");
         },
         result::NewerDatabase, true},
        {"no library but a database of something else",
         [](const MigrationSafety& t) {
             std::filesystem::create_directories(t.library());
             executeOn(t.metadataFile(), "CREATE TABLE Songs ( name TEXT ); INSERT INTO Songs VALUES ( 'one' )");
         },
         result::OpenFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(root());
        c.prepare(*this);
        const std::string metadataBefore = digestOf(metadataFile());
        const std::string performanceBefore = digestOf(performanceFile());

        // No step registered beyond the built-in ones: the refusal needs none.
        auto librarian = std::make_shared<Librarian>(&quietLog);
        int told = 0;
        librarian->setIncompatibleDeviceCallback([&](const std::shared_ptr<Device>&) { ++told; });
        auto device = std::make_shared<Device>(&quietLog, root(), true, librarian);
        DatabaseInterruptor interruptor;
        const auto opened = librarian->addStandardDatabasesToDevice(device, true, interruptor, {});
        EXPECT_TRUE(opened.hasError());
        if (opened.hasError()) {
            EXPECT_EQ(opened.error().value(), c.code);
        }
        EXPECT_EQ(told, c.toldIncompatible ? 1 : 0);
        device.reset();
        librarian.reset();
        EXPECT_EQ(digestOf(metadataFile()), metadataBefore) << "the metadata file was written";
        EXPECT_EQ(digestOf(performanceFile()), performanceBefore) << "the performance file was written";
    }
}
} // namespace
} // namespace librarian::testing
