// The recorder as the mixer drives it: blocks handed in on the "audio"
// thread (the test), the writer thread draining them into 24-bit WAV files.
// The drive is a seam: a stalled drive and a full one are files of the test.
#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Core/ChannelRecorder.h"
#include "Rovuve/Core/MixerChannels.h"
#include "Rovuve/Core/tests/WavTestSupport.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;

// A signal that is never silent and differs in every frame and channel.
float sampleAt(int64_t frame, int channel)
{
    const float v = 0.25f + 0.5f * float((frame * 7919 + channel * 104729) % 10007) / 10007.0f;
    return (frame + channel) % 2 ? v : -v;
}

// A drive that passes writes to a real file, and can stall (the next data
// write blocks until released) or fill up (appends past a quota fail with
// ENOSPC after writing part of the bytes, as a real full drive does).
class TestDrive
{
public:
    class File final : public RecorderFile
    {
    public:
        File(TestDrive& drive, std::unique_ptr<RecorderFile> inner) : m_drive(drive), m_inner(std::move(inner)) {}
        bool append(const void* data, std::size_t bytes) override
        {
            m_drive.gate();
            std::lock_guard lock(m_drive.m_mutex);
            if (m_drive.m_quota && m_drive.m_written + bytes > *m_drive.m_quota) {
                const std::size_t fits = std::size_t(*m_drive.m_quota - m_drive.m_written);
                m_inner->append(data, fits / 2);
                m_drive.m_written += fits / 2;
                m_error = ENOSPC;
                return false;
            }
            m_drive.m_written += bytes;
            return m_inner->append(data, bytes);
        }
        bool writeAt(uint64_t offset, const void* data, std::size_t bytes) override
        {
            return m_inner->writeAt(offset, data, bytes);
        }
        bool truncate(uint64_t size) override { return m_inner->truncate(size); }
        bool close() override { return m_inner->close(); }
        int lastError() const override { return m_error ? m_error : m_inner->lastError(); }

    private:
        TestDrive& m_drive;
        std::unique_ptr<RecorderFile> m_inner;
        int m_error = 0;
    };

    RecorderFileOpener opener()
    {
        return [this](const QString& path) -> std::unique_ptr<RecorderFile> {
            if (m_opensLeft && (*m_opensLeft)-- <= 0) {
                errno = m_openError;
                return nullptr;
            }
            auto inner = openLocalRecorderFile(path);
            if (!inner)
                return nullptr;
            return std::make_unique<File>(*this, std::move(inner));
        };
    }
    void stallNextWrite()
    {
        std::lock_guard lock(m_mutex);
        m_stall = true;
    }
    bool waitUntilStalled()
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_stalled; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_stall = false;
        m_wake.notify_all();
    }
    void setQuota(uint64_t bytes) { m_quota = bytes; }
    // After this many files, opening one fails with the error (a drive
    // whose directory cannot take another entry).
    void refuseOpensAfter(int files, int error)
    {
        m_opensLeft = files;
        m_openError = error;
    }

private:
    void gate()
    {
        std::unique_lock lock(m_mutex);
        if (!m_stall)
            return;
        m_stalled = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return !m_stall; });
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stall = false, m_stalled = false;
    std::optional<uint64_t> m_quota;
    uint64_t m_written = 0;
    std::optional<int> m_opensLeft;
    int m_openError = 0;
};

struct RecorderFixture : ::testing::Test
{
    QTemporaryDir dir;
    kiv::refptr<ChannelRecorder> recorder = kiv::makeRef<ChannelRecorder>();
    vxStreamInfo info;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    int64_t fed = 0;
    std::vector<QString> splits;

    void SetUp() override
    {
        info.setSampleRate(kRate);
        recorder->setStreamInfo(&info);
        // Emitted on the writer thread; read only after stop() joined it.
        QObject::connect(recorder.get(), &ChannelRecorder::recordSplit, recorder.get(),
                         [this](const QString& name) { splits.push_back(name); }, Qt::DirectConnection);
    }
    void TearDown() override { recorder->stop(); }

