// kestrune-evaluate: the analyzer's scores on a rendered set of tracks with
// known truth, beside the peers' (aubio tempo, aubio beat, bpm-tools).
//
//   kestrune-evaluate SET_DIR [--no-peers] [--only NAME]...
//
// SET_DIR holds the WAV files and manifest.json that
// tests/generators/make_tracks.py writes (--set full for the whole set with
// the 20-minute track). Prints a line per track, then the summary and how the
// grid of the first constant drum track moves when the audio is shifted.
#include "Analyzer/evaluation/Evaluation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace kestrune::evaluation;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options options;
    QStringList only;
    QString directory;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-peers"))
            options.peers = false;
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only << args[++i];
        else if (directory.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            directory = args[i];
        else
            directory.clear(), args.clear();
    }
    if (directory.isEmpty()) {
        std::fprintf(stderr, "usage: kestrune-evaluate SET_DIR [--no-peers] [--only NAME]...\n");
        return 2;
    }
    QFile file(QDir(directory).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrune-evaluate: no manifest in %s\n", qPrintable(directory));
        return 1;
    }
    std::vector<TruthTrack> tracks;
    QString error;
    if (!readManifest(file.readAll(), tracks, error)) {
        std::fprintf(stderr, "kestrune-evaluate: %s\n", qPrintable(error));
        return 1;
    }
    if (!only.isEmpty())
        options.filter = [&](const TruthTrack& t) { return only.contains(t.name); };
    options.done = [](const TrackReport& r) {
        std::printf("%s\n", qPrintable(formatReport(r)));
        std::fflush(stdout);
    };
    const std::vector<TrackReport> reports = evaluate(tracks, directory, options);
    std::printf("\n%s\n", qPrintable(formatSummary(summarise(reports))));
    for (const TruthTrack& t : tracks) {
        if (!t.drums || !t.constantTempo() || t.intro > 0.0 || (options.filter && !options.filter(t)))
            continue;
        const double beat = 60.0 / t.tempos.front();
        const std::vector<double> shifts = {0.013 * beat, 0.25 * beat, 0.5 * beat, 0.77 * beat, 0.999 * beat, 10.0};
        const std::vector<ShiftScore> scores = shiftScores(t, directory, shifts, error);
        std::printf("shifted copies of %s (the last after 10 s of silence):", qPrintable(t.name));
        for (const ShiftScore& s : scores)
            std::printf(" %.3f s: %.2f ms%s%s;", s.shiftSeconds, s.worstMs, s.sameBars ? "" : " BARS MOVED",
                        s.sameAnchorCount ? "" : " ANCHORS DIFFER");
        std::printf("\n");
        break;
    }
    return 0;
}
