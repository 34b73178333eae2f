// Fixtures shared by the engine core tests: a state map loaded with a
// product configuration, and a test-tone deck source.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace coretest {

inline kiv::refptr<StateMap> makeMap(const std::map<std::string, std::string>& configuration)
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    for (const auto& [key, value] : configuration)
        map->getProperty("/Configuration/" + key)->set(State::makeStringLiteral(value.c_str()), true);
    return map;
}

// The road tests' thread stands in for the audio thread and runs blocks far
// faster than real time, so on a busy machine the decoder falls behind where a
// real-time deck never would, and a deck waits at the end of its decoded audio.
// Called before each block, this waits until every loaded deck's reader holds
// the audio a little ahead of its play head, as a deck playing in real time
// finds it. Only from the thread that runs the engine's audio.
inline void waitForDecodedAudio(OrvaneEngine& engine, double aheadBeats = 1.0, int timeoutMs = 5000)
{
    for (const auto& deckControl : engine.deckControls()) {
        const auto trackControl = deckControl ? deckControl->trackDeckControl() : nullptr;
        const auto trackDeck = trackControl ? trackControl->trackDeck() : nullptr;
        if (!trackDeck || !trackDeck->trackData())
            continue;
        const auto& reader = trackDeck->reader();
        const double first = reader->firstBeat(), last = reader->lastBeat();
        if (!(last > first))
            continue;
        const double beat = std::clamp(trackDeck->positionModifiers().publishedPosition() + aheadBeats, first, last);
        QElapsedTimer clock;
        clock.start();
        while (!reader->wake(beat) && clock.elapsed() < timeoutMs)
            QThread::msleep(1);
    }
}

// One output block of the engine into `left` and `right` (cleared first),
// once the decks have their audio, then one turn of the main thread's work.
inline void pumpBlock(OrvaneEngine& engine, std::vector<float>& left, std::vector<float>& right)
{
    waitForDecodedAudio(engine);
    float* outputs[2] = {left.data(), right.data()};
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    engine.processAudio(nullptr, 0, nullptr, 2, outputs, int32_t(left.size()));
    QCoreApplication::processEvents();
    engine.idle();
}

// Pumps (the fixture's block and turn of the main thread) until the condition
// holds; false once timeoutMs have passed. Road tests wait this way for what
// the engine's threads bring about.
template <class Pump>
bool pumpUntil(const std::function<bool()>& condition, Pump&& pump, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pump();
    }
    return true;
}

// The whole engine of a product, driven block by block from the test thread,
// with a folder for the tracks a test generates.
struct RoadEngineTest : ::testing::Test
{
    QTemporaryDir dir;
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;
    std::vector<float> left, right;

    void startEngine(const std::map<std::string, std::string>& configuration, int rate, int block)
    {
        left.assign(std::size_t(block), 0.0f);
        right.assign(std::size_t(block), 0.0f);
        map = makeMap(configuration);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->setupControls();
        engine->setAudioFormat(unsigned(rate), unsigned(block));
    }
    void TearDown() override
    {
        engine.reset();
        timer.reset();
    }
};

// The graph-shaping keys of a console with every strip feature.
inline std::map<std::string, std::string> consoleConfiguration(int decks, bool internalMixer)
{
    return {{"Name", "TB36"},           {"NumberOfDecks", std::to_string(decks)},
            {"HasMixer", "true"},       {"InternalMixerMode", internalMixer ? "true" : "false"},
            {"Trim", "true"},           {"Equalizer", "true"},
            {"CueChannel", "true"},     {"ChannelVolumeControl", "true"},
            {"CrossFader", "true"},     {"Meter", "true"},
            {"Limiter", "true"},        {"Preview", "true"},
            {"LockDeckType", "true"},   {"Recorder", "true"}};
}

// A deck source: a sine (or a constant when frequency is 0) of its own
// amplitude; it replaces whatever the chain hands it.
class ToneSource : public kiv::Dsp
{
public:
    ToneSource(float amplitude, float frequency = 0.0f) : amplitude(amplitude), frequency(frequency) {}
    void process(int32_t, float**, int32_t channels, float** out, int32_t frames, int32_t*, void*) override
    {
        for (int32_t f = 0; f < frames; ++f) {
            const float v = sample(position + f);
            for (int32_t ch = 0; ch < channels; ++ch)
                out[ch][f] = v;
        }
        position += frames;
    }
    float sample(int64_t n) const
    {
        if (frequency == 0.0f)
            return amplitude;
        return amplitude * std::sin(2.0f * float(M_PI) * frequency * float(n) / 44100.0f);
    }
    void update() override { ++idles; }
    void syncChanged(int32_t, double) override {}
    float amplitude;
    float frequency;
    int64_t position = 0;
    int idles = 0;
};

struct StereoBuffer
{
    explicit StereoBuffer(int frames) : left(std::size_t(frames), 0.0f), right(std::size_t(frames), 0.0f) {}
    std::vector<float> left, right;
};

} // namespace coretest
