#include "Drives/browser/FolderModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kFolders = 20000;

// One folder with kFolders subfolders, made once for the program.
const QString& bigFolder()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = dir.filePath(QStringLiteral("big"));
        QDir().mkpath(path);
        for (int i = 0; i < kFolders; ++i)
            QDir().mkdir(path + QStringLiteral("/Folder %1").arg(i, 5, 10, QLatin1Char('0')));
        return path;
    }();
    return root;
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "Drives_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Every slice of a full read, each bounded by FolderModel::kSliceMs.
void BM_GatherSlices(benchmark::State& state)
{
    const QString& root = bigFolder();
    double longestMs = 0;
    int slices = 0;
    for (auto _ : state) {
        std::shared_ptr<QDirIterator> it;
        int entries = 0;
        slices = 0;
        do {
            QElapsedTimer t;
            t.start();
            auto result = FolderModel::gather(it, root, {}, nullptr);
            longestMs = std::max(longestMs, double(t.nsecsElapsed()) / 1e6);
            entries += result.files.size();
            it = result.iterator;
            ++slices;
        } while (it);
        if (entries != kFolders)
            state.SkipWithError("not every folder was listed");
    }
    state.counters["longest_slice_ms"] = longestMs;
    state.counters["slices"] = slices;
}
BENCHMARK(BM_GatherSlices)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole listing through the model; the counter is the longest time the
// main thread spent handling one slice (rows inserted), which is what the
// user interface waits for.
void BM_ModelListing(benchmark::State& state)
{
    app();
    const QString& root = bigFolder();
    double longestMainMs = 0;
    for (auto _ : state) {
        FolderModel model;
        QElapsedTimer between;
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { between.start(); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] {
            longestMainMs = std::max(longestMainMs, double(between.nsecsElapsed()) / 1e6);
        });
        model.setRootPath(root);
        while (model.isFetching() || model.canFetchMore(QModelIndex()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (model.rowCount() != kFolders)
            state.SkipWithError("not every folder was listed");
        model.setRootPath(QString());
    }
    state.counters["longest_main_thread_ms"] = longestMainMs;
}
BENCHMARK(BM_ModelListing)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
