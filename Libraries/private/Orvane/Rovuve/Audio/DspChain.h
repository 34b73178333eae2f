// A node that runs an ordered list of child nodes and first sums the outputs
// of other chains (through their AudioDelegates) into its own output.
//
// Threads: one editor thread (setElement, addDelegate, update, construction)
// and the audio thread (process, processElements). Each list exists three
// times: the editor's staging copy and two published copies. The audio thread
// reads the copy last published and the editor only ever overwrites the other
// one, waiting in the rare case that the audio thread still reads it. So the
// audio thread never waits, never allocates and never frees: every list entry
// holds a counted reference whose last release goes to the collector thread.
// Two editors must not publish on the same chain at once.
#pragma once

#include "Rovuve/Audio/AudioDelegate.h"
#include "Rovuve/Audio/Dsp.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kiv {

class DspChain : public Dsp
{
public:
    struct Element {
        refptr<Dsp> node;
        uint8_t lastBypass = 0;
        uint8_t lastEnabled = 1;
        uint8_t crossfadeState = 0;
        uint8_t needsStreamInfo = 0;
    };

    static constexpr int32_t kScratchChannels = 2;
    static constexpr int32_t kInitialFrames = 1024;

    DspChain();
    ~DspChain() override;

    // Editor thread. Places a node (null empties the slot) and publishes.
    void setElement(refptr<Dsp> node, int32_t index);
    // Editor thread. Appends a mix input and publishes.
    void addDelegate(refptr<AudioDelegate> delegate);
    void setOwnDelegate(refptr<AudioDelegate> delegate);
    AudioDelegate* ownDelegate() const { return m_ownDelegate.get(); }

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    // AUDIO THREAD: the same pass for callers that always hand stereo input.
    void processElements(float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags);

    bool setStreamInfo(vxStreamInfo* info) override;
    void syncChanged(int32_t changeFlags, double beatDelta) override;
    // Editor thread: walks the staging list.
    void update() override;

    void setCrossfadeOnBypass(bool on) { m_crossfadeOnBypass = on ? 1 : 0; }
    void setClearOwnDelegateFirst(bool on) { m_clearOwnDelegateFirst = on ? 1 : 0; }
    float delegateRampStep() const { return m_delegateRampStep; }
    int32_t elementCount() const { return int32_t(m_stagingElements.size()); }
    refptr<Dsp> elementAt(int32_t index) const;

    // Linear crossfade of two channels from destination (the signal without
    // the node) towards source (its output) or back, over one block.
    static void crossfadeStereo(float** destination, float** source, int32_t frames, bool towardsBypass);

protected:
    // A chain that carries its own description passes it here instead.
    bool applyStreamInfo(vxStreamInfo* info);

private:
    template <class List>
    void publish(List& staging, List (&copies)[2], std::atomic<uint8_t>& reader, std::atomic<uint8_t>& published,
                 std::atomic<uint8_t>& passActive);
    void runPass(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context);

    MultiChannelBuffer m_scratch;
    std::vector<refptr<AudioDelegate>> m_stagingDelegates;
    refptr<AudioDelegate> m_ownDelegate;
    std::vector<refptr<AudioDelegate>> m_delegateLists[2];
    std::atomic<uint8_t> m_delegateReader{1};
    std::atomic<uint8_t> m_delegatePublished{1};
    std::atomic<uint8_t> m_delegatePassActive{0};
    std::vector<Element> m_stagingElements;
    std::vector<Element> m_elementLists[2];
    std::atomic<uint8_t> m_elementReader{1};
    std::atomic<uint8_t> m_elementPublished{1};
    std::atomic<uint8_t> m_elementPassActive{0};
    float m_delegateRampStep = 0.0f;
    uint8_t m_crossfadeOnBypass = 1;
    uint8_t m_clearOwnDelegateFirst = 1;
};

} // namespace kiv
