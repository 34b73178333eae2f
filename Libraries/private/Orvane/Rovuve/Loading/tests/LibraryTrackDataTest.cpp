// The pieces around the library-bound track data that need no library on a
// drive: the change observer's signals, and the conversion of stored
// positions to another sample rate.
#include "Rovuve/Loading/LibrarianTrackDataTrackChangeObserver.h"
#include "Rovuve/Loading/PerformanceDataResampling.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{
librarian::BlobData packed(const QByteArray& bytes)
{
    const QByteArray compressed = qCompress(bytes);
    return librarian::BlobData(compressed.begin(), compressed.end());
}

QByteArray unpacked(const librarian::BlobData& blob)
{
    return qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size())));
}

TEST(LibrarianTrackDataTrackChangeObserver, TellsEveryChangeAndARemoteOneTwiceInThatOrder)
{
    auto notifier = std::make_shared<kiv::Notifier>();
    auto observer = std::make_shared<LibrarianTrackDataTrackChangeObserver>();
    observer->subscribe(*notifier);
    observer->subscribe(*notifier);
    QStringList heard;
    QObject::connect(observer.get(), &LibrarianTrackDataTrackChangeObserver::trackChanged,
                     [&](int64_t id) { heard << QStringLiteral("track %1").arg(id); });
    QObject::connect(observer.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChanged,
                     [&](int64_t id, bool remotely) { heard << QStringLiteral("data %1 %2").arg(id).arg(remotely); });
    QObject::connect(observer.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChangedRemotely,
                     [&](int64_t id) { heard << QStringLiteral("remote %1").arg(id); });

    struct Case
    {
        const char* name;
        std::function<void()> post;
        QStringList expected;
    };
    const Case cases[] = {
        {"a row written", [&] { notifier->notify(librarian::TrackNotification::Changed{nullptr, false, 4}); },
         {"track 4"}},
        {"performance data written here",
         [&] { notifier->notify(librarian::TrackNotification::PerformanceDataChanged{5, false}); }, {"data 5 0"}},
        {"performance data written elsewhere",
         [&] { notifier->notify(librarian::TrackNotification::PerformanceDataChanged{6, true}); },
         {"data 6 1", "remote 6"}},
    };
    for (const Case& c : cases) {
        heard.clear();
        c.post();
        EXPECT_EQ(heard, c.expected) << c.name << " (subscribing twice gives one handler)";
    }
    observer.reset();
    notifier->notify(librarian::TrackNotification::Changed{nullptr, false, 4});
}

TEST(PerformanceDataResampling, MovesCuesAndWaveformsToTheNewRateAndShift)
{
    auto row = std::make_shared<librarian::PerformanceDataRow>();
    TrackDataChunk chunk;
    chunk.sampleRate = 44100.0;
    chunk.sampleCount = 441000;
    row->trackData.set(packed(chunk.toByteArray()));
    CueData cues;
    cues.setQuickCuePosition(0, 44100.0);
    row->quickCues.set(packed(CueData::toByteArray(cues)));
    OverviewWaveform overview;
    overview.samplesPerEntry = 70.0;
    overview.totalEntryCount = 3;
    overview.entries = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    row->overviewWaveFormData.set(packed(writeWaveform(overview)));
    row->clearAllChanged();

    resamplePerformanceData(row, 48000.0, -1440.0);
    CueData moved;
    CueData::fromByteArray(moved, unpacked(row->quickCues.value()));
    EXPECT_DOUBLE_EQ(moved.quickCuePosition(0), 46560.0);
    EXPECT_DOUBLE_EQ(moved.quickCuePosition(1), -1.0) << "an unset cue stays unset";
    EXPECT_DOUBLE_EQ(TrackDataChunk(unpacked(row->trackData.value())).sampleRate, 48000.0);
    EXPECT_TRUE(row->highResolutionWaveFormData.isNull()) << "an empty column stays empty";
    EXPECT_FALSE(row->highResolutionWaveFormData.isChanged());

    // A positive shift of 100 samples at 70 samples per entry: one entry more
    // at the front (100 / 70 rounds to 1).
    auto shifted = std::make_shared<librarian::PerformanceDataRow>();
    shifted->overviewWaveFormData.set(packed(writeWaveform(overview)));
    resamplePerformanceData(shifted, 44100.0, 100.0);
    OverviewWaveform after;
    ASSERT_TRUE(readOverviewWaveChunk(after, unpacked(shifted->overviewWaveFormData.value())));
    ASSERT_EQ(after.entries.size(), 4u);
    EXPECT_EQ(after.entries.front(), (OverviewWaveform::Entry{0, 0, 0}));
    EXPECT_EQ(after.entries[1], (OverviewWaveform::Entry{1, 2, 3}));

    // More leading entries to drop than there are: all go, nothing breaks.
    auto dropped = std::make_shared<librarian::PerformanceDataRow>();
    dropped->overviewWaveFormData.set(packed(writeWaveform(overview)));
    resamplePerformanceData(dropped, 44100.0, -7000.0);
    OverviewWaveform none;
    readOverviewWaveChunk(none, unpacked(dropped->overviewWaveFormData.value()));
    EXPECT_TRUE(none.entries.empty());
}
} // namespace
