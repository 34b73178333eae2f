// The mixer's per-block routines and the channel workers' loop.
// AUDIO THREAD (and the channel workers): nothing here allocates, locks or
// frees. The workers' semaphores are futex-based and never take a mutex.
#include "Rovuve/Core/Mixer.h"
#include "kivUtils/HandOff.h"

#include <algorithm>
#include <cstring>

namespace {

bool present(const StereoPair* pair)
{
    return pair && pair->present();
}

float** ownBuffer(kiv::DspChain& chain)
{
    return chain.ownDelegate()->buffer().channels;
}

// The chain renders into its own buffer, optionally with an input pair.
void renderOwn(kiv::DspChain& chain, int32_t frames, float** input = nullptr)
{
    chain.process(input ? 2 : 0, input, 2, ownBuffer(chain), frames, nullptr, nullptr);
}

// The chain renders into a pair of the card; the pair starts silent so that
// nothing of the previous block leaks through a chain that only adds.
void renderInto(kiv::DspChain& chain, const StereoPair& pair, int32_t frames, float** input = nullptr)
{
    float* out[2] = {pair.channels[0], pair.channels[1]};
    if (out[0] != ownBuffer(chain)[0]) {
        std::memset(out[0], 0, sizeof(float) * std::size_t(frames));
        if (out[1] != out[0])
            std::memset(out[1], 0, sizeof(float) * std::size_t(frames));
    }
    chain.process(input ? 2 : 0, input, 2, out, frames, nullptr, nullptr);
}

void addInto(const StereoPair& pair, float* const* source, int32_t frames)
{
    for (int ch = 0; ch < 2; ++ch) {
        float* d = pair.channels[ch];
        const float* s = source[ch];
        for (int32_t f = 0; f < frames; ++f)
            d[f] += s[f];
    }
}

} // namespace

// CHANNEL WORKER
void MixerChannelThread::run()
{
    setCurrentThreadAffinity(m_cpu);
    kiv::Thread::setNativePriority(pthread_self(), kPriorityLevel);
    for (;;) {
        if (m_stopFlag.load() || stopRequested())
            return;
        m_start.acquire();
        // QSemaphore waits on a futex the thread checker cannot follow.
        kiv::handOffAcquire(&m_start);
        if (m_stopFlag.load() || stopRequested())
            return;
        for (const auto& job : m_jobs) {
            if (job->pair.present())
                renderInto(*job->channel, job->pair, job->frames);
        }
        kiv::handOffRelease(&m_done);
        m_done.release();
    }
}

void Mixer::startWorkers(const StereoPair* pairs, bool ownBuffers, int32_t frames)
{
    for (unsigned k = 0; k < m_workerCount; ++k) {
        MixerChannelJob& job = m_workers[k]->job();
        job.frames = frames;
        if (ownBuffers) {
            float** own = ownBuffer(*m_channels[k + 1]);
            job.pair = StereoPair{{own[0], own[1]}};
        } else {
            job.pair = pairs ? pairs[k + 1] : StereoPair{};
        }
        kiv::handOffRelease(&m_startSemaphores[k]);
        m_startSemaphores[k].release();
    }
}

void Mixer::waitForWorkers()
{
    for (unsigned k = 0; k < m_workerCount; ++k) {
        m_doneSemaphores[k].acquire();
        kiv::handOffAcquire(&m_doneSemaphores[k]);
    }
}

void Mixer::process(const Block& block)
{
    if (block.frames <= 0)
        return;
    if (block.frames <= kMaxSliceFrames) {
        dispatch(block);
        return;
    }
    // Longer blocks than the chains' buffers go in slices.
    StereoPair main, headphone, zone, speaker, input, cueInput;
    StereoPair outputs[kMaxDecks];
    for (int32_t done = 0; done < block.frames; done += kMaxSliceFrames) {
        Block slice = block;
        slice.frames = std::min(kMaxSliceFrames, block.frames - done);
        auto shift = [done](const StereoPair* from, StereoPair& to) -> const StereoPair* {
            if (!from)
                return nullptr;
            to = from->offset(done);
            return &to;
        };
        slice.main = shift(block.main, main);
        slice.headphone = shift(block.headphone, headphone);
        slice.zone = shift(block.zone, zone);
        slice.speaker = shift(block.speaker, speaker);
        slice.input = shift(block.input, input);
        slice.cueInput = shift(block.cueInput, cueInput);
        if (block.outputPairs) {
            for (unsigned i = 0; i < m_channelCount; ++i)
                outputs[i] = block.outputPairs[i].offset(done);
            slice.outputPairs = outputs;
        }
        dispatch(slice);
    }
}

