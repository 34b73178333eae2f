// The mixer's per-block routines and the channel workers' loop.
// AUDIO THREAD (and the channel workers): nothing here allocates, locks or
// frees. The hand-over signals spin, then sleep on a futex; never a mutex.
#include "Rovuve/Core/Mixer.h"
#include "kivUtils/BlockTrace.h"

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

// AUDIO THREAD
void MixerJobBoard::set(unsigned index, const StereoPair& pair, int32_t frames)
{
    m_jobs[index].pair = pair;
    m_jobs[index].frames = frames;
}

// AUDIO THREAD: a late worker of an earlier block may look at the flags at
// any time; each flag is cleared only after its job is written (release),
// so whoever takes it (acquire) sees this block's job.
void MixerJobBoard::open(unsigned count)
{
    m_count = std::min(count, kMaxJobs);
    for (unsigned j = 0; j < m_count; ++j)
        m_taken[j].store(false, std::memory_order_release);
    m_open.store(m_count, std::memory_order_release);
}

// AUDIO THREAD or CHANNEL WORKER
unsigned MixerJobBoard::take(unsigned first, int traceWorker)
{
    const unsigned count = m_open.load(std::memory_order_acquire);
    kiv::BlockTrace& trace = kiv::BlockTrace::instance();
    unsigned rendered = 0;
    for (unsigned n = 0; n < count; ++n) {
        const unsigned j = (first + n) % count;
        if (m_taken[j].exchange(true, std::memory_order_acq_rel))
            continue;
        if (rendered == 0 && traceWorker >= 0)
            trace.markWorker(traceWorker, false);
        const MixerChannelJob& job = m_jobs[j];
        trace.markDeck(int(j), traceWorker + 1, false);
        if (job.pair.present())
            renderInto(*job.channel, job.pair, job.frames);
        trace.markDeck(int(j), traceWorker + 1, true);
        ++rendered;
        if (traceWorker >= 0)
            m_done.post();
    }
    if (rendered > 0 && traceWorker >= 0)
        trace.markWorker(traceWorker, true);
    return rendered;
}

// AUDIO THREAD
void MixerJobBoard::waitForOthers(unsigned own, std::chrono::nanoseconds spinFor)
{
    for (unsigned n = own; n < m_count; ++n)
        m_done.wait(spinFor);
}

// CHANNEL WORKER
void MixerChannelThread::run()
{
    setCurrentThreadAffinity(m_cpu);
    kiv::Thread::setNativePriority(pthread_self(), kPriorityLevel);
    for (;;) {
        if (m_stopFlag.load() || stopRequested())
            return;
        m_start.wait(kIdleSpin);
        if (m_stopFlag.load() || stopRequested())
            return;
        m_board.take(unsigned(m_index) + 1, m_index);
    }
}

void Mixer::renderDecks(const StereoPair* pairs, bool ownBuffers, int32_t frames)
{
    kiv::BlockTrace& trace = kiv::BlockTrace::instance();
    trace.mark(kiv::BlockTrace::MixerStart);
    for (unsigned i = 0; i < m_channelCount; ++i) {
        if (ownBuffers) {
            float** own = ownBuffer(*m_channels[i]);
            m_board.set(i, StereoPair{{own[0], own[1]}}, frames);
        } else {
            m_board.set(i, pairs[i], frames);
        }
    }
    m_board.open(m_channelCount);
    for (unsigned k = 0; k < m_workerCount; ++k)
        m_startSignals[k].post();
    const unsigned own = m_board.take(0, -1);
    trace.mark(kiv::BlockTrace::OwnDone);
    // Spinning through the block's own length costs nothing the block could
    // use; past it the deadline is lost anyway and the thread may sleep.
    const auto budget = std::chrono::nanoseconds(
        int64_t(1e9 * double(frames) / double(m_sampleRate.load(std::memory_order_relaxed))));
    m_board.waitForOthers(own, budget);
    trace.mark(kiv::BlockTrace::WorkersDone);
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
    renderDecks(b.outputPairs, false, frames);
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
    renderDecks(nullptr, true, frames);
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
    kiv::BlockTrace::instance().mark(kiv::BlockTrace::MixerDone);
}
