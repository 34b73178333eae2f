#include "Analyzer/evaluation/Evaluation.h"

#include "Analyzer/KeyDetector.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kestrune::evaluation {

namespace {

// Peers get this long per track before they count as failed.
constexpr int kPeerTimeoutMs = 600000;

bool readNumbers(const QJsonValue& value, std::vector<double>& out)
{
    if (!value.isArray())
        return false;
    out.clear();
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return false;
        out.push_back(v.toDouble());
    }
    return true;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs a program and returns its standard output; empty when it fails.
QByteArray runProgram(const QString& program, const QStringList& arguments, bool& ran)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ran = process.waitForStarted() && process.waitForFinished(kPeerTimeoutMs) && process.exitStatus() == QProcess::NormalExit
          && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return ran ? process.readAllStandardOutput() : QByteArray();
}

PeerResult runAubioTempo(const QString& path, const TruthTrack& truth)
{
    PeerResult r;
    const QByteArray out = runProgram(QStringLiteral("aubio"), {QStringLiteral("tempo"), path}, r.ran);
    r.bpm = foldIntoRange(parseAubioTempo(out), truth.minTempo, truth.maxTempo);
    return r;
}

PeerResult runAubioBeat(const QString& path, const TruthTrack& truth)
{
    PeerResult r;
    const QByteArray out = runProgram(QStringLiteral("aubio"), {QStringLiteral("beat"), path}, r.ran);
    r.beats = parseBeatTimes(out);
    if (r.beats.size() >= 2) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < r.beats.size(); ++i)
            gaps.push_back(r.beats[i] - r.beats[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        r.bpm = foldIntoRange(60.0 / gaps[gaps.size() / 2], truth.minTempo, truth.maxTempo);
    }
    return r;
}

