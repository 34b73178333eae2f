#include "Rovuve/Sync/GlobalSyncControl.h"

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncControlDefinitions.h"
#include "Rovuve/Sync/SyncProperties.h"
#include "Rovuve/Sync/TempoDriverControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarBeats = 4.0;
constexpr float kFullRangeMaximumBpm = 1000.0f;

} // namespace

GlobalSyncable::GlobalSyncable() : m_info(std::make_shared<kiv::SyncInfo>())
{
    m_tempo.store(m_info->tempo, std::memory_order_relaxed);
}

GlobalSyncable::~GlobalSyncable() = default;

void GlobalSyncable::setTempo(double bpm)
{
    if (std::isfinite(bpm) && bpm > 0.0)
        m_tempo.store(bpm, std::memory_order_relaxed);
}

double GlobalSyncable::beatPhase() const
{
    const double phase = std::fmod(currentBeat(), kBarBeats);
    return phase < 0.0 ? phase + kBarBeats : phase;
}

// AUDIO THREAD
void GlobalSyncable::publish()
{
    m_beat.store(m_info->currentBeat, std::memory_order_relaxed);
}

// AUDIO THREAD
void GlobalSyncable::resetPhase(double& beat)
{
    if (!std::isfinite(beat))
        return;
    m_info->setBeatPhase(beat);
    publish();
}

void GlobalSyncable::requestPhaseJump(double phase)
{
    if (!std::isfinite(phase))
        return;
    m_pendingPhase.store(phase, std::memory_order_relaxed);
    m_jumpPending.store(true, std::memory_order_release);
}

// AUDIO THREAD
void GlobalSyncable::applyPendingPhase(kiv::SyncInfo& target)
{
    const double phase = m_pendingPhase.load(std::memory_order_relaxed);
    m_info->setBeatPhase(phase);
    target.setBeatPhase(phase);
    // The group's own clock takes the jump from the next block on.
    requestGroupPhase(phase);
    m_jumpPending.store(false, std::memory_order_release);
}

// AUDIO THREAD
void GlobalSyncable::followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool asMaster)
{
    // A broken beat must not throw on the audio thread: the clock keeps its
    // last good position.
    if (!master || !std::isfinite(master->currentBeat))
        return;
    if (m_jumpPending.load(std::memory_order_acquire))
        applyPendingPhase(*master);
    if (asMaster) {
        // The group's clock advanced at this syncable's tempo; the beat it
        // reached is the global beat.
        m_info->tempo = m_tempo.load(std::memory_order_relaxed);
        m_info->setBeatPhase(master->currentBeat);
        master->tempo = m_info->tempo;
    } else {
        m_info->tempo = master->tempo;
        m_tempo.store(master->tempo, std::memory_order_relaxed);
        m_info->setBeatPhase(master->currentBeat);
    }
    publish();
    stepMidiClock(m_info->tempo, m_info->currentBeat);
}

// AUDIO THREAD: the clock starts on the first block after a bar line (the
// latency brought forward), and follows the tempo from then on.
void GlobalSyncable::stepMidiClock(double tempo, double beat)
{
    MidiClockSync* sync = m_midiSync.load(std::memory_order_acquire);
    if (!sync)
        return;
    MidiClockDevice* device = sync->device();
    if (sync->isActive() && device) {
        const bool tempoChanged =
            std::fabs(m_midiLastTempo - tempo) * 1e12 > std::min(std::fabs(m_midiLastTempo), std::fabs(tempo));
        const bool pending = sync->isStartPending();
        const bool recompute = sync->takeRecomputeRequest();
        if (pending && (tempoChanged || recompute)) {
            double latency = device->latencySeconds(tempo);
            if (sync->addsExtraLatency())
                latency += sync->extraLatencySeconds();
            m_midiBeatOffset = tempo / 60.0 * (latency - sync->offsetSeconds());
        }
        if (device->isClockRunning() || pending) {
            const double barPhase = std::fmod(beat + m_midiBeatOffset, kBarBeats);
            if (pending && barPhase < m_midiLastBarPhase) {
                device->startClock(tempo);
                sync->setStartPending(false);
            } else if (!pending && tempoChanged) {
                device->tempoChanged(tempo);
            }
            m_midiLastBarPhase = barPhase;
        }
    }
    m_midiLastTempo = tempo;
}

