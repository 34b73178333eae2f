#include "Rovuve/Audio/Sync.h"

#include <QDebug>
#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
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

void Syncable::setSyncGroup(const std::weak_ptr<SyncGroup>& group)
{
    m_group = group;
    const SyncGroup* linked = group.lock().get();
    m_linkedGroup.store(linked);
    // A request belongs to the group it was made in: leaving that group
    // drops it, so that it cannot come back to life on a later return.
    const SyncGroup* pending = m_requestGroup.load();
    if (pending && pending != linked)
        m_requestGroup.compare_exchange_strong(pending, nullptr);
}

void Syncable::requestGroupPhase(double value)
{
    const SyncGroup* group = m_linkedGroup.load();
    if (!group)
        return;
    // The phase first: the group that sees the request also sees its phase.
    m_requestedPhase.store(value);
    m_requestGroup.store(group);
    // A group change between the two loads of the link: either the change
    // saw this request and dropped it, or this check sees the change (both
    // sides store, then load, sequentially consistent).
    if (m_linkedGroup.load() != group)
        m_requestGroup.compare_exchange_strong(group, nullptr);
}

// AUDIO THREAD
bool Syncable::takeGroupPhaseRequest(const SyncGroup* group, double& value)
{
    // Only a request made in this group: one made in the group the object
    // has moved to waits for that group, even while this one still lists
    // the object in a copy from before the move (requests for a group the
    // object has left were dropped when it left).
    const SyncGroup* expected = group;
    if (!group || !m_requestGroup.compare_exchange_strong(expected, nullptr))
        return false;
    value = m_requestedPhase.load();
    return true;
}

bool Syncable::pendingGroupPhase(double& value) const
{
    if (!m_requestGroup.load())
        return false;
    value = m_requestedPhase.load();
    return true;
}

// --- SyncPublisher ------------------------------------------------------

bool SyncPublisher::beginWrite()
{
    m_mutex.lock();
    bool refresh = false;
    if (m_writers.load() == 0) {
        int32_t expected = Published;
        if (m_publishState.compare_exchange_strong(expected, Nothing)) {
            // The reader has not taken the last copy: keep writing it and
            // publish it again at the end.
            m_dirty = true;
        } else {
            expected = Taken;
            if (m_publishState.compare_exchange_strong(expected, Nothing)) {
                // The reader uses the copy last published; write the other.
                m_writeIndex ^= 1;
                refresh = true;
            }
        }
    }
    m_writers.fetch_add(1);
    return refresh;
}

void SyncPublisher::endWrite()
{
    m_dirty = true;
    if (m_writers.fetch_sub(1) == 1 && m_dirty) {
        m_dirty = false;
        int32_t expected = Nothing;
        m_publishState.compare_exchange_strong(expected, Published);
    }
    m_mutex.unlock();
}

// AUDIO THREAD
int SyncPublisher::takePublished()
{
    int32_t expected = Published;
    // While a copy is published the writers hold the other index, so the
    // published copy is always the one the reader does not use.
    if (m_publishState.compare_exchange_strong(expected, Taken))
        m_readIndex.store(m_readIndex.load(std::memory_order_relaxed) ^ 1, std::memory_order_relaxed);
    return m_readIndex.load(std::memory_order_relaxed);
}

// --- SyncGroup ----------------------------------------------------------

class SyncGroup::WriteSection
{
public:
    explicit WriteSection(SyncGroup& group)
        : m_group(group)
    {
        const int write = group.m_publisher.beginWrite() ? group.m_publisher.writeIndex() : -1;
        if (write >= 0)
            group.m_slots[write] = group.m_slots[write ^ 1];
    }
    ~WriteSection()
    {
        m_group.normalise(slot());
        m_group.m_publisher.endWrite();
    }
    Slot& slot() { return m_group.m_slots[m_group.m_publisher.writeIndex()]; }

private:
    SyncGroup& m_group;
};

