#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/ITrackData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

class StubTrackData final : public ITrackData
{
public:
    using ITrackData::ITrackData;
    int64_t trackId() override { return 42; }
    QString source() override { return {}; }
    QString textColumn() override { return {}; }
    bool hasAlbumArt() override { return false; }
    std::vector<char> albumArt() override { return {}; }
    QString title() override { return {}; }
    void setTitle(const QString&) override {}
    QString artist() override { return {}; }
    void setArtist(const QString&) override {}
    QString genre() override { return {}; }
    void setGenre(const QString&) override {}
    QString glowmarkGuid() override { return {}; }
    QString keyText() override { return {}; }
    int key() override { return -1; }
    void setKey(int) override {}
    double metaDataBpm() override { return -1.0; }
    int rating() override { return 0; }
    void setRating(int) override {}
    int lastPlayed() override { return 0; }
    void setLastPlayed(int) override {}
    int length() override { return 1; }
    OverviewWaveform& overviewWaveform() override { return m_overview; }
    HighResolutionWaveform& highResolutionWaveform() override { return m_high; }
    kiv::refptr<BeatGrid> beatGrid() override { return {}; }
    void setBeatGrid(kiv::refptr<BeatGrid>, bool, int) override {}
    TrackDataFactoryValue factoryValue() override { return {}; }
    CueData* cueData() override { return &m_cues; }
    LoopData* loopData() override { return &m_loops; }
    bool startAnalysis(const AnalysisSettings&) override { return false; }
    void stopAnalysis() override {}
    bool isAnalysing() override { return false; }
    void setInUse(bool) override {}
    bool isInUse() override { return false; }
    float detectedFloat() override { return 0.0f; }
    int detectedKey() override { return -1; }
    double highResolutionSamplesPerEntry() override { return 70.0; }
    bool isAnalysed() override { return false; }
    void startRendering(std::shared_ptr<ITrackDataRenderTarget>, double, double) override {}
    void stopRendering() override {}
    bool isRendering() override { return false; }
    bool isRendered() override { return false; }
    void clearDetectedKey() override {}
    void resetAnalysis() override {}
    bool isBoundToLibrary() override { return false; }
    void commitAnalysisToTrack() override {}
    int64_t fileBytes() override { return 0; }
    void setBeatGridLocked(bool) override {}
    bool isBeatGridLocked() override { return false; }

private:
    OverviewWaveform m_overview;
    HighResolutionWaveform m_high;
    CueData m_cues;
    LoopData m_loops;
};

// A one-second 16-bit stereo WAV at 48 kHz, written byte by byte.
std::filesystem::path writeWav()
{
    const auto path = std::filesystem::temp_directory_path() / ("trackdata-" + std::to_string(::getpid()) + ".wav");
    const uint32_t frames = 48000, rate = 48000, dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames * 2; ++i)
        u16(static_cast<uint16_t>(i % 200));
    return path;
}

} // namespace

TEST(TrackDataInterface, WithoutAFileFactoryThereIsNoReader)
{
    auto data = kiv::makeRef<StubTrackData>("/nowhere/x.mp3", nullptr);
    EXPECT_EQ(data->lengthInSamples(), 0);
    EXPECT_EQ(data->sampleRate(), 44100.0);
    EXPECT_FALSE(data->audioReader());
    int mode = 7;
    EXPECT_EQ(data->analysedKeyCode(mode), 0);
    EXPECT_EQ(mode, 0);
}

TEST(TrackDataInterface, ReadersAreSharedOnceAndClonedForDecks)
{
    const auto wav = writeWav();
    auto data = kiv::makeRef<StubTrackData>(QString::fromStdString(wav.string()), std::make_shared<kivFileFactory>());
    try {
        data->createTrackReader(false);
        FAIL() << "no reader yet";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reader creation not allowed here.");
    }
    auto deckReader = data->createTrackReader(true);
    ASSERT_TRUE(deckReader);
    const auto shared = data->audioReader();
    ASSERT_TRUE(shared);
    EXPECT_NE(deckReader.get(), shared.get());
    EXPECT_TRUE(data->createTrackReader(false)) << "allowed once the shared reader exists";
    EXPECT_EQ(data->audioReader(), shared);
    EXPECT_EQ(data->sampleRate(), 48000.0);
    EXPECT_EQ(data->lengthInSamples(), 48000);
    EXPECT_EQ(data->property("lengthInSamples").toULongLong(), 48000u);
    EXPECT_EQ(data->property("path").toString(), QString::fromStdString(wav.string()));
    std::filesystem::remove(wav);
}

TEST(TrackDataInterface, TheMapperRelaysDetectionWithTheTracksIdentity)
{
    qRegisterMetaType<int64_t>("int64_t");
    auto data = kiv::makeRef<StubTrackData>("/music/a.flac", nullptr);
    auto mapper = kiv::makeRef<ITrackDataSignalMapper>(data);
    QSignalSpy finished(mapper.get(), &ITrackDataSignalMapper::detectionFinished);
    QSignalSpy started(mapper.get(), &ITrackDataSignalMapper::detectionStarted);
    emit data->detectionStarted();
    emit data->detectionFinished(128.0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<int64_t>(), 42);
    EXPECT_EQ(finished.at(0).at(1).toString(), "/music/a.flac");
    EXPECT_EQ(finished.at(0).at(2).toDouble(), 128.0);
    ASSERT_EQ(started.count(), 1);
    mapper.reset();
    emit data->detectionFinished(1.0);
}
