// orvane-render IN OUT [--speed F] [--keylock] [--rate HZ]
//               [--backing r2|r3|r3short|soundtouch|r2fast|r3shortfast]:
// plays an audio file through a deck's reader chain and position-modifier
// stack at a tempo factor, with or without key lock, and writes what the
// deck would sound like as a 32-bit float WAV file.
#include "Render/TrackRender.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: orvane-render IN OUT [--speed F] [--keylock] "
                         "[--backing r2|r3|r3short|soundtouch|r2fast|r3shortfast] [--rate HZ]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    RenderSettings settings = defaultRenderSettings();
    QStringList paths;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--keylock")) {
            settings.keyLock = true;
        } else if (arg == QLatin1String("--speed") && hasValue) {
            settings.speed = args.at(++i).toDouble(&ok);
        } else if (arg == QLatin1String("--rate") && hasValue) {
            settings.outputRate = args.at(++i).toInt(&ok);
            ok = ok && settings.outputRate >= 8000 && settings.outputRate <= 384000;
        } else if (arg == QLatin1String("--backing") && hasValue) {
            ok = backingFromName(args.at(++i), settings.backing);
        } else if (arg.startsWith(QLatin1String("--"))) {
            ok = false;
        } else {
            paths << arg;
        }
        if (!ok)
            return usage();
    }
    if (paths.size() != 2)
        return usage();
    settings.input = paths.at(0);
    settings.output = paths.at(1);
    const RenderResult result = renderTrack(settings);
    if (!result.ok) {
        std::fprintf(stderr, "orvane-render: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("rendered %lld frames at %d Hz from %lld input frames%s\n",
                static_cast<long long>(result.outputFrames), result.sampleRate,
                static_cast<long long>(result.inputFrames),
                result.faults ? qPrintable(QStringLiteral(" (%1 render faults)").arg(result.faults)) : "");
    return 0;
}
