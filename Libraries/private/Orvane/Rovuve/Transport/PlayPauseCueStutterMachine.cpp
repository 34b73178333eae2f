#include "Rovuve/Transport/PlayPauseCueStutterMachine.h"

#include <QDebug>

#include <exception>
#include <sstream>

Q_LOGGING_CATEGORY(lcPlayStateMachine, "kiv.orvane.engine.playstatemachine", QtWarningMsg)

namespace {

using S = PlayPauseCueStutterMachine::State;
using E = PlayPauseCueStutterMachine::EventId;

enum class Guard {
    Always,
    LoadPending,
    NoLoadPending,
    NotScratchedAndNotAtCue,
    StartsAtCue,
    NotScratched,
};

enum class Action {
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
    Guard guard;
    S to;
    Action action;
};

// Where a state has two rows for one event, the first listed is tried first.
constexpr Row kRows[] = {
    {S::Unloaded, E::PlayPause, Guard::LoadPending, S::Primed, Action::NoAction},
    {S::Unloaded, E::LoadTrack, Guard::Always, S::Analyzing, Action::NoAction},

    {S::Primed, E::PlayPause, Guard::Always, S::Analyzing, Action::NoAction},
    {S::Primed, E::LoadTrack, Guard::Always, S::Playing, Action::Start},

    {S::Paused, E::PlayPause, Guard::LoadPending, S::Primed, Action::NoAction},
    {S::Paused, E::PlayPause, Guard::NoLoadPending, S::Playing, Action::Start},
    {S::Paused, E::PlayStutter, Guard::LoadPending, S::Primed, Action::NoAction},
    {S::Paused, E::PlayStutter, Guard::NoLoadPending, S::Playing, Action::StartStutter},
    {S::Paused, E::CueDown, Guard::Always, S::PausedOnCuePoint, Action::RequestCue},
    {S::Paused, E::SetCuePoint, Guard::Always, S::PausedOnCuePoint, Action::RequestCue},
    {S::Paused, E::CloseToCue, Guard::Always, S::PausedOnCuePoint, Action::NoAction},
    {S::Paused, E::QuickCueDown, Guard::Always, S::Cueing, Action::HotCuePreview},
    {S::Paused, E::QuickCueUp, Guard::Always, S::Paused, Action::StopAndReleaseQuickCue},
    {S::Paused, E::UnloadTrack, Guard::Always, S::Unloaded, Action::NoAction},
    {S::Paused, E::LeaveCurrentState, Guard::Always, S::Paused, Action::NoAction},
    {S::Paused, E::ReEnterCurrentState, Guard::Always, S::Paused, Action::NoAction},

    {S::Analyzing, E::PlayPause, Guard::Always, S::Playing, Action::Start},
    {S::Analyzing, E::PlayStutter, Guard::Always, S::Playing, Action::Start},
    {S::Analyzing, E::CueDown, Guard::Always, S::Cueing, Action::StartSynced},
    {S::Analyzing, E::QuickCueDown, Guard::Always, S::Cueing, Action::HotCuePreview},
    {S::Analyzing, E::MovePaused, Guard::Always, S::Paused, Action::NoAction},
    {S::Analyzing, E::AnalysisFinished, Guard::NotScratchedAndNotAtCue, S::Paused, Action::JumpToTrackStart},
    {S::Analyzing, E::AnalysisFinished, Guard::StartsAtCue, S::PausedOnCuePoint, Action::StutterAtCue},
    {S::Analyzing, E::NewCuePointFromOtherDeck, Guard::Always, S::PausedOnCuePoint, Action::StutterAtCue},
    {S::Analyzing, E::UnloadTrack, Guard::Always, S::Unloaded, Action::NoAction},

    {S::Playing, E::PlayPause, Guard::LoadPending, S::Primed, Action::Stop},
    {S::Playing, E::PlayPause, Guard::NoLoadPending, S::Paused, Action::Stop},
    {S::Playing, E::PlayPauseImmediately, Guard::NoLoadPending, S::Paused, Action::StopImmediately},
    {S::Playing, E::Pause, Guard::Always, S::Paused, Action::Stop},
    {S::Playing, E::EndOfFile, Guard::Always, S::Paused, Action::Stop},
    {S::Playing, E::CueDown, Guard::Always, S::PausedOnCuePoint, Action::ReturnToCue},
    {S::Playing, E::PlayStutter, Guard::Always, S::Playing, Action::SyncAndStutter},
    {S::Playing, E::SetCuePoint, Guard::Always, S::Playing, Action::RequestCue},
    {S::Playing, E::QuickCueDown, Guard::Always, S::Playing, Action::TriggerQuickCue},
    {S::Playing, E::QuickCueUp, Guard::Always, S::Playing, Action::ReleaseQuickCue},
    {S::Playing, E::UnloadTrack, Guard::Always, S::Unloaded, Action::Stop},
    {S::Playing, E::LeaveCurrentState, Guard::Always, S::Playing, Action::NoAction},
    {S::Playing, E::ReEnterCurrentState, Guard::Always, S::Playing, Action::NoAction},

    {S::PausedOnCuePoint, E::PlayPause, Guard::LoadPending, S::Primed, Action::NoAction},
    {S::PausedOnCuePoint, E::PlayPause, Guard::NoLoadPending, S::Playing, Action::Start},
    {S::PausedOnCuePoint, E::PlayStutter, Guard::Always, S::Playing, Action::StartSynced},
    {S::PausedOnCuePoint, E::CueDown, Guard::NotScratched, S::Cueing, Action::StartSynced},
    {S::PausedOnCuePoint, E::QuickCueDown, Guard::Always, S::Cueing, Action::HotCuePreview},
    {S::PausedOnCuePoint, E::MovePaused, Guard::Always, S::Paused, Action::NoAction},
    {S::PausedOnCuePoint, E::NewCuePointFromOtherDeck, Guard::Always, S::Paused, Action::NoAction},
    {S::PausedOnCuePoint, E::UnloadTrack, Guard::Always, S::Unloaded, Action::NoAction},
    {S::PausedOnCuePoint, E::LeaveCurrentState, Guard::Always, S::PausedOnCuePoint, Action::NoAction},
    {S::PausedOnCuePoint, E::ReEnterCurrentState, Guard::Always, S::PausedOnCuePoint, Action::NoAction},

    {S::Cueing, E::PlayPause, Guard::Always, S::Playing, Action::NoAction},
    {S::Cueing, E::PlayStutter, Guard::Always, S::Playing, Action::NoAction},
    {S::Cueing, E::CueUp, Guard::Always, S::PausedOnCuePoint, Action::ReturnToCue},
    {S::Cueing, E::Pause, Guard::Always, S::Paused, Action::Stop},
    {S::Cueing, E::EndOfFile, Guard::Always, S::Paused, Action::Stop},
    {S::Cueing, E::SetCuePoint, Guard::Always, S::Cueing, Action::RequestCue},
    {S::Cueing, E::QuickCueDown, Guard::Always, S::Cueing, Action::TriggerQuickCue},
    {S::Cueing, E::QuickCueUp, Guard::Always, S::Paused, Action::StopAndReleaseQuickCue},
    {S::Cueing, E::UnloadTrack, Guard::Always, S::Unloaded, Action::Stop},
    {S::Cueing, E::LeaveCurrentState, Guard::Always, S::Cueing, Action::NoAction},
    {S::Cueing, E::ReEnterCurrentState, Guard::Always, S::Cueing, Action::NoAction},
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
        if (!guardHolds(static_cast<int>(row.guard)))
            continue;
        try {
            const bool leaving = event.id == EventId::LeaveCurrentState;
            const bool reEntering = event.id == EventId::ReEnterCurrentState;
            if (!reEntering || row.from == State::Playing)
                runExit(row.from, event.id);
            runAction(static_cast<int>(row.action), event);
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

bool PlayPauseCueStutterMachine::guardHolds(int guardNumber)
{
    switch (static_cast<Guard>(guardNumber)) {
    case Guard::Always:
        return true;
    case Guard::LoadPending:
        return m_owner->loadAllowed();
    case Guard::NoLoadPending:
        return !m_owner->loadAllowed();
    case Guard::NotScratchedAndNotAtCue:
        return !m_owner->scratchedSinceLoad() && !m_owner->startsAtCuePosition();
    case Guard::StartsAtCue:
        return m_owner->startsAtCuePosition();
    case Guard::NotScratched:
        return !m_owner->scratchedSinceLoad();
    }
    return false;
}

void PlayPauseCueStutterMachine::runAction(int actionNumber, const Pending& event)
{
    PlayCueControlFSMAccess& o = *m_owner;
    switch (static_cast<Action>(actionNumber)) {
    case Action::NoAction:
        return;
    case Action::Start: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlayback(false);
        return;
    }
    case Action::StartSynced: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlaybackSynced(false);
        return;
    }
    case Action::StartStutter: {
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.playFromCuePoint();
        return;
    }
    case Action::HotCuePreview: {
        // Playback from the hot cue is left to the handlers of
        // TriggerQuickCue: no Play event here.
        o.retriggerQuickCue(event.position);
        FlagScope starting(m_startingPlayback);
        o.claimMasterIfAlone();
        o.startPlayback(true);
        return;
    }
    case Action::Stop:
        o.stopPlayback(false);
        return;
    case Action::StopImmediately:
        o.stopPlayback(true);
        return;
    case Action::RequestCue:
        o.requestCue();
        return;
    case Action::StopAndReleaseQuickCue:
        o.stopAndReleaseQuickCue(event.position);
        return;
    case Action::TriggerQuickCue:
        o.triggerQuickCue(event.position);
        return;
    case Action::ReleaseQuickCue:
        o.releaseQuickCue(event.position);
        return;
    case Action::JumpToTrackStart:
        o.jumpToTrackStart();
        return;
    case Action::StutterAtCue:
        o.jumpToCuePoint(true);
        return;
    case Action::ReturnToCue:
        o.returnToCuePoint();
        return;
    case Action::SyncAndStutter:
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