// bpm-tools reads raw 32-bit float mono at 44.1 kHz; sox converts.
PeerResult runBpmTools(const QString& path, const TruthTrack& truth)
{
    PeerResult r;
    QProcess sox, bpm;
    sox.setStandardOutputProcess(&bpm);
    sox.start(QStringLiteral("sox"), {path, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                      QStringLiteral("44100"), QStringLiteral("-e"), QStringLiteral("float"),
                                      QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-")});
    bpm.start(QStringLiteral("bpm"), {QStringLiteral("-m"), QString::number(truth.minTempo), QStringLiteral("-x"),
                                      QString::number(truth.maxTempo), QStringLiteral("-f"), QStringLiteral("%0.3f")});
    r.ran = sox.waitForStarted() && bpm.waitForStarted() && sox.waitForFinished(kPeerTimeoutMs)
            && bpm.waitForFinished(kPeerTimeoutMs) && sox.exitCode() == 0 && bpm.exitCode() == 0;
    for (QProcess* p : {&sox, &bpm}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
    if (r.ran)
        r.bpm = foldIntoRange(parseBpmTools(bpm.readAllStandardOutput()), truth.minTempo, truth.maxTempo);
    return r;
}

// The whole file as planar float through the application's readers.
bool decode(const QString& path, std::vector<float>& left, std::vector<float>& right, double& rate, QString& error)
{
    auto files = std::make_shared<kivFileFactory>();
    std::unique_ptr<kivAudioFormatReader> reader = createAudioFileReader(files, path);
    if (!reader || !reader->isOpen() || reader->lengthInSamples() <= 0) {
        error = QStringLiteral("cannot decode ") + path;
        return false;
    }
    rate = reader->sampleRate();
    const int64_t length = reader->lengthInSamples();
    left.assign(std::size_t(length), 0.0f);
    right.assign(std::size_t(length), 0.0f);
    int64_t at = 0;
    while (at < length) {
        const int want = int(std::min<int64_t>(65536, length - at));
        float* dest[2] = {left.data() + at, right.data() + at};
        const int got = reader->numChannels() == 1 ? reader->readStereo(dest, at, want) : reader->readPlanar(dest, at, want, 2);
        if (got <= 0)
            break;
        at += got;
    }
    left.resize(std::size_t(at));
    right.resize(std::size_t(at));
    return at > 0;
}

// The grid's tempo at a position (frames): that of the anchors around it.
double gridTempoAt(const BeatGrid& grid, double position)
{
    const auto& anchors = grid.collection.anchors;
    auto a = grid.collection.getAnchorIteratorBeforeSamplePosition(position);
    const auto b = a + 1;
    if (b == anchors.end())
        return 0.0;
    return double(b->beatNumber - a->beatNumber) / (b->samplePosition - a->samplePosition) * grid.sampleRate * 60.0;
}

int64_t floorMod4(int64_t k)
{
    return ((k % 4) + 4) % 4;
}

} // namespace

bool readManifest(const QByteArray& json, std::vector<TruthTrack>& tracks, QString& error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("not a JSON object: ") + parse.errorString();
        return false;
    }
    const QJsonValue list = document.object().value(QStringLiteral("tracks"));
    if (!list.isArray()) {
        error = QStringLiteral("no track list");
        return false;
    }
    std::vector<TruthTrack> read;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject o = value.toObject();
        TruthTrack t;
        t.name = o.value(QStringLiteral("name")).toString();
        t.file = o.value(QStringLiteral("file")).toString();
        t.style = o.value(QStringLiteral("style")).toString();
        t.drums = o.value(QStringLiteral("drums")).toBool();
        t.intro = o.value(QStringLiteral("intro")).toDouble();
        std::vector<double> downbeats, range, key;
        const bool numbers = readNumbers(o.value(QStringLiteral("tempos")), t.tempos)
                             && readNumbers(o.value(QStringLiteral("beats")), t.beats)
                             && readNumbers(o.value(QStringLiteral("downbeats")), downbeats)
                             && readNumbers(o.value(QStringLiteral("changes")), t.changes)
                             && readNumbers(o.value(QStringLiteral("range")), range);
        const QJsonArray keyArray = o.value(QStringLiteral("key")).toArray();
        // A file name names a file in the set's folder, nothing outside it.
        if (!numbers || t.name.isEmpty() || t.file.isEmpty() || t.file.contains(QLatin1Char('/'))
            || t.file.startsWith(QLatin1Char('.')) || t.tempos.empty() || t.beats.size() < 2 || range.size() != 2
            || t.changes.size() + 1 != t.tempos.size()) {
            error = QStringLiteral("track %1: missing or malformed fields").arg(read.size());
            return false;
        }
        if (!std::is_sorted(t.beats.begin(), t.beats.end())
            || std::adjacent_find(t.beats.begin(), t.beats.end()) != t.beats.end()) {
            error = QStringLiteral("track %1: beats out of order").arg(t.name);
            return false;
        }
        for (double d : downbeats) {
            if (d < 0.0 || d >= double(t.beats.size()) || d != std::floor(d)) {
                error = QStringLiteral("track %1: bar line out of range").arg(t.name);
                return false;
            }
            t.downbeats.push_back(int(d));
        }
        for (double bpm : t.tempos) {
            if (!(bpm > 0.0)) {
                error = QStringLiteral("track %1: tempo not positive").arg(t.name);
                return false;
            }
        }
        if (!(range[0] > 0.0) || !(range[1] > range[0]) || range[1] > 1000.0) {
            error = QStringLiteral("track %1: bad tempo range").arg(t.name);
            return false;
        }
        t.minTempo = int(range[0]);
        t.maxTempo = int(range[1]);
        if (keyArray.size() == 2 && keyArray[0].isDouble()) {
            const double tonic = keyArray[0].toDouble();
            if (tonic >= 0.0 && tonic < 12.0 && tonic == std::floor(tonic)) {
                t.keyTonic = int(tonic);
                t.keyMinor = keyArray[1].toBool();
            }
        }
        read.push_back(std::move(t));
    }
    tracks = std::move(read);
    return true;
}

double foldIntoRange(double bpm, int minTempo, int maxTempo)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm) || minTempo <= 0 || maxTempo < minTempo)
        return bpm;
    double folded = bpm;
    for (int i = 0; i < 8 && folded < minTempo; ++i)
        folded *= 2.0;
    for (int i = 0; i < 8 && folded > maxTempo; ++i)
        folded /= 2.0;
    return folded >= minTempo && folded <= maxTempo ? folded : bpm;
}

