// Kestrune, the track analyzer: beats, tempo, key, loudness and waveforms of
// one track.
//
//   Kestrune --analyze FILE [--min-bpm N --max-bpm N] [--no-key]
//       analyses FILE and prints the results.
//   Kestrune PORT [-discoPort N] [--script FILE] [--record FILE]
//       the analyzer the analysis manager starts: connects back to PORT.
#include "Analyzer/Analysis.h"
#include "Analyzer/Link/KestruneMain.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int analyzeCommand(const QStringList& args)
{
    kestrune::AnalysisSettings settings;
    QString path;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--min-bpm") && hasValue)
            settings.minTempo = args[++i].toInt();
        else if (arg == QLatin1String("--max-bpm") && hasValue)
            settings.maxTempo = args[++i].toInt();
        else if (arg == QLatin1String("--no-key"))
            settings.keyDetection = false;
        else if (path.isEmpty() && !arg.startsWith(QLatin1String("--")))
            path = arg;
        else
            return 2;
    }
    if (path.isEmpty())
        return 2;
    kestrune::AnalysisResult result;
    const kestrune::AnalysisOutcome outcome = kestrune::analyzeFile(path, settings, result);
    if (outcome != kestrune::AnalysisOutcome::Finished) {
        std::fprintf(stderr, "Kestrune: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%s\n", qPrintable(kestrune::describe(result)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--analyze")) {
        const int rc = analyzeCommand(args.mid(1));
        if (rc == 2)
            std::fprintf(stderr, "usage: Kestrune --analyze FILE [--min-bpm N --max-bpm N] [--no-key]\n");
        return rc;
    }
    if (!args.isEmpty() && !args.first().startsWith(QLatin1String("-")))
        return kestrune::runLink(args);
    std::fprintf(stderr, "usage: Kestrune --analyze FILE [--min-bpm N --max-bpm N] [--no-key]\n");
    return 2;
}
