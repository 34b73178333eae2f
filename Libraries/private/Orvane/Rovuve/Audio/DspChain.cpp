#include "Rovuve/Audio/DspChain.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <chrono>
#include <thread>

namespace kiv {

namespace {

// How often a publishing editor looks again while the audio thread still
// reads the copy it must overwrite. A pass lasts a few milliseconds at most.
constexpr std::chrono::milliseconds kPublishPoll{1};

bool needsRedescription(const vxStreamInfo& node, const vxStreamInfo& chain)
{
    return !sampleRatesMatch(node.getSampleRate(), chain.getSampleRate()) || chain.getBlockSize() < node.getBlockSize();
}

// Clears a pass flag however the pass ends (an element may throw).
struct PassFlag {
    explicit PassFlag(std::atomic<uint8_t>& f) : flag(f) { flag.store(1); }
    ~PassFlag() { flag.store(0); }
    std::atomic<uint8_t>& flag;
};

} // namespace

DspChain::DspChain() : m_scratch(kScratchChannels, kInitialFrames)
{
    publish(m_stagingDelegates, m_delegateLists, m_delegateReader, m_delegatePublished, m_delegatePassActive);
    publish(m_stagingElements, m_elementLists, m_elementReader, m_elementPublished, m_elementPassActive);
}

DspChain::~DspChain()
{
    m_elementLists[0].clear();
    m_elementLists[1].clear();
    m_stagingElements.clear();
    m_delegateLists[0].clear();
    m_delegateLists[1].clear();
    m_ownDelegate.reset();
    m_stagingDelegates.clear();
}

template <class List>
void DspChain::publish(List& staging, List (&copies)[2], std::atomic<uint8_t>& reader,
                       std::atomic<uint8_t>& published, std::atomic<uint8_t>& passActive)
{
    List temporary = staging;   // takes a reference on every node
    while (passActive.load() && reader.load() != published.load())
        std::this_thread::sleep_for(kPublishPoll);
    const uint8_t target = published.load() ? 0 : 1;
    copies[target] = temporary;   // reuses the copy's memory when large enough
    published.store(target);
}

void DspChain::setElement(refptr<Dsp> node, int32_t index)
{
    if (index < 0)
        return;
    if (int32_t(m_stagingElements.size()) < index + 1)
        m_stagingElements.resize(std::size_t(index) + 1);
    Element& slot = m_stagingElements[std::size_t(index)];
    if (slot.node == node)
        return;
    if (node && m_streamInfo) {
        vxStreamInfo* nodeInfo = node->streamInfo();
        if (!nodeInfo || needsRedescription(*nodeInfo, *m_streamInfo))
            node->setStreamInfo(m_streamInfo);
    }
    slot.node = std::move(node);
    publish(m_stagingElements, m_elementLists, m_elementReader, m_elementPublished, m_elementPassActive);
}

refptr<Dsp> DspChain::elementAt(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_stagingElements.size()))
        return {};
    return m_stagingElements[std::size_t(index)].node;
}

void DspChain::addDelegate(refptr<AudioDelegate> delegate)
{
    if (!delegate)
        return;
    delegate->setRampStep(m_delegateRampStep);
    m_stagingDelegates.push_back(std::move(delegate));
    publish(m_stagingDelegates, m_delegateLists, m_delegateReader, m_delegatePublished, m_delegatePassActive);
}

void DspChain::setOwnDelegate(refptr<AudioDelegate> delegate)
{
    m_ownDelegate = std::move(delegate);
    if (m_ownDelegate)
        m_ownDelegate->setRampStep(m_delegateRampStep);
}

// AUDIO THREAD
void DspChain::process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                       int32_t* flags, void* context)
{
    runPass(mode, input, channelCount, output, frames, flags, context);
}

// AUDIO THREAD
void DspChain::processElements(float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags)
{
    runPass(input ? 2 : 0, input, channelCount, output, frames, flags, nullptr);
}

