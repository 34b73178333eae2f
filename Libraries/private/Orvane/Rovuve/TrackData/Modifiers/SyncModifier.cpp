#include "Rovuve/TrackData/Modifiers/SyncModifier.h"

#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <QLoggingCategory>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcSyncModifier, "orvane.sync")

constexpr int kSyncOptionActOnOwnDeck = 1;
constexpr int kSyncOptionIgnoredByListeners = 2;
constexpr double kSyncBarBeats = 4.0;
constexpr double kSyncWholeBarTolerance = 1e-12;

// The fractional part with the sign of its argument.
double fractionOf(double x)
{
    double whole = 0.0;
    return std::modf(x, &whole);
}

bool tempiEqual(double current, double target)
{
    const double difference = std::fabs(current - target);
    if (difference < DBL_EPSILON)
        return true;
    const double larger = std::max(std::fabs(current), std::fabs(target));
    return difference / larger <= 1e-5;
}

} // namespace

SyncModifier::SyncModifier(PositionModifierStack* stack, int numberOfDecks)
    : PositionModifierBase(stack, SyncId)
    , OtherStackListener(stack->eventManager(), numberOfDecks)
    , m_syncInfo(stack->syncInfo() ? stack->syncInfo() : std::make_shared<kiv::SyncInfo>())
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &SyncModifier::onSyncModeOnActivationChanged);
    events.addHandler(this, &SyncModifier::onSyncAsMaster);
    events.addHandler(this, &SyncModifier::onCanHaveSlaves);
    events.addHandler(this, &SyncModifier::onGlobalTempoLock);
    events.addHandler(this, &SyncModifier::onSyncAsSlave);
    events.addHandler(this, &SyncModifier::onUpdateSyncInfo);
    events.addHandler(this, &SyncModifier::onResetPhaseTo);
    events.addHandler(this, &SyncModifier::onRequestMasterSyncInfo);
    events.addHandler(this, &SyncModifier::onLoopChanged);
    events.addHandler(this, &SyncModifier::onSlipInActionChanged);
    events.addHandler(this, &SyncModifier::onPlay);
    events.addHandler(this, &SyncModifier::onStop);
    events.addHandler(this, &SyncModifier::onDirectionChange);
    events.addHandler(this, &SyncModifier::onStopImmediately);
    events.addHandler(this, &SyncModifier::onBeatGridUpdated);
    events.addHandler(this, &SyncModifier::onOriginalTempoChanged);
    events.addHandler(this, &SyncModifier::onAnyOtherSyncedDeckPlaying);
    events.addHandler(this, &SyncModifier::onScratchStart);
    events.addHandler(this, &SyncModifier::onScratchStop);
    events.addHandler(this, &SyncModifier::onNudgeStart);
    events.addHandler(this, &SyncModifier::onNudgeStop);
    events.addHandler(this, &SyncModifier::onPhaseResetToNextPlaybackPosition);
    events.addHandler(this, &SyncModifier::onAnyOtherDeviceSyncedAndPlayingChanged);
    events.addHandler(this, &SyncModifier::onSlipModePause);
    events.addHandler(this, &SyncModifier::onCueStateChanged);
    events.addHandler(this, &SyncModifier::onLoopJump);
    events.addHandler(this, &SyncModifier::onTempoSyncAccepted);
    events.addHandler(this, &SyncModifier::onTempoSyncDiscarded);
}

