// The global master clock that leads group 0 while no deck does, at
// "/Rovuve/Sync/GlobalSync": its syncable and sync information, whether it is
// the master, and the master tempo in "/Rovuve/Master/MasterTempo" and its
// proxy. A new master tempo goes to every synced deck; the step buttons
// ("IncrementMasterTempo", "DecrementMasterTempo") move the proxy by 1 BPM,
// once on the press, again after 1 s and then every 50 ms while held, up to
// 251 and down to 29 BPM. The master tempo can be edited only while the
// global clock leads and no outside clock drives it.
//
// Threads: main thread. The syncable's information belongs to the audio
// thread, which reads and writes it through the sync groups; control threads
// see its tempo and beat only through the syncable's atomic copies and
// change them only through the tempo and phase-jump requests.
// Owner: the sync control (kiv::refptr).
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Sync/MidiClockSync.h"
#include "Rovuve/StateMap/StateNode.h"

#include <atomic>
#include <cmath>
#include <functional>

#include <QTimer>

#include <memory>

class SyncControl;
class TempoDriverControl;

class GlobalSyncable : public kiv::refcounted, public kiv::Syncable
{
public:
    GlobalSyncable();
    ~GlobalSyncable() override;

    // Any thread.
    double getTempo() override { return m_tempo.load(std::memory_order_relaxed); }
    // Any thread: the tempo the clock runs at while it leads its group.
    void setTempo(double bpm);
    // AUDIO THREAD: as follower it copies the group's tempo and beat; as the
    // group's master it hands the group its own tempo and the beat the
    // group's clock reached. A pending phase jump applies first.
    void followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool asMaster) override;
    void becomeMaster() override {}
    // AUDIO THREAD.
    void resetPhase(double& beat) override;

    // Any thread: the global beat, and its group's clock, jump to phase (a
    // beat position; a phase within the bar for the phase buttons) at the
    // next block.
    void requestPhaseJump(double phase);
    bool jumpPending() const { return m_jumpPending.load(std::memory_order_acquire); }
    // An outside clock drives it: no network master exists on this unit, and
    // its MIDI outputs only follow the clock.
    bool isExternallyDriven() const { return false; }

    // Any thread: the MIDI clock output the clock drives from the next block
    // on; null for none.
    void setMidiSync(MidiClockSync* sync) { m_midiSync.store(sync, std::memory_order_release); }

    // Any thread: the beat the clock reached at the end of the last block,
    // and its place within the bar.
    double currentBeat() const { return m_beat.load(std::memory_order_relaxed); }
    double beatPhase() const;

    // AUDIO THREAD (and single-threaded tests).
    const std::shared_ptr<kiv::SyncInfo>& syncInfo() const { return m_info; }

private:
    void applyPendingPhase(kiv::SyncInfo& target);
    void publish();
    // AUDIO THREAD: once per block, with the tempo and beat the clock took.
    void stepMidiClock(double tempo, double beat);

    std::shared_ptr<kiv::SyncInfo> m_info;
    std::atomic<double> m_tempo{120.0};
    std::atomic<double> m_beat{0.0};
    std::atomic<MidiClockSync*> m_midiSync{nullptr};
    // The MIDI clock step's own values (audio thread): the beats the output
    // latency is worth, the bar phase of the last block, the tempo of the
    // last block.
    double m_midiBeatOffset = 0.0;
    double m_midiLastBarPhase = 0.0;
    double m_midiLastTempo = 0.0;
    std::atomic<bool> m_jumpPending{false};
    std::atomic<double> m_pendingPhase{0.0};
};

class GlobalSyncControl : public RefcountedStateNode
{
public:
    static constexpr double kStepUpLimitBpm = 250.0;
    static constexpr double kStepDownLimitBpm = 30.0;
    static constexpr int kRepeatDelayMs = 1000;
    static constexpr int kRepeatIntervalMs = 50;

    GlobalSyncControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<kiv::SyncUpdater> syncUpdater);
    ~GlobalSyncControl() override;

    void stateChanged(Property* property) override;
    double masterTempoProxy();
    void syncProxyFromMasterTempo();
    // One step of a held step button.
    void stepMasterTempo(bool up);

    const kiv::refptr<GlobalSyncable>& globalSyncable() const { return m_syncable; }
    const kiv::refptr<TempoDriverControl>& tempoDriver() const { return m_tempoDriver; }
    bool isGlobalMaster() const { return m_isGlobalMaster; }
    void setGlobalMaster(bool master) { m_isGlobalMaster = master; }
    // An outside clock (MIDI clock, a networked master) drives the global
    // syncable.
    bool followsOutsideClock() const { return m_followsOutsideClock; }
    void setFollowsOutsideClock(bool follows) { m_followsOutsideClock = follows; }
    // True while this node hands a master-tempo change of its own to the decks.
    bool isDistributingMasterTempo() const { return m_distributing; }

    double masterTempo();
    void setMasterTempo(double bpm);
    // The master tempo can be edited by hand only while the global clock leads.
    void updateMasterTempoEditability();

private:
    // Calls its action once when started, again after kRepeatDelayMs and
    // then every kRepeatIntervalMs until stopped.
    class Repeater
    {
    public:
        explicit Repeater(std::function<void()> action);
        void start();
        void stop();
        bool isRunning() const { return m_timer.isActive(); }

    private:
        QTimer m_timer;
        std::function<void()> m_action;
    };

    void onMasterTempoChanged();
    void onProxyChanged();
    void onStepButton(Property* button, Repeater& repeater);

    kiv::WeakLink m_syncControl;
    kiv::refptr<kiv::SyncUpdater> m_syncUpdater;
    kiv::refptr<GlobalSyncable> m_syncable;
    kiv::refptr<TempoDriverControl> m_tempoDriver;
    kiv::refptr<Property> m_masterTempo, m_masterTempoProxy, m_incrementMasterTempo, m_decrementMasterTempo,
        m_masterPhase;
    std::unique_ptr<Repeater> m_incrementRepeater, m_decrementRepeater;
    double m_tempo = 120.0;
    bool m_ready = false;
    bool m_updatingEditability = false;
    bool m_isGlobalMaster = false;
    bool m_followsOutsideClock = false;
    bool m_distributing = false;
};
