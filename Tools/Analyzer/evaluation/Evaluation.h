// Scores of the analyzer against rendered tracks whose truth is known by
// construction (tests/generators/make_tracks.py writes them with a manifest),
// side by side with the peers Debian ships: `aubio tempo` and `aubio beat`
// (aubio-tools) and `bpm` (bpm-tools), run on the same files in the same run.
//
// Threads: any one thread; evaluate() runs the peers as child processes.
#pragma once

#include "Analyzer/Analysis.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <limits>
#include <vector>

namespace kestrune::evaluation {

// One track of the manifest. Times are in seconds.
struct TruthTrack {
    QString name;
    QString file;
    QString style;
    bool drums = false;
    std::vector<double> tempos;  // per stretch of constant tempo, in order
    std::vector<double> beats;   // every beat of the music
    std::vector<int> downbeats;  // indexes into beats that are bar lines
    std::vector<double> changes; // where the tempo changes
    int keyTonic = -1;           // pitch class, -1 without a key
    bool keyMinor = false;
    int minTempo = 0;            // the range a DJ would analyse it with
    int maxTempo = 0;
    double intro = 0.0;          // seconds of silence before the music

    bool constantTempo() const { return changes.empty(); }
};

// Reads the manifest's JSON; false with a reason for anything that is not
// one (missing or mistyped fields, beats out of order, indexes out of range).
bool readManifest(const QByteArray& json, std::vector<TruthTrack>& tracks, QString& error);

// The tempo folded by octaves into [minTempo, maxTempo] (peers are told the
// range as ours is); unchanged when no octave fits or it is not a tempo.
double foldIntoRange(double bpm, int minTempo, int maxTempo);

// Peer outputs. NaN / empty for output that holds no tempo / beats.
double parseAubioTempo(const QByteArray& output);   // "124.53 bpm"
double parseBpmTools(const QByteArray& output);     // "124.415"
std::vector<double> parseBeatTimes(const QByteArray& output); // one time in seconds a line

struct GridScore {
    double tempoError = std::numeric_limits<double>::infinity(); // largest, over the stretches, in BPM
    double worstBeatMs = std::numeric_limits<double>::infinity(); // largest distance of a true beat to its grid beat
    double beatsWithin10Ms = 0.0;  // share of the true beats
    bool countsInOrder = false;    // consecutive true beats are consecutive grid beats
    double downbeatShare = 0.0;    // share of the true bar lines on the grid's bar lines
    int changesFound = 0;          // true changes with an anchor within one beat
    int falseChanges = 0;          // anchors inside the track where nothing changes

    bool tempoWithin(double bpm) const { return tempoError <= bpm; }
    bool everyBeatWithin10Ms() const { return countsInOrder && worstBeatMs <= 10.0; }
    bool downbeatRight() const { return downbeatShare >= 0.9; }
};

// The grid against the truth; positions of the grid are in frames of rate.
GridScore scoreGrid(const BeatGrid& grid, const TruthTrack& truth, double rate);

// Share of the true beats with a reported beat within 10 ms.
double beatHitShare(const std::vector<double>& reported, const TruthTrack& truth);

struct PeerResult {
    bool ran = false;
    double bpm = std::numeric_limits<double>::quiet_NaN(); // folded into the track's range
    std::vector<double> beats;                              // seconds (aubio beat only)
};

struct TrackReport {
    TruthTrack truth;
    bool analysed = false;
    bool gridReadsBack = false; // the beat-grid blob passes the deck's reader
    GridScore ours;
    double ourBpm = 0.0;
    int ourKey = -1;
    int expectedKey = -1;
    double cpuSeconds = 0.0;
    double seconds = 0.0; // the track's length
    PeerResult aubioTempo, aubioBeat, bpmTools;
    double aubioBeatHits = 0.0;
    QString error;
};

struct Options {
    bool peers = true;
    // Only tracks whose name this returns true for (all when empty).
    std::function<bool(const TruthTrack&)> filter;
    // Called after each track, for progress lines.
    std::function<void(const TrackReport&)> done;
};

std::vector<TrackReport> evaluate(const std::vector<TruthTrack>& tracks, const QString& directory, const Options& options);

// The shift of a track: the same audio after `shiftSeconds` of silence must
// give the same grid shifted, with the same bar lines.
struct ShiftScore {
    double shiftSeconds = 0.0;
    double worstMs = std::numeric_limits<double>::infinity(); // over the true beats
    bool sameBars = false;
    bool sameAnchorCount = false;
};
std::vector<ShiftScore> shiftScores(const TruthTrack& truth, const QString& directory, const std::vector<double>& shifts,
                                    QString& error);

struct Summary {
    int drumTracks = 0;          // constant tempo, with drums
    int drumTempo005 = 0, drumTempo1Pct = 0, drumEveryBeat = 0, drumDownbeat = 0;
    int plainTracks = 0;         // constant tempo, without drums
    int plainTempo005 = 0, plainTempo1Pct = 0, plainEveryBeat = 0, plainDownbeat = 0;
    double plainBeatHits = 0.0;  // mean share of true beats hit
    int changeTracks = 0, changesExpected = 0, changesFound = 0, falseChanges = 0, changeTracksRight = 0;
    int constantFalseChanges = 0; // anchors added on constant tracks
    int keyTracks = 0, keysExact = 0;
    int gridsRead = 0, analysed = 0;
    double cpuFraction = 0.0;    // CPU over the tracks' total length
    struct Peer {
        QString name;
        int drumTempo005 = 0, drumTempo1Pct = 0, plainTempo005 = 0, plainTempo1Pct = 0;
        double plainBeatHits = -1.0; // -1: the peer gives no beats
        double drumBeatHits = -1.0;
    };
    double drumBeatHits = 0.0;
    std::vector<Peer> peers; // aubio tempo, aubio beat, bpm-tools
};

Summary summarise(const std::vector<TrackReport>& reports);
QString formatReport(const TrackReport& report);
QString formatSummary(const Summary& summary);

} // namespace kestrune::evaluation
