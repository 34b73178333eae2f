// Start-up time to the event loop: OrvaneApp::initialize on the desktop
// configuration (the internal library in the music folder of the internal
// drive) with a library of 10,000 tracks, built once through the library's
// own API. Each repetition starts in a fresh process state of the shell and
// reopens the same library, as a restart of the unit does.
#include "Orvane/ApplicationLifetime.h"
#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/QmlTypeRegistration.h"

#include "Assignments/Assignments.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kTracks = 10'000;

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

// The library the shell opens at start: "<music folder>/Solvar Library".
bool buildLibrary(const QString& musicFolder)
{
    QDir().mkpath(musicFolder);
    auto library = std::make_shared<librarian::Librarian>(&silent);
    const auto drive = library->openDrive(QFile::encodeName(musicFolder).toStdString(), true);
    if (!drive)
        return false;
    const auto database = drive->databaseWithFlags(librarian::DATABASE_TYPE_NORMAL);
    if (!database)
        return false;
    std::vector<librarian::TrackRow> tracks(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        auto& track = tracks[size_t(i)];
        const std::string name = "Track " + std::to_string(i) + ".flac";
        track.path.set(QFile::encodeName(musicFolder).toStdString() + "/Artist " + std::to_string(i % 300) + "/" + name);
        track.filename.set(name);
        track.setText("title", "Title " + std::to_string(i));
        track.length.set(180 + i % 240);
        track.bpmAnalyzed.set(90.0 + i % 80);
        track.year.set(1970 + i % 55);
        track.fileBytes.set(30'000'000LL + i);
    }
    return library->addTracks(*database, tracks) == 0;
}

void BM_StartupToEventLoop(benchmark::State& state)
{
    QTemporaryDir root;
    qputenv("ORVANE_ROOT", QFile::encodeName(root.path()));
    if (!buildLibrary(OrvanePaths::musicFolder())) {
        state.SkipWithError("the 10,000-track library could not be built");
        return;
    }
    OrvaneApp::Options options;
    options.configuration = QStringLiteral("Desktop");
    options.noSplashScreen = true;
    for (auto _ : state) {
        auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
        if (!app->initialize())
            state.SkipWithError("the bring-up failed");
        state.PauseTiming();
        if (app->client()->drives().empty() || !app->client()->drives().front()->hasTracks())
            state.SkipWithError("the internal library was not opened with its tracks");
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tracks"] = kTracks;
    qunsetenv("ORVANE_ROOT");
}
BENCHMARK(BM_StartupToEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("KIV_REALTIME", "off");
    OrvaneApplication app(argc, argv);
    registerOrvaneResources();
    registerAssignmentTypes();
    registerQmlTypes();
    setApplicationIdentity();
    CommandLineArgumentParser parser;
    app.setProperty(CommandLineArgumentParser::applicationPropertyName(), QVariant::fromValue(&parser));
    parser.parse(QStringList{QStringLiteral("Orvane_startup_bench")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