SyncModifier::~SyncModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &SyncModifier::onSyncModeOnActivationChanged);
    events.removeHandler(this, &SyncModifier::onSyncAsMaster);
    events.removeHandler(this, &SyncModifier::onCanHaveSlaves);
    events.removeHandler(this, &SyncModifier::onGlobalTempoLock);
    events.removeHandler(this, &SyncModifier::onSyncAsSlave);
    events.removeHandler(this, &SyncModifier::onUpdateSyncInfo);
    events.removeHandler(this, &SyncModifier::onResetPhaseTo);
    events.removeHandler(this, &SyncModifier::onRequestMasterSyncInfo);
    events.removeHandler(this, &SyncModifier::onLoopChanged);
    events.removeHandler(this, &SyncModifier::onSlipInActionChanged);
    events.removeHandler(this, &SyncModifier::onPlay);
    events.removeHandler(this, &SyncModifier::onStop);
    events.removeHandler(this, &SyncModifier::onDirectionChange);
    events.removeHandler(this, &SyncModifier::onStopImmediately);
    events.removeHandler(this, &SyncModifier::onBeatGridUpdated);
    events.removeHandler(this, &SyncModifier::onOriginalTempoChanged);
    events.removeHandler(this, &SyncModifier::onAnyOtherSyncedDeckPlaying);
    events.removeHandler(this, &SyncModifier::onScratchStart);
    events.removeHandler(this, &SyncModifier::onScratchStop);
    events.removeHandler(this, &SyncModifier::onNudgeStart);
    events.removeHandler(this, &SyncModifier::onNudgeStop);
    events.removeHandler(this, &SyncModifier::onPhaseResetToNextPlaybackPosition);
    events.removeHandler(this, &SyncModifier::onAnyOtherDeviceSyncedAndPlayingChanged);
    events.removeHandler(this, &SyncModifier::onSlipModePause);
    events.removeHandler(this, &SyncModifier::onCueStateChanged);
    events.removeHandler(this, &SyncModifier::onLoopJump);
    events.removeHandler(this, &SyncModifier::onTempoSyncAccepted);
    events.removeHandler(this, &SyncModifier::onTempoSyncDiscarded);
}

void SyncModifier::startListening(EventManager& other)
{
    other.addHandler(this, &SyncModifier::onBeatGridUpdated);
}

void SyncModifier::stopListening(EventManager& other)
{
    other.removeHandler(this, &SyncModifier::onBeatGridUpdated);
}

// AUDIO THREAD: the work happens once per block, in the sync events.
void SyncModifier::process(double&)
{
}

// AUDIO THREAD: a new track. The lock state, the period, the original tempo
// and the sync information carry over; nothing is published.
void SyncModifier::reset()
{
    m_syncModeOnActivation = kiv::SyncDefinitions::Unset;
    m_speedCorrection = m_sentSpeedCorrection = 1.0;
    m_wasPlaying = m_playing = m_tempoOnlyLastBlock = m_isMaster = m_canHaveSlaves = m_slipInAction = false;
    m_otherSyncedDeckPlaying = m_phaseSyncLost = m_loopConflict = m_scratching = m_nudging = false;
    m_beatGridChanged = false;
    m_playDirection = 0;
    m_otherDeviceSyncedAndPlaying = m_jumpBreaksPhase = m_slipPause = m_cueActive = false;
    m_transportRunning = m_tempoSyncRequested = false;
    m_playsFree = false;
}

void SyncModifier::idle()
{
    if (m_failureLogged.exchange(true, std::memory_order_acquire))
        return;
    qCWarning(lcSyncModifier).noquote() << "Deck" << (m_stack->deckIndex() + 1)
                                << "plays free of its sync group:" << m_cause;
}

// AUDIO THREAD
void SyncModifier::failed(const char* what) noexcept
{
    const bool first = !m_playsFree;
    m_playsFree = true;
    m_speedCorrection = 1.0;
    m_failures.fetch_add(1, std::memory_order_relaxed);
    // One line per time the deck falls free, with the first cause.
    if (first && m_failureLogged.load(std::memory_order_relaxed)) {
        std::strncpy(m_cause, what ? what : "unknown failure", kCauseLength - 1);
        m_cause[kCauseLength - 1] = '\0';
        m_failureLogged.store(false, std::memory_order_release);
    }
    if (m_sentSpeedCorrection != 1.0) {
        m_sentSpeedCorrection = 1.0;
        PlaybackEvents::TempoCorrection neutral;
        neutral.value = 1.0;
        try {
            m_stack->eventManager().dispatchImmediate(neutral);
        } catch (...) {
        }
    }
}

