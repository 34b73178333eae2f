// The road of a track from the load request to the main output, driven only
// through the state map: a generated FLAC (a 440 Hz sine with a click on
// every beat at 120 BPM) loads onto deck 1, plays 8 % fast with and without
// key lock, and a missing file leaves the playing track alone. The test
// stands in for the sound card: it pulls the engine's output block by block,
// as the host's output thread does.
#include "Rovuve/Core/DeckAudibleTimeCalculator.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Core/tests/WavTestSupport.h"
#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"
#include "Rovuve/TrackData/Modifiers/SyncModifier.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TimeTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;

struct Counter : Property::Observer, kiv::refcounted
{
    void stateChanged(Property*) override { ++count; }
    void translatorChanged(Property*, kiv::refptr<Translator>) override { ++count; }
    int count = 0;
};

// Counts the changes of a two-state property to on.
struct TurnOnCounter : Property::Observer, kiv::refcounted
{
    void stateChanged(Property* p) override
    {
        const auto t = p->getTranslator<TwoStateTranslator>();
        count += t && t->state() ? 1 : 0;
    }
    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    int count = 0;
};

struct RoadFixture : coretest::RoadEngineTest
{

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        startEngine(config, kRate, kBlock);
        for (const char* level : {"/Rovuve/Mixer/Channel1/Volume/Level", "/Rovuve/Mixer/Output/Volume/Level"})
            at(level)->getTranslator<IntegerTranslator>()->setUnnormalized(127);
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value)
    {
        at(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    QString makeTrack(const QString& name, double seconds, double frequency = 440.0)
    {
        const QString path = dir.filePath(name);
        const int rc = QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                         {path, "--seconds", QString::number(seconds), "--frequency",
                                          QString::number(frequency), "--bpm", "120", "--title", name, "--artist",
                                          "Road Test"});
        return rc == 0 ? path : QString();
    }
    // One output block and one turn of the main thread's work.
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    std::vector<float> capture(double seconds)
    {
        std::vector<float> out;
        while (out.size() < std::size_t(seconds * kRate)) {
            pump();
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }
    void load(const QString& path, int deck = 1)
    {
        at("/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
    }
    // A time display field in seconds (negative for the remaining time).
    double seconds(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TimeTranslator>();
        if (!t)
            return std::nan("");
        int h = 0, m = 0, s = 0, hundredths = 0;
        t->getTime(h, m, s, hundredths);
        return h * 3600.0 + m * 60.0 + s + hundredths / 100.0;
    }
    void setSpeedPlusEight()
    {
        at("/Rovuve/Deck1/SpeedRange")->getTranslator<StringListTranslator>()->setIndex(1); // "8"
        at("/Rovuve/Deck1/Speed")->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
    }
};

// The onsets of the clicks in seconds: where the signal bends far more
// sharply than the sine ever does (its second difference stays below 0.003
// at 500 Hz and half scale; a click's edge gives tenfold and more).
std::vector<double> clickOnsets(const std::vector<float>& signal)
{
    constexpr float kBend = 0.05f;
    std::vector<double> onsets;
    std::size_t last = 0;
    for (std::size_t i = 1; i + 1 < signal.size(); ++i) {
        const float bend = std::fabs(signal[i + 1] - 2.0f * signal[i] + signal[i - 1]);
        if (bend > kBend && (onsets.empty() || i - last > std::size_t(kRate / 10))) {
            onsets.push_back(double(i) / kRate);
            last = i;
        }
    }
    return onsets;
}

// The sine's frequency between two clicks, from its rising zero crossings.
double frequencyBetween(const std::vector<float>& signal, double from, double to)
{
    std::vector<double> crossings;
    for (std::size_t i = std::size_t(from * kRate) + 1; i < std::size_t(to * kRate) && i < signal.size(); ++i) {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
            crossings.push_back(double(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));
    }
    if (crossings.size() < 2)
        return 0.0;
    return double(crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
}

struct Measured
{
    std::vector<double> spacings;
    double meanSpacing = 0.0;
    std::vector<double> frequencies;
};

Measured measure(const std::vector<float>& signal)
{
    Measured m;
    const std::vector<double> onsets = clickOnsets(signal);
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        m.spacings.push_back(onsets[i] - onsets[i - 1]);
        m.frequencies.push_back(frequencyBetween(signal, onsets[i - 1] + 0.03, onsets[i] - 0.03));
    }
    // The slope of a line fitted through every onset: each click's own
    // placement error weighs little, unlike the first and last alone.
    if (onsets.size() > 1) {
        const double n = double(onsets.size());
        double sumX = 0.0, sumY = 0.0, sumXY = 0.0, sumXX = 0.0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            sumX += double(i);
            sumY += onsets[i];
            sumXY += double(i) * onsets[i];
            sumXX += double(i) * double(i);
        }
        m.meanSpacing = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    }
    return m;
}

TEST_F(RoadFixture, ATrackLoadsAndPlaysKeyLockedAtPlusEightPercentAndAMissingFileKeepsIt)
{
    const QString track = makeTrack("road.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    load(track);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck1/Type").toString(), "Track Deck");

    setSpeedPlusEight();
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck1/SpeedState").toString(), "+8.0");
    setOn("/Rovuve/Deck1/Track/KeyLock", true);
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    capture(1.0); // the stretcher's latency and the faders' ramps settle
    // The play position flows back: a second of output moves it 1.08 s on.
    const auto position = at("/Rovuve/Deck1/Track/TrackPosition")->getTranslator<IntegerTranslator>();
    ASSERT_TRUE(position);
    const int before = position->getUnnormalizedInt();
    capture(1.0);
    EXPECT_NEAR(position->getUnnormalizedInt() - before, 1080, 30);

    struct Case
    {
        bool keyLock;
        double frequency;
    };
    for (const Case& c : {Case{true, 440.0}, Case{false, 475.2}}) {
        setOn("/Rovuve/Deck1/Track/KeyLock", c.keyLock);
        capture(0.5);
        const std::vector<float> sig = capture(6.0);
        const Measured m = measure(sig);
        ASSERT_GE(m.spacings.size(), 11u) << c.keyLock;
        // The beat's length over the whole capture, and every single beat.
        // Without key lock each click keeps it to the sample; the stretcher
        // places each click a fraction of a millisecond off where the play
        // head has it (0.4 ms at most between two clicks, seen over repeated
        // runs), so a beat may be off by that, never by a block or a hop: one
        // misplaced click fails the two beats around it.
        EXPECT_NEAR(m.meanSpacing, 0.5 / 1.08, 0.001) << "key lock " << c.keyLock;
        const double tolerance = c.keyLock ? 0.0015 : 0.001;
        for (std::size_t i = 0; i < m.spacings.size(); ++i)
            EXPECT_NEAR(m.spacings[i], 0.5 / 1.08, tolerance) << "key lock " << c.keyLock << ", beat " << i;
        for (double frequency : m.frequencies)
            EXPECT_NEAR(frequency, c.frequency, 0.5) << "key lock " << c.keyLock;
    }

    // A missing or corrupt file fails its load and the playing track plays
    // on.
    QFile corrupt(dir.filePath("corrupt.flac"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray("fLaC") + QByteArray(4096, '\x5a'));
    corrupt.close();
    for (const QString& bad : {dir.filePath("missing.flac"), corrupt.fileName()}) {
        auto failures = kiv::makeRef<Counter>();
        at("/Rovuve/Deck1/Track/SongLoadingFailed")->addObserver(failures.get());
        load(bad);
        EXPECT_TRUE(pumpUntil([&] { return failures->count > 0; })) << bad.toStdString();
        at("/Rovuve/Deck1/Track/SongLoadingFailed")->removeObserver(failures.get());
        EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
        const Measured after = measure(capture(2.0));
        ASSERT_GE(after.frequencies.size(), 2u) << bad.toStdString();
        for (double frequency : after.frequencies)
            EXPECT_NEAR(frequency, 475.2, 0.5) << bad.toStdString();
    }
}

// A load over a playing track: the old track plays on unbroken while the
// new file is opened, decoded and primed, up to the moment the deck lets it
// go; then the new track plays from its start. A file that fails to load
// never interrupts the old one. Unbroken means every beat's click 0.5 s
// after the one before and the sine at its frequency between them.
TEST_F(RoadFixture, ALoadOverAPlayingTrackLeavesItUnbrokenUntilTheSwap)
{
    const QString first = makeTrack("first.flac", 60.0, 440.0);
    const QString second = makeTrack("second.flac", 30.0, 660.0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    QFile corrupt(dir.filePath("corrupt.flac"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray("fLaC") + QByteArray(4096, '\x33'));
    corrupt.close();

    load(first);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    setOn("/Rovuve/Deck1/Track/KeyLock", false);
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    capture(0.5);

    auto expectUnbroken = [](const std::vector<float>& signal, double frequency, const std::string& what) {
        const Measured m = measure(signal);
        ASSERT_GE(m.spacings.size(), 2u) << what;
        for (double spacing : m.spacings)
            EXPECT_NEAR(spacing, 0.5, 0.001) << what;
        for (double f : m.frequencies)
            EXPECT_NEAR(f, frequency, 0.5) << what;
    };
    auto peak = [&] {
        float p = 0.0f;
        for (float v : left)
            p = std::max(p, std::fabs(v));
        return p;
    };

    struct Case
    {
        QString path;
        bool loads;
    };
    for (const Case& c : {Case{corrupt.fileName(), false}, Case{second, true}}) {
        const std::string what = c.path.toStdString();
        // Three beats of the old track before the request.
        std::vector<float> heard = capture(1.6);
        auto failures = kiv::makeRef<TurnOnCounter>();
        at("/Rovuve/Deck1/Track/SongLoadingFailed")->addObserver(failures.get());
        load(c.path);
        // Block by block until the deck gives the old track up (its output
        // falls silent), or until the load fails.
        bool released = false;
        const auto done = [&] { return released || (!c.loads && failures->count > 0); };
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000) {
            pump();
            released = peak() < 0.01f;
            if (!released)
                heard.insert(heard.end(), left.begin(), left.end());
        }
        at("/Rovuve/Deck1/Track/SongLoadingFailed")->removeObserver(failures.get());
        ASSERT_TRUE(done()) << what;
        EXPECT_EQ(released, c.loads) << what;
        // The last blocks before the silence hold the cut itself.
        if (released)
            heard.resize(heard.size() - std::min(heard.size(), std::size_t(2 * kBlock)));
        if (!c.loads) {
            // The old track plays on through and after the failure.
            const std::vector<float> after = capture(1.0);
            heard.insert(heard.end(), after.begin(), after.end());
            EXPECT_TRUE(on("/Rovuve/Deck1/PlayState")) << what;
            EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck1/Track/TrackName").toString(), first) << what;
        }
        expectUnbroken(heard, 440.0, what);
    }

    // The new track is in: it plays from its start at its own frequency.
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck1/Track/TrackName").toString(), second);
    if (!on("/Rovuve/Deck1/PlayState")) {
        setOn("/Rovuve/Deck1/Play", true);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    }
    EXPECT_LT(seconds("/Rovuve/Deck1/Track/ElapsedTime"), 0.5);
    capture(0.3);
    expectUnbroken(capture(2.0), 660.0, "the new track");
}

// Two decks that hold one file follow each other: each deck's grid and sync
// modifiers listen to the other deck. An unload, or a new track on either
// deck, parts them; a deck with another file is never linked.
TEST_F(RoadFixture, DecksHoldingOneTrackListenToEachOtherUntilEitherLetsItGo)
{
    const QString shared = makeTrack("shared.flac", 10.0);
    const QString other = makeTrack("other.flac", 10.0, 660.0);
    ASSERT_FALSE(shared.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    auto stackOf = [&](int deck) -> PositionModifierStack& {
        return engine->deckControls()[std::size_t(deck - 1)]->trackDeckControl()->trackDeck()->positionModifiers();
    };
    // Whether deck a's listeners follow deck b, as the grid and the sync
    // modifier each see it (both must agree).
    auto follows = [&](int a, int b) {
        const bool grid = stackOf(a).beatGridModifier()->isListeningTo(b - 1);
        const bool sync = stackOf(a).syncModifier()->isListeningTo(b - 1);
        EXPECT_EQ(grid, sync) << "deck " << a << " on deck " << b;
        return grid && sync;
    };
    auto loadAndWait = [&](const QString& path, int deck) {
        const std::string prefix = "/Rovuve/Deck" + std::to_string(deck) + "/Track/";
        load(path, deck);
        return pumpUntil([&] {
            return on(prefix + "SongLoaded") &&
                   StateMap::getPropertyString(map.get(), prefix + "TrackName").toString() == path &&
                   !on(prefix + "SongLoading");
        });
    };
    auto unload = [&](int deck) {
        const std::string prefix = "/Rovuve/Deck" + std::to_string(deck) + "/Track/";
        setOn(prefix + "Unload", true);
        return pumpUntil([&] { return !on(prefix + "SongLoaded"); });
    };

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        bool linked;
    };
    const Step steps[] = {
        {"one file on deck 1 and another on deck 2", [&] { return loadAndWait(shared, 1) && loadAndWait(other, 2); },
         false},
        {"deck 2 takes deck 1's file", [&] { return loadAndWait(shared, 2); }, true},
        {"deck 2 is unloaded", [&] { return unload(2); }, false},
        {"deck 2 takes it again", [&] { return loadAndWait(shared, 2); }, true},
        {"deck 1 takes another file", [&] { return loadAndWait(other, 1); }, false},
        {"deck 1 takes the shared file back", [&] { return loadAndWait(shared, 1); }, true},
        {"deck 1 is unloaded", [&] { return unload(1); }, false},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.act()) << step.what;
        EXPECT_EQ(follows(1, 2), step.linked) << step.what;
        EXPECT_EQ(follows(2, 1), step.linked) << step.what;
        // A deck never listens to itself.
        EXPECT_FALSE(follows(1, 1)) << step.what;
        EXPECT_FALSE(follows(2, 2)) << step.what;
    }
}

// Both decks play; the time display of each follows its own deck: two
// seconds of output move the elapsed time two seconds on and the remaining
// time two seconds closer to the end, and the texts show it.
TEST_F(RoadFixture, ThePlayingDecksTimeDisplaysAdvance)
{
    const QString first = makeTrack("first.flac", 30.0);
    const QString second = makeTrack("second.flac", 20.0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    load(first, 1);
    load(second, 2);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded") && on("/Rovuve/Deck2/Track/SongLoaded"); }));

    struct Deck { std::string path; double length; };
    const Deck decks[] = {{"/Rovuve/Deck1/Track/", 30.0}, {"/Rovuve/Deck2/Track/", 20.0}};
    for (const Deck& d : decks) {
        // Loaded and stopped at the start: the whole track is left.
        ASSERT_TRUE(pumpUntil([&] { return seconds(d.path + "RemainingTime") < -1.0; })) << d.path;
        EXPECT_NEAR(seconds(d.path + "ElapsedTime"), 0.0, 0.05) << d.path;
        EXPECT_NEAR(seconds(d.path + "RemainingTime"), -d.length, 0.05) << d.path;
    }
    setOn("/Rovuve/Deck1/Play", true);
    setOn("/Rovuve/Deck2/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState") && on("/Rovuve/Deck2/PlayState"); }));
    capture(0.5);

    double elapsed[2], remaining[2];
    QString elapsedText[2];
    for (int i = 0; i < 2; ++i) {
        elapsed[i] = seconds(decks[i].path + "ElapsedTime");
        remaining[i] = seconds(decks[i].path + "RemainingTime");
        elapsedText[i] = at(decks[i].path + "ElapsedTime")->getTranslator<TimeTranslator>()->string();
    }
    capture(2.0);
    for (int i = 0; i < 2; ++i) {
        const std::string& p = decks[i].path;
        EXPECT_NEAR(seconds(p + "ElapsedTime") - elapsed[i], 2.0, 0.1) << p;
        EXPECT_NEAR(seconds(p + "RemainingTime") - remaining[i], 2.0, 0.1) << p;
        EXPECT_NEAR(seconds(p + "ElapsedTime") - seconds(p + "RemainingTime"), decks[i].length, 0.05) << p;
        EXPECT_NE(at(p + "ElapsedTime")->getTranslator<TimeTranslator>()->string(), elapsedText[i]) << p;
        const auto position = at(p + "SongPosition")->getTranslator<NormalizedFloatTranslator>();
        ASSERT_TRUE(position) << p;
        EXPECT_NEAR(position->value(), seconds(p + "ElapsedTime") / decks[i].length, 0.01) << p;
    }

    // Unloaded, deck 2 shows an empty deck's times, not its former track's.
    setOn("/Rovuve/Deck2/Track/Unload", true);
    ASSERT_TRUE(pumpUntil([&] { return !on("/Rovuve/Deck2/Track/SongLoaded"); }));
    ASSERT_TRUE(pumpUntil([&] { return seconds("/Rovuve/Deck2/Track/RemainingTime") == 0.0; }));
    EXPECT_EQ(seconds("/Rovuve/Deck2/Track/ElapsedTime"), 0.0);
    EXPECT_EQ(at("/Rovuve/Deck2/Track/SongPosition")->getTranslator<NormalizedFloatTranslator>()->value(), 0.0f);
    EXPECT_GT(seconds("/Rovuve/Deck1/Track/ElapsedTime"), 2.0);
}