namespace {

bool linksTo(const Syncable* syncable, const SyncGroup* group)
{
    return syncable->syncGroup().lock().get() == group;
}

} // namespace

SyncGroup::SyncGroup() = default;

SyncGroup::~SyncGroup() = default;

void SyncGroup::removeMember(Syncable* syncable)
{
    if (!syncable)
        return;
    WriteSection section(*this);
    auto& members = section.slot().members;
    const auto end = std::remove_if(members.begin(), members.end(),
                                    [syncable](const refptr<Syncable>& m) { return m.get() == syncable; });
    members.erase(end, members.end());
    // An object that has meanwhile joined another group keeps its link there.
    if (linksTo(syncable, this))
        syncable->setSyncGroup({});
}

void SyncGroup::removeMaster(Syncable* syncable)
{
    if (!syncable)
        return;
    WriteSection section(*this);
    Slot& slot = section.slot();
    if (slot.master.get() != syncable)
        return;
    if (linksTo(syncable, this))
        syncable->setSyncGroup({});
    slot.master.reset();
    m_hasMaster.store(0);
}

void SyncGroup::setMaster(Syncable* syncable)
{
    WriteSection section(*this);
    if (!syncable) {
        m_hasMaster.store(0);
        return;
    }
    section.slot().master = syncable;
    syncable->setSyncGroup(weak_from_this());
    m_hasMaster.store(1);
}

void SyncGroup::addMember(Syncable* syncable)
{
    if (!syncable)
        return;
    WriteSection section(*this);
    auto& members = section.slot().members;
    const bool present = std::any_of(members.begin(), members.end(),
                                     [syncable](const refptr<Syncable>& m) { return m.get() == syncable; });
    if (present)
        return;
    members.emplace_back(syncable);
    syncable->setSyncGroup(weak_from_this());
}

void SyncGroup::normalise(Slot& slot)
{
    auto& members = slot.members;
    std::stable_sort(members.begin(), members.end(), [](const refptr<Syncable>& a, const refptr<Syncable>& b) {
        return std::less<const void*>()(a.get(), b.get());
    });
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (slot.master) {
        const auto it = std::find(members.begin(), members.end(), slot.master);
        if (it != members.end())
            std::rotate(members.begin(), it, it + 1);
    }
}

// AUDIO THREAD
const SyncGroup::Slot& SyncGroup::read()
{
    return m_slots[m_publisher.takePublished()];
}

SyncGroup::Slot SyncGroup::writerState()
{
    QMutexLocker lock(&m_publisher.mutex());
    return m_slots[m_publisher.writeIndex()];
}

// --- SyncUpdater --------------------------------------------------------

class SyncUpdater::WriteSection
{
public:
    explicit WriteSection(SyncUpdater& updater)
        : m_updater(updater)
    {
        if (updater.m_publisher.beginWrite()) {
            const int write = updater.m_publisher.writeIndex();
            updater.m_tables[write] = updater.m_tables[write ^ 1];
        }
    }
    ~WriteSection() { m_updater.m_publisher.endWrite(); }
    Table& table() { return m_updater.m_tables[m_updater.m_publisher.writeIndex()]; }

private:
    SyncUpdater& m_updater;
};

namespace {

bool validGroup(int group)
{
    if (group >= 0 && group < SyncUpdater::kGroupCount)
        return true;
    qWarning() << "SyncUpdater: no sync group" << group;
    return false;
}

} // namespace

SyncUpdater::SyncUpdater()
{
    for (int i = 0; i < kGroupCount; ++i) {
        m_tables[0][i] = std::make_shared<SyncGroup>();
        m_tables[1][i] = m_tables[0][i];
    }
}

SyncUpdater::~SyncUpdater() = default;

void SyncUpdater::removeMaster(int group, Syncable* syncable)
{
    if (!syncable || !validGroup(group))
        return;
    WriteSection section(*this);
    section.table()[group]->removeMaster(syncable);
}

