#include "ControlBase/Control.h"
#include "ControlBase/NotificationParams.h"

#include <benchmark/benchmark.h>

namespace {

using NX::RCPtr;

// The same object without the class-level pool: the baseline.
class HeapMoveParam : public NX::LPointParam {
public:
    HeapMoveParam(NX::IntPoint point, uint32_t modifiers, uint32_t pointerIndex)
        : LPointParam(point), mModifiers(modifiers), mPointerIndex(pointerIndex)
    {
    }
    uint32_t mModifiers;
    uint32_t mPointerIndex;
};

void BM_PooledMoveParam(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        RCPtr<NX::LPointWithModifiersParam> p(new NX::LPointWithModifiersParam({i, i}, 0, 0));
        benchmark::DoNotOptimize(p.Get());
        ++i;
    }
}
BENCHMARK(BM_PooledMoveParam);

void BM_HeapMoveParam(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        RCPtr<HeapMoveParam> p(new HeapMoveParam({i, i}, 0, 0));
        benchmark::DoNotOptimize(p.Get());
        ++i;
    }
}
BENCHMARK(BM_HeapMoveParam);

struct Listener : NX::LControl {
    using LControl::LControl;
    NX::NotificationHandlerResultCode Count(const RCPtr<NX::LNotificationDistributor>&,
                                            const NX::ConstRCPtr<NX::LNotification>&)
    {
        ++received;
        return 1;
    }
    long received = 0;
};

// A value change of a control, with its pooled parameter, to one listener.
void BM_ValueChangeToListener(benchmark::State& state)
{
    NX::LNotification::EnablePool(true);
    RCPtr<NX::LControlDescriptor> descriptor(new NX::LControlDescriptor(NX::String("Bench"), NX::String("knob")));
    RCPtr<NX::LControl> knob = NX::LControl::Create<NX::LControl>(nullptr, descriptor);
    descriptor->mName = NX::String("view");
    RCPtr<Listener> view(NX::LControl::Create<Listener>(knob, descriptor));
    view->GetNotificationHandler()->AddHandler(
        static_cast<NX::LNotificationHandler<NX::LControl>::Handler>(&Listener::Count), knob, "NID_VALUE_CHANGE", 0);
    int i = 0;
    for (auto _ : state) {
        knob->SetValue((i % 2) ? 0.25 : 0.75);
        ++i;
    }
    benchmark::DoNotOptimize(view->received);
}
BENCHMARK(BM_ValueChangeToListener);

} // namespace