// The recorder takes the main mix as the card gets it: a recording made
// while a track plays is the captured output, sample for sample, in 24 bits,
// and ffprobe reads the file.
TEST_F(RoadFixture, TheRecordingIsTheMainMixSampleForSample)
{
    const QString track = makeTrack("recorded.flac", 20.0);
    ASSERT_FALSE(track.isEmpty());
    load(track);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    capture(0.5);

    // A unit without a recording drive records into the temporary folder.
    QTemporaryDir sessions;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(sessions.path()));
    setOn("/Rovuve/Mixer/Recorder/Record", true);
    ASSERT_TRUE(on("/Rovuve/Mixer/Recorder/Active"));
    std::vector<float> mixed;
    while (mixed.size() < std::size_t(3 * 2 * kRate)) {
        pump();
        for (int f = 0; f < kBlock; ++f) {
            mixed.push_back(left[std::size_t(f)]);
            mixed.push_back(right[std::size_t(f)]);
        }
    }
    setOn("/Rovuve/Mixer/Recorder/Record", false);
    qputenv("TMPDIR", oldTmp);
    ASSERT_FALSE(on("/Rovuve/Mixer/Recorder/Active"));

    const QStringList files = QDir(sessions.path()).entryList({"Session_*.wav"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(sessions.path()).filePath(files.front());
    const auto recorded = wavtest::read(path);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->info.bitsPerSample, 24);
    ASSERT_EQ(recorded->samples.size(), mixed.size());
    float loudest = 0.0f;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        loudest = std::max(loudest, std::fabs(mixed[i]));
        ASSERT_EQ(recorded->samples[i], wav::toPcm24(mixed[i])) << "sample " << i;
    }
    EXPECT_GT(loudest, 0.1f);
    ASSERT_FALSE(wavtest::ffprobe().isEmpty()) << "ffprobe is not installed (scripts/install-deps.sh)";
    EXPECT_EQ(wavtest::probe(path), QStringLiteral("pcm_s24le,%1,2,%2").arg(kRate).arg(mixed.size() / 2));
}

