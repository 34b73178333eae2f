// Side-chain routes: senders add a scaled copy of their input into a numbered
// slot of a receiver, which sums its slots into its output once per pass and
// clears them for the next pass.
//
// Threads: both passes run on the audio thread; a sender's gain target and
// its ramp flag are written by its control without a lock and read once per
// block. Slot buffers are made at construction with room for the largest
// block the host delivers, so setStreamInfo (which the chain may apply on the
// audio thread) only clears them. Neither pass allocates, locks or throws.
// Ownership: kiv::refcounted; a sender holds a counted reference to its
// receiver, the receiver does not know its senders.
#pragma once

#include "Rovuve/Audio/AudioDelegate.h"
#include "Rovuve/Audio/Dsp.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <memory>
#include <vector>

// AUDIO THREAD: destination[ch][f] += source[ch][f] for the two channels.
void addStereoBuffers(float** destination, float* const* source, int32_t frames);

namespace kiv {

class SideChainDsp : public Dsp
{
public:
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kInitialFrames = 1024;
    // Process mode in which receivers mix.
    static constexpr int32_t kMixMode = 2;

    explicit SideChainDsp(int32_t slotCount = 1);
    ~SideChainDsp() override;

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    int32_t slotCount() const { return m_slotCount; }
    MultiChannelBuffer& slot(int32_t index) { return *m_slots[size_t(index)]; }

protected:
    // AUDIO THREAD: adds every other slot into slot 0.
    void gatherSlots(int32_t frames);
    void clearSlots();

    std::vector<std::unique_ptr<MultiChannelBuffer>> m_slots;
    int32_t m_slotCount;
};

class SideChainSenderDsp : public Dsp
{
public:
    static constexpr float kSettleStep = 1e-6f;

    SideChainSenderDsp();
    ~SideChainSenderDsp() override;

    // AUDIO THREAD: never writes output.
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    // Editor thread, before the sender runs.
    void setTarget(refptr<SideChainDsp> receiver, int32_t slotIndex);
    // Control thread: the gain moves there over the next blocks.
    void setGain(float gain);
    float currentGain() const { return m_currentGain; }

private:
    refptr<SideChainDsp> m_target;
    int32_t m_slotIndex = 0;
    MultiChannelBuffer m_sendBuffer;
    std::atomic<float> m_targetGain{0.0f};
    float m_currentGain = 0.0f;
    std::atomic<uint8_t> m_gainRampPending{0};
};

} // namespace kiv
