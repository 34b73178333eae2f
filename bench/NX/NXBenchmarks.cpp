#include "Notification/NotificationCenter.h"
#include "Notification/NotificationDistributor.h"
#include "Utilities/Storage/StringT.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Texts long enough that std::string leaves its inline buffer.
const char* const kText = "The quick brown fox jumps over the lazy dog, twice over.";

void BM_NXStringCopy(benchmark::State& state)
{
    const NX::String source(kText);
    for (auto _ : state) {
        NX::String copy(source);
        benchmark::DoNotOptimize(copy.GetCStr());
    }
}
BENCHMARK(BM_NXStringCopy);

void BM_StdStringCopy(benchmark::State& state)
{
    const std::string source(kText);
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringCopy);

void BM_NXStringAppend(benchmark::State& state)
{
    const NX::String piece("abcdefgh");
    for (auto _ : state) {
        NX::String text;
        for (int i = 0; i < state.range(0); ++i)
            text.Append(piece);
        benchmark::DoNotOptimize(text.GetCStr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NXStringAppend)->Arg(16)->Arg(256);

void BM_StdStringAppend(benchmark::State& state)
{
    const std::string piece("abcdefgh");
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < state.range(0); ++i)
            text.append(piece);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStringAppend)->Arg(16)->Arg(256);

struct CountingClient : public NX::LNotificationClient {
    NX::NotificationHandlerResultCode ProcessNotification(
        const NX::RCPtr<NX::LNotificationDistributor>&, const NX::ConstRCPtr<NX::LNotification>&) override
    {
        ++received;
        return 1;
    }
    long received = 0;
};

// One message posted to a centre and sent to one subscribed client by the
// message-thread pump, with the notification pool on.
void BM_NXNotificationPostAndDispatch(benchmark::State& state)
{
    NX::LNotification::EnablePool(true);
    {
        NX::RCPtr<NX::LNotificationCenter> centre = NX::LNotificationCenter::Create(NX::String("bench"));
        NX::RCPtr<CountingClient> client(new CountingClient());
        client->RegisterForNotification(NX::RCPtr<NX::LNotificationDistributor>(centre), "NID_VALUE_CHANGE", 0);
        for (auto _ : state) {
            centre->PostNotification(NX::LNotification::Create("NID_VALUE_CHANGE"));
            centre->ProcessQueue(false);
        }
        benchmark::DoNotOptimize(client->received);
        client->UnregisterAll();
    }
    NX::LNotification::EnablePool(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NXNotificationPostAndDispatch);

// The same message sent directly through a distributor.
void BM_NXNotificationSend(benchmark::State& state)
{
    NX::LNotification::EnablePool(true);
    {
        NX::RCPtr<NX::LNotificationDistributor> sender(new NX::LNotificationDistributor());
        NX::RCPtr<CountingClient> client(new CountingClient());
        client->RegisterForNotification(sender, "NID_VALUE_CHANGE", 0);
        for (auto _ : state)
            sender->SendNotification(NX::LNotification::Create("NID_VALUE_CHANGE"));
        benchmark::DoNotOptimize(client->received);
        client->UnregisterAll();
    }
    NX::LNotification::EnablePool(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NXNotificationSend);

// Baseline: a queue of std::function callbacks drained on the same thread.
void BM_StdFunctionQueueDispatch(benchmark::State& state)
{
    long received = 0;
    std::vector<std::function<void()>> queue;
    queue.reserve(1);
    for (auto _ : state) {
        queue.emplace_back([&received] { ++received; });
        for (auto& call : queue)
            call();
        queue.clear();
    }
    benchmark::DoNotOptimize(received);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdFunctionQueueDispatch);

} // namespace
