#include "Rovuve/Audio/Sync.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kiv {

void SyncInfo::setBeatPhase(const double& beat)
{
    currentBeat = beat;
    if (std::isnan(beat) || std::fabs(beat) > std::numeric_limits<double>::max()) {
        currentBeat = 0.0;
        qCritical() << "!!! _currentBeat is broken !!! ";
        throw std::runtime_error(QStringLiteral("beatphase broken: %1").arg(beat).toStdString());
    }
    beatPhase = std::fmod(beat, barLength());
    if (beatPhase < 0.0)
        beatPhase += 4.0;
    if (!std::isfinite(beatPhase)) {
        beatPhase = 0.0;
        qCritical() << "!!! _beatphase is broken !!! currentBeat is: " << currentBeat;
    }
}

void Syncable::requestGroupPhase(double value)
{
    if (std::shared_ptr<SyncGroup> group = m_group.lock()) {
        group->phaseRequestPending.store(1);
        group->requestedPhase.store(value);
    }
}

SyncGroup::~SyncGroup()
{
    for (Slot& s : m_slots) {
        s.members.clear();
        s.master.reset();
        s.info.reset();
    }
}

int32_t SyncGroup::takeHandOver()
{
    if (busyState.load() != 0)
        return None;
    int32_t expected = Refresh;
    if (handOverState.compare_exchange_strong(expected, None)) {
        refreshRequested = 1;
        return Refresh;
    }
    expected = Exchange;
    if (handOverState.compare_exchange_strong(expected, None)) {
        const Slot& from = m_slots[sourceSlot ? 1 : 0];
        Slot& to = m_slots[targetSlot()];
        to.info = from.info;
        to.master = from.master;
        to.members = from.members;
        m_targetSelector = m_targetSelector ? 0 : 1;
        return Exchange;
    }
    return None;
}

// AUDIO THREAD
void SyncInfovxStreamInfoConnector::update(int32_t samples, vxStreamInfo* stream)
{
    if (!stream)
        return;
    const double tempo = syncInfo->tempo;
    if (tempo < 0.0 || std::isnan(tempo))
        return;
    double beats = 0.0;
    const float rate = stream->getSampleRate();
    if (rate > 0.0f)
        beats = tempo / (double(rate) * 60.0) * samples;
    if (!std::isfinite(beats)) {
        qCritical() << "Beats invalid:";
        qCritical() << "* Beats" << beats;
        qCritical() << "* numSamples" << samples;
        qCritical() << "* tempo" << tempo;
        qCritical() << "* sampleRate" << rate;
    }
    syncInfo->setBeatPhase(syncInfo->currentBeat + beats);
    stream->setBeatPosition(syncInfo->currentBeat);
}

void SyncInfovxStreamInfoConnector::copyTo(SyncInfo& target) const
{
    target.tempo = syncInfo->tempo;
    target.setBeatPhase(syncInfo->currentBeat);
}

void SyncInfovxStreamInfoConnector::copyFrom(const SyncInfo& source)
{
    syncInfo->setBeatPhase(source.currentBeat);
    syncInfo->tempo = source.tempo;
}

// AUDIO THREAD
void applySyncInfo(const std::shared_ptr<SyncInfo>& info, int32_t mode, vxStreamInfo* stream, Dsp* node)
{
    if (!stream || !info)
        return;
    bool tempoChanged = false;
    int32_t flags = kSyncBeatMoved;
    if (stream->getTempo() != info->tempo) {
        stream->setTempo(info->tempo);
        if (mode == kSyncTempoOnlyMode) {
            if (node)
                node->syncChanged(kSyncTempoChanged, 0.0);
            stream->setBeatPosition(info->currentBeat);
            return;
        }
        tempoChanged = true;
        flags = kSyncBeatMoved | kSyncTempoChanged;
    } else if (mode == kSyncTempoOnlyMode) {
        return;
    }
    const double delta = info->currentBeat - stream->getBeatPosition();
    if (std::fabs(delta) > kBeatJumpThreshold) {
        if (node)
            node->syncChanged(flags, delta);
        stream->setBeatPosition(info->currentBeat);
    } else if (tempoChanged) {
        if (node)
            node->syncChanged(kSyncTempoChanged, 0.0);
        stream->setBeatPosition(info->currentBeat);
    }
}

SyncableDspChain::SyncableDspChain() : m_connector(makeRef<SyncInfovxStreamInfoConnector>()) {}
SyncableDspChain::~SyncableDspChain() = default;

double SyncableDspChain::getTempo()
{
    return m_connector->syncInfo->tempo;
}

void SyncableDspChain::followMaster(const std::shared_ptr<SyncInfo>& master, bool asMaster)
{
    if (!m_described || !master)
        return;
    m_connector->copyFrom(*master);
    if (asMaster || !streamInfo())
        throw std::runtime_error("SyncableDspChain can't be a master.");
    applySyncInfo(master, 1, &m_ownInfo, this);
}

void SyncableDspChain::advance(void*, void*, int32_t samples)
{
    m_connector->update(samples, &m_ownInfo);
}

void SyncableDspChain::becomeMaster()
{
    throw std::runtime_error("SyncableDspChain can't be a master.");
}

void SyncableDspChain::resetPhase(double&)
{
    throw std::runtime_error("SyncableDspChain can't perform a phase reset.");
}

bool SyncableDspChain::setStreamInfo(vxStreamInfo* info)
{
    if (info) {
        const float rate = info->getSampleRate();
        m_ownInfo.setSampleRate(rate);
    }
    m_described = 1;
    return applyStreamInfo(&m_ownInfo);
}

} // namespace kiv