    // The folder the files go to: the temporary one, or a fresh folder in it.
    QString folder;
    QString path(const QString& name) const { return QDir(folder.isEmpty() ? dir.path() : folder).filePath(name); }
    void feed(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            for (int f = 0; f < kBlock; ++f) {
                left[std::size_t(f)] = sampleAt(fed + f, 0);
                right[std::size_t(f)] = sampleAt(fed + f, 1);
            }
            recorder->process(StereoPair{{left.data(), right.data()}}, kBlock);
            fed += kBlock;
        }
    }
    void begin(const QString& name)
    {
        ASSERT_TRUE(recorder->prepare(path(name)));
        recorder->start();
        ASSERT_EQ(recorder->state(), ChannelRecorder::Recording);
    }
    // Every file's samples, in recording order, checked for a sound header.
    std::vector<int32_t> readAll(const QStringList& names)
    {
        std::vector<int32_t> all;
        for (const QString& name : names) {
            const auto w = wavtest::read(path(name));
            EXPECT_TRUE(w) << name.toStdString();
            if (!w)
                continue;
            EXPECT_EQ(w->info.format, wav::kFormatPcm);
            EXPECT_EQ(w->info.channels, 2);
            EXPECT_EQ(w->info.bitsPerSample, 24);
            EXPECT_EQ(w->info.sampleRate, uint32_t(kRate));
            EXPECT_EQ(w->info.riffSize, w->fileSize - 8) << name.toStdString();
            EXPECT_EQ(uint64_t(w->info.dataSize), w->fileSize - wav::kPcmHeaderBytes) << name.toStdString();
            all.insert(all.end(), w->samples.begin(), w->samples.end());
        }
        return all;
    }
    void expectProbed(const QStringList& names, const std::vector<int64_t>& frames)
    {
        // scripts/install-deps.sh installs ffmpeg: without it the files
        // would go unchecked by a reader other than our own.
        ASSERT_FALSE(wavtest::ffprobe().isEmpty()) << "ffprobe is not installed (scripts/install-deps.sh)";
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(wavtest::probe(path(names[i])),
                      QStringLiteral("pcm_s24le,%1,2,%2").arg(kRate).arg(frames[std::size_t(i)]))
                << names[i].toStdString();
        }
    }
};

TEST_F(RecorderFixture, WritesEveryFrameAs24BitAndContinuesInPartFilesAtTheSizeLimit)
{
    // An older take's part file is never overwritten: the counter skips it.
    QFile existing(path("take.part2.wav"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    constexpr uint64_t kFramesPerFile = 40 * kBlock;
    recorder->setFileSizeLimit(wav::kPcmHeaderBytes + kFramesPerFile * ChannelRecorder::kFrameBytes);
    begin("take.wav");
    recorder->start(); // starting twice changes nothing
    feed(100);
    recorder->stop();
    recorder->stop(); // stopping while idle changes nothing
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_EQ(recorder->framesWritten(), fed);

    const QStringList names{"take.wav", "take.part3.wav", "take.part4.wav"};
    EXPECT_EQ(splits, (std::vector<QString>{"take.part3.wav", "take.part4.wav"}));
    EXPECT_EQ(existing.size(), 4);
    const std::vector<int32_t> all = readAll(names);
    ASSERT_EQ(all.size(), std::size_t(2 * fed));
    for (int64_t f = 0; f < fed; ++f) {
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(all[std::size_t(2 * f + ch)], wav::toPcm24(sampleAt(f, ch))) << "frame " << f;
    }
    expectProbed(names, {40 * kBlock, 40 * kBlock, 20 * kBlock});
}

TEST_F(RecorderFixture, AStalledDriveGetsTheLostTimeAsSilenceAndTheRecordingGoesOn)
{
    kiv::testing::LogCapture log;
    TestDrive drive;
    recorder->setFileOpener(drive.opener());
    begin("stall.wav");
    drive.stallNextWrite();
    feed(1);
    ASSERT_TRUE(drive.waitUntilStalled());
    // Far more than the ring holds (about four seconds) while the drive
    // hangs; the audio side neither allocates nor locks, gap or not.
    {
        kiv::testing::ScopedRealtimeWatch watch;
        feed(int(8 * kRate / kBlock));
        const auto counts = watch.stop();
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.locks, 0);
    }
    const int64_t stalledAt = fed;
    drive.release();
    // The next block that fits places the gap before itself.
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        feed(1);
        return recorder->gapCount() == 1;
    }));
    feed(20);
    recorder->stop();

    EXPECT_TRUE(log.contains("recorded as silence")) << log.texts().join('\n').toStdString();
    const std::vector<int32_t> all = readAll({"stall.wav"});
    ASSERT_EQ(all.size(), std::size_t(2 * fed));
    // Frames are either the signal in its place or silence; the silence is
    // one stretch, that stretch is what was lost, and it ends after the stall.
    int64_t silentFrom = -1, silentTo = -1;
    for (int64_t f = 0; f < fed; ++f) {
        const bool silent = all[std::size_t(2 * f)] == 0 && all[std::size_t(2 * f + 1)] == 0;
        if (silent) {
            if (silentFrom < 0)
                silentFrom = f;
            ASSERT_TRUE(silentTo < 0 || silentTo == f) << "a second gap at frame " << f;
            silentTo = f + 1;
            continue;
        }
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(all[std::size_t(2 * f + ch)], wav::toPcm24(sampleAt(f, ch))) << "frame " << f;
    }
    ASSERT_GT(silentFrom, 0);
    EXPECT_EQ(silentTo - silentFrom, recorder->gapFrames());
    EXPECT_GE(silentTo, stalledAt);
    expectProbed({"stall.wav"}, {fed});
}

