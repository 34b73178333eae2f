#include "Rovuve/Core/Mixer.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>

// --- MixerChannelThread ------------------------------------------------

MixerChannelThread::MixerChannelThread(kiv::SpinSignal& start, MixerJobBoard& board, int cpu, int index)
    : m_start(start), m_board(board), m_cpu(cpu), m_index(index)
{
    setPriority(kPriorityLevel);
}

MixerChannelThread::~MixerChannelThread()
{
    finish();
}

void MixerChannelThread::finish()
{
    if (state() == Idle || state() == Finished) {
        stop();
        return;
    }
    m_stopFlag.store(true);
    m_start.post();
    stop();
}

// --- Mixer -------------------------------------------------------------

Mixer::Mixer(unsigned deckCount) : m_channelCount(std::min<unsigned>(deckCount, kMaxDecks))
{
    m_workerCount = m_channelCount > 1 ? m_channelCount - 1 : 0;
    for (int i = 0; i < kStreamInfoCount; ++i) {
        auto info = std::make_unique<vxStreamInfo>();
        info->setInputChannelCount(kStreamChannels);
        info->setOutputChannelCount(kStreamChannels);
        m_streamInfos.push_back(std::move(info));
    }
    auto withDelegate = [](auto chain) {
        chain->setOwnDelegate(kiv::makeRef<kiv::AudioDelegate>());
        return chain;
    };
    m_cue = withDelegate(kiv::makeRef<CueChannel>());
    m_zone = withDelegate(kiv::makeRef<ZoneChannel>());
    m_main = withDelegate(kiv::makeRef<MainChannel>());
    m_output = withDelegate(kiv::makeRef<OutputChannel>());
    m_output->addDelegate(kiv::refptr<kiv::AudioDelegate>(m_main->ownDelegate()));
    m_speaker = withDelegate(kiv::makeRef<SpeakerChannel>());
    m_speaker->addDelegate(kiv::refptr<kiv::AudioDelegate>(m_main->ownDelegate()));
    m_preview = withDelegate(kiv::makeRef<PreviewChannel>());
    m_headphone = withDelegate(kiv::makeRef<HeadphoneChannel>());
    m_recorder = kiv::makeRef<ChannelRecorder>();
    for (unsigned i = 0; i < m_channelCount; ++i) {
        kiv::refptr<MixerChannel> channel = withDelegate(kiv::makeRef<MixerChannel>());
        m_main->addDelegate(kiv::refptr<kiv::AudioDelegate>(channel->ownDelegate()));
        m_board.bind(i, channel);
        m_channels.push_back(std::move(channel));
    }
    try {
        for (unsigned k = 0; k < m_workerCount; ++k) {
            m_workers[k] = std::make_unique<MixerChannelThread>(m_startSignals[k], m_board, std::max(2 - int(k), 0),
                                                                int(k));
            m_workers[k]->start(MixerChannelThread::kPriorityLevel);
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
}

Mixer::~Mixer()
{
    stopWorkers();
    m_streamInfos.clear();
}

void Mixer::stopWorkers()
{
    for (auto& w : m_workers) {
        if (w)
            w->finish();
    }
    for (int k = kMaxWorkers - 1; k >= 0; --k)
        m_workers[std::size_t(k)].reset();
}

Mixer::Routine Mixer::routineFor(bool internalMixerMode, unsigned deckCount)
{
    if (internalMixerMode)
        return Routine::InternalThreaded;
    return deckCount < 2 ? Routine::ExternalSingle : Routine::ExternalThreaded;
}

void Mixer::setSampleRate(float rate)
{
    if (!m_streamInfoPending && m_streamInfos[0]->getSampleRate() == rate)
        return;
    for (auto& info : m_streamInfos)
        info->setSampleRate(rate);
    if (rate > 0.0f)
        m_sampleRate.store(rate, std::memory_order_relaxed);
    for (unsigned i = 0; i < m_channels.size(); ++i)
        m_channels[i]->setStreamInfo(m_streamInfos[i].get());
    m_cue->setStreamInfo(streamInfo(CueInfo));
    m_speaker->setStreamInfo(streamInfo(SpeakerInfo));
    m_main->setStreamInfo(streamInfo(MainInfo));
    m_output->setStreamInfo(streamInfo(OutputInfo));
    m_zone->setStreamInfo(streamInfo(ZoneInfo));
    m_preview->setStreamInfo(streamInfo(PreviewInfo));
    m_headphone->setStreamInfo(streamInfo(HeadphoneInfo));
    m_recorder->setStreamInfo(streamInfo(RecorderInfo));
    m_streamInfoPending = false;
}

void Mixer::setTempo(float bpm)
{
    if (!m_streamInfoPending && m_streamInfos[0]->getTempo() == double(bpm))
        return;
    for (auto& info : m_streamInfos)
        info->setTempo(double(bpm));
    for (unsigned i = 0; i < m_channels.size(); ++i)
        m_channels[i]->setStreamInfo(m_streamInfos[i].get());
    m_cue->setStreamInfo(streamInfo(CueInfo));
    m_speaker->setStreamInfo(streamInfo(SpeakerInfo));
    m_main->setStreamInfo(streamInfo(MainInfo));
    m_output->setStreamInfo(streamInfo(OutputInfo));
    m_zone->setStreamInfo(streamInfo(ZoneInfo));
    m_preview->setStreamInfo(streamInfo(PreviewInfo));
    m_headphone->setStreamInfo(streamInfo(HeadphoneInfo));
    m_recorder->setStreamInfo(streamInfo(RecorderInfo));
    m_streamInfoPending = false;
}

void Mixer::idle()
{
    for (const auto& channel : m_channels)
        channel->update();
    m_preview->update();
    m_zone->update();
    m_speaker->update();
    m_cue->update();
    m_main->update();
    m_output->update();
    m_recorder->periodic();
}
