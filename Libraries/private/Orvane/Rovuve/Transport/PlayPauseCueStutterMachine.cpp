#include "Rovuve/Transport/PlayPauseCueStutterMachine.h"

#include <QDebug>

#include <exception>
#include <sstream>

Q_LOGGING_CATEGORY(lcPlayStateMachine, "kiv.orvane.engine.playstatemachine", QtWarningMsg)

namespace {

using S = PlayPauseCueStutterMachine::State;
using E = PlayPauseCueStutterMachine::EventId;

enum Guard : int {
    Always,
    LoadPending,
    NoLoadPending,
    NotScratchedAndNotAtCue,
    StartsAtCue,
    NotScratched,
};

enum Action : int {
    NoAction,
    Start,         // claim master, startPlayback(false)
    StartSynced,   // claim master, startPlaybackSynced(false)
    StartStutter,  // claim master, playFromCuePoint()
    HotCuePreview, // retriggerQuickCue, claim master, startPlayback(true)
    Stop,
    StopImmediately,
    RequestCue,
    StopAndReleaseQuickCue,
    TriggerQuickCue,
    ReleaseQuickCue,
    JumpToTrackStart,
    StutterAtCue,  // jumpToCuePoint(true)
    ReturnToCue,
    SyncAndStutter,
};

// LeaveCurrentState runs exit actions only, ReEnterCurrentState entry actions
// only (Playing runs both), other rows run both.
struct Row
{
    S from;
    E event;
    int guard;
    S to;
    int action;
};

// Where a state has two rows for one event, the first listed is tried first.
constexpr Row kRows[] = {
    {S::Unloaded, E::PlayPause, LoadPending, S::Primed, NoAction},
    {S::Unloaded, E::LoadTrack, Always, S::Analyzing, NoAction},

    {S::Primed, E::PlayPause, Always, S::Analyzing, NoAction},
    {S::Primed, E::LoadTrack, Always, S::Playing, Start},

    {S::Paused, E::PlayPause, LoadPending, S::Primed, NoAction},
    {S::Paused, E::PlayPause, NoLoadPending, S::Playing, Start},
    {S::Paused, E::PlayStutter, LoadPending, S::Primed, NoAction},
    {S::Paused, E::PlayStutter, NoLoadPending, S::Playing, StartStutter},
    {S::Paused, E::CueDown, Always, S::PausedOnCuePoint, RequestCue},
    {S::Paused, E::SetCuePoint, Always, S::PausedOnCuePoint, RequestCue},
    {S::Paused, E::CloseToCue, Always, S::PausedOnCuePoint, NoAction},
    {S::Paused, E::QuickCueDown, Always, S::Cueing, HotCuePreview},
    {S::Paused, E::QuickCueUp, Always, S::Paused, StopAndReleaseQuickCue},
    {S::Paused, E::UnloadTrack, Always, S::Unloaded, NoAction},
    {S::Paused, E::LeaveCurrentState, Always, S::Paused, NoAction},
    {S::Paused, E::ReEnterCurrentState, Always, S::Paused, NoAction},

    {S::Analyzing, E::PlayPause, Always, S::Playing, Start},
    {S::Analyzing, E::PlayStutter, Always, S::Playing, Start},
    {S::Analyzing, E::CueDown, Always, S::Cueing, StartSynced},
    {S::Analyzing, E::QuickCueDown, Always, S::Cueing, HotCuePreview},
    {S::Analyzing, E::MovePaused, Always, S::Paused, NoAction},
    {S::Analyzing, E::AnalysisFinished, NotScratchedAndNotAtCue, S::Paused, JumpToTrackStart},
    {S::Analyzing, E::AnalysisFinished, StartsAtCue, S::PausedOnCuePoint, StutterAtCue},
    {S::Analyzing, E::NewCuePointFromOtherDeck, Always, S::PausedOnCuePoint, StutterAtCue},
    {S::Analyzing, E::UnloadTrack, Always, S::Unloaded, NoAction},

    {S::Playing, E::PlayPause, LoadPending, S::Primed, Stop},
    {S::Playing, E::PlayPause, NoLoadPending, S::Paused, Stop},
    {S::Playing, E::PlayPauseImmediately, NoLoadPending, S::Paused, StopImmediately},
    {S::Playing, E::Pause, Always, S::Paused, Stop},
    {S::Playing, E::EndOfFile, Always, S::Paused, Stop},
    {S::Playing, E::CueDown, Always, S::PausedOnCuePoint, ReturnToCue},
    {S::Playing, E::PlayStutter, Always, S::Playing, SyncAndStutter},
    {S::Playing, E::SetCuePoint, Always, S::Playing, RequestCue},
    {S::Playing, E::QuickCueDown, Always, S::Playing, TriggerQuickCue},
    {S::Playing, E::QuickCueUp, Always, S::Playing, ReleaseQuickCue},
    {S::Playing, E::UnloadTrack, Always, S::Unloaded, Stop},
    {S::Playing, E::LeaveCurrentState, Always, S::Playing, NoAction},
    {S::Playing, E::ReEnterCurrentState, Always, S::Playing, NoAction},

    {S::PausedOnCuePoint, E::PlayPause, LoadPending, S::Primed, NoAction},
    {S::PausedOnCuePoint, E::PlayPause, NoLoadPending, S::Playing, Start},
    {S::PausedOnCuePoint, E::PlayStutter, Always, S::Playing, StartSynced},
    {S::PausedOnCuePoint, E::CueDown, NotScratched, S::Cueing, StartSynced},
    {S::PausedOnCuePoint, E::QuickCueDown, Always, S::Cueing, HotCuePreview},
    {S::PausedOnCuePoint, E::MovePaused, Always, S::Paused, NoAction},
    {S::PausedOnCuePoint, E::NewCuePointFromOtherDeck, Always, S::Paused, NoAction},
    {S::PausedOnCuePoint, E::UnloadTrack, Always, S::Unloaded, NoAction},
    {S::PausedOnCuePoint, E::LeaveCurrentState, Always, S::PausedOnCuePoint, NoAction},
    {S::PausedOnCuePoint, E::ReEnterCurrentState, Always, S::PausedOnCuePoint, NoAction},

    {S::Cueing, E::PlayPause, Always, S::Playing, NoAction},
    {S::Cueing, E::PlayStutter, Always, S::Playing, NoAction},
    {S::Cueing, E::CueUp, Always, S::PausedOnCuePoint, ReturnToCue},
    {S::Cueing, E::Pause, Always, S::Paused, Stop},
    {S::Cueing, E::EndOfFile, Always, S::Paused, Stop},
    {S::Cueing, E::SetCuePoint, Always, S::Cueing, RequestCue},
    {S::Cueing, E::QuickCueDown, Always, S::Cueing, TriggerQuickCue},
    {S::Cueing, E::QuickCueUp, Always, S::Paused, StopAndReleaseQuickCue},
    {S::Cueing, E::UnloadTrack, Always, S::Unloaded, Stop},
    {S::Cueing, E::LeaveCurrentState, Always, S::Cueing, NoAction},
    {S::Cueing, E::ReEnterCurrentState, Always, S::Cueing, NoAction},
};

constexpr const char* kSavedPrefix = "PlayPauseCueStutterMachine";

// Sets a flag for the length of a scope, also when an action throws.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

PlayPauseCueStutterMachine::PlayPauseCueStutterMachine(PlayCueControlFSMAccess* owner)
    : m_owner(owner)
{
    runEntry(State::Unloaded, EventId::LoadTrack);
}

PlayPauseCueStutterMachine::PlayPauseCueStutterMachine(PlayCueControlFSMAccess* owner, State state, RestoreTag)
    : m_owner(owner)
    , m_state(state)
{
}

void PlayPauseCueStutterMachine::process(const Pending& event)
{
    if (m_processing) {
        m_queue.push_back(event);
        return;
    }
    processOne(event);
    while (!m_queue.empty() && !m_processing) {
        const Pending next = m_queue.front();
        m_queue.pop_front();
        processOne(next);
    }
}

void PlayPauseCueStutterMachine::processOne(const Pending& event)
{
    FlagScope processing(m_processing);
    for (const Row& row : kRows) {
        if (row.from != m_state || row.event != event.id)
            continue;
        if (!guardHolds(row.guard))
            continue;
        try {
            const bool leaving = event.id == EventId::LeaveCurrentState;
            const bool reEntering = event.id == EventId::ReEnterCurrentState;
            if (!reEntering || row.from == State::Playing)
                runExit(row.from, event.id);
            runAction(row.action, event);
            if (!leaving)
                runEntry(row.to, event.id);
            m_state = row.to;
        } catch (const std::exception&) {
            // An action that throws leaves the machine where it was; the
            // deck stays usable and the next press is handled normally.
        }
        return;
    }
}

bool PlayPauseCueStutterMachine::guardHolds(int guard)
{
    switch (guard) {
    case Always:
        return true;
    case LoadPending:
        return m_owner->loadAllowed();
    case NoLoadPending:
        return !m_owner->loadAllowed();
    case NotScratchedAndNotAtCue:
        return !m_owner->scratchedSinceLoad() && !m_owner->startsAtCuePosition();
    case StartsAtCue:
        return m_owner->startsAtCuePosition();
    case NotScratched:
        return !m_owner->scratchedSinceLoad();
    }
    return false;
}

void PlayPauseCueStutterMachine::runAction(int action, const Pending& event)
{
    PlayCueControlFSMAccess& o = *m_owner;
    switch (action) {
    case NoAction:
        return;
    case Start: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlayback(false);
        return;
    }
    case StartSynced: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlaybackSynced(false);
        return;
    }
    case StartStutter: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.playFromCuePoint();
        return;
    }
    case HotCuePreview: {
        // Playback from the hot cue is left to the handlers of
        // TriggerQuickCue: no Play event here.
        o.retriggerQuickCue(event.position);
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlayback(true);
        return;
    }
    case Stop:
        o.stopPlayback(false);
        return;
    case StopImmediately:
        o.stopPlayback(true);
        return;
    case RequestCue:
        o.requestCue();
        return;
    case StopAndReleaseQuickCue:
        o.stopAndReleaseQuickCue(event.position);
        return;
    case TriggerQuickCue:
        o.triggerQuickCue(event.position);
        return;
    case ReleaseQuickCue:
        o.releaseQuickCue(event.position);
        return;
    case JumpToTrackStart:
        o.jumpToTrackStart();
        return;
    case StutterAtCue:
        o.jumpToCuePoint(true);
        return;
    case ReturnToCue:
        o.returnToCuePoint();
        return;
    case SyncAndStutter:
        o.stutterFromCuePointSynced();
        return;
    }
}

