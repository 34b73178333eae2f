// kiv::refptr against std::shared_ptr, each measured in the same run: copy
// and release of a pointer to a live object (the count never reaches zero),
// uncontended and with threads sharing one object, and locking a weak link.
#include "kivUtils/Refcounted.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Payload : kiv::refcounted
{
    int value = 1;
};

struct PlainPayload
{
    int value = 1;
};

// Copies and releases a pointer to one object that the threads of a
// contended run share; thread 0 sets it up and clears it.
template <class Pointer, class Make>
void copyRelease(benchmark::State& state, Pointer& shared, Make make)
{
    if (state.thread_index() == 0)
        shared = make();
    for (auto _ : state) {
        Pointer copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
    if (state.thread_index() == 0)
        shared.reset();
}

kiv::refptr<Payload> g_shared;
std::shared_ptr<PlainPayload> g_sharedStd;

void BM_RefptrCopyRelease(benchmark::State& state)
{
    copyRelease(state, g_shared, [] { return kiv::makeRef<Payload>(); });
}
BENCHMARK(BM_RefptrCopyRelease)->Threads(1)->Threads(2);

void BM_SharedPtrCopyRelease(benchmark::State& state)
{
    copyRelease(state, g_sharedStd, [] { return std::make_shared<PlainPayload>(); });
}
BENCHMARK(BM_SharedPtrCopyRelease)->Threads(1)->Threads(2);

void BM_RefptrLockWeak(benchmark::State& state)
{
    const kiv::refptr<Payload> object = kiv::makeRef<Payload>();
    const kiv::WeakLink link(object);
    for (auto _ : state) {
        kiv::refptr<Payload> locked = link.lock<Payload>();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_RefptrLockWeak);

void BM_WeakPtrLock(benchmark::State& state)
{
    const auto object = std::make_shared<PlainPayload>();
    const std::weak_ptr<PlainPayload> link = object;
    for (auto _ : state) {
        std::shared_ptr<PlainPayload> locked = link.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_WeakPtrLock);

} // namespace
