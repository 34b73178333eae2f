// Typing "garnet" into the browser's search field one letter at a time over
// 100,000 tracks on two drives. Each keystroke is timed from the moment the
// text changes to the moment the item model holds the complete result; the
// counters give p50 and p99 over every keystroke of every iteration. Each
// iteration starts from the drive list shown and an empty result cache, as
// after a change in the library.
//
// Beside it, the plain scan: one SQLite LIKE statement per keystroke over the
// same columns (title, artist, album, tempo, year) of both drives' files,
// through the SQLite API alone.
#include "Librarian/BenchTracks.h"
#include "Librarian/src/Controllers/LibrarianController.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kTracksPerDrive = 50'000;
constexpr const char* kWord = "garnet";

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "LibraryBrowser_search_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void waitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!condition())
            QThread::usleep(100);
    }
}

struct Browser
{
    Browser()
    {
        application();
        std::string pattern = "/tmp/library-browser-search-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        // The library root keeps its search columns in the user's settings.
        qputenv("XDG_CONFIG_HOME", (folder + "/config").c_str());
        map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
        map->getProperty("/Configuration/NumberOfDecks")->set(State::makeStringLiteral("2"), true);
        library = std::make_shared<librarian::Librarian>(&silent);
        for (int drive = 0; drive < 2; ++drive) {
            const std::string root = folder + "/drive" + std::to_string(drive);
            std::filesystem::create_directories(root);
            auto device = library->openDrive(root, drive == 0);
            std::vector<librarian::TrackRow> tracks;
            for (int i = 0; i < kTracksPerDrive; ++i)
                tracks.push_back(librarian::bench::taggedTrack(root, drive * kTracksPerDrive + i));
            if (library->addTracks(*device->getDatabases().front(), tracks) != 0)
                std::abort();
            files.push_back(root + "/" + librarian::Librarian::libraryFolderName + "/m.db");
        }
        jobs = kiv::makeRef<JobController>(map, nullptr);
        jobs->start();
        client = kiv::makeRef<StateNode>(nullptr, "Client", map);
        root = kiv::makeRef<LibrarianController>(client.get(), map, library, jobs);
        controller = root->collectionController();
    }
    ~Browser()
    {
        root.reset();
        jobs->stop();
        std::filesystem::remove_all(folder);
    }

    bool settled() const
    {
        const auto shown = controller->displayedCollection();
        return !controller->isQueryRunning() && shown && shown->isComplete() &&
            controller->model()->rowCount() == int(shown->getTrackCount());
    }

    // Every track of both drives, as the browser's whole-library source.
    void showAll()
    {
        controller->clearSearch();
        controller->clearTrackCollectionCache();
        CollectionJob::Settings settings;
        settings.trackCollectionType = librarian::WholeDatabase;
        settings.databaseType = 1;
        settings.sortColumns = {{0, 0}};
        controller->startNewCollectionJob(settings);
        waitFor([&] { return settled(); });
    }

    std::string folder;
    std::vector<std::string> files;
    kiv::refptr<StateMap> map;
    std::shared_ptr<librarian::Librarian> library;
    kiv::refptr<JobController> jobs;
    kiv::refptr<StateNode> client;
    kiv::refptr<LibrarianController> root;
    LibrarianCollectionController* controller = nullptr;
};

Browser& browser()
{
    static Browser instance;
    return instance;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(benchmark::State& state, const std::vector<double>& latencies, size_t found)
{
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["found"] = double(found);
}

void BM_TypingIntoTheBrowser(benchmark::State& state)
{
    Browser& b = browser();
    std::vector<double> latencies;
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.showAll();
        state.ResumeTiming();
        std::string text;
        for (const char* c = kWord; *c; ++c) {
            text += *c;
            QElapsedTimer keystroke;
            keystroke.start();
            b.controller->setSearchText(QString::fromStdString(text));
            waitFor([&] { return b.settled(); });
            latencies.push_back(double(keystroke.nsecsElapsed()) / 1e6);
        }
        found = size_t(b.controller->model()->rowCount());
    }
    report(state, latencies, found);
}

void BM_PlainLikeScan(benchmark::State& state)
{
    Browser& b = browser();
    std::vector<sqlite3*> connections;
    for (const auto& file : b.files) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            std::abort();
        connections.push_back(db);
    }
    // The columns the browser searches by default: title, artist and album
    // (MetaData types 1 to 3), the analysed tempo and the year.
    const char* sql = "SELECT t.id FROM Track t WHERE t.isExternalTrack = 0 AND t.path NOT NULL AND ("
                      "EXISTS (SELECT 1 FROM MetaData m WHERE m.id = t.id AND m.type IN (1, 2, 3) AND m.text LIKE ?1)"
                      " OR round(t.bpmAnalyzed, 1) LIKE ?1 OR t.year LIKE ?1) ORDER BY t.id";
    std::vector<double> latencies;
    size_t found = 0;
    for (auto _ : state) {
        std::string text;
        for (const char* c = kWord; *c; ++c) {
            text += *c;
            const std::string pattern = "%" + text + "%";
            QElapsedTimer keystroke;
            keystroke.start();
            found = 0;
            for (sqlite3* db : connections) {
                sqlite3_stmt* statement = nullptr;
                sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
                sqlite3_bind_text(statement, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(statement) == SQLITE_ROW)
                    ++found;
                sqlite3_finalize(statement);
            }
            latencies.push_back(double(keystroke.nsecsElapsed()) / 1e6);
        }
    }
    for (sqlite3* db : connections)
        sqlite3_close(db);
    report(state, latencies, found);
}

BENCHMARK(BM_TypingIntoTheBrowser)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainLikeScan)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
