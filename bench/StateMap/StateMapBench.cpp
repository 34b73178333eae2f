// Each state-map figure runs beside its baseline in the same binary:
//   lookup by path        vs  QHash<QByteArray, kiv::refptr<Property>> of the same keys
//   (also from 1 and 4 threads on one shared map and one shared hash)
//   property set (N obs)  vs  a value under a mutex with N std::function callbacks
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QByteArray>
#include <QHash>

#include <benchmark/benchmark.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPathCount = 1024;

std::vector<std::string> makePaths()
{
    std::vector<std::string> paths;
    paths.reserve(kPathCount);
    for (int i = 0; i < kPathCount; ++i)
        paths.push_back("/Rovuve/Deck" + std::to_string(i % 4 + 1) + "/Control" + std::to_string(i) + "/Value");
    return paths;
}

kiv::refptr<StateMap> makeMap()
{
    return kiv::refptr<StateMap>(kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>()));
}

void BM_StateMapLookup(benchmark::State& state)
{
    const std::vector<std::string> paths = makePaths();
    const kiv::refptr<StateMap> map = makeMap();
    for (const std::string& path : paths)
        map->getProperty(path);
    size_t i = 0;
    for (auto _ : state) {
        kiv::refptr<Property> property = map->getProperty(paths[i++ & (kPathCount - 1)]);
        benchmark::DoNotOptimize(property.get());
    }
}
BENCHMARK(BM_StateMapLookup);

// Baseline: the same keys mapped to the same properties, and each lookup hands
// out a counted copy as getProperty must (a lookup's result may outlive any
// later change of the table). Comparing against a table of raw pointers would
// charge the map for the reference count it cannot skip.
void BM_QHashLookupBaseline(benchmark::State& state)
{
    const std::vector<std::string> paths = makePaths();
    const kiv::refptr<StateMap> map = makeMap();
    QHash<QByteArray, kiv::refptr<Property>> table;
    std::vector<QByteArray> keys;
    for (const std::string& path : paths) {
        keys.push_back(QByteArray::fromStdString(path));
        table.insert(keys.back(), map->getProperty(path));
    }
    size_t i = 0;
    for (auto _ : state) {
        kiv::refptr<Property> property = table.value(keys[i++ & (kPathCount - 1)]);
        benchmark::DoNotOptimize(property.get());
    }
}
BENCHMARK(BM_QHashLookupBaseline);

// Lookups from several threads at once (scripts, engine, UI): one shared map
// and one shared hash; thread 0 builds them before the threads start timing.
struct SharedTables
{
    std::vector<std::string> paths;
    std::vector<QByteArray> keys;
    kiv::refptr<StateMap> map;
    QHash<QByteArray, kiv::refptr<Property>> hash;
};
SharedTables* g_shared = nullptr;

void setUpShared(const benchmark::State& state)
{
    if (state.thread_index() != 0)
        return;
    g_shared = new SharedTables{makePaths(), {}, makeMap(), {}};
    for (const std::string& path : g_shared->paths) {
        g_shared->keys.push_back(QByteArray::fromStdString(path));
        g_shared->hash.insert(g_shared->keys.back(), g_shared->map->getProperty(path));
    }
}

void tearDownShared(const benchmark::State& state)
{
    if (state.thread_index() != 0)
        return;
    delete g_shared;
    g_shared = nullptr;
}

void BM_StateMapLookupThreads(benchmark::State& state)
{
    setUpShared(state);
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state) {
        kiv::refptr<Property> property = g_shared->map->getProperty(g_shared->paths[i++ & (kPathCount - 1)]);
        benchmark::DoNotOptimize(property.get());
    }
    tearDownShared(state);
}
BENCHMARK(BM_StateMapLookupThreads)->Threads(1)->Threads(4);

void BM_QHashLookupBaselineThreads(benchmark::State& state)
{
    setUpShared(state);
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state) {
        kiv::refptr<Property> property = g_shared->hash.value(g_shared->keys[i++ & (kPathCount - 1)]);
        benchmark::DoNotOptimize(property.get());
    }
    tearDownShared(state);
}
BENCHMARK(BM_QHashLookupBaselineThreads)->Threads(1)->Threads(4);

class CountingObserver : public Property::Observer, public kiv::refcounted
{
public:
    void stateChanged(Property*) override { ++calls; }
    int64_t calls = 0;
};

std::vector<kiv::refptr<CountingObserver>> addObservers(Property& property, int64_t count)
{
    std::vector<kiv::refptr<CountingObserver>> observers;
    for (int64_t n = 0; n < count; ++n) {
        observers.push_back(kiv::makeRef<CountingObserver>());
        property.addObserver(observers.back().get());
    }
    return observers;
}

// A committed write: Property::set with notification, as every translator
// write ends.
void BM_PropertySet(benchmark::State& state)
{
    const kiv::refptr<StateMap> map = makeMap();
    const kiv::refptr<Property> property = map->createProperty("/Rovuve/Deck1/Play", State::makeTwoState("a", "b", 0), true);
    const auto observers = addObservers(*property, state.range(0));
    const State on = State::makeTwoStateWithValue(1, 0, "a", "b", 0);
    const State off = State::makeTwoState("a", "b", 0);
    bool flip = false;
    for (auto _ : state) {
        property->set((flip = !flip) ? on : off, true);
    }
}
BENCHMARK(BM_PropertySet)->Arg(0)->Arg(1)->Arg(4);

// The full request path of a translator setter: request State, filters
// check, applyRequest with a copied payload, commit, observers, signals.
void BM_TwoStateToggle(benchmark::State& state)
{
    const kiv::refptr<StateMap> map = makeMap();
    const kiv::refptr<Property> property = map->createProperty("/Rovuve/Deck1/Sync", State::makeTwoState("a", "b", 0), true);
    const auto observers = addObservers(*property, state.range(0));
    const kiv::refptr<TwoStateTranslator> translator = property->getTranslator<TwoStateTranslator>();
    bool flip = false;
    for (auto _ : state)
        translator->toggle(flip = !flip);
}
BENCHMARK(BM_TwoStateToggle)->Arg(0)->Arg(1)->Arg(4);

// Baseline: a shared value under a mutex that calls plain callbacks.
void BM_MutexCallbackBaseline(benchmark::State& state)
{
    struct Value
    {
        std::mutex mutex;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::vector<std::function<void()>> callbacks;
    } value;
    int64_t calls = 0;
    for (int64_t n = 0; n < state.range(0); ++n)
        value.callbacks.push_back([&calls] { ++calls; });
    const auto on = std::make_shared<const std::vector<uint8_t>>(160, 1);
    const auto off = std::make_shared<const std::vector<uint8_t>>(160, 0);
    bool flip = false;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(value.mutex);
            value.bytes = (flip = !flip) ? on : off;
        }
        for (const auto& callback : value.callbacks)
            callback();
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_MutexCallbackBaseline)->Arg(0)->Arg(1)->Arg(4);

} // namespace