void SyncModifier::dispatch(Event& event)
{
    m_stack->eventManager().dispatchImmediate(event);
}

double SyncModifier::periodOf(int mode)
{
    if (mode == kiv::SyncDefinitions::BarPhaseLock)
        return kSyncBarBeats;
    if (mode == kiv::SyncDefinitions::BeatPhaseLock)
        return 1.0;
    return 0.0;
}

bool SyncModifier::lengthFitsPeriod(const kivDj::LoopRegion& loop, double period)
{
    const double length = loop.isComplete() ? loop.end - loop.start : 0.0;
    return std::fabs(std::fmod(length, period)) < DBL_EPSILON;
}

double SyncModifier::playbackTempo() const
{
    const PlaybackModifier* playback = m_stack->playbackModifier();
    return playback ? playback->playbackTempo() : m_syncInfo->tempo;
}

double SyncModifier::syncPosition() const
{
    const SlipModeModifier* slip = m_stack->slipModeModifier();
    const double p = slip && slip->isInAction() ? slip->slipPosition() : m_stack->position();
    if (m_playDirection != 1)
        return p;
    const double m = std::fmod(p, kSyncBarBeats);
    return p - m + kSyncBarBeats - m;
}

void SyncModifier::takePeriod(int mode)
{
    const double period = periodOf(mode);
    if (period == m_syncPeriod)
        return;
    m_syncPeriod = period;
    updateLoopConflict(m_stack->loopModifier()->loop(), m_stack->position());
}

void SyncModifier::updateLoopConflict(const kivDj::LoopRegion& loop, double position)
{
    const double ahead = loop.start - position;
    const bool nearStart = ahead >= 0.0 && ahead <= kSyncBarBeats;
    const bool bounded = loop.inSet && loop.outSet;
    const bool inLoop = bounded && kivDj::LoopRegion::contains(position, loop, m_playDirection);
    const double length = bounded ? loop.end - loop.start : 0.0;
    if (m_syncPeriod > 0.0) {
        const double r = std::fmod(length, m_syncPeriod);
        m_loopConflict = loop.active && (nearStart || inLoop) && std::fabs(r) >= DBL_EPSILON;
    } else {
        m_loopConflict = loop.active && (nearStart || inLoop);
    }
}

// --- Blocks ---------------------------------------------------------------

// AUDIO THREAD
void SyncModifier::onSyncAsMaster(const SyncEvents::SyncAsMaster&)
{
    try {
        masterBlock();
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown failure in a master block");
    }
}

void SyncModifier::masterBlock()
{
    m_speedCorrection = 1.0;
    if (m_sentSpeedCorrection != 1.0) {
        m_sentSpeedCorrection = 1.0;
        PlaybackEvents::TempoCorrection neutral;
        neutral.value = 1.0;
        dispatch(neutral);
    }
    takePeriod(m_syncModeOnActivation);
    m_wasPlaying = m_playing;
    m_tempoOnlyLastBlock = false;
    m_isMaster = true;
    if (m_beatGridChanged) {
        m_beatGridChanged = false;
        reviewPhaseSync();
    }
}

// AUDIO THREAD
void SyncModifier::onSyncAsSlave(const SyncEvents::SyncAsSlave& event)
{
    try {
        slaveBlock(event);
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown failure in a slave block");
    }
}

