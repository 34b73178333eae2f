// The track lookup and the analysed-tempo update by file path, run on the
// calling thread against a library of two drives.
#include "Orvane/Controller/Database/Jobs/TrackByFilePathJobs.h"

#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

#include <ThreadWeaver/JobInterface>

#include <gtest/gtest.h>

#include <optional>

namespace librarian::testing
{
namespace
{
using Status = ThreadWeaver::JobInterface::Status;

// "Café" (stored composed) and "Raw" are at 120 BPM, "Locked" has its beat
// grid locked; all but "Raw" are analysed.
class TrackByFilePathJobsTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        for (const char* title : {"Café", "Locked", "Raw"}) {
            addTrack(databaseA(), rootA(), title, [&](TrackRow& row) {
                row.bpmAnalyzed.set(120.0);
                row.isBeatGridLocked.set(std::string(title) == "Locked");
            });
            if (std::string(title) != "Raw")
                markAnalysed(m_ids.at(title));
        }
    }

    void markAnalysed(int64_t trackId)
    {
        auto performance = m_librarian->getOrCreatePerformanceData(trackId);
        ASSERT_TRUE(performance);
        performance->isAnalyzed.set(true);
        ASSERT_EQ(performance->writeRow(*databaseA()->getPerformanceConnection()), 0);
    }

    QString pathOf(const std::string& title) const { return QString::fromStdString(rootA() + "/" + title + ".mp3"); }

    std::optional<double> storedTempo(const std::string& title)
    {
        TrackRow row;
        if (m_librarian->readTrack(m_ids.at(title), row) != 0 || row.bpmAnalyzed.isNull())
            return std::nullopt;
        return row.bpmAnalyzed.value();
    }
};

TEST_F(TrackByFilePathJobsTest, TheAnalysedTempoIsWrittenOnlyWhenItIsNew)
{
    struct Case
    {
        const char* name;
        std::string title;
        QString path; // empty: the title's own path
        double tempo;
        double expected;
        Status status;
    };
    // "Cafe" followed by a combining acute accent: the decomposed form.
    const QString decomposed = QString::fromStdString(rootA() + "/Cafe\xCC\x81.mp3");
    const Case cases[] = {
        {"within a relative 1e-5 nothing is written", "Café", {}, 120.0000001, 120.0, Status::Status_Success},
        {"a new tempo is written", "Café", {}, 120.01, 120.01, Status::Status_Success},
        {"a decomposed path finds the track", "Café", decomposed, 121.5, 121.5, Status::Status_Success},
        {"a locked beat grid keeps its tempo", "Locked", {}, 99.0, 120.0, Status::Status_Success},
        {"a track that is not analysed fails", "Raw", {}, 99.0, 120.0, Status::Status_Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateTrackByFilePathJob job(m_librarian, c.path.isEmpty() ? pathOf(c.title) : c.path, true, c.tempo);
        job.blockingExecute();
        EXPECT_EQ(job.status(), c.status);
        const auto stored = storedTempo(c.title);
        ASSERT_TRUE(stored);
        EXPECT_DOUBLE_EQ(*stored, c.expected);
    }
}

TEST_F(TrackByFilePathJobsTest, EqualUpdatesAreEquivalentAndLookupsNeverAre)
{
    const QString path = pathOf("Café");
    UpdateTrackByFilePathJob update(m_librarian, path, true, 120.5);
    struct Case
    {
        const char* name;
        UpdateTrackByFilePathJob other;
        bool equivalent;
    };
    Case cases[] = {
        {"same path, tempo and flags", {m_librarian, path, true, 120.5}, true},
        {"another tempo", {m_librarian, path, true, 120.5000001}, false},
        {"another path", {m_librarian, pathOf("Raw"), true, 120.5}, false},
        {"another write flag", {m_librarian, path, false, 120.5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update.isEquivalentTo(&c.other), c.equivalent) << c.name;
    GetTrackByFilePathJob lookup(m_librarian, path);
    GetTrackByFilePathJob sameLookup(m_librarian, path);
    EXPECT_FALSE(lookup.isEquivalentTo(&sameLookup));
    EXPECT_FALSE(update.isEquivalentTo(nullptr));
}

TEST_F(TrackByFilePathJobsTest, ALookupFindsTheTrackOfAPathAndRecordsWhetherItsFileIsThere)
{
    GetTrackByFilePathJob found(m_librarian, pathOf("Café"));
    found.blockingExecute();
    ASSERT_TRUE(found.result());
    EXPECT_EQ(found.result()->getId(), m_ids.at("Café"));
    EXPECT_EQ(found.status(), Status::Status_Success);
    // The fixture wrote no files: the track is recorded as unavailable.
    TrackRow row;
    ASSERT_EQ(m_librarian->readTrack(m_ids.at("Café"), row), 0);
    EXPECT_EQ(row.category("isAvailable").value(), DatabaseValue(false));

    GetTrackByFilePathJob missing(m_librarian, QString::fromStdString(rootA() + "/nowhere.mp3"));
    missing.blockingExecute();
    EXPECT_FALSE(missing.result());
    EXPECT_EQ(missing.status(), Status::Status_Success);

    std::weak_ptr<Librarian> gone;
    UpdateTrackByFilePathJob orphan(gone, pathOf("Café"), true, 130.0);
    orphan.blockingExecute();
    EXPECT_EQ(orphan.status(), Status::Status_Failed) << "an update without its library fails";
}
} // namespace
} // namespace librarian::testing
