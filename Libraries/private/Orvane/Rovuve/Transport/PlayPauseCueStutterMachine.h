// The table-driven state machine behind a deck's play/pause, cue, stutter and
// hot-cue buttons: it decides what each press means in each transport state
// and what the deck does when a track is loaded, analysed, unloaded or ends.
// It holds no audio state; every effect goes through its owner's
// PlayCueControlFSMAccess.
//
// One event is processed at a time: exit actions of the current state, the
// transition action, entry actions of the target, and only then the state
// number changes, so guards and queries inside a transition see the source
// state. An event that reaches the machine while it processes one is queued
// and processed afterwards in arrival order.
//
// Threads: used only on its owner's thread; it has no locks of its own.
// Owner: the deck's PlayCueControl (std::unique_ptr). The deck copy saves it
// to text and restores it on another deck.
// Never: lets an std::exception from an action escape (it is dropped).
#pragma once

#include "Rovuve/Transport/PlayCueControlFSMAccess.h"

#include <QLoggingCategory>

#include <deque>
#include <memory>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcPlayStateMachine)

class PlayPauseCueStutterMachine
{
public:
    // The numbers are the saved form of a machine: never renumber.
    enum class State : int {
        Unloaded = 0,
        Primed = 1,
        Paused = 2,
        Analyzing = 3,
        Playing = 4,
        PausedOnCuePoint = 5,
        Cueing = 6,
    };
    static constexpr int kStateCount = 7;

    enum class EventId : int {
        PlayPause,
        PlayPauseImmediately,
        Pause,
        CueDown,
        CueUp,
        PlayStutter,
        QuickCueDown,
        QuickCueUp,
        SetCuePoint,
        MovePaused,
        CloseToCue,
        LoadTrack,
        UnloadTrack,
        AnalysisFinished,
        EndOfFile,
        NewCuePointFromOtherDeck,
        LeaveCurrentState,
        ReEnterCurrentState,
    };
    static constexpr int kEventCount = 18;

#define ORVANE_FSM_EVENT(Name)                                                                               \
    struct Name                                                                                              \
    {                                                                                                        \
        static constexpr EventId id = EventId::Name;                                                         \
        static constexpr const char* name = #Name;                                                           \
    };
    ORVANE_FSM_EVENT(PlayPause)
    ORVANE_FSM_EVENT(PlayPauseImmediately)
    ORVANE_FSM_EVENT(Pause)
    ORVANE_FSM_EVENT(CueDown)
    ORVANE_FSM_EVENT(CueUp)
    ORVANE_FSM_EVENT(PlayStutter)
    ORVANE_FSM_EVENT(SetCuePoint)
    ORVANE_FSM_EVENT(MovePaused)
    ORVANE_FSM_EVENT(CloseToCue)
    ORVANE_FSM_EVENT(LoadTrack)
    ORVANE_FSM_EVENT(UnloadTrack)
    ORVANE_FSM_EVENT(AnalysisFinished)
    ORVANE_FSM_EVENT(EndOfFile)
    ORVANE_FSM_EVENT(NewCuePointFromOtherDeck)
    ORVANE_FSM_EVENT(LeaveCurrentState)
    ORVANE_FSM_EVENT(ReEnterCurrentState)
#undef ORVANE_FSM_EVENT

    // The hot cue's pad index and its position as a fractional beat; the
    // machine uses only the position.
    struct QuickCueDown
    {
        static constexpr EventId id = EventId::QuickCueDown;
        static constexpr const char* name = "QuickCueDown";
        int index = 0;
        double position = 0.0;
    };
    struct QuickCueUp
    {
        static constexpr EventId id = EventId::QuickCueUp;
        static constexpr const char* name = "QuickCueUp";
        int index = 0;
        double position = 0.0;
    };

    // Sets the owner and enters Unloaded, running its entry actions once.
    explicit PlayPauseCueStutterMachine(PlayCueControlFSMAccess* owner);

    template <class E>
    void processEvent(const E& event)
    {
        Pending pending{E::id, 0, 0.0};
        if constexpr (E::id == EventId::QuickCueDown || E::id == EventId::QuickCueUp) {
            pending.index = event.index;
            pending.position = event.position;
        }
        process(pending);
    }

    // The same by event number, for owners that queue events untyped.
    void processEvent(EventId id, int index = 0, double position = 0.0) { process(Pending{id, index, position}); }

    State currentState() const { return m_state; }
    bool isPlayingOrCueing() const { return m_state == State::Playing || m_state == State::Cueing; }
    bool isProcessing() const { return m_processing; }

    // While set, the deck control counts the deck as running / as stopped.
    bool startingPlayback() const { return m_startingPlayback; }
    bool stoppingPlayback() const { return m_stoppingPlayback; }
    // The owner also marks its own stop pushes.
    void setStoppingPlayback(bool on) { m_stoppingPlayback = on; }

    // Deck copy: the saved form carries the state number. restore() gives
    // null for a text it does not recognise, and runs no entry actions (the
    // copy sends ReEnterCurrentState once the owner is set).
    std::string save() const;
    static std::unique_ptr<PlayPauseCueStutterMachine> restore(const std::string& text,
                                                              PlayCueControlFSMAccess* owner);
    void setOwner(PlayCueControlFSMAccess* owner) { m_owner = owner; }

    static const char* stateName(State state);
    static const char* eventName(EventId event);

private:
    struct Pending
    {
        EventId id;
        int index;
        double position;
    };
    struct RestoreTag {};
    PlayPauseCueStutterMachine(PlayCueControlFSMAccess* owner, State state, RestoreTag);

    void process(const Pending& event);
    void processOne(const Pending& event);
    void runExit(State state, EventId event);
    void runEntry(State state, EventId event);
    void runAction(int action, const Pending& event);
    bool guardHolds(int guard);
    void log(const char* text);

    PlayCueControlFSMAccess* m_owner;
    State m_state = State::Unloaded;
    bool m_processing = false;
    bool m_startingPlayback = false;
    bool m_stoppingPlayback = false;
    std::deque<Pending> m_queue;
};