GlobalSyncControl::Repeater::Repeater(std::function<void()> action) : m_action(std::move(action))
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_timer.setInterval(kRepeatIntervalMs);
        m_action();
    });
}

void GlobalSyncControl::Repeater::start()
{
    m_action();
    m_timer.start(kRepeatDelayMs);
}

void GlobalSyncControl::Repeater::stop()
{
    m_timer.stop();
}

GlobalSyncControl::GlobalSyncControl(StateNode* parent, kiv::refptr<StateMap> map,
                                     kiv::refptr<kiv::SyncUpdater> syncUpdater)
    : RefcountedStateNode(parent, "GlobalSync", map)
    , m_syncControl(static_cast<kiv::Irefcounted*>(dynamic_cast<SyncControl*>(parent)))
    , m_syncUpdater(std::move(syncUpdater))
    , m_syncable(kiv::makeRef<GlobalSyncable>())
{
    m_incrementRepeater = std::make_unique<Repeater>([this] { stepMasterTempo(true); });
    m_decrementRepeater = std::make_unique<Repeater>([this] { stepMasterTempo(false); });
    m_tempoDriver = kiv::makeRef<TempoDriverControl>(this, map);
    addChild(static_cast<kiv::IObject*>(m_tempoDriver.get()));
    if (m_syncUpdater)
        m_syncUpdater->makeFollower(SyncControlDefinitions::kGlobalSyncGroup, m_syncable.get());
    m_masterTempo = map->getProperty("/Rovuve/Master/MasterTempo");
    m_incrementMasterTempo = map->getProperty("/Rovuve/Master/IncrementMasterTempo");
    m_decrementMasterTempo = map->getProperty("/Rovuve/Master/DecrementMasterTempo");
    m_masterTempoProxy = map->getProperty("/Rovuve/Master/MasterTempoProxy");
    m_masterPhase = map->getProperty("/Rovuve/Master/MasterPhase");
    for (Property* p : {m_masterTempo.get(), m_incrementMasterTempo.get(), m_decrementMasterTempo.get(),
                        m_masterTempoProxy.get(), m_masterPhase.get()})
        p->addObserver(this);
    m_tempo = SyncProperties::unnormalized(m_masterTempo.get(), float(m_syncable->getTempo()));
    m_ready = true;
}

GlobalSyncControl::~GlobalSyncControl()
{
    m_ready = false;
    m_incrementRepeater->stop();
    m_decrementRepeater->stop();
    for (Property* p : {m_masterTempo.get(), m_incrementMasterTempo.get(), m_decrementMasterTempo.get(),
                        m_masterTempoProxy.get(), m_masterPhase.get()})
        p->removeObserver(this);
    if (m_syncUpdater)
        m_syncUpdater->dropFollower(SyncControlDefinitions::kGlobalSyncGroup, m_syncable.get());
}

double GlobalSyncControl::masterTempo()
{
    return SyncProperties::unnormalized(m_masterTempo.get(), float(m_syncable->getTempo()));
}

double GlobalSyncControl::masterTempoProxy()
{
    return SyncProperties::unnormalized(m_masterTempoProxy.get(), float(masterTempo()));
}

void GlobalSyncControl::setMasterTempo(double bpm)
{
    SyncProperties::setUnnormalized(m_masterTempo.get(), float(bpm));
}

void GlobalSyncControl::syncProxyFromMasterTempo()
{
    const double tempo = masterTempo();
    if (!SyncControlDefinitions::fuzzyEqual(tempo, masterTempoProxy()))
        SyncProperties::setUnnormalized(m_masterTempoProxy.get(), float(tempo));
}

