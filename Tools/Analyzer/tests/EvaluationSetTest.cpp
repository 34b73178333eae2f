// The analyzer on rendered music whose truth is known by construction: the
// short set of tests/generators/make_tracks.py (General MIDI through
// FluidSynth, many styles, decimal tempos, pickups, a silent intro, a quiet
// track, a breakdown, changes of tempo, all keys), rendered once into the
// build tree, with the peers aubio and bpm-tools on the same files.
#include "Analyzer/evaluation/Evaluation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrune::evaluation;

namespace {

struct Set {
    QString directory;
    std::vector<TruthTrack> tracks;
    std::vector<TrackReport> reports;
    Summary summary;
    QString error;
};

const Set& renderedSet()
{
    static const Set set = [] {
        Set s;
        s.directory = QStringLiteral(TRACK_SET_DIR);
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedChannels);
        generator.start(QStringLiteral("python3"), {QStringLiteral(TRACK_GENERATOR), s.directory, QStringLiteral("--set"),
                                                    QStringLiteral("ci"), QStringLiteral("--jobs"), QStringLiteral("2")});
        if (!generator.waitForFinished(600000) || generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0) {
            s.error = QStringLiteral("the track generator failed (fluidsynth and fluid-soundfont-gm: scripts/install-deps.sh)");
            return s;
        }
        QFile manifest(QDir(s.directory).filePath(QStringLiteral("manifest.json")));
        if (!manifest.open(QIODevice::ReadOnly) || !readManifest(manifest.readAll(), s.tracks, s.error))
            return s;
        Options options;
        options.done = [](const TrackReport& r) { std::printf("%s\n", qPrintable(formatReport(r))); };
        s.reports = evaluate(s.tracks, s.directory, options);
        s.summary = summarise(s.reports);
        std::printf("%s\n", qPrintable(formatSummary(s.summary)));
        return s;
    }();
    return set;
}

} // namespace

class KestruneRenderedSet : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(renderedSet().error.isEmpty()) << renderedSet().error.toStdString(); }
    const Set& set() const { return renderedSet(); }

    // Names of the tracks a predicate fails on, for the failure message.
    template <typename Predicate>
    std::string failing(Predicate fails) const
    {
        std::string names;
        for (const TrackReport& r : set().reports) {
            if (fails(r))
                names += " " + r.truth.name.toStdString();
        }
        return names;
    }
};

TEST_F(KestruneRenderedSet, EveryTrackGivesAGridTheDeckReads)
{
    ASSERT_GE(set().reports.size(), 20u);
    EXPECT_EQ(set().summary.analysed, int(set().reports.size())) << failing([](const TrackReport& r) { return !r.analysed; });
    EXPECT_EQ(set().summary.gridsRead, int(set().reports.size()))
        << failing([](const TrackReport& r) { return !r.gridReadsBack; });
}

TEST_F(KestruneRenderedSet, ConstantTempoWithDrumsGivesExactTempoEveryBeatAndTheDownbeat)
{
    const Summary& s = set().summary;
    ASSERT_GE(s.drumTracks, 14);
    auto constantDrums = [](const TrackReport& r) { return r.truth.drums && r.truth.constantTempo(); };
    EXPECT_GE(s.drumTempo005, 0.95 * s.drumTracks)
        << "tempo off by more than 0.05 BPM:" << failing([&](const TrackReport& r) { return constantDrums(r) && !r.ours.tempoWithin(0.05); });
    EXPECT_GE(s.drumEveryBeat, 0.9 * s.drumTracks)
        << "a beat further than 10 ms:" << failing([&](const TrackReport& r) { return constantDrums(r) && !r.ours.everyBeatWithin10Ms(); });
    EXPECT_GE(s.drumDownbeat, 0.9 * s.drumTracks)
        << "bar lines off:" << failing([&](const TrackReport& r) { return constantDrums(r) && !r.ours.downbeatRight(); });
    EXPECT_EQ(s.constantFalseChanges, 0)
        << "anchors where the tempo does not change:" << failing([](const TrackReport& r) { return r.truth.constantTempo() && r.ours.falseChanges > 0; });
}

TEST_F(KestruneRenderedSet, TempoChangesAreFoundWithinOneBeat)
{
    const Summary& s = set().summary;
    ASSERT_GE(s.changeTracks, 2);
    EXPECT_EQ(s.changesFound, s.changesExpected);
    EXPECT_EQ(s.falseChanges, 0);
    EXPECT_EQ(s.changeTracksRight, s.changeTracks)
        << failing([](const TrackReport& r) { return !r.truth.constantTempo() && !r.ours.everyBeatWithin10Ms(); });
}