TEST_F(RecorderFixture, AFullDriveStopsTheRecordingWithAReadableFile)
{
    TestDrive drive;
    drive.setQuota(wav::kPcmHeaderBytes + 30000);
    recorder->setFileOpener(drive.opener());
    // The recorder reports from its writer thread; the list is kept on this
    // one, where the waiting reads it.
    std::vector<int> errors;
    QObject receiver;
    QObject::connect(recorder.get(), &ChannelRecorder::error, &receiver, [&](int code) { errors.push_back(code); });
    begin("full.wav");
    feed(40);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !errors.empty(); }));
    recorder->stop();
    EXPECT_EQ(errors, std::vector<int>{ChannelRecorder::ErrorDiskFull});

    const std::vector<int32_t> all = readAll({"full.wav"});
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.size() * 3, std::size_t(30000));
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], wav::toPcm24(sampleAt(int64_t(i / 2), int(i % 2)))) << "sample " << i;
    expectProbed({"full.wav"}, {int64_t(all.size() / 2)});
}

// The drive fills up just as the recording continues in a part file: the
// finished part stays whole and readable, nothing of the next one is left
// behind, and the control hears "disk full", not a generic write error.
TEST_F(RecorderFixture, AFullDriveAtAPartFileKeepsThePreviousFileWholeAndLeavesNoStub)
{
    constexpr uint64_t kFramesPerFile = 40 * kBlock;
    constexpr uint64_t kFileBytes = wav::kPcmHeaderBytes + kFramesPerFile * ChannelRecorder::kFrameBytes;
    struct Case
    {
        const char* name;
        std::function<void(TestDrive&)> fill;
    };
    const Case cases[] = {
        {"the next part's header does not fit", [](TestDrive& d) { d.setQuota(kFileBytes + 20); }},
        {"the next part's header has no room at all", [](TestDrive& d) { d.setQuota(kFileBytes); }},
        {"the drive takes no further file", [](TestDrive& d) { d.refuseOpensAfter(1, ENOSPC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        fed = 0;
        splits.clear();
        TestDrive drive;
        c.fill(drive);
        recorder->setFileOpener(drive.opener());
        recorder->setFileSizeLimit(kFileBytes);
        std::vector<int> errors;
        QObject receiver;
        QObject::connect(recorder.get(), &ChannelRecorder::error, &receiver,
                         [&](int code) { errors.push_back(code); });
        begin("set.wav");
        feed(60);
        ASSERT_TRUE(kiv::testing::waitFor([&] { return !errors.empty(); }));
        recorder->stop();
        EXPECT_EQ(errors, std::vector<int>{ChannelRecorder::ErrorDiskFull});
        EXPECT_TRUE(splits.empty());
        EXPECT_TRUE(recorder->partNames().isEmpty());

        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"set.wav"});
        const std::vector<int32_t> all = readAll({"set.wav"});
        ASSERT_EQ(all.size(), std::size_t(2 * kFramesPerFile));
        for (std::size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], wav::toPcm24(sampleAt(int64_t(i / 2), int(i % 2)))) << "sample " << i;
        expectProbed({"set.wav"}, {int64_t(kFramesPerFile)});
    }
}

TEST_F(RecorderFixture, AFileThatCannotBeOpenedLeavesTheRecorderIdle)
{
    kiv::testing::LogCapture log;
    EXPECT_FALSE(recorder->prepare(path("missing/folder/take.wav")));
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_TRUE(log.contains("Couldn't open outputfile !"));
    recorder->start();
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
}

} // namespace
