#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include "kivUtils/GarbageCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Adds a constant to its input (wet signal = dry + offset).
class OffsetNode : public kiv::Dsp
{
public:
    explicit OffsetNode(float offset) : offset(offset) {}
    void process(int32_t, float** in, int32_t channels, float** out, int32_t frames, int32_t*, void*) override
    {
        ++calls;
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t f = 0; f < frames; ++f)
                out[ch][f] = in[ch][f] + offset;
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
    float offset;
    int calls = 0;
};

struct Block {
    explicit Block(int frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
    float** channels() { ptrs[0] = left.data(); ptrs[1] = right.data(); return ptrs; }
    std::vector<float> left, right;
    float* ptrs[2];
};

} // namespace

TEST(DspChain, EmptySlotsAreSkippedAndNodesRunInOrder)
{
    auto chain = kiv::makeRef<kiv::DspChain>();
    auto a = kiv::makeRef<OffsetNode>(1.0f);
    auto b = kiv::makeRef<OffsetNode>(10.0f);
    chain->setElement(a, 0);
    chain->setElement(b, 3);
    EXPECT_EQ(chain->elementCount(), 4);
    Block in(8, 0.5f), out(8);
    chain->process(2, in.channels(), 2, out.channels(), 8, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.left[0], 11.5f);
    EXPECT_FLOAT_EQ(out.right[7], 11.5f);
}

TEST(DspChain, MonoModeFeedsChannelZeroToBothSides)
{
    auto chain = kiv::makeRef<kiv::DspChain>();
    chain->setElement(kiv::makeRef<OffsetNode>(0.0f), 0);
    Block in(4), out(4);
    in.left.assign(4, 0.25f);
    in.right.assign(4, -9.0f);
    chain->process(1, in.channels(), 2, out.channels(), 4, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.left[2], 0.25f);
    EXPECT_FLOAT_EQ(out.right[2], 0.25f);
}

TEST(DspChain, BypassCrossfadesLinearlyOverOneBlockAndBack)
{
    constexpr int n = 7;
    auto chain = kiv::makeRef<kiv::DspChain>();
    auto node = kiv::makeRef<OffsetNode>(1.0f);
    chain->setElement(node, 0);
    Block in(n, 0.0f), out(n);

    node->setBypassRequested(true);
    chain->process(2, in.channels(), 2, out.channels(), n, nullptr, nullptr);
    // Dry is 0, wet is 1: the output is the weight of the wet signal.
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(out.left[k], 1.0f - float(k) / float(n + 1), 1e-6) << k;
    EXPECT_TRUE(node->bypassApplied());

    // Steady bypass: the node still runs (into scratch) but the output is dry.
    const int callsBefore = node->calls;
    out = Block(n);
    chain->process(2, in.channels(), 2, out.channels(), n, nullptr, nullptr);
    EXPECT_EQ(node->calls, callsBefore + 1);
    EXPECT_FLOAT_EQ(out.left[3], 0.0f);

    node->setBypassRequested(false);
    out = Block(n);
    chain->process(2, in.channels(), 2, out.channels(), n, nullptr, nullptr);
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(out.right[k], float(k) / float(n + 1), 1e-6) << k;
    chain->process(2, in.channels(), 2, out.channels(), n, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.left[3], 1.0f);
}

TEST(DspChain, NodeWithAnotherRateIsRedescribedWhenEnabled)
{
    vxStreamInfo chainInfo, nodeInfo;
    nodeInfo.setSampleRate(48000.0f);
    auto chain = kiv::makeRef<kiv::DspChain>();
    chain->setStreamInfo(&chainInfo);
    auto node = kiv::makeRef<OffsetNode>(0.0f);
    node->setStreamInfo(&nodeInfo);
    node->setEnabled(false);
    chain->setElement(node, 0);
    EXPECT_EQ(node->streamInfo(), &chainInfo) << "placing a node with another rate re-describes it";

    node->setStreamInfo(&nodeInfo);
    Block in(4), out(4);
    chain->process(2, in.channels(), 2, out.channels(), 4, nullptr, nullptr);
    EXPECT_EQ(node->streamInfo(), &nodeInfo) << "disabled: untouched";
    node->setEnabled(true);
    chain->process(2, in.channels(), 2, out.channels(), 4, nullptr, nullptr);
    EXPECT_EQ(node->streamInfo(), &chainInfo);
}