TEST_F(KestruneRenderedSet, SilentIntroChangesNothing)
{
    int intros = 0;
    for (const TrackReport& r : set().reports) {
        if (r.truth.intro <= 0.0)
            continue;
        ++intros;
        SCOPED_TRACE(r.truth.name.toStdString());
        EXPECT_TRUE(r.ours.tempoWithin(0.05)) << r.ours.tempoError;
        EXPECT_TRUE(r.ours.everyBeatWithin10Ms()) << r.ours.worstBeatMs;
        EXPECT_TRUE(r.ours.downbeatRight());
        EXPECT_EQ(r.ours.falseChanges, 0);
    }
    EXPECT_GE(intros, 1);
}

TEST_F(KestruneRenderedSet, ShiftedAudioGivesTheSameGridShifted)
{
    // Shifts up to one beat, and a long silence before the music.
    for (const QString& name : {QStringLiteral("house-124_37"), QStringLiteral("breakbeat-136_0")}) {
        const auto it = std::find_if(set().tracks.begin(), set().tracks.end(), [&](const TruthTrack& t) { return t.name == name; });
        ASSERT_NE(it, set().tracks.end()) << name.toStdString();
        const double beat = 60.0 / it->tempos.front();
        QString error;
        const std::vector<ShiftScore> scores
            = shiftScores(*it, set().directory, {0.013 * beat, 0.31 * beat, 0.5 * beat, 0.77 * beat, 0.999 * beat, 9.7}, error);
        ASSERT_EQ(scores.size(), 6u) << error.toStdString();
        for (const ShiftScore& s : scores) {
            SCOPED_TRACE(name.toStdString() + " shifted by " + std::to_string(s.shiftSeconds) + " s");
            EXPECT_LE(s.worstMs, 2.0);
            EXPECT_TRUE(s.sameBars);
            EXPECT_TRUE(s.sameAnchorCount);
        }
    }
}

TEST_F(KestruneRenderedSet, WithoutDrumsAtLeastAsGoodAsTheBestPeer)
{
    const Summary& s = set().summary;
    ASSERT_GE(s.plainTracks, 4);
    for (const Summary::Peer& p : s.peers) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_GE(s.plainTempo005, p.plainTempo005);
        EXPECT_GE(s.plainTempo1Pct, p.plainTempo1Pct);
        if (p.plainBeatHits >= 0.0) {
            EXPECT_GE(s.plainBeatHits, p.plainBeatHits);
        }
    }
}

TEST_F(KestruneRenderedSet, KeysExactOnNineTracksInTen)
{
    const Summary& s = set().summary;
    ASSERT_GE(s.keyTracks, 20);
    EXPECT_GE(s.keysExact, 0.9 * s.keyTracks)
        << failing([](const TrackReport& r) { return r.expectedKey >= 0 && r.ourKey != r.expectedKey; });
}

TEST(KestruneEvaluationParsers, PeerOutputsAndManifest)
{
    EXPECT_DOUBLE_EQ(parseAubioTempo("124.53 bpm\n"), 124.53);
    EXPECT_TRUE(std::isnan(parseAubioTempo("no beats found\n")));
    EXPECT_DOUBLE_EQ(parseBpmTools("124.415\n"), 124.415);
    EXPECT_TRUE(std::isnan(parseBpmTools("")));
    EXPECT_EQ(parseBeatTimes("1.5\t\n2.0\t\n"), (std::vector<double>{1.5, 2.0}));
    EXPECT_TRUE(parseBeatTimes("2.0\n1.5\n").empty()) << "times out of order are no beat list";
    struct Fold {
        double bpm;
        int min, max;
        double folded;
    };
    for (const Fold& f : {Fold{62.0, 78, 155, 124.0}, Fold{300.0, 78, 155, 150.0}, Fold{100.0, 78, 155, 100.0}, Fold{100.0, 120, 130, 100.0}}) {
        EXPECT_DOUBLE_EQ(foldIntoRange(f.bpm, f.min, f.max), f.folded) << f.bpm;
    }
    std::vector<TruthTrack> tracks;
    QString error;
    const QByteArray good = R"({"tracks":[{"name":"a","file":"a.wav","style":"house","drums":true,"tempos":[120],
        "beats":[0.5,1.0,1.5],"downbeats":[0],"changes":[],"key":[9,true],"range":[78,155]}]})";
    ASSERT_TRUE(readManifest(good, tracks, error)) << error.toStdString();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].keyTonic, 9);
    EXPECT_TRUE(tracks[0].keyMinor);
    QByteArray bad = good;
    EXPECT_FALSE(readManifest(bad.replace("\"a.wav\"", "\"../a.wav\""), tracks, error)) << "a file outside the set";
    bad = good;
    EXPECT_FALSE(readManifest(bad.replace("[0.5,1.0,1.5]", "[1.0,0.5,1.5]"), tracks, error));
    bad = good;
    EXPECT_FALSE(readManifest(bad.replace("\"downbeats\":[0]", "\"downbeats\":[3]"), tracks, error));
    EXPECT_FALSE(readManifest("[]", tracks, error));
}