void SyncModifier::slaveBlock(const SyncEvents::SyncAsSlave& event)
{
    m_speedCorrection = 1.0;
    if (!m_playing && !m_slipPause) {
        m_wasPlaying = false;
        return;
    }
    const std::shared_ptr<kiv::SyncInfo>& masterInfo = event.SyncEvents::SyncInfoAspect::value;
    const int mode = int(event.syncMode());
    takePeriod(mode);
    if ((m_isMaster && !m_otherSyncedDeckPlaying)
        || (!m_isMaster && m_nudging && !m_otherSyncedDeckPlaying && !m_otherDeviceSyncedAndPlaying)) {
        SyncEvents::ResetMasterPhase reset;
        dispatch(reset);
    }
    const bool phaseMode = mode == kiv::SyncDefinitions::BarPhaseLock || mode == kiv::SyncDefinitions::BeatPhaseLock;
    if (phaseMode && (m_tempoOnlyLastBlock || m_isMaster) && m_beatGridChanged) {
        m_beatGridChanged = false;
        reviewPhaseSync();
    }
    if (!masterInfo || m_playsFree) {
        // Nothing to follow, or a failure left the deck free: it keeps its
        // own tempo and phase.
        m_tempoOnlyLastBlock = !phaseMode;
    } else if (!phaseMode) {
        if (mode == kiv::SyncDefinitions::TempoOnly)
            m_phaseSyncLost = false;
        adoptMasterTempo(*masterInfo);
        m_tempoOnlyLastBlock = true;
    } else if (m_playDirection != 0) {
        adoptMasterTempo(*masterInfo);
        m_tempoOnlyLastBlock = true;
    } else {
        if (!m_tempoSyncRequested && !m_canHaveSlaves) {
            adoptMasterTempo(*masterInfo);
            if (!m_tempoOnlyLastBlock && !(m_isMaster && m_wasPlaying) && !m_scratching)
                matchPhase(event, *masterInfo);
        }
        m_tempoOnlyLastBlock = false;
    }
    finishSlaveBlock();
}

void SyncModifier::finishSlaveBlock()
{
    const double position = syncPosition();
    if (!std::isfinite(position)) {
        failed("beatphase broken: the deck's position is not a number");
        m_isMaster = false;
        return;
    }
    m_syncInfo->setBeatPhase(position);
    m_syncInfo->tempo = playbackTempo();
    m_wasPlaying = m_playing;
    m_isMaster = false;
    if (m_speedCorrection != m_sentSpeedCorrection) {
        m_sentSpeedCorrection = m_speedCorrection;
        PlaybackEvents::TempoCorrection correction;
        correction.value = m_speedCorrection;
        dispatch(correction);
    }
}

void SyncModifier::matchPhase(const SyncEvents::SyncAsSlave& event, const kiv::SyncInfo& master)
{
    const double period = m_syncPeriod;
    const double m = master.currentBeat;
    const double s = syncPosition();
    if (!std::isfinite(m) || !std::isfinite(s)) {
        failed("beatphase broken: a beat position is not a number");
        return;
    }
    double e = period * fractionOf(m / period) - period * fractionOf(s / period);
    if (e > period / 2.0)
        e -= period;
    else if (e < -period / 2.0)
        e += period;
    if (std::fabs(e) <= kPhaseTolerance)
        return;
    if (m_slipInAction) {
        SlipModeEvents::OffsetSlipModePosition offset(e);
        dispatch(offset);
    } else if (!m_wasPlaying) {
        m_stack->shift(e, this);
    } else if (std::fabs(e) <= kGradualLimit) {
        const double n = double(event.numSamples());
        if (!(n > 0.0))
            return;
        const double rate = m_stack->sampleRate();
        const double window = (std::trunc(rate * kCorrectionWindowSeconds / n) + 1.0) * n;
        const BeatAnchorCollection& grid = m_stack->beatGrid()->collection;
        const double d = grid.beatToSample(s + e) - grid.beatToSample(s);
        const double correction = (d + window) / window;
        if (!std::isfinite(correction)) {
            failed("the phase correction is not a number");
            return;
        }
        m_speedCorrection = std::clamp(correction, kMinCorrection, kMaxCorrection);
    } else {
        m_stack->shift(e, this);
    }
}

void SyncModifier::adoptMasterTempo(const kiv::SyncInfo& master)
{
    const double t = master.tempo;
    if (!std::isfinite(t))
        return;
    if (tempiEqual(playbackTempo(), t))
        return;
    PlaybackEvents::PlaybackTempoChange change;
    change.tempo = t;
    change.originalTempo = m_originalTempo;
    dispatch(change);
    m_syncInfo->tempo = t;
}