TEST(DspChain, DelegateGainRampsDownAndThenAddsNothing)
{
    vxStreamInfo info;
    info.setBlockSize(256);
    auto chain = kiv::makeRef<kiv::DspChain>();
    chain->setStreamInfo(&info);
    auto tap = kiv::makeRef<kiv::AudioDelegate>();
    for (int ch = 0; ch < 2; ++ch)
        std::fill_n(tap->buffer().channels[ch], 256, 1.0f);
    chain->addDelegate(tap);
    tap->setTargetGain(0, 0.0f);
    tap->setTargetGain(1, 0.0f);
    float previous = 2.0f;
    int blocks = 0;
    for (; blocks < 200 && tap->currentGain(0) != 0.0f; ++blocks) {
        Block out(256);
        chain->process(0, nullptr, 2, out.channels(), 256, nullptr, nullptr);
        EXPECT_LT(out.left[255], previous);
        previous = out.left[255];
    }
    EXPECT_GT(blocks, 1) << "a ramp takes several blocks";
    EXPECT_EQ(tap->currentGain(0), 0.0f);
    Block out(256);
    chain->process(0, nullptr, 2, out.channels(), 256, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.left[100], 0.0f);
}

namespace {

// Records, per pass, which node ids a pass saw; the editor records every list
// it published. A pass that saw a mix of two lists read a copy while it was
// being overwritten.
constexpr int kSlots = 8;
// The editor sleeps while a pass still reads the copy it would overwrite, so
// on a loaded machine (or under a sanitizer) thousands of passes can go by
// for a few dozen publishes. The audio thread therefore runs at least
// kPasses passes and goes on until kMinPublishes lists were published, up to
// kMaxPasses.
constexpr int kPasses = 3000;
constexpr int kMaxPasses = 200000;
constexpr std::size_t kMinPublishes = 200;

struct Recorder {
    std::vector<std::array<int, kSlots>> passes = std::vector<std::array<int, kSlots>>(kMaxPasses);
    int pass = 0;
    int slot = 0;
};

class IdNode : public kiv::Dsp
{
public:
    IdNode(int id, Recorder* r) : id(id), rec(r) {}
    void process(int32_t, float**, int32_t, float**, int32_t, int32_t*, void*) override
    {
        if (rec->pass < kMaxPasses && rec->slot < kSlots)
            rec->passes[rec->pass][rec->slot++] = id;
        // Long enough that publishes land inside passes.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
    int id;
    Recorder* rec;
};

} // namespace

TEST(DspChain, PublishingDuringAPassNeverChangesTheCopyBeingRead)
{
    kiv::GarbageCollection collector;
    collector.start();
    Recorder rec;
    auto chain = kiv::makeRef<kiv::DspChain>();
    std::array<int, kSlots> current{};
    std::set<std::array<int, kSlots>> published;
    int nextId = 1;
    for (int s = 0; s < kSlots; ++s) {
        current[s] = nextId;
        chain->setElement(kiv::makeRef<IdNode>(nextId++, &rec), s);
        published.insert(current);
    }

    std::atomic<bool> done{false};
    std::atomic<std::size_t> publishes{0};
    std::thread audio([&] {
        Block out(16);
        for (rec.pass = 0; rec.pass < kMaxPasses && (rec.pass < kPasses || publishes.load() < kMinPublishes);
             ++rec.pass) {
            rec.slot = 0;
            chain->process(0, nullptr, 2, out.channels(), 16, nullptr, nullptr);
        }
        done = true;
    });
    // Slots are replaced in ascending order, so a pass that read slot 0 from
    // an older list and a later slot from a newer one matches no list.
    std::vector<std::array<int, kSlots>> publishedLists;
    int slot = 0;
    while (!done) {
        current[slot] = nextId;
        chain->setElement(kiv::makeRef<IdNode>(nextId++, &rec), slot);
        publishedLists.push_back(current);
        publishes.store(publishedLists.size());
        slot = (slot + 1) % kSlots;
    }
    audio.join();
    published.insert(publishedLists.begin(), publishedLists.end());

    int mixed = 0;
    for (int pass = 0; pass < rec.pass; ++pass)
        mixed += published.count(rec.passes[std::size_t(pass)]) ? 0 : 1;
    EXPECT_EQ(mixed, 0);
    EXPECT_GE(publishedLists.size(), kMinPublishes) << "the editor must have published during passes";
    chain.reset();
    collector.shutdown();
}