// The browser's preview player plays a file on the preview channel, which an
// internal mixer puts on the headphones, while the deck plays on in the main
// mix: 660 Hz in the headphones, the deck's 440 Hz alone in the main output.
TEST_F(RoadFixture, ThePreviewPlaysOnThePreviewChannelWhileTheDeckPlaysOn)
{
    ASSERT_TRUE(engine->previewPlayer());
    const QString track = makeTrack("deck.flac", 20.0);
    ASSERT_FALSE(track.isEmpty());
    load(track);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));

    const QString preview = dir.filePath("preview.wav");
    {
        WavFileWriter writer;
        const int64_t frames = 10 * kRate;
        std::vector<float> samples(std::size_t(2 * frames));
        for (int64_t f = 0; f < frames; ++f)
            samples[std::size_t(2 * f)] = samples[std::size_t(2 * f + 1)] =
                0.4f * float(std::sin(2.0 * M_PI * 660.0 * double(f) / kRate));
        ASSERT_TRUE(writer.open(preview.toUtf8()) && writer.write(samples.data(), frames) && writer.finish());
    }
    // The headphones switch from the cue mix to the preview, as the browser
    // does while it previews.
    setOn("/Rovuve/Mixer/HeadphoneChannel/Preview", true);
    SimplePlayer& player = *engine->previewPlayer();
    player.load(createAudioFileReader(std::make_shared<kivFileFactory>(), preview));
    player.playPause();

    std::vector<float> out[4];
    for (auto& o : out)
        o.assign(std::size_t(kBlock), 0.0f);
    std::vector<float> main, phones;
    auto pump4 = [&] {
        float* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        for (auto& o : out)
            std::fill(o.begin(), o.end(), 0.0f);
        engine->processAudio(nullptr, 0, nullptr, 4, outputs, kBlock);
        QCoreApplication::processEvents();
        engine->idle();
        main.insert(main.end(), out[0].begin(), out[0].end());
        phones.insert(phones.end(), out[2].begin(), out[2].end());
    };
    // The preview starts once its first chunk is decoded.
    QElapsedTimer clock;
    clock.start();
    while (player.track().position() < kRate / 2.0) {
        ASSERT_LT(clock.elapsed(), 20000) << "the preview never started";
        pump4();
    }
    main.clear();
    phones.clear();
    while (main.size() < std::size_t(kRate))
        pump4();

    // Goertzel: the amplitude of one frequency over the whole capture.
    auto amplitude = [](const std::vector<float>& x, double hz) {
        const double w = 2.0 * M_PI * hz / kRate, c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (float v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2.0 * std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / double(x.size());
    };
    EXPECT_TRUE(player.playing());
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
    EXPECT_GT(amplitude(phones, 660.0), 0.2);
    EXPECT_LT(amplitude(main, 660.0), 0.01);
    EXPECT_GT(amplitude(main, 440.0), 0.1);
    // The deck has been heard for as long as it has played.
    ASSERT_EQ(engine->audibleTimes().size(), 2u);
    EXPECT_GT(engine->audibleTimes()[0]->audibleSeconds(), 1.0);
    EXPECT_EQ(engine->audibleTimes()[1]->audibleSeconds(), 0.0);
}

} // namespace