double parseAubioTempo(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && words[1] == "bpm") {
            bool ok = false;
            const double bpm = words[0].toDouble(&ok);
            if (ok && std::isfinite(bpm) && bpm > 0.0)
                return bpm;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

double parseBpmTools(const QByteArray& output)
{
    bool ok = false;
    const double bpm = output.trimmed().toDouble(&ok);
    return ok && std::isfinite(bpm) && bpm > 0.0 ? bpm : std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> parseBeatTimes(const QByteArray& output)
{
    std::vector<double> beats;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray word = line.trimmed();
        if (word.isEmpty())
            continue;
        bool ok = false;
        const double t = word.toDouble(&ok);
        if (!ok || !std::isfinite(t) || t < 0.0 || (!beats.empty() && t <= beats.back()))
            return {};
        beats.push_back(t);
    }
    return beats;
}

GridScore scoreGrid(const BeatGrid& grid, const TruthTrack& truth, double rate)
{
    GridScore s;
    // Tempo: in the middle of each true stretch.
    s.tempoError = 0.0;
    for (std::size_t i = 0; i < truth.tempos.size(); ++i) {
        const double from = i == 0 ? truth.beats.front() : truth.changes[i - 1];
        const double to = i < truth.changes.size() ? truth.changes[i] : truth.beats.back();
        const double bpm = gridTempoAt(grid, 0.5 * (from + to) * rate);
        s.tempoError = std::max(s.tempoError, std::abs(bpm - truth.tempos[i]));
    }
    // Every true beat against the grid's beat nearest it.
    std::vector<int64_t> numbers;
    s.worstBeatMs = 0.0;
    int within = 0;
    s.countsInOrder = true;
    for (double t : truth.beats) {
        const double position = t * rate;
        const double beat = grid.sampleToBeat(position);
        const auto n = static_cast<int64_t>(std::llround(beat));
        const double ms = std::abs(grid.beatToSample(double(n)) - position) / rate * 1000.0;
        s.worstBeatMs = std::max(s.worstBeatMs, ms);
        within += ms <= 10.0 ? 1 : 0;
        if (!numbers.empty() && n != numbers.back() + 1)
            s.countsInOrder = false;
        numbers.push_back(n);
    }
    s.beatsWithin10Ms = double(within) / double(truth.beats.size());
    int onBars = 0;
    for (int d : truth.downbeats)
        onBars += floorMod4(numbers[std::size_t(d)]) == 0 ? 1 : 0;
    s.downbeatShare = truth.downbeats.empty() ? 0.0 : double(onBars) / double(truth.downbeats.size());
    // Anchors inside the track are changes of tempo.
    const auto& anchors = grid.collection.anchors;
    std::vector<bool> matched(anchors.size(), false);
    for (double change : truth.changes) {
        const double beat = 60.0 / truth.tempos.back() * rate;
        for (std::size_t i = 1; i + 1 < anchors.size(); ++i) {
            if (!matched[i] && std::abs(anchors[i].samplePosition - change * rate) <= beat) {
                matched[i] = true;
                ++s.changesFound;
                break;
            }
        }
    }
    for (std::size_t i = 1; i + 1 < anchors.size(); ++i)
        s.falseChanges += matched[i] ? 0 : 1;
    return s;
}

double beatHitShare(const std::vector<double>& reported, const TruthTrack& truth)
{
    if (reported.empty())
        return 0.0;
    int hits = 0;
    for (double t : truth.beats) {
        const auto it = std::lower_bound(reported.begin(), reported.end(), t);
        double nearest = std::numeric_limits<double>::infinity();
        if (it != reported.end())
            nearest = *it - t;
        if (it != reported.begin())
            nearest = std::min(nearest, t - *(it - 1));
        hits += nearest <= 0.010 ? 1 : 0;
    }
    return double(hits) / double(truth.beats.size());
}

std::vector<TrackReport> evaluate(const std::vector<TruthTrack>& tracks, const QString& directory, const Options& options)
{
    std::vector<TrackReport> reports;
    const QDir dir(directory);
    for (const TruthTrack& truth : tracks) {
        if (options.filter && !options.filter(truth))
            continue;
        TrackReport r;
        r.truth = truth;
        const QString path = dir.filePath(truth.file);
        AnalysisSettings settings;
        settings.minTempo = truth.minTempo;
        settings.maxTempo = truth.maxTempo;
        AnalysisResult result;
        const double cpu = threadCpuSeconds();
        const AnalysisOutcome outcome = analyzeFile(path, settings, result);
        r.cpuSeconds = threadCpuSeconds() - cpu;
        r.analysed = outcome == AnalysisOutcome::Finished && result.grid;
        r.error = result.error;
        if (r.analysed) {
            r.seconds = double(result.lengthInFrames) / result.sampleRate;
            r.gridReadsBack = bool(BeatGrid::fromByteArray(result.beatData()));
            r.ours = scoreGrid(*result.grid, truth, result.sampleRate);
            r.ourBpm = result.bpm;
        }
        r.ourKey = result.key;
        r.expectedKey = truth.keyTonic >= 0 ? keyIndexOf(truth.keyTonic, truth.keyMinor) : -1;
        if (options.peers) {
            r.aubioTempo = runAubioTempo(path, truth);
            r.aubioBeat = runAubioBeat(path, truth);
            r.aubioBeatHits = beatHitShare(r.aubioBeat.beats, truth);
            r.bpmTools = runBpmTools(path, truth);
        }
        if (options.done)
            options.done(r);
        reports.push_back(std::move(r));
    }
    return reports;
}

std::vector<ShiftScore> shiftScores(const TruthTrack& truth, const QString& directory, const std::vector<double>& shifts,
                                    QString& error)
{
    std::vector<ShiftScore> scores;
    std::vector<float> left, right;
    double rate = 0.0;
    if (!decode(QDir(directory).filePath(truth.file), left, right, rate, error))
        return scores;
    AnalysisSettings settings;
    settings.minTempo = truth.minTempo;
    settings.maxTempo = truth.maxTempo;
    auto analyse = [&](double shift, AnalysisResult& result) {
        const auto pad = std::size_t(std::llround(shift * rate));
        std::vector<float> l(pad, 0.0f), r(pad, 0.0f);
        l.insert(l.end(), left.begin(), left.end());
        r.insert(r.end(), right.begin(), right.end());
        const float* channels[2] = {l.data(), r.data()};
        return analyzePcm(channels, 2, int64_t(l.size()), rate, settings, result) == AnalysisOutcome::Finished && result.grid;
    };
    AnalysisResult base;
    if (!analyse(0.0, base)) {
        error = QStringLiteral("no grid for ") + truth.name;
        return scores;
    }
    for (double shift : shifts) {
        ShiftScore s;
        s.shiftSeconds = shift;
        AnalysisResult moved;
        if (analyse(shift, moved)) {
            const double pad = double(std::llround(shift * rate));
            s.worstMs = 0.0;
            s.sameBars = true;
            for (double t : truth.beats) {
                const double p = t * rate;
                const auto a = std::llround(base.grid->sampleToBeat(p));
                const auto b = std::llround(moved.grid->sampleToBeat(p + pad));
                const double d = moved.grid->beatToSample(double(b)) - pad - base.grid->beatToSample(double(a));
                s.worstMs = std::max(s.worstMs, std::abs(d) / rate * 1000.0);
                if (floorMod4(a) != floorMod4(b))
                    s.sameBars = false;
            }
            s.sameAnchorCount = moved.grid->collection.anchors.size() == base.grid->collection.anchors.size();
        }
        scores.push_back(s);
    }
    return scores;
}

Summary summarise(const std::vector<TrackReport>& reports)
{
    Summary s;
    s.peers.resize(3);
    s.peers[0].name = QStringLiteral("aubio tempo");
    s.peers[1].name = QStringLiteral("aubio beat");
    s.peers[2].name = QStringLiteral("bpm-tools");
    double cpu = 0.0, seconds = 0.0, plainHits = 0.0, drumHits = 0.0;
    double peerPlainHits = 0.0, peerDrumHits = 0.0;
    for (const TrackReport& r : reports) {
        s.analysed += r.analysed ? 1 : 0;
        s.gridsRead += r.gridReadsBack ? 1 : 0;
        cpu += r.cpuSeconds;
        seconds += r.seconds;
        if (r.expectedKey >= 0) {
            ++s.keyTracks;
            s.keysExact += r.ourKey == r.expectedKey ? 1 : 0;
        }
        const TruthTrack& t = r.truth;
        const PeerResult* peers[3] = {&r.aubioTempo, &r.aubioBeat, &r.bpmTools};
        auto peerWithin = [&](const PeerResult& p, double bpm) {
            return std::isfinite(p.bpm) && std::abs(p.bpm - t.tempos.front()) <= bpm;
        };
        if (!t.constantTempo()) {
            ++s.changeTracks;
            s.changesExpected += int(t.changes.size());
            s.changesFound += r.ours.changesFound;
            s.falseChanges += r.ours.falseChanges;
            s.changeTracksRight += r.ours.changesFound == int(t.changes.size()) && r.ours.falseChanges == 0
                                           && r.ours.everyBeatWithin10Ms()
                                       ? 1
                                       : 0;
            continue;
        }
        s.constantFalseChanges += r.ours.falseChanges;
        const double onePercent = t.tempos.front() * 0.01;
        // The counts of the track's kind: with drums or without.
        const bool d = t.drums;
        ++(d ? s.drumTracks : s.plainTracks);
        (d ? s.drumTempo005 : s.plainTempo005) += r.ours.tempoWithin(0.05) ? 1 : 0;
        (d ? s.drumTempo1Pct : s.plainTempo1Pct) += r.ours.tempoWithin(onePercent) ? 1 : 0;
        (d ? s.drumEveryBeat : s.plainEveryBeat) += r.ours.everyBeatWithin10Ms() ? 1 : 0;
        (d ? s.drumDownbeat : s.plainDownbeat) += r.ours.downbeatRight() ? 1 : 0;
        (d ? drumHits : plainHits) += r.ours.beatsWithin10Ms;
        (d ? peerDrumHits : peerPlainHits) += r.aubioBeatHits;
        for (std::size_t p = 0; p < 3; ++p) {
            Summary::Peer& peer = s.peers[p];
            (d ? peer.drumTempo005 : peer.plainTempo005) += peerWithin(*peers[p], 0.05) ? 1 : 0;
            (d ? peer.drumTempo1Pct : peer.plainTempo1Pct) += peerWithin(*peers[p], onePercent) ? 1 : 0;
        }
    }
    s.cpuFraction = seconds > 0.0 ? cpu / seconds : 0.0;
    s.drumBeatHits = s.drumTracks ? drumHits / s.drumTracks : 0.0;
    s.plainBeatHits = s.plainTracks ? plainHits / s.plainTracks : 0.0;
    s.peers[1].drumBeatHits = s.drumTracks ? peerDrumHits / s.drumTracks : 0.0;
    s.peers[1].plainBeatHits = s.plainTracks ? peerPlainHits / s.plainTracks : 0.0;
    return s;
}

QString formatReport(const TrackReport& r)
{
    auto bpmText = [](double bpm) { return std::isfinite(bpm) ? QString::number(bpm, 'f', 3) : QStringLiteral("-"); };
    QStringList tempos;
    for (double t : r.truth.tempos)
        tempos << QString::number(t, 'f', 3);
    QString line = QStringLiteral("%1  true %2  ours %3 (err %4, worst beat %5 ms, hits %6%, bars %7%, changes %8/%9 +%10, key %11/%12, grid %13)")
                       .arg(r.truth.name, -22)
                       .arg(tempos.join(QLatin1Char('>')))
                       .arg(bpmText(r.ourBpm))
                       .arg(r.ours.tempoError, 0, 'f', 3)
                       .arg(r.ours.countsInOrder ? QString::number(r.ours.worstBeatMs, 'f', 1) : QStringLiteral("slip"))
                       .arg(r.ours.beatsWithin10Ms * 100.0, 0, 'f', 0)
                       .arg(r.ours.downbeatShare * 100.0, 0, 'f', 0)
                       .arg(r.ours.changesFound)
                       .arg(r.truth.changes.size())
                       .arg(r.ours.falseChanges)
                       .arg(r.ourKey)
                       .arg(r.expectedKey)
                       .arg(r.gridReadsBack ? QStringLiteral("ok") : QStringLiteral("REFUSED"));
    if (r.aubioTempo.ran || r.bpmTools.ran || r.aubioBeat.ran) {
        line += QStringLiteral("  | aubio tempo %1, aubio beat %2 (hits %3%), bpm-tools %4")
                    .arg(bpmText(r.aubioTempo.bpm))
                    .arg(bpmText(r.aubioBeat.bpm))
                    .arg(r.aubioBeatHits * 100.0, 0, 'f', 0)
                    .arg(bpmText(r.bpmTools.bpm));
    }
    if (!r.error.isEmpty())
        line += QStringLiteral("  error: ") + r.error;
    return line;
}

QString formatSummary(const Summary& s)
{
    auto pct = [](int n, int of) { return of ? QString::number(100.0 * n / of, 'f', 1) + QLatin1Char('%') : QStringLiteral("-"); };
    QStringList lines;
    lines << QStringLiteral("tracks analysed: %1, grids the deck reads: %2, CPU %3% of the tracks' length")
                 .arg(s.analysed)
                 .arg(s.gridsRead)
                 .arg(s.cpuFraction * 100.0, 0, 'f', 3);
    // One table: ours, then each peer's tempo and beats.
    struct Row {
        int tempo005, tempo1Pct, everyBeat, downbeat;
        double beatHits; // negative: no beats
    };
    auto table = [&](const QString& title, int tracks, const Row& ours, const std::vector<Row>& peers) {
        lines << QStringLiteral("%1 (%2 tracks):").arg(title).arg(tracks);
        lines << QStringLiteral("  %1 %2 %3 %4 %5")
                     .arg(QString(), -14)
                     .arg(QStringLiteral("+-0.05 BPM"), 12)
                     .arg(QStringLiteral("+-1 %"), 8)
                     .arg(QStringLiteral("every beat 10 ms"), 18)
                     .arg(QStringLiteral("downbeat / beats hit"), 22);
        auto row = [&](const QString& name, const Row& r, bool grid) {
            const QString hits = r.beatHits >= 0.0 ? QString::number(r.beatHits * 100.0, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
            lines << QStringLiteral("  %1 %2 %3 %4 %5")
                         .arg(name, -14)
                         .arg(pct(r.tempo005, tracks), 12)
                         .arg(pct(r.tempo1Pct, tracks), 8)
                         .arg(grid ? pct(r.everyBeat, tracks) : QStringLiteral("-"), 18)
                         .arg((grid ? pct(r.downbeat, tracks) : QStringLiteral("-")) + QStringLiteral(" / ") + hits, 22);
        };
        row(QStringLiteral("Kestrune"), ours, true);
        for (std::size_t p = 0; p < peers.size(); ++p)
            row(s.peers[p].name, peers[p], false);
    };
    std::vector<Row> drumPeers, plainPeers;
    for (const Summary::Peer& p : s.peers) {
        drumPeers.push_back({p.drumTempo005, p.drumTempo1Pct, 0, 0, p.drumBeatHits});
        plainPeers.push_back({p.plainTempo005, p.plainTempo1Pct, 0, 0, p.plainBeatHits});
    }
    table(QStringLiteral("constant tempo with drums"), s.drumTracks,
          {s.drumTempo005, s.drumTempo1Pct, s.drumEveryBeat, s.drumDownbeat, s.drumBeatHits}, drumPeers);
    table(QStringLiteral("constant tempo without drums"), s.plainTracks,
          {s.plainTempo005, s.plainTempo1Pct, s.plainEveryBeat, s.plainDownbeat, s.plainBeatHits}, plainPeers);
    lines << QStringLiteral("tempo changes: %1 of %2 found within one beat, %3 false; tracks right throughout: %4 of %5; anchors added on constant tracks: %6")
                 .arg(s.changesFound)
                 .arg(s.changesExpected)
                 .arg(s.falseChanges)
                 .arg(s.changeTracksRight)
                 .arg(s.changeTracks)
                 .arg(s.constantFalseChanges);
    lines << QStringLiteral("keys: %1 exact of %2 (%3)").arg(s.keysExact).arg(s.keyTracks).arg(pct(s.keysExact, s.keyTracks));
    return lines.join(QLatin1Char('\n'));
}

} // namespace kestrune::evaluation