void SyncUpdater::setMaster(int group, Syncable* syncable)
{
    if (!syncable || !validGroup(group))
        return;
    WriteSection section(*this);
    Table& table = section.table();
    // The target group keeps an object that is in it already, rather than
    // letting it go and taking it back: letting go would drop the object's
    // pending phase request.
    for (int i = 0; i < kGroupCount; ++i) {
        if (i == group)
            continue;
        table[i]->removeMaster(syncable);
        table[i]->removeMember(syncable);
    }
    // One section over both, so the reader never sees a master that is not
    // yet among the members.
    SyncGroup& target = *table[group];
    SyncGroup::WriteSection both(target);
    target.setMaster(syncable);
    target.addMember(syncable);
}

void SyncUpdater::removeMember(int group, Syncable* syncable)
{
    if (!syncable || !validGroup(group))
        return;
    WriteSection section(*this);
    section.table()[group]->removeMember(syncable);
}

void SyncUpdater::join(int group, Syncable* syncable)
{
    if (!syncable || !validGroup(group))
        return;
    WriteSection section(*this);
    Table& table = section.table();
    // As in setMaster, the target group keeps an object already in it (a
    // master stays its master).
    for (int i = 0; i < kGroupCount; ++i) {
        if (i == group)
            continue;
        table[i]->removeMaster(syncable);
        table[i]->removeMember(syncable);
    }
    table[group]->addMember(syncable);
}

// AUDIO THREAD
SyncGroup* SyncUpdater::group(int index)
{
    if (index < 0 || index >= kGroupCount)
        return nullptr;
    return m_tables[m_publisher.takePublished()][index].get();
}

// AUDIO THREAD
void SyncUpdater::advanceGroups(int32_t frames, float sampleRate)
{
    const Table& table = m_tables[m_publisher.takePublished()];
    const float samplesPerMinute = sampleRate * 60.0f;
    if (!(samplesPerMinute > 0.0f))
        return;
    for (const std::shared_ptr<SyncGroup>& group : table) {
        const SyncGroup::Slot& slot = group->read();
        SyncInfo& info = *slot.info;
        const double before = group->phase.load(std::memory_order_relaxed);
        double tempo = group->tempo.load(std::memory_order_relaxed);
        bool running = true;
        if (slot.master) {
            tempo = slot.master->getTempo();
            running = slot.master->isSyncRunning();
        }
        double next = running ? std::fma(double(frames), tempo / double(samplesPerMinute), before) : before;
        double requested = 0.0;
        bool haveRequest = false;
        // The master may stand outside the member list (a group written
        // directly); taking twice is harmless, the first take empties it.
        if (slot.master)
            haveRequest = slot.master->takeGroupPhaseRequest(group.get(), requested);
        for (const refptr<Syncable>& member : slot.members)
            haveRequest = member->takeGroupPhaseRequest(group.get(), requested) || haveRequest;
        if (haveRequest)
            next = requested;
        if (!std::isfinite(next))
            next = 0.0;
        info.tempo = tempo;
        info.setBeatPhase(next);
        group->phase.store(next, std::memory_order_relaxed);
        group->tempo.store(tempo, std::memory_order_relaxed);
        group->phaseChange.store(std::fabs(next - before), std::memory_order_relaxed);
        for (const refptr<Syncable>& member : slot.members)
            member->followMaster(slot.info, member == slot.master);
    }
}

// AUDIO THREAD
void SyncUpdater::finishGroups(int32_t frames)
{
    const Table& table = m_tables[m_publisher.takePublished()];
    for (const std::shared_ptr<SyncGroup>& group : table) {
        for (const refptr<Syncable>& member : group->read().members)
            member->advance(nullptr, nullptr, frames);
    }
}

std::shared_ptr<SyncGroup> SyncUpdater::groupForWriting(int index)
{
    if (index < 0 || index >= kGroupCount)
        return nullptr;
    QMutexLocker lock(&m_publisher.mutex());
    return m_tables[m_publisher.writeIndex()][index];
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
