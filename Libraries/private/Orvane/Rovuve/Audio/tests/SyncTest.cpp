#include "Rovuve/Audio/Sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(SyncInfo, BeatPhaseWrapsNegativeBeatsByFour)
{
    struct Case { double beat; double phase; };
    for (const Case& c : {Case{-1.0, 3.0}, Case{5.5, 1.5}, Case{8.0, 0.0}}) {
        kiv::SyncInfo info;
        info.setBeatPhase(c.beat);
        EXPECT_DOUBLE_EQ(info.beatPhase, c.phase) << c.beat;
    }
}

TEST(SyncInfo, BrokenBeatResetsAndThrows)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        kiv::SyncInfo info;
        info.setBeatPhase(3.0);
        try {
            info.setBeatPhase(bad);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("beatphase broken: ", 0), 0u);
        }
        EXPECT_EQ(info.currentBeat, 0.0);
    }
}

TEST(SyncConnector, BeatAdvancesTwoHundredthsPer441FramesAt120Bpm)
{
    auto connector = kiv::makeRef<kiv::SyncInfovxStreamInfoConnector>();
    vxStreamInfo stream;
    for (int i = 1; i <= 10; ++i) {
        connector->update(441, &stream);
        EXPECT_NEAR(connector->syncInfo->currentBeat, 0.02 * i, 1e-12);
        EXPECT_NEAR(stream.getBeatPosition(), 0.02 * i, 1e-12);
    }
}

TEST(SyncConnector, ZeroSampleRateLeavesTheBeatButStillMirrorsIt)
{
    auto connector = kiv::makeRef<kiv::SyncInfovxStreamInfoConnector>();
    connector->syncInfo->setBeatPhase(2.5);
    vxStreamInfo stream;
    stream.setSampleRate(0.0f);
    EXPECT_NO_THROW(connector->update(441, &stream));
    EXPECT_DOUBLE_EQ(connector->syncInfo->currentBeat, 2.5);
    EXPECT_DOUBLE_EQ(stream.getBeatPosition(), 2.5);
}

namespace {
class RecordingNode : public kiv::Dsp
{
public:
    void process(int32_t, float**, int32_t, float**, int32_t, int32_t*, void*) override {}
    void update() override {}
    void syncChanged(int32_t f, double d) override
    {
        ++count;
        flags = f;
        delta = d;
    }
    int count = 0;
    int32_t flags = 0;
    double delta = 0.0;
};
} // namespace

TEST(ApplySyncInfo, NotifiesOnlyBeyondTheJumpThreshold)
{
    struct Case { double tempo; double beat; int mode; int count; int32_t flags; double delta; };
    const Case cases[] = {
        {120.0, 0.005, 1, 0, 0, 0.0},
        {120.0, 0.02, 1, 1, 8, 0.02},
        {130.0, 0.02, 1, 1, 40, 0.02},
        {130.0, 0.001, 1, 1, 32, 0.0},
        {130.0, 5.0, 2, 1, 32, 0.0},
        {120.0, 5.0, 2, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        auto info = std::make_shared<kiv::SyncInfo>();
        info->tempo = c.tempo;
        info->currentBeat = c.beat;
        vxStreamInfo stream;
        auto node = kiv::makeRef<RecordingNode>();
        kiv::applySyncInfo(info, c.mode, &stream, node.get());
        EXPECT_EQ(node->count, c.count) << c.tempo << " " << c.beat;
        EXPECT_EQ(node->flags, c.flags);
        EXPECT_NEAR(node->delta, c.delta, 1e-12);
    }
}

TEST(SyncableDspChain, FollowsButRefusesToLead)
{
    auto chain = kiv::makeRef<kiv::SyncableDspChain>();
    auto master = std::make_shared<kiv::SyncInfo>();
    master->tempo = 128.0;
    master->currentBeat = 3.0;
    chain->followMaster(master, false);
    EXPECT_DOUBLE_EQ(chain->getTempo(), 120.0) << "nothing happens before a description";

    vxStreamInfo host;
    host.setSampleRate(48000.0f);
    host.setTempo(90.0);
    chain->setStreamInfo(&host);
    EXPECT_FLOAT_EQ(chain->ownStreamInfo().getSampleRate(), 48000.0f);
    EXPECT_DOUBLE_EQ(chain->ownStreamInfo().getTempo(), 120.0) << "only the rate is taken";

    chain->followMaster(master, false);
    EXPECT_DOUBLE_EQ(chain->getTempo(), 128.0);
    EXPECT_DOUBLE_EQ(chain->ownStreamInfo().getBeatPosition(), 3.0);

    master->tempo = 100.0;
    EXPECT_THROW(chain->followMaster(master, true), std::runtime_error);
    EXPECT_DOUBLE_EQ(chain->getTempo(), 100.0) << "the master was copied before the refusal";
    EXPECT_THROW(chain->becomeMaster(), std::runtime_error);
    double beat = 1.0;
    EXPECT_THROW(chain->resetPhase(beat), std::runtime_error);
}