// AUDIO THREAD
void SyncModifier::onRequestMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event)
{
    try {
        fillMasterSyncInfo(event);
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown failure while serving the master's sync information");
    }
}

void SyncModifier::fillMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event)
{
    const double t = playbackTempo();
    m_syncInfo->tempo = t;
    kiv::SyncInfo* group = event.SyncEvents::SyncInfoAspect::value.get();
    if (group)
        group->tempo = t;
    const double position = syncPosition();
    if (!std::isfinite(position)) {
        failed("beatphase broken: the master's position is not a number");
        return;
    }
    // An empty deck's reader is always at its end; a deck without a track
    // has no end to give mastership up at.
    const bool loaded = m_stack->reader() != PositionModifierStack::dummyReader();
    const bool atEnd = loaded && m_stack->reader()->isAtEnd(position);
    if (atEnd && (m_canHaveSlaves || !m_isMaster)) {
        SyncEvents::RequestDisableMaster giveUp(false);
        dispatch(giveUp);
    }
    m_syncInfo->setBeatPhase(position);
    if (group && !atEnd && !event.masterPhaseStopped())
        group->setBeatPhase(m_syncInfo->currentBeat);
}

void SyncModifier::onUpdateSyncInfo(const SyncEvents::UpdateSyncInfo&)
{
    const double position = syncPosition();
    if (!std::isfinite(position)) {
        failed("beatphase broken: the deck's position is not a number");
        return;
    }
    m_syncInfo->setBeatPhase(position);
}

void SyncModifier::onResetPhaseTo(const SyncEvents::ResetPhaseTo& event)
{
    if (!std::isfinite(event.value)) {
        failed("beatphase broken: a phase reset to a value that is not a number");
        return;
    }
    m_syncInfo->setBeatPhase(event.value);
}

// --- Phase sync decisions -------------------------------------------------

bool SyncModifier::phaseSyncWanted()
{
    if (m_playDirection == 1)
        return true;
    if (!m_transportRunning)
        return false;
    if (m_isMaster && !m_otherSyncedDeckPlaying)
        return true;
    bool toRow7 = false;
    if (m_nudging) {
        if (!(!m_isMaster && !m_otherSyncedDeckPlaying && m_otherDeviceSyncedAndPlaying && !m_globalTempoLock))
            return true;
    } else if (m_otherSyncedDeckPlaying) {
        if (m_scratching && !m_slipInAction)
            return true;
        toRow7 = true;
    } else if (m_globalTempoLock && m_otherDeviceSyncedAndPlaying) {
        if (m_scratching && !m_slipInAction)
            return true;
        toRow7 = true;
    }
    if (toRow7) {
        if (m_beatGridChanged) {
            // The request waits for the next master or phase-mode block.
            m_phaseSyncLost = true;
            return m_phaseSyncLost;
        }
        if (m_loopConflict)
            return true;
    }
    return m_jumpBreaksPhase;
}

void SyncModifier::reviewPhaseSync()
{
    const bool wasLost = m_phaseSyncLost;
    if (phaseSyncWanted()) {
        m_phaseSyncLost = true;
        if (!wasLost && !m_beatGridChanged)
            requestTempoSync();
        return;
    }
    m_phaseSyncLost = false;
    if (wasLost && !m_otherSyncedDeckPlaying && !m_otherDeviceSyncedAndPlaying && m_globalTempoLock)
        requestPhaseReset();
}

void SyncModifier::requestTempoSync()
{
    if (m_isMaster && !m_canHaveSlaves) {
        m_phaseSyncLost = false;
        return;
    }
    sendTempoSyncRequest();
}

void SyncModifier::sendTempoSyncRequest()
{
    m_tempoSyncRequested = true;
    SyncEvents::RequestSwitchToTempoSync request;
    dispatch(request);
}

void SyncModifier::requestPhaseReset()
{
    if (m_stack->reader() == PositionModifierStack::dummyReader())
        return;
    const PlaybackModifier* playback = m_stack->playbackModifier();
    const double next = syncPosition() + (playback ? playback->speed() : 0.0);
    if (!std::isfinite(next)) {
        failed("beatphase broken: a phase reset to a position that is not a number");
        return;
    }
    SyncEvents::RequestPhaseReset request(next);
    dispatch(request);
}