void PlayPauseCueStutterMachine::runEntry(State state, EventId event)
{
    if (event == EventId::LeaveCurrentState)
        return;
    PlayCueControlFSMAccess& o = *m_owner;
    switch (state) {
    case State::Unloaded: {
        FlagScope stopping(m_stoppingPlayback);
        log("Unloaded");
        o.setTransportEditable(false);
        o.allLedsOff();
        return;
    }
    case State::Primed:
        log("Primed");
        return;
    case State::Analyzing:
        log("Analyzing");
        o.setCueLedFlashing(true);
        o.setPlayLeds(false);
        return;
    case State::Paused: {
        FlagScope stopping(m_stoppingPlayback);
        log("Paused");
        o.setPauseLed(true);
        o.setPlayLeds(false);
        return;
    }
    case State::Playing: {
        // A hot cue pressed on a running deck only jumps: the deck keeps
        // playing, so nothing is started again.
        if (o.quickCueFromPlaying())
            return;
        FlagScope starting(m_startingPlayback);
        log("Playing");
        o.setPlayLeds(true);
        o.startPlayback(false);
        return;
    }
    case State::PausedOnCuePoint: {
        {
            FlagScope stopping(m_stoppingPlayback);
            log("PausedOnCuePoint");
            o.setPlayLeds(false);
            o.setPauseLed(true);
        }
        o.setCueLedFlashing(true);
        return;
    }
    case State::Cueing: {
        log("Cueing");
        FlagScope starting(m_startingPlayback);
        o.setCueLed(true);
        o.setPlayLeds(false);
        return;
    }
    }
}

