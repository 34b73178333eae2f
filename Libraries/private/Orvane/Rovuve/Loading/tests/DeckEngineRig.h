// An engine with track decks in its mixer channels, driven block by block
// by the caller: the test of the audio threads' rules and the engine block
// benchmarks share it. Tracks are WAV files of a 440 Hz tone with a click on
// every beat of 120 BPM, written by the rig.
#pragma once

#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace deckengine {

constexpr double kRate = 44100.0;
constexpr double kGridTempo = 120.0;
constexpr int32_t kBlockFrames = 256;

// 16-bit stereo PCM: a 440 Hz tone at half scale, a 2 ms click at every beat.
inline bool writeToneWav(const QString& path, double seconds)
{
    const auto frames = static_cast<uint32_t>(seconds * kRate);
    const uint32_t dataBytes = frames * 4;
    QByteArray bytes;
    bytes.reserve(int(44 + dataBytes));
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&](uint16_t v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    bytes.append("RIFF");
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(uint32_t(kRate));
    put32(uint32_t(kRate) * 4);
    put16(4);
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    const auto framesPerBeat = static_cast<uint32_t>(kRate * 60.0 / kGridTempo);
    for (uint32_t i = 0; i < frames; ++i) {
        double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate);
        if (i % framesPerBeat < 88)
            v = 0.9;
        const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
        put16(uint16_t(s));
        put16(uint16_t(s));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 120 BPM from the first frame over frames.
inline kiv::refptr<BeatGrid> steadyGrid(double frames)
{
    const double framesPerBeat = kRate * 60.0 / kGridTempo;
    const auto beats = static_cast<uint32_t>(std::ceil(frames / framesPerBeat)) + 1;
    std::vector<BeatAnchor> anchors{{0.0, 0, beats}, {beats * framesPerBeat, beats, 0}};
    return kiv::makeRef<BeatGrid>(std::move(anchors), kRate, frames);
}

class Rig
{
public:
    // decks track decks in the channels of a console; internalMixer renders
    // decks 2 to 4 on the mixer's channel workers.
    Rig(int deckCount, bool internalMixer)
    {
        const std::map<std::string, std::string> configuration{
            {"Name", "TB36"},         {"NumberOfDecks", std::to_string(deckCount)},
            {"HasMixer", "true"},     {"InternalMixerMode", internalMixer ? "true" : "false"},
            {"Trim", "true"},         {"Equalizer", "true"},
            {"CueChannel", "true"},   {"ChannelVolumeControl", "true"},
            {"CrossFader", "true"},   {"Meter", "true"},
            {"Limiter", "true"}};
        map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
        for (const auto& [key, value] : configuration)
            map->getProperty("/Configuration/" + key)->set(State::makeStringLiteral(value.c_str()), true);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->initialize();
        engine->setAudioFormat(unsigned(kRate), kBlockFrames);
        for (int d = 0; d < deckCount; ++d) {
            auto deck = kiv::makeRef<TrackDeck>(d, deckCount);
            deck->attachPositionProperties(*map);
            // The engine's deck control registered its own track deck as the
            // channel's source; the rig's deck takes the source slot instead.
            engine->mixerControl()->channelControl(unsigned(d))->channel()->setElement(
                deck, MixerChannelControl::SourceSlot);
            map->getProperty("/Rovuve/Mixer/Channel" + std::to_string(d + 1) + "/Volume/Level")
                ->getTranslator<IntegerTranslator>()
                ->setUnnormalized(127);
            decks.push_back(deck);
        }
        left.resize(kBlockFrames);
        right.resize(kBlockFrames);
        outputs[0] = left.data();
        outputs[1] = right.data();
    }
    // LOAD SIDE: the file on deck d with a 120 BPM grid.
    bool load(int d, const QString& path)
    {
        std::unique_ptr<kivAudioFormatReader> file = createAudioFileReader(m_files, path);
        if (!file)
            return false;
        const auto frames = static_cast<double>(file->lengthInSamples());
        return decks[std::size_t(d)]->loadTrack(nullptr, std::move(file), steadyGrid(frames));
    }
    // Control side: speed as a factor of the grid's tempo, with or without
    // key lock.
    void setSpeed(int d, double speed, bool keyLock)
    {
        EventManager& events = decks[std::size_t(d)]->events();
        events.push(TimeStretchingEvents::KeyLockActive(keyLock));
        PlaybackEvents::PlaybackTempoChange tempo;
        tempo.tempo = kGridTempo * speed;
        tempo.originalTempo = kGridTempo;
        events.push(tempo);
    }
    template <class E>
    void push(int d, const E& event)
    {
        decks[std::size_t(d)]->events().push(event);
    }

    // AUDIO THREAD: one engine block into silent buffers (as the host hands them).
    void block()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine->processAudio(nullptr, 0, nullptr, 2, outputs, kBlockFrames);
    }
    // IDLE THREAD: the engine's pass and the decks' (retires delivered events).
    void idle()
    {
        engine->idle();
        for (const auto& deck : decks)
            deck->update();
    }
    float peak() const
    {
        float p = 0.0f;
        for (int32_t i = 0; i < kBlockFrames; ++i)
            p = std::max(p, std::fabs(left[std::size_t(i)]));
        return p;
    }

    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;
    std::vector<kiv::refptr<TrackDeck>> decks;
    std::vector<float> left, right;
    float* outputs[2] = {nullptr, nullptr};

private:
    std::shared_ptr<kivFileFactory> m_files = std::make_shared<kivFileFactory>();
};

// ---- The benchmarks' side: blocks paced like a sound card's, measured as
// fractions of their real-time length.

constexpr double kBlockSeconds = kBlockFrames / kRate;

// The engine posts to Qt objects; a benchmark program has no application of
// its own. Made on the first call, with the first call's name.
inline QCoreApplication& benchApplication(const char* name)
{
    static int argc = 1;
    static std::string programName = name;
    static char* argv[] = {programName.data(), nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The tone track in the temporary folder, written the first time and kept
// for later runs; empty when it could not be written.
inline QString cachedToneWav(const QString& fileName, double seconds)
{
    const QString file = QDir::temp().filePath(fileName);
    if (!QFile::exists(file) && !writeToneWav(file, seconds))
        return QString();
    return file;
}

// One block no earlier than `due`, which moves on by a block's length; the
// idle pass follows every sixth block (i counts them). Adds the block's time
// as a fraction of its real-time length to `fractions` when given.
inline void pacedBlock(Rig& rig, std::chrono::steady_clock::time_point& due, std::vector<double>* fractions, int i)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    rig.block();
    if (fractions)
        fractions->push_back(std::chrono::duration<double>(Clock::now() - start).count() / kBlockSeconds);
    if (i % 6 == 0)
        rig.idle();
    due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlockSeconds));
    std::this_thread::sleep_until(due);
}

// The value below which the fraction p of the values lie (p 1: the largest);
// 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace deckengine