void SyncModifier::publishTransportState()
{
    const bool running = m_cueActive || m_playing || m_slipPause;
    if (running == m_transportRunning)
        return;
    m_transportRunning = running;
    SyncEvents::TransportRunningChanged changed(running);
    dispatch(changed);
}

// --- Jumps ----------------------------------------------------------------

// AUDIO THREAD
void SyncModifier::positionMoved(const double& offset, PositionModifierBase& origin)
{
    try {
        positionMovedBy(offset, origin.id());
    } catch (const std::exception& e) {
        failed(e.what());
    } catch (...) {
        failed("unknown failure after a jump");
    }
    m_jumpBreaksPhase = false;
}

void SyncModifier::positionMovedBy(double offset, int origin)
{
    if (!m_playing || m_slipInAction)
        return;
    if (origin == LoopId) {
        const kivDj::LoopRegion& loop = m_stack->loopModifier()->loop();
        const double p = m_stack->position() + offset;
        const double ahead = loop.start - p;
        const bool nearStart = ahead >= 0.0 && ahead <= kSyncBarBeats;
        const bool inLoop = loop.inSet && loop.outSet && kivDj::LoopRegion::contains(p, loop, m_playDirection);
        const bool conflict = loop.active && (nearStart || inLoop)
                              && (m_syncPeriod <= 0.0 || !lengthFitsPeriod(loop, m_syncPeriod));
        if (conflict) {
            m_loopConflict = true;
            if (!m_tempoOnlyLastBlock && (m_otherDeviceSyncedAndPlaying || m_otherSyncedDeckPlaying))
                requestTempoSync();
        } else {
            m_loopConflict = false;
        }
    }
    if (std::fabs(std::fmod(std::fabs(offset), kSyncBarBeats)) <= kSyncWholeBarTolerance) {
        if (origin != InstantDoubleId)
            reviewPhaseSync();
        return;
    }
    if (!m_tempoOnlyLastBlock && !m_otherDeviceSyncedAndPlaying && !m_otherSyncedDeckPlaying) {
        if (origin != SyncId) {
            SyncEvents::ResetMasterPhase reset;
            dispatch(reset);
        }
        if (origin != InstantDoubleId)
            reviewPhaseSync();
        return;
    }
    if (origin == SyncId) {
        reviewPhaseSync();
        return;
    }
    m_jumpBreaksPhase = m_syncPeriod != 0.0 && std::fmod(std::fabs(offset), m_syncPeriod) > kSyncWholeBarTolerance;
    if (origin != InstantDoubleId)
        reviewPhaseSync();
}

void SyncModifier::onLoopJump(const SlipModeEvents::LoopJumpEvent& event)
{
    if (m_syncPeriod == 0.0)
        return;
    const double r = std::fabs(std::fmod(event.offset, m_syncPeriod));
    if (r * 1e12 <= 0.0)
        return;
    if (!m_tempoOnlyLastBlock && !m_otherSyncedDeckPlaying && !m_otherDeviceSyncedAndPlaying) {
        SyncEvents::ResetMasterPhase reset;
        dispatch(reset);
        return;
    }
    m_jumpBreaksPhase = true;
    reviewPhaseSync();
    m_jumpBreaksPhase = false;
}

// --- Plain handlers -------------------------------------------------------

void SyncModifier::onSyncModeOnActivationChanged(const SyncEvents::SyncModeOnActivationChanged& event)
{
    m_syncModeOnActivation = int(event.syncMode());
}

void SyncModifier::onCanHaveSlaves(const SyncEvents::CanHaveSlaves& event)
{
    m_canHaveSlaves = event.canHaveSlaves();
}

void SyncModifier::onGlobalTempoLock(const SyncEvents::GlobalTempoLock& event)
{
    m_globalTempoLock = event.value;
}