void GlobalSyncControl::updateMasterTempoEditability()
{
    m_updatingEditability = true;
    const bool editable = m_isGlobalMaster && !m_followsOutsideClock;
    if (editable) {
        for (Property* p : {m_masterTempo.get(), m_masterTempoProxy.get()}) {
            if (!SyncProperties::editable(p))
                SyncProperties::setEditable(p, true);
        }
        if (!SyncProperties::editable(m_incrementMasterTempo.get()))
            SyncProperties::setEditable(m_incrementMasterTempo.get(), m_tempo <= kStepUpLimitBpm);
        if (!SyncProperties::editable(m_decrementMasterTempo.get()))
            SyncProperties::setEditable(m_decrementMasterTempo.get(), m_tempo >= kStepDownLimitBpm);
    } else {
        if (SyncProperties::editable(m_masterTempo.get())) {
            SyncProperties::setEditable(m_masterTempo.get(), false);
            // Whatever narrowed the range while the clock led gives it back
            // whole to the deck that now leads.
            if (const auto t = m_masterTempo->getTranslator<NormalizedFloatTranslator>()) {
                t->setMaximum(kFullRangeMaximumBpm);
                t->setMinimum(0.0f);
            }
        }
        for (Property* p : {m_masterTempoProxy.get(), m_incrementMasterTempo.get(), m_decrementMasterTempo.get()}) {
            if (SyncProperties::editable(p))
                SyncProperties::setEditable(p, false);
        }
    }
    // A step button that cannot step lets go.
    for (auto [button, repeater] : {std::pair{m_incrementMasterTempo.get(), m_incrementRepeater.get()},
                                    std::pair{m_decrementMasterTempo.get(), m_decrementRepeater.get()}}) {
        if (!SyncProperties::editable(button) && SyncProperties::twoState(button)) {
            repeater->stop();
            SyncProperties::setTwoState(button, false);
        }
    }
    m_updatingEditability = false;
}

void GlobalSyncControl::stepMasterTempo(bool up)
{
    const double n = std::floor(masterTempoProxy() + 0.5);
    if (up && m_tempo <= kStepUpLimitBpm)
        SyncProperties::setUnnormalized(m_masterTempoProxy.get(), float(n + 1.0));
    else if (!up && m_tempo >= kStepDownLimitBpm)
        SyncProperties::setUnnormalized(m_masterTempoProxy.get(), float(n - 1.0));
}

void GlobalSyncControl::stateChanged(Property* property)
{
    if (!m_ready || !property || SyncProperties::isAttributeOnlyChange(property))
        return;
    if (property == m_masterTempo.get())
        onMasterTempoChanged();
    else if (property == m_masterTempoProxy.get())
        onProxyChanged();
    else if (property == m_incrementMasterTempo.get())
        onStepButton(property, *m_incrementRepeater);
    else if (property == m_decrementMasterTempo.get())
        onStepButton(property, *m_decrementRepeater);
}

void GlobalSyncControl::onMasterTempoChanged()
{
    const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl);
    if (m_updatingEditability)
        return;
    const double tempo = masterTempo();
    if (SyncControlDefinitions::fuzzyEqual(tempo, m_tempo) && !m_distributing) {
        syncProxyFromMasterTempo();
        return;
    }
    m_tempo = tempo;
    syncProxyFromMasterTempo();
    if (m_isGlobalMaster)
        m_syncable->setTempo(tempo);
    updateMasterTempoEditability();
    if (!sync || m_distributing)
        return;
    m_distributing = true;
    for (unsigned i = 0; i < sync->numberOfDecks(); ++i) {
        const kiv::refptr<DeckSyncControl> control = sync->deckSyncControl(int(i));
        if (control && control->isSynced())
            sync->setDeckTempo(int(i), tempo);
    }
    m_distributing = false;
}

void GlobalSyncControl::onProxyChanged()
{
    const double proxy = masterTempoProxy();
    if (!SyncControlDefinitions::fuzzyEqual(proxy, m_tempo))
        setMasterTempo(proxy);
    // The master tempo's own range comes back to the proxy.
    syncProxyFromMasterTempo();
}

void GlobalSyncControl::onStepButton(Property* button, Repeater& repeater)
{
    if (SyncProperties::twoState(button))
        repeater.start();
    else
        repeater.stop();
}
