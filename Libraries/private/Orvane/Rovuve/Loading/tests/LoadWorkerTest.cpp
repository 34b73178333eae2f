// The deck's load thread: reader creation and the hand-over to the deck
// node, answered on the worker's own thread with a status and an error key.
#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"
#include "Rovuve/Loading/tests/DeckEngineRig.h"
#include "Rovuve/TrackData/tests/StubTrackData.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>

namespace {

using kiv::testing::StubTrackData;

// Runs one request through the worker and waits for its answer.
template <class Info, class Notify, class Finished>
QThread* roundTrip(TrackDeckControlLoadWorker& worker, const kiv::refptr<Info>& info, Notify notify,
                   Finished finished)
{
    std::atomic<QThread*> answeredOn{nullptr};
    const QMetaObject::Connection connection = QObject::connect(
        &worker, finished, &worker, [&](kiv::refptr<Info>) { answeredOn.store(QThread::currentThread()); },
        Qt::DirectConnection);
    emit(worker.*notify)(info);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return answeredOn.load() != nullptr; }));
    QObject::disconnect(connection);
    return answeredOn.load();
}

} // namespace

struct LoadWorkerFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString wav;
    std::shared_ptr<kivFileFactory> files = std::make_shared<kivFileFactory>();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        wav = dir.filePath("tone.wav");
        ASSERT_TRUE(deckengine::writeToneWav(wav, 2.0));
    }
    kiv::refptr<StubTrackData> track(const QString& path) { return kiv::makeRef<StubTrackData>(path, files); }
};

TEST(TrackDeckControlLoadWorker, PreparationErrorKeysAreTheWireNames)
{
    const char* keys[] = {"SUCCESS", "FAILED_TO_OPEN_LOCAL_FILE", "FILE_TOO_BIG", "FILE_DOES_NOT_EXIST",
                          "FAILED_TO_CREATE_READER", "FAILED_TO_LOAD_TO_TRACKDECK", "FAILED_TO_READ_TRACKDATA",
                          "READER_CREATION_TIMEOUT", "NUM_PREPARATION_ERRORS"};
    const QMetaEnum meta = QMetaEnum::fromType<TrackDeckControlLoadWorker::PreparationError>();
    ASSERT_EQ(meta.keyCount(), 9);
    for (int value = 0; value < 9; ++value) {
        EXPECT_STREQ(meta.key(value), keys[value]);
        EXPECT_EQ(meta.value(value), value);
        EXPECT_STREQ(TrackDeckControlLoadWorker::errorKey(TrackDeckControlLoadWorker::PreparationError(value)),
                     keys[value]);
    }
}

TEST_F(LoadWorkerFixture, ReaderCreationIsRefusedUnlessAllowedOrForced)
{
    auto data = track(wav);
    try {
        TrackDeckControlLoadWorker::createTrackReader(data.get(), false);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Reader creation not allowed here.");
    }
    std::unique_ptr<kivAudioFormatReader> forced = TrackDeckControlLoadWorker::createTrackReader(data.get(), true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->sampleRate(), 44100);
    // Once the track has its reader, the deck may make its own without force.
    EXPECT_TRUE(TrackDeckControlLoadWorker::createTrackReader(data.get(), false));
    EXPECT_FALSE(TrackDeckControlLoadWorker::createTrackReader(nullptr, true));
}

TEST_F(LoadWorkerFixture, RequestsAreAnsweredOnTheWorkersThreadWithStatusAndError)
{
    auto deck = kiv::makeRef<TrackDeck>();
    TrackDeckControlLoadWorker worker(deck);

    struct Case
    {
        const char* name;
        QString path;
        bool force;
        int status;
        TrackDeckControlLoadWorker::PreparationError error;
    };
    QFile::copy(wav, dir.filePath("notes.txt"));
    const Case cases[] = {
        {"a readable file", wav, true, TrackDeckControlLoadWorker::Succeeded, TrackDeckControlLoadWorker::SUCCESS},
        {"a missing file", dir.filePath("gone.wav"), true, TrackDeckControlLoadWorker::Failed,
         TrackDeckControlLoadWorker::FILE_DOES_NOT_EXIST},
        {"no reader for the file", dir.filePath("notes.txt"), true, TrackDeckControlLoadWorker::Failed,
         TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
        {"creation not allowed", wav, false, TrackDeckControlLoadWorker::Failed,
         TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = kiv::makeRef<ReaderPreparationInfo>();
        info->requestId = 7;
        info->trackData = track(c.path);
        info->force = c.force;
        QThread* thread = roundTrip(worker, info, &TrackDeckControlLoadWorker::notifyReaderCreation,
                                    &TrackDeckControlLoadWorker::finishedReaderCreation);
        EXPECT_EQ(thread, &worker) << "the slot ran on the worker's thread";
        EXPECT_EQ(info->status, c.status);
        EXPECT_EQ(info->error, c.error);
        EXPECT_EQ(info->requestId, 7u);
        EXPECT_EQ(bool(info->reader), c.status == TrackDeckControlLoadWorker::Succeeded);
    }

    // The hand-over: the deck has the track once its queue is drained.
    auto reader = kiv::makeRef<ReaderPreparationInfo>();
    reader->trackData = track(wav);
    reader->force = true;
    roundTrip(worker, reader, &TrackDeckControlLoadWorker::notifyReaderCreation,
              &TrackDeckControlLoadWorker::finishedReaderCreation);
    auto load = kiv::makeRef<TrackDeckLoadInfo>();
    load->trackData = reader->trackData;
    load->reader = std::move(reader->reader);
    load->grid = deckengine::steadyGrid(2.0 * deckengine::kRate);
    roundTrip(worker, load, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck,
              &TrackDeckControlLoadWorker::finishedLoadTrackToTrackDeck);
    EXPECT_EQ(load->status, TrackDeckControlLoadWorker::Succeeded);
    deck->process(0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(deck->trackData(), load->trackData);
    EXPECT_TRUE(deck->hasAudio());

    // A load without a reader fails and leaves the deck's track alone.
    auto empty = kiv::makeRef<TrackDeckLoadInfo>();
    empty->trackData = track(wav);
    roundTrip(worker, empty, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck,
              &TrackDeckControlLoadWorker::finishedLoadTrackToTrackDeck);
    EXPECT_EQ(empty->status, TrackDeckControlLoadWorker::Failed);
    EXPECT_EQ(empty->error, TrackDeckControlLoadWorker::FAILED_TO_LOAD_TO_TRACKDECK);
    deck->process(0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(deck->trackData(), load->trackData);
}

TEST_F(LoadWorkerFixture, TheWatchdogProbeLivesWithTheWorkersThread)
{
    std::atomic<int> made{0};
    std::atomic<QThread*> madeOn{nullptr};
    QString name;
    TrackDeckControlLoadWorker::setProbeFactory([&](const QString& probeName, int timeoutMs, int intervalMs) {
        name = probeName;
        EXPECT_EQ(timeoutMs, 60000);
        EXPECT_EQ(intervalMs, 1000);
        madeOn.store(QThread::currentThread());
        ++made;
        return std::make_shared<QObject>();
    });
    {
        TrackDeckControlLoadWorker worker(kiv::makeRef<TrackDeck>());
        ASSERT_TRUE(kiv::testing::waitFor([&] { return made.load() == 1; }));
        EXPECT_EQ(madeOn.load(), &worker);
        EXPECT_EQ(name, "File load");
    }
    TrackDeckControlLoadWorker::setProbeFactory(nullptr);
}