void PlayPauseCueStutterMachine::runExit(State state, EventId event)
{
    const bool reEntering = event == EventId::ReEnterCurrentState;
    PlayCueControlFSMAccess& o = *m_owner;
    switch (state) {
    case State::Unloaded:
        o.setTransportEditable(true);
        return;
    case State::Primed:
        return;
    case State::Analyzing:
        o.setCueLedFlashing(false);
        return;
    case State::Paused:
        if (!reEntering)
            o.setPauseLed(false);
        return;
    case State::Playing:
        if (!o.quickCueFromPlaying())
            log("WantsToStopPlaying");
        return;
    case State::PausedOnCuePoint:
        if (!reEntering) {
            o.setPauseLed(false);
            o.setCueLedFlashing(false);
        }
        return;
    case State::Cueing:
        if (!reEntering)
            o.setCueLed(false);
        return;
    }
}

void PlayPauseCueStutterMachine::log(const char* text)
{
    qCDebug(lcPlayStateMachine).noquote() << "[ Deck" << m_owner->deckIndex() + 1 << "]" << text;
}

std::string PlayPauseCueStutterMachine::save() const
{
    std::ostringstream out;
    out << kSavedPrefix << ' ' << static_cast<int>(m_state);
    return out.str();
}

std::unique_ptr<PlayPauseCueStutterMachine> PlayPauseCueStutterMachine::restore(const std::string& text,
                                                                               PlayCueControlFSMAccess* owner)
{
    std::istringstream in(text);
    std::string prefix;
    int number = -1;
    std::string rest;
    if (!(in >> prefix >> number) || prefix != kSavedPrefix || (in >> rest) || number < 0 ||
        number >= kStateCount)
        return nullptr;
    return std::unique_ptr<PlayPauseCueStutterMachine>(
        new PlayPauseCueStutterMachine(owner, static_cast<State>(number), RestoreTag{}));
}

const char* PlayPauseCueStutterMachine::stateName(State state)
{
    switch (state) {
    case State::Unloaded: return "Unloaded";
    case State::Primed: return "Primed";
    case State::Paused: return "Paused";
    case State::Analyzing: return "Analyzing";
    case State::Playing: return "Playing";
    case State::PausedOnCuePoint: return "PausedOnCuePoint";
    case State::Cueing: return "Cueing";
    }
    return "?";
}

const char* PlayPauseCueStutterMachine::eventName(EventId event)
{
    static constexpr const char* kNames[kEventCount] = {
        "PlayPause", "PlayPauseImmediately", "Pause", "CueDown", "CueUp", "PlayStutter",
        "QuickCueDown", "QuickCueUp", "SetCuePoint", "MovePaused", "CloseToCue", "LoadTrack",
        "UnloadTrack", "AnalysisFinished", "EndOfFile", "NewCuePointFromOtherDeck",
        "LeaveCurrentState", "ReEnterCurrentState",
    };
    const int i = static_cast<int>(event);
    return i >= 0 && i < kEventCount ? kNames[i] : "?";
}