void SyncModifier::onLoopChanged(const LoopEvents::LoopChanged& event)
{
    updateLoopConflict(event.loop, m_stack->position());
    reviewPhaseSync();
}

void SyncModifier::onSlipInActionChanged(const SlipModeEvents::InActionChanged& event)
{
    m_slipInAction = event.value;
}

void SyncModifier::onPlay(const PlaybackEvents::Play&)
{
    if (m_playing)
        return;
    m_playing = true;
    // A new start is a new chance for a deck a failure left free.
    m_playsFree = false;
    if (!m_transportRunning) {
        m_transportRunning = true;
        SyncEvents::TransportRunningChanged changed(true);
        dispatch(changed);
    }
    if (!m_otherSyncedDeckPlaying)
        requestPhaseReset();
}

void SyncModifier::onStop(const PlaybackEvents::Stop&)
{
    m_playing = false;
    publishTransportState();
    if (m_canHaveSlaves) {
        SyncEvents::RequestDisableMaster giveUp(true);
        dispatch(giveUp);
    }
}

void SyncModifier::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    onStop(PlaybackEvents::Stop{});
}

void SyncModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    if (event.bleep)
        return;
    m_playDirection = event.direction;
    reviewPhaseSync();
}

void SyncModifier::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    const int own = deckIndex.load(std::memory_order_relaxed);
    bool act = false;
    if (event.deckIndex == own)
        act = (event.options & kSyncOptionActOnOwnDeck) != 0;
    else
        act = isListeningTo(event.deckIndex) && !(event.options & kSyncOptionIgnoredByListeners)
              && (event.options & kSyncOptionActOnOwnDeck);
    if (!act)
        return;
    m_beatGridChanged = true;
    reviewPhaseSync();
}

void SyncModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event)
{
    m_originalTempo = event.originalTempo;
}

void SyncModifier::onAnyOtherSyncedDeckPlaying(const SyncEvents::AnyOtherSyncedDeckPlaying& event)
{
    const bool value = event.anyOtherDeckSynced();
    if (value == m_otherSyncedDeckPlaying)
        return;
    m_otherSyncedDeckPlaying = value;
    if (!value && !m_globalTempoLock)
        requestPhaseReset();
    reviewPhaseSync();
}

void SyncModifier::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    const SlipModeModifier* slip = m_stack->slipModeModifier();
    if (!(slip && slip->isSlipEnabled()))
        reviewPhaseSync();
}

void SyncModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    if (m_playing && !m_otherDeviceSyncedAndPlaying && !m_otherSyncedDeckPlaying) {
        SyncEvents::ResetMasterPhase reset;
        dispatch(reset);
    }
    reviewPhaseSync();
}

void SyncModifier::onNudgeStart(const NudgeEvents::Start&)
{
    m_nudging = true;
    reviewPhaseSync();
    if (m_isMaster) {
        if (m_canHaveSlaves)
            sendTempoSyncRequest();
        else
            m_phaseSyncLost = false;
    } else if (m_otherSyncedDeckPlaying) {
        sendTempoSyncRequest();
    }
}

void SyncModifier::onNudgeStop(const NudgeEvents::Stop&)
{
    m_nudging = false;
}

void SyncModifier::onPhaseResetToNextPlaybackPosition(const SyncEvents::PhaseResetToNextPlaybackPosition&)
{
    requestPhaseReset();
}

void SyncModifier::onAnyOtherDeviceSyncedAndPlayingChanged(
    const SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged& event)
{
    m_otherDeviceSyncedAndPlaying = event.value;
    reviewPhaseSync();
}

void SyncModifier::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPause = event.value;
    publishTransportState();
}

void SyncModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    m_cueActive = event.value;
    publishTransportState();
}

void SyncModifier::onTempoSyncAccepted(const SyncEvents::TempoSyncAccepted&)
{
    m_tempoSyncRequested = false;
}

void SyncModifier::onTempoSyncDiscarded(const SyncEvents::TempoSyncDiscarded&)
{
    m_tempoSyncRequested = false;
}