// AUDIO THREAD
void DspChain::runPass(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                       int32_t* flags, void* context)
{
    if (m_clearOwnDelegateFirst && m_ownDelegate && output == m_ownDelegate->buffer().channels)
        m_ownDelegate->buffer().clear();

    {
        PassFlag active(m_delegatePassActive);
        const uint8_t which = m_delegatePublished.load();
        m_delegateReader.store(which);
        for (const refptr<AudioDelegate>& d : m_delegateLists[which])
            d->mixInto(channelCount, output, frames);
    }

    int32_t localFlags = flags ? *flags : 0;

    PassFlag active(m_elementPassActive);
    const uint8_t which = m_elementPublished.load();
    m_elementReader.store(which);
    std::vector<Element>& elements = m_elementLists[which];
    bool firstInput = true;
    const bool noInput = mode == 0 || input == nullptr;
    float* monoPair[2] = {input ? input[0] : nullptr, input ? input[0] : nullptr};

    for (Element& e : elements) {
        if (!e.node)
            continue;
        refptr<Dsp> node = e.node;

        if (!node->streamInfo())
            e.needsStreamInfo = 1;
        const uint8_t enabled = node->isEnabled() ? 1 : 0;
        if (enabled != e.lastEnabled) {
            e.lastEnabled = enabled;
            if (enabled && node->streamInfo() && m_streamInfo && needsRedescription(*node->streamInfo(), *m_streamInfo))
                e.needsStreamInfo = 1;
        }
        if (e.needsStreamInfo) {
            e.needsStreamInfo = 0;
            node->setStreamInfo(m_streamInfo);
        }

        uint8_t bypass;
        float** nodeOutput;
        if (enabled) {
            bypass = node->bypassRequested() ? 1 : 0;
            e.lastBypass = bypass;
            nodeOutput = (bypass || e.crossfadeState) ? m_scratch.channels : output;
            float** nodeInput;
            bool call = true;
            if (noInput)
                nodeInput = output;
            else if (mode == 1)
                nodeInput = firstInput ? monoPair : output;
            else if (mode == 2)
                nodeInput = firstInput ? input : output;
            else {
                nodeInput = output;
                call = false;
            }
            if (call)
                node->process(2, nodeInput, channelCount, nodeOutput, frames, &localFlags, context);
            if (!bypass)
                firstInput = false;
        } else {
            bypass = e.lastBypass;
            nodeOutput = output;
        }

        if (e.crossfadeState != bypass) {
            if (m_crossfadeOnBypass && nodeOutput != output)
                crossfadeStereo(output, nodeOutput, frames, bypass != 0);
            setBypassRequested(bypass != 0);
            node->setBypassApplied(bypass != 0);
            e.crossfadeState = bypass;
        }
    }
}

void DspChain::crossfadeStereo(float** destination, float** source, int32_t frames, bool towardsBypass)
{
    const float step = 1.0f / float(frames + 1);
    for (int ch = 0; ch < 2; ++ch) {
        float w = towardsBypass ? 1.0f : 0.0f;
        const float dw = towardsBypass ? -step : step;
        float* d = destination[ch];
        const float* s = source[ch];
        for (int32_t f = 0; f < frames; ++f) {
            d[f] = d[f] + (s[f] - d[f]) * w;
            w += dw;
        }
    }
}

bool DspChain::setStreamInfo(vxStreamInfo* info)
{
    return applyStreamInfo(info);
}

bool DspChain::applyStreamInfo(vxStreamInfo* info)
{
    if (!info)
        return Dsp::setStreamInfo(info);
    m_scratch.reserve(info->getBlockSize());
    if (info->getSampleRate() > 0.0f) {
        m_delegateRampStep = kSmoothingRate / info->getSampleRate();
        if (float(info->getBlockSize()) * m_delegateRampStep > 1.0f)
            m_delegateRampStep = 1.0f / float(info->getBlockSize());
    }
    if (m_ownDelegate) {
        m_ownDelegate->setRampStep(m_delegateRampStep);
        m_ownDelegate->buffer().reserve(info->getBlockSize());
    }
    {
        PassFlag active(m_delegatePassActive);
        const uint8_t which = m_delegatePublished.load();
        m_delegateReader.store(which);
        for (const refptr<AudioDelegate>& d : m_delegateLists[which])
            d->setRampStep(m_delegateRampStep);
    }
    {
        PassFlag active(m_elementPassActive);
        const uint8_t which = m_elementPublished.load();
        m_elementReader.store(which);
        for (Element& e : m_elementLists[which]) {
            if (e.node)
                e.node->setStreamInfo(info);
        }
    }
    m_streamInfo = info;
    return Dsp::setStreamInfo(info);
}

void DspChain::syncChanged(int32_t changeFlags, double beatDelta)
{
    PassFlag active(m_elementPassActive);
    const uint8_t which = m_elementPublished.load();
    m_elementReader.store(which);
    for (Element& e : m_elementLists[which]) {
        if (!e.node)
            continue;
        refptr<Dsp> node = e.node;
        if (e.needsStreamInfo) {
            e.needsStreamInfo = 0;
            node->setStreamInfo(m_streamInfo);
        }
        node->syncChanged(changeFlags, beatDelta);
    }
}

void DspChain::update()
{
    for (Element& e : m_stagingElements) {
        if (e.node)
            e.node->update();
    }
}

} // namespace kiv
