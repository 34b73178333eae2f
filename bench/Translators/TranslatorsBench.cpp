// What a value change costs on the writer's thread, compared with the floor
// of any shared write (one atomic store):
// - a continuous value set through the state map (snapshot, request, filters
//   none, applyRequest with its copy-on-write payload, commit, signals);
// - one 72-byte position record pushed into and popped from the deck ring.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>

namespace {

kiv::refptr<StateMap> makeBenchMap()
{
    using F = TranslatorFactory;
    return kiv::refptr<StateMap>(kiv::makeRef<OrvaneStateMap>(kiv::refptr<TranslatorFactory>(
        kiv::makeRef<TranslatorFactory>(std::initializer_list<F::Entry>{
            {StateType::NormalizedFloat, F::create<NormalizedFloatTranslator>, nullptr},
            {StateType::LockFreeRingBuffer, F::create<LockFreeRingBufferTranslator>, nullptr},
        }))));
}

void BM_AtomicFloatStore(benchmark::State& state)
{
    std::atomic<float> value{0.0f};
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.25f : 0.75f;
        value.store(v);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_AtomicFloatStore);

void BM_ContinuousSetValueThroughStateMap(benchmark::State& state)
{
    const kiv::refptr<StateMap> map = makeBenchMap();
    const kiv::refptr<Property> property = map->createProperty(
        "/Bench/Fader", State::makeContinuousValue("%.2f", 0, nullptr, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f), true);
    const kiv::refptr<NormalizedFloatTranslator> fader = property->getTranslator<NormalizedFloatTranslator>();
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.25f : 0.75f;
        fader->setValue(v);
    }
    benchmark::DoNotOptimize(fader->value());
}
BENCHMARK(BM_ContinuousSetValueThroughStateMap);

void BM_ContinuousSnapshotRead(benchmark::State& state)
{
    const kiv::refptr<StateMap> map = makeBenchMap();
    const kiv::refptr<Property> property = map->createProperty(
        "/Bench/Fader", State::makeContinuousValue("%.2f", 0, nullptr, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f), true);
    const kiv::refptr<NormalizedFloatTranslator> fader = property->getTranslator<NormalizedFloatTranslator>();
    for (auto _ : state)
        benchmark::DoNotOptimize(fader->value());
}
BENCHMARK(BM_ContinuousSnapshotRead);

struct PositionRecord
{
    std::array<uint8_t, 72> bytes;
};

void BM_RingPushPop(benchmark::State& state)
{
    const State ring = LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes);
    PositionRecord in{};
    PositionRecord out{};
    for (auto _ : state) {
        in.bytes[0]++;
        LockFreeRingBufferTranslator::writeRecord(ring, &in, sizeof(in));
        LockFreeRingBufferTranslator::readRecord(ring, &out, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RingPushPop);

// The translator's own entry points take a snapshot of the State each call.
void BM_RingPushPopThroughTranslator(benchmark::State& state)
{
    const kiv::refptr<StateMap> map = makeBenchMap();
    const kiv::refptr<Property> property = map->createProperty(
        "/Private/Deck1/SamplePosition",
        LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes), true);
    const kiv::refptr<LockFreeRingBufferTranslator> ring = property->getTranslator<LockFreeRingBufferTranslator>();
    PositionRecord in{};
    PositionRecord out{};
    for (auto _ : state) {
        in.bytes[0]++;
        ring->write(&in, sizeof(in));
        ring->read(&out, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RingPushPopThroughTranslator);

} // namespace