void Mixer::dispatch(const Block& b)
{
    switch (m_routine.load(std::memory_order_relaxed)) {
    case Routine::Default:
        processDefault(b);
        break;
    case Routine::ExternalSingle:
        processExternalSingle(b);
        break;
    case Routine::ExternalThreaded:
        processExternalThreaded(b);
        break;
    case Routine::InternalThreaded:
        processInternalThreaded(b);
        break;
    }
}

void Mixer::processDefault(const Block& b)
{
    const int32_t frames = b.frames;
    for (const auto& channel : m_channels)
        renderOwn(*channel, frames);
    renderOwn(*m_main, frames);
    renderOwn(*m_output, frames);
    if (present(b.main)) {
        float** out = ownBuffer(*m_output);
        if (b.main->left() == b.main->right()) {
            float* mono = b.main->left();
            for (int32_t f = 0; f < frames; ++f)
                mono[f] += 0.5f * out[0][f];
            for (int32_t f = 0; f < frames; ++f)
                mono[f] += 0.5f * out[1][f];
        } else {
            addInto(*b.main, out, frames);
        }
        m_recorder->process(*b.main, frames);
    }
    if (present(b.zone)) {
        renderOwn(*m_zone, frames);
        addInto(*b.zone, ownBuffer(*m_zone), frames);
    }
    if (present(b.headphone)) {
        renderOwn(*m_headphone, frames, ownBuffer(*m_main));
        addInto(*b.headphone, ownBuffer(*m_headphone), frames);
    }
    if (present(b.speaker)) {
        renderOwn(*m_speaker, frames);
        addInto(*b.speaker, ownBuffer(*m_speaker), frames);
    }
}

void Mixer::addPreviewTo(const Block& b)
{
    renderOwn(*m_preview, b.frames);
    // The deck layer chooses the pair; one outside the decks or absent gets nothing.
    const unsigned index = m_previewSourceIndex.load(std::memory_order_relaxed);
    if (b.outputPairs && index < m_channelCount && b.outputPairs[index].present())
        addInto(b.outputPairs[index], ownBuffer(*m_preview), b.frames);
}

void Mixer::processExternalSingle(const Block& b)
{
    const int32_t frames = b.frames;
    if (b.outputPairs) {
        for (unsigned i = 0; i < m_channelCount; ++i) {
            if (b.outputPairs[i].present())
                renderInto(*m_channels[i], b.outputPairs[i], frames);
        }
    }
    addPreviewTo(b);
    if (present(b.zone))
        renderInto(*m_zone, *b.zone, frames);
    if (present(b.headphone)) {
        float* cueIn[2] = {b.cueInput ? b.cueInput->left() : nullptr, b.cueInput ? b.cueInput->right() : nullptr};
        renderInto(*m_cue, *b.headphone, frames, present(b.cueInput) ? cueIn : nullptr);
    }
    if (present(b.speaker))
        renderInto(*m_speaker, *b.speaker, frames);
    if (present(b.input)) {
        float* in[2] = {b.input->left(), b.input->right()};
        renderOwn(*m_output, frames, in);
    }
}

void Mixer::processExternalThreaded(const Block& b)
{
    const int32_t frames = b.frames;
    if (present(b.input))
        m_recorder->process(*b.input, frames);
    if (!b.outputPairs)
        return;
    startWorkers(b.outputPairs, false, frames);
    if (m_channelCount > 0 && b.outputPairs[0].present())
        renderInto(*m_channels[0], b.outputPairs[0], frames);
    waitForWorkers();
    addPreviewTo(b);
    if (present(b.zone))
        renderInto(*m_zone, *b.zone, frames);
    if (present(b.speaker))
        renderInto(*m_speaker, *b.speaker, frames);
}

void Mixer::processInternalThreaded(const Block& b)
{
    const int32_t frames = b.frames;
    if (present(b.input))
        m_recorder->process(*b.input, frames);
    // Each output stands on its own: a missing zone or headphone output does
    // not silence the main mix.
    startWorkers(nullptr, true, frames);
    if (m_channelCount > 0)
        renderOwn(*m_channels[0], frames);
    waitForWorkers();
    if (present(b.zone)) {
        renderOwn(*m_zone, frames);
        addInto(*b.zone, ownBuffer(*m_zone), frames);
    }
    renderOwn(*m_main, frames);
    renderOwn(*m_output, frames);
    if (present(b.main)) {
        addInto(*b.main, ownBuffer(*m_output), frames);
        // Without a card input to record, the recording is this mix.
        if (!present(b.input))
            m_recorder->process(*b.main, frames);
    }
    if (present(b.speaker)) {
        renderOwn(*m_speaker, frames);
        addInto(*b.speaker, ownBuffer(*m_speaker), frames);
    }
    if (present(b.headphone)) {
        renderOwn(*m_headphone, frames, ownBuffer(*m_main));
        addInto(*b.headphone, ownBuffer(*m_headphone), frames);
    }
}
