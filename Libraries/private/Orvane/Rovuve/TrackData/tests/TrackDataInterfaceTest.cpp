#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using kiv::testing::StubTrackData;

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
